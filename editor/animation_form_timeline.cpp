// The window's forwards to the time line and the wiring of its grid and score page.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>

#include "editor/animation_form.h"
#include "editor/canvas_viewer.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/event_hook.h"
#include "editor/timeline_view.h"

// Forwards the window's time-line calls to the time-line view and wires the score grid and the
// page control to them. These calls cover frame and layer choice, sprite lookup by layer, cell
// hit-tests, deleting and moving layers, cell painting, and mouse and key input. SetLayer and
// ShowCurrentSprite also clear the canvas viewer's sprite status when the current row holds no
// sprite. Cell painting, grid presses, key releases and page changes each run inside Guard.
void TAnimationForm::SetFrame(int frame) { timeline_view_->SetFrame(frame); }
void TAnimationForm::SetLayer(int layer) {
    // The row is changed first, so the CurrentSprite check below reads the new row.
    timeline_view_->SetLayer(layer);
    // A row without a sprite keeps no other sprite's coordinates on show.
    if (!CurrentSprite())
        canvas_viewer_->ShowSpriteStatus(std::string());
}
CSpriteBase* TAnimationForm::SpriteAtLayer(int layer) const { return timeline_view_->SpriteAtLayer(layer); }
CSpriteBase* TAnimationForm::CurrentSprite() const { return timeline_view_->CurrentSprite(); }
bool TAnimationForm::HasSpriteAt(int layer) const { return timeline_view_->HasSpriteAt(layer); }
int TAnimationForm::SpriteStateAt(int layer, int frame) const { return timeline_view_->SpriteStateAt(layer, frame); }
// layer and frame are out-parameters that the time-line view fills. x and y are passed through
// unchanged.
void TAnimationForm::GridCellAt(int x, int y, int* layer, int* frame) const {
    timeline_view_->GridCellAt(x, y, layer, frame);
}
int TAnimationForm::LayerAt(int x, int y) const { return timeline_view_->LayerAt(x, y); }
bool TAnimationForm::DeleteLayer(int layer) { return timeline_view_->DeleteLayer(layer); }
// The destination comes first, then the source. The int returned is the time-line view's.
int TAnimationForm::MoveLayer(int to, int from) { return timeline_view_->MoveLayer(to, from); }
void TAnimationForm::ShowSpriteInfo(CSpriteBase* sprite) { timeline_view_->ShowSpriteInfo(sprite); }
void TAnimationForm::ShowSpriteUserData() { timeline_view_->ShowSpriteUserData(); }

void TAnimationForm::ShowCurrentSprite() {
    // User data is shown for every row, even one without a sprite. The key-frame editors and the
    // sprite info follow only for a sprite outside scene mode.
    timeline_view_->ShowSpriteUserData();
    CSpriteBase* sprite = CurrentSprite();
    if (!sprite) {
        // No stale coordinates of a sprite that is no longer current.
        canvas_viewer_->ShowSpriteStatus(std::string());
        return;
    }
    // In scene mode the key-frame editors and the sprite info are left as they are.
    if (document_actions_->SceneMode())
        return;
    // The editors are refreshed before the sprite info is shown.
    timeline_view_->RefreshKeyFrameEditors(sprite);
    timeline_view_->ShowSpriteInfo(sprite);
}
void TAnimationForm::TimeListGridDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
    timeline_view_->DrawCell(painter, column, row, rect);
}
void TAnimationForm::TimeListGridMouseDown(Qt::MouseButton button, const QPoint& point) {
    timeline_view_->MouseDown(button, point);
}
void TAnimationForm::TimeListGridKeyUp(int key) { timeline_view_->KeyUp(key); }
void TAnimationForm::Score_PageControlChange() { timeline_view_->PageControlChange(); }

void TAnimationForm::ConnectTimeLine() {
    // Painting goes through a callback rather than a hooked event, so every cell the grid draws is
    // drawn by the time-line view.
    TimeListGrid->DrawCell = [this](QPainter& p, int col, int row, const QRect& rect) {
        Guard([&] { TimeListGridDrawCell(p, col, row, rect); });
    };
    // Presses of any button reach MouseDown. Returning false lets the grid's own press handling
    // run too.
    new TEventHook(TimeListGrid->viewport(), [this](QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            Guard([&] { TimeListGridMouseDown(mouse->button(), mouse->position().toPoint()); });
        }
        return false;
    });
    // Keys are hooked on the grid itself, not on its viewport, because key events go to the
    // focused widget.
    new TEventHook(TimeListGrid, [this](QEvent* event) {
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeated releases are skipped, so a held key reaches KeyUp once, when it is let
            // go.
            if (!key->isAutoRepeat())
                Guard([&] { TimeListGridKeyUp(key->key()); });
        } else if (event->type() == QEvent::KeyPress) {
            // The arrows select on release; they must not scroll the grid as well.
            const int k = static_cast<QKeyEvent*>(event)->key();
            if (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down)
                return true;
        }
        return false;
    });
    // currentChanged also fires when the page is changed from code. The new index is not used.
    connect(Score_PageControl, &QTabWidget::currentChanged, this,
            [this](int) { Guard([&] { Score_PageControlChange(); }); });
}
