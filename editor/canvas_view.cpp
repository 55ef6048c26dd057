/*
 * Hands each widget event to a callback that the owner sets. Without one, mouse events go to
 * QWidget's defaults, painting draws nothing, drag enter and move are ignored, and a drop is
 * neither handled nor accepted.
 */
#include "editor/canvas_view.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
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

void TCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove)
        OnMouseMove(event);
    else
        QWidget::mouseMoveEvent(event);
}

void TCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseRelease)
        OnMouseRelease(event);
    else
        QWidget::mouseReleaseEvent(event);
}

void TCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnMouseDoubleClick)
        OnMouseDoubleClick(event);
    else
        QWidget::mouseDoubleClickEvent(event);
}

void TCanvasView::dragEnterEvent(QDragEnterEvent* event) {
    // The proposed action is accepted only when the callback exists and answers true;
    // dragMoveEvent repeats the test on every move.
    if (OnDragOver && OnDragOver(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCanvasView::dragMoveEvent(QDragMoveEvent* event) {
    if (OnDragOver && OnDragOver(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCanvasView::dragLeaveEvent(QDragLeaveEvent*) {
    if (OnDragLeave)
        OnDragLeave();
}

void TCanvasView::dropEvent(QDropEvent* event) {
    if (OnDrop) {
        // Accepted whenever a handler is set, whatever the handler did.
        OnDrop(event);
        event->acceptProposedAction();
    }
}
