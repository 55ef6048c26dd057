// A plain widget whose painting and mouse presses are handed to its owner: the canvas
// image and the overlay box above it.
#pragma once

#include <QWidget>

#include <functional>

class TCanvasView : public QWidget {
    Q_OBJECT
public:
    explicit TCanvasView(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void(QPainter&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMousePress;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
