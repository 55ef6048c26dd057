// The window's side of the canvas overlay, the mouse tools, the texture browser and the
// drops: the handlers forward to their controllers, and the Qt events reach them here.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>

#include <memory>

#include "editor/animation_form.h"
#include "editor/canvas_drops.h"
#include "editor/canvas_overlay.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_view.h"
#include "editor/drag_objects.h"
#include "editor/draw_grid.h"
#include "editor/event_hook.h"
#include "editor/texture_browser.h"

// Forwards the canvas overlay's painting, the mouse tools, the texture browser and the canvas
// drops to their controllers. It also turns the Qt mouse and drag events of the canvas, the
// window, the texture grid, the polygon shape and the animation list into those calls. Local files
// dropped on the canvas or anywhere on the window go to WMDropFiles. Drags from this process are
// decoded to a drag object for the drop controller. Drags out of the texture grid, the polygon
// shape and the animation list each use their own PendingDrag: a press arms it, and it fires once
// the pointer has moved the platform's drag distance.
void TAnimationForm::LinePaintBoxPaint(TCanvas& canvas) { overlay_->LinePaintBoxPaint(canvas); }
// shift carries the keyboard modifiers. doubleClick marks this press as the second click of a
// double click.
void TAnimationForm::LinePaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                                           bool doubleClick) {
    canvas_tools_->MouseDown(button, shift, x, y, doubleClick);
}
void TAnimationForm::LinePaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y) {
    canvas_tools_->MouseMove(buttons, x, y);
}
void TAnimationForm::LinePaintBoxMouseUp(Qt::MouseButton button, int x, int y) {
    canvas_tools_->MouseUp(button, x, y);
}
void TAnimationForm::LinePaintBoxDblClick(int x, int y) { canvas_tools_->DblClick(x, y); }
// rect is passed by non-const reference, so the tools may change it.
void TAnimationForm::TrackManipulation(TRect& rect, const TPoint& p) { canvas_tools_->TrackManipulation(rect, p); }
int TAnimationForm::CurrentTool() const { return canvas_tools_->CurrentTool(); }
void TAnimationForm::MediaDrawGridDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
    texture_browser_->MediaDrawGridDrawCell(painter, column, row, rect);
}
// Its bool arms the texture grid's pending drag below, so a cell drag can start only after a press
// for which this returned true.
bool TAnimationForm::MediaDrawGridMouseDown(Qt::MouseButton button, int x, int y, bool doubleClick) {
    return texture_browser_->MediaDrawGridMouseDown(button, x, y, doubleClick);
}
void TAnimationForm::MediaDrawGridEndDrag() { texture_browser_->MediaDrawGridEndDrag(); }
void TAnimationForm::MediaDrawGridDblClick(int x, int y) { texture_browser_->MediaDrawGridDblClick(x, y); }
void TAnimationForm::SelectMediaCell(int column, int row) { texture_browser_->SelectMediaCell(column, row); }
void TAnimationForm::ClearDragPreview() { canvas_drops_->ClearDragPreview(); }
bool TAnimationForm::ScreenImageDragOver(const CDragObject* source, int x, int y, bool leaving) {
    return canvas_drops_->ScreenImageDragOver(source, x, y, leaving);
}
void TAnimationForm::ScreenImageDragDrop(const CDragObject* source, int x, int y) {
    canvas_drops_->ScreenImageDragDrop(source, x, y);
}
void TAnimationForm::PlaceCellSprite(int x, int y, int n) { canvas_drops_->PlaceCellSprite(x, y, n); }
void TAnimationForm::AddImageFileOpenExecute() { texture_browser_->AddImageFileOpenExecute(); }
void TAnimationForm::AddImageFileOpenAccept(const std::string& path) {
    texture_browser_->AddImageFileOpenAccept(path);
}
bool TAnimationForm::IsTextureLoaded(const std::string& path) const {
    return texture_browser_->IsTextureLoaded(path);
}
void TAnimationForm::AddTextureFile(const std::string& path) { texture_browser_->AddTextureFile(path); }
// All dropped local files go to the texture browser in a single call.
void TAnimationForm::WMDropFiles(const std::vector<std::string>& paths) { texture_browser_->WMDropFiles(paths); }

