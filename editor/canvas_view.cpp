#include "editor/canvas_view.h"

#include <QMouseEvent>
#include <QPainter>

void TCanvasView::paintEvent(QPaintEvent*) {
    if (!OnPaint)
        return;
    QPainter painter(this);
    OnPaint(painter);
}

void TCanvasView::mousePressEvent(QMouseEvent* event) {
    if (OnMousePress)
        OnMousePress(event);
    else
        QWidget::mousePressEvent(event);
}
