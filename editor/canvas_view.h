// A plain widget whose painting, mouse events and drops are handed to its owner: the
// canvas image and the overlay box above it.
#pragma once

#include <QWidget>

#include <functional>

class QDropEvent;

class TCanvasView : public QWidget {
    Q_OBJECT
public:
    explicit TCanvasView(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void(QPainter&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMousePress;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QMouseEvent*)> OnMouseRelease;
    std::function<void(QMouseEvent*)> OnMouseDoubleClick;
    // Drag enter and move: answers whether the drop would be taken.
    std::function<bool(QDropEvent*)> OnDragOver;
    std::function<void()> OnDragLeave;
    std::function<void(QDropEvent*)> OnDrop;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