namespace {

// The local files a drop carries, by their full paths.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    // Null data, or data without URLs, gives an empty list.
    if (!data || !data->hasUrls())
        return paths;
    // URLs that are not local files are skipped, so a drop of only web links also gives an empty
    // list.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

// A drag object of this process; a drag from elsewhere carries none. Qt names the source
// of a drag of this process; a loop put in the platform's place runs without one.
std::unique_ptr<CDragObject> OwnDragObject(const QDropEvent* event) {
    // A drag with neither a source widget nor running drag data counts as foreign and gives no
    // object.
    if (!event->source() && !IsRunningDragData(event->mimeData()))
        return nullptr;
    return DecodeDragObject(event->mimeData());
}

// Starts a drag once the pointer has moved by the platform's threshold after a press that
// allowed one.
struct PendingDrag {
    // Set by a press that may start a drag. Cleared on release, on a double click, or once the
    // drag has started.
    bool armed = false;
    // The press position, in the widget's local coordinates.
    QPoint start;
    // Fires at most once per press, because it disarms itself when it returns true. For example,
    // with a drag distance of 10, a move from (5,5) to (12,8) has a Manhattan length of 7+3=10,
    // which is not below 10, so the drag starts.
    bool Moved(const QMouseEvent* event) {
        // A move without the left button held never starts a drag, even when armed.
        if (!armed || !(event->buttons() & Qt::LeftButton))
            return false;
        if ((event->position().toPoint() - start).manhattanLength() < QApplication::startDragDistance())
            return false;
        armed = false;
        return true;
    }
};

}  // namespace

void TAnimationForm::ConnectCanvasTools() {
    // With tracking on, moves with no button held also reach OnMouseMove and the tools.
    LinePaintBox->setMouseTracking(true);
    LinePaintBox->setAcceptDrops(true);
    LinePaintBox->OnMousePress = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Guard([&] { LinePaintBoxMouseDown(e->button(), e->modifiers(), p.x(), p.y(), false); });
    };
    // A double click first runs as a press with doubleClick set. Then, for the left button only,
    // it also runs as DblClick.
    LinePaintBox->OnMouseDoubleClick = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Guard([&] {
            LinePaintBoxMouseDown(e->button(), e->modifiers(), p.x(), p.y(), true);
            if (e->button() == Qt::LeftButton)
                LinePaintBoxDblClick(p.x(), p.y());
        });
    };
    LinePaintBox->OnMouseMove = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Guard([&] { LinePaintBoxMouseMove(e->buttons(), p.x(), p.y()); });
    };
    LinePaintBox->OnMouseRelease = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Guard([&] { LinePaintBoxMouseUp(e->button(), p.x(), p.y()); });
    };
    LinePaintBox->OnDragOver = [this](QDropEvent* e) {
        // Local files are accepted without calling ScreenImageDragOver.
        if (!LocalFiles(e->mimeData()).empty())
            return true;
        // A foreign drag passes a null object, and ScreenImageDragOver decides whether to accept
        // it.
        const std::unique_ptr<CDragObject> object = OwnDragObject(e);
        const QPoint p = e->position().toPoint();
        // Starts false, so the drag is refused unless the drop controller ran and accepted it.
        bool accepted = false;
        Guard([&] { accepted = ScreenImageDragOver(object.get(), p.x(), p.y(), false); });
        return accepted;
    };
    LinePaintBox->OnDragLeave = [this] {
        // Leaving is reported through ScreenImageDragOver with leaving set, a media drag object
        // built with -1 and a zero point. The result is not used.
        const CMediaDragObject leaving(-1);
        Guard([&] { ScreenImageDragOver(&leaving, 0, 0, true); });
    };
    LinePaintBox->OnDrop = [this](QDropEvent* e) {
        // Both are read before Guard runs. When a drop carries files, WMDropFiles takes it and the
        // drag object is not used.
        const std::vector<std::string> files = LocalFiles(e->mimeData());
        const std::unique_ptr<CDragObject> object = OwnDragObject(e);
        const QPoint p = e->position().toPoint();
        Guard([&] {
            if (!files.empty())
                WMDropFiles(files);
            else
                ScreenImageDragDrop(object.get(), p.x(), p.y());
        });
    };

    // Files dropped anywhere else on the window.
    setAcceptDrops(true);
    new TEventHook(this, [this](QEvent* event) {
        // Only drags that carry local files are accepted here. All others return false and get the
        // window's default handling.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!LocalFiles(drag->mimeData()).empty()) {
                // The drag must be accepted on enter and move, or Qt never delivers the drop.
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> files = LocalFiles(drop->mimeData());
            if (!files.empty()) {
                drop->acceptProposedAction();
                Guard([&] { WMDropFiles(files); });
                return true;
            }
        }
        return false;
    });

    // The texture grid's cells are painted by the texture browser through this callback.
    MediaDrawGrid->DrawCell = [this](QPainter& painter, int col, int row, const QRect& rect) {
        Guard([&] { MediaDrawGridDrawCell(painter, col, row, rect); });
    };
    // Shared so the drag state lives on in the lambda's copy after this function returns. The same
    // holds for shapeDrag and listDrag.
    auto cellDrag = std::make_shared<PendingDrag>();
    new TEventHook(MediaDrawGrid->viewport(), [this, cellDrag](QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            // A press arms the drag only when the texture browser's handler returns true. The
            // start point is recorded for every press.
            Guard([&] { cellDrag->armed = MediaDrawGridMouseDown(e->button(), p.x(), p.y(), false); });
            cellDrag->start = p;
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            // Disarmed so the second click of a double click cannot start a drag.
            cellDrag->armed = false;
            Guard([&] {
                MediaDrawGridMouseDown(e->button(), p.x(), p.y(), true);
                if (e->button() == Qt::LeftButton)
                    MediaDrawGridDblClick(p.x(), p.y());
            });
            break;
        }
        case QEvent::MouseMove:
            if (cellDrag->Moved(static_cast<QMouseEvent*>(event)))
                Guard([&] { texture_browser_->RunCellDrag(); });
            break;
        case QEvent::MouseButtonRelease:
            cellDrag->armed = false;
            break;
        default:
            break;
        }
        // No event is consumed, so the grid's own mouse handling still runs.
        return false;
    });

    auto shapeDrag = std::make_shared<PendingDrag>();
    new TEventHook(PolygonShape, [this, shapeDrag](QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            // Any left press on the polygon shape arms a drag, and no handler can refuse it.
            shapeDrag->armed = e->button() == Qt::LeftButton;
            shapeDrag->start = e->position().toPoint();
        } else if (event->type() == QEvent::MouseMove) {
            if (shapeDrag->Moved(static_cast<QMouseEvent*>(event)))
                Guard([&] { canvas_drops_->RunShapeDrag(); });
        } else if (event->type() == QEvent::MouseButtonRelease) {
            shapeDrag->armed = false;
        }
        return false;
    });

    auto listDrag = std::make_shared<PendingDrag>();
    new TEventHook(AnimationListBox->viewport(), [this, listDrag](QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            listDrag->start = e->position().toPoint();
            // Armed only for a left press over an item, so a press on empty list space never
            // starts an animation drag.
            listDrag->armed = e->button() == Qt::LeftButton && AnimationListBox->itemAt(listDrag->start) != nullptr;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A double click disarms the drag, so opening an animation by double click does not
            // also drag it.
            listDrag->armed = false;
        } else if (event->type() == QEvent::MouseMove) {
            if (listDrag->Moved(static_cast<QMouseEvent*>(event)))
                Guard([&] { canvas_drops_->RunAnimationDrag(); });
        } else if (event->type() == QEvent::MouseButtonRelease) {
            listDrag->armed = false;
        }
        // Returning false lets the list's own handling and the document actions' hook on the same
        // viewport see these events too.
        return false;
    });

    connect(AddImageFileOpen, &QAction::triggered, this, [this] { Guard([&] { AddImageFileOpenExecute(); }); });
}
