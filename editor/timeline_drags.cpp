/*
 * Turns presses and moves on the time-line grid into Qt drags that reorder layers or shift a
 * sprite in time. MouseDown arms a pending press on a cell that can be dragged. Moving past the
 * drag distance runs RunPlatformDrag, which creates a drag object and blocks in QDrag::exec. Each
 * drag object registers itself with the controller through SetSpriteDrag or SetTimeLineDrag, and
 * its destructor unregisters it and repaints the grid. Drag-over events update the object's target
 * while ShownCell paints the preview, and a drop changes the model and pushes one undo command.
 */
#include "editor/timeline_drags.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "document/animation.h"
#include "document/commands_layer.h"
#include "document/sprite_data_module.h"
#include "document/sprite_ref_anim.h"
#include "editor/animation_form.h"
#include "editor/draw_grid.h"
#include "editor/event_hook.h"

namespace {

// Format name of the drag payload, whose data is the drag object's ClassName; Connect's
// sourceClass reads it back.
const char* const kDragMime = "application/x-quillet-timeline-drag";

CSpriteAnimation* CurrentAnimation() {
    return SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
}

// The shift that ShiftFrames carries out whole, so that the recorded step undoes exactly.
std::int32_t ShiftThatFits(const CSpriteBase& sprite, std::int64_t delta) {
    // lo and hi bound the shift so that every moved frame stays within int32. For a reference
    // animation they come from offset_frame; otherwise they come from the first and last key
    // frames. Example: last key at 2147483640 and delta 100 give hi 7, so the result is 7.
    std::int64_t lo, hi;
    if (sprite.GetKind() == kSpriteRefAnim) {
        const std::int64_t at = static_cast<const CSpriteRefAnim&>(sprite).offset_frame;
        lo = std::numeric_limits<std::int32_t>::min() - at;
        hi = std::numeric_limits<std::int32_t>::max() - at;
    } else if (!sprite.keys.items.empty()) {
        lo = std::numeric_limits<std::int32_t>::min() - std::int64_t(sprite.keys.FirstKeyFrame());
        hi = std::numeric_limits<std::int32_t>::max() - std::int64_t(sprite.keys.LastKeyFrame());
    } else {
        // Without key frames there is nothing to shift, so the recorded shift is zero.
        return 0;
    }
    return std::int32_t(std::clamp(delta, lo, hi));
}

}  // namespace

// ---- drag objects ----

CSpriteDragObject::CSpriteDragObject(TTimeLineDrags& owner, int sourceLayer)
    : source_layer(sourceLayer), source_row(sourceLayer + 1), target_row(sourceLayer + 1), owner_(owner) {
    // Registering here makes FSpriteDrag valid for exactly the object's lifetime.
    owner_.SetSpriteDrag(this);
}

CSpriteDragObject::~CSpriteDragObject() { owner_.SetSpriteDrag(nullptr); }

// row is a grid row (layer + 1). A true result tells the caller to repaint.
bool CSpriteDragObject::UpdateTarget(int row) {
    if (row == target_row)
        return false;
    target_row = row;
    return true;
}

CTimeLineDragObject::CTimeLineDragObject(TTimeLineDrags& owner, int column, int row)
    : start_column(column), start_row(row), current_column(column), current_row(row), owner_(owner) {
    owner_.SetTimeLineDrag(this);
}

CTimeLineDragObject::~CTimeLineDragObject() { owner_.SetTimeLineDrag(nullptr); }

bool CTimeLineDragObject::UpdateTarget(int column, int row) {
    if (column == current_column && row == current_row)
        return false;
    current_column = column;
    current_row = row;
    return true;
}

// ---- controller ----

TTimeLineDrags::TTimeLineDrags(TAnimationForm& form) : form_(form) {}

// Destroys the drag object in the destructor body, so its destructor's call back into
// SetSpriteDrag or SetTimeLineDrag reaches a controller that is still whole.
TTimeLineDrags::~TTimeLineDrags() { active_.reset(); }

void TTimeLineDrags::SetSpriteDrag(CSpriteDragObject* drag) {
    FSpriteDrag = drag;
    // A null drag means the drag has ended, so repaint for the cells to show their own data again.
    if (!drag && form_.TimeListGrid)
        form_.TimeListGrid->viewport()->update();
}

void TTimeLineDrags::SetTimeLineDrag(CTimeLineDragObject* drag) {
    FTimeLineDrag = drag;
    if (!drag && form_.TimeListGrid)
        form_.TimeListGrid->viewport()->update();
}

void TTimeLineDrags::MouseDown(int column, int row, int x, int y) {
    // Cleared first so that a press on the header or on an empty cell cancels any earlier pending
    // press.
    press_pending_ = false;
    if (row == 0)
        return;
    // Column 0 is the layer column and needs a sprite on that layer; other columns need a frame
    // whose state has kStateExists.
    const bool layer = column == 0 && form_.HasSpriteAt(row - 1);
    const bool frames = column != 0 && (form_.SpriteStateAt(row - 1, column - 1) & kStateExists) != 0;
    if (!layer && !frames)
        return;
    press_pending_ = true;
    press_column_ = column;
    press_row_ = row;
    press_x_ = x;
    press_y_ = y;
}

bool TTimeLineDrags::TimeListGridStartDrag() {
    // Refuses while a drag object already exists, so only one drag runs at a time.
    if (!press_pending_ || active_)
        return false;
    press_pending_ = false;
    // The pressed cell, not the one under the pointer once it has moved past the drag
    // distance: that may be another row, or no sprite at all.
    const int column = press_column_, row = press_row_;
    // The state is checked again at drag start. A frame cell yields a time-line drag; otherwise a
    // row with a sprite yields a layer drag.
    if (column != 0 && row != 0 && (form_.SpriteStateAt(row - 1, column - 1) & kStateExists))
        active_ = std::make_unique<CTimeLineDragObject>(*this, column, row);
    else if (row != 0 && form_.HasSpriteAt(row - 1))
        active_ = std::make_unique<CSpriteDragObject>(*this, row - 1);
    return active_ != nullptr;
}

bool TTimeLineDrags::TimeListGridDragOver(const std::string& sourceClass, int x, int y, TDragState state) {
    if (sourceClass == "CSpriteDragObject") {
        if (!FSpriteDrag)
            return false;
        int row = -1;
        // On leave the target goes back to the source, so the preview shows the unchanged order.
        if (state == TDragState::Leave) {
            row = FSpriteDrag->source_row;
        } else {
            int layer = -2;
            // A point outside every cell gives layer -2 and so row -1, which ShownCell raises to
            // row 1.
            form_.GridCellAt(x, y, &layer, nullptr);
            row = layer + 1;
        }
        if (FSpriteDrag->UpdateTarget(row))
            form_.TimeListGrid->viewport()->update();
        return true;
    }
    if (sourceClass == "CTimeLineDragObject") {
        if (!FTimeLineDrag)
            return false;
        int column, row;
        if (state == TDragState::Leave) {
            column = FTimeLineDrag->start_column;
            row = FTimeLineDrag->start_row;
        } else {
            int layer = -2, frame = -2;
            form_.GridCellAt(x, y, &layer, &frame);
            column = frame + 1;
            row = layer + 1;
        }
        if (FTimeLineDrag->UpdateTarget(column, row))
            form_.TimeListGrid->viewport()->update();
        return true;
    }
    return false;
}

void TTimeLineDrags::TimeListGridDragDrop(const std::string& sourceClass, int x, int y) {
    // A drop whose class matches no live drag object does nothing, including one from another
    // process whose class is empty.
    if (sourceClass == "CSpriteDragObject" && FSpriteDrag)
        DropLayer(x, y);
    else if (sourceClass == "CTimeLineDragObject" && FTimeLineDrag)
        DropTimeLine(x, y);
}

void TTimeLineDrags::DropLayer(int x, int y) {
    const int from = FSpriteDrag->source_layer;
    // Nothing to move from a row without a layer.
    if (!form_.HasSpriteAt(from))
        return;
    // Off the grid counts as layer 0. When moving down, the target is raised by one before
    // MoveLayer; for example, from 1 to layer 3 passes 4. MoveLayer's returned position is what
    // gets recorded and selected.
    int to = std::max(0, form_.LayerAt(x, y));
    if (to > from)
        ++to;
    int position = from;
    if (to != from) {
        position = form_.MoveLayer(to, from);
        CSpriteAnimation* animation = CurrentAnimation();
        // No command is recorded when MoveLayer left the layer where it was.
        if (animation && position != from) {
            form_.PushCommand(CAnimationExchangeLayerCommand::Capture(animation->id, position, from));
            form_.TimeListGrid->viewport()->update();
            form_.RedrawScreen();
        }
    }
    form_.SetLayer(to != from ? position : to);
    form_.ShowCurrentSprite();
}

void TTimeLineDrags::DropTimeLine(int x, int y) {
    int dropLayer = -2, dropFrame = -2;
    form_.GridCellAt(x, y, &dropLayer, &dropFrame);
    const int sourceLayer = FTimeLineDrag->start_row - 1;
    const int sourceFrame = FTimeLineDrag->start_column - 1;
    CSpriteBase* sprite = form_.SpriteAtLayer(sourceLayer);
    if (!sprite)
        return;
    std::int32_t delta = 0;
    if (dropFrame != sourceFrame) {
        // The gap is computed in 64 bits, and the sprite's first frame may not go below 0.
        // Example: first frame 3, dragged from 10 to 2, wants -8, which is cut to -3.
        std::int64_t wanted = std::int64_t(dropFrame) - sourceFrame;
        const std::int64_t first = sprite->FirstFrame();
        if (wanted + first < 0)
            wanted = -first;
        delta = ShiftThatFits(*sprite, wanted);
        sprite->ShiftFrames(delta);
    }
    // A drop off the grid counts as layer 0.
    dropLayer = std::max(0, dropLayer);
    if (dropLayer != sourceLayer) {
        if (dropLayer > sourceLayer)
            ++dropLayer;
        dropLayer = form_.MoveLayer(dropLayer, sourceLayer);
    }
    CSpriteAnimation* animation = CurrentAnimation();
    // One command records both the time shift and the layer move; nothing is recorded when neither
    // changed.
    if (animation && (delta != 0 || dropLayer != sourceLayer)) {
        form_.PushCommand(CAnimationShiftKeyFrameAndChangeLayerCommand::Capture(animation->id, sprite->id, delta,
                                                                                dropLayer, sourceLayer));
        form_.TimeListGrid->viewport()->update();
        form_.RedrawScreen();
    }
    form_.SetLayer(dropLayer);
    // An off-grid drop gives frame -2, so frame 0 is selected instead.
    form_.SetFrame(std::max(0, dropFrame));
    form_.ShowCurrentSprite();
}

void TTimeLineDrags::TimeListGridEndDrag() {
    // Runs after exec whether or not a drop happened. The reset runs the drag object's destructor,
    // which clears the pointer and repaints.
    press_pending_ = false;
    active_.reset();
}

// Rows between source s and target t slide one step toward s, and the target row shows s. Example:
// s=2, t=5 makes row 5 show row 2 and rows 2 to 4 show rows 3 to 5. t is raised to at least 1, so
// header or off-grid targets count as the first layer row.
void TTimeLineDrags::ShownCell(int column, int row, int& shownColumn, int& shownRow) const {
    shownColumn = column;
    shownRow = row;
    int s, t;
    if (FTimeLineDrag) {
        s = FTimeLineDrag->start_row;
        t = FTimeLineDrag->current_row;
    } else if (FSpriteDrag) {
        s = FSpriteDrag->source_row;
        t = FSpriteDrag->target_row;
    } else {
        return;
    }
    t = std::max(1, t);
    if (t < s) {
        if (row == t)
            shownRow = s;
        else if (row > t && row <= s)
            shownRow = row - 1;
    } else if (t > s) {
        if (row == t)
            shownRow = s;
        else if (row >= s && row < t)
            shownRow = row + 1;
    }
    // Only the target row's frame cells of a time-line drag are shifted in time.
    if (!FTimeLineDrag || row != t || column == 0)
        return;
    const int cs = FTimeLineDrag->start_column, cc = FTimeLineDrag->current_column;
    // Moving left, the preview shift is capped by the shown sprite's first frame, as DropTimeLine
    // caps it at frame 0. Example: cs=10, cc=2, first=3 gives column + 3. Moving right, the shift
    // is cc - cs.
    if (cc < cs) {
        const CSpriteBase* sprite = form_.SpriteAtLayer(shownRow - 1);
        const std::int64_t first = sprite ? sprite->FirstFrame() : 0;
        shownColumn = int(column + std::clamp<std::int64_t>(std::min<std::int64_t>(cs - cc, first), 0, cs - cc));
    } else if (cc > cs) {
        shownColumn = column - (cc - cs);
    }
}

// ---- the platform's drag ----

void TTimeLineDrags::RunPlatformDrag() {
    if (!TimeListGridStartDrag())
        return;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDragMime), QByteArray(active_->ClassName()));
    auto* drag = new QDrag(form_.TimeListGrid->viewport());
    drag->setMimeData(mime);
    // exec blocks until the drop or cancel; the drop handlers run inside it, before
    // TimeListGridEndDrag.
    drag->exec(Qt::MoveAction);
    TimeListGridEndDrag();
}

void TTimeLineDrags::Connect() {
    QWidget* viewport = form_.TimeListGrid->viewport();
    viewport->setAcceptDrops(true);
    // The drag's own class name, for drags of this process only.
    auto sourceClass = [](const QDropEvent* event) -> std::string {
        if (!event->source() || !event->mimeData()->hasFormat(QString::fromLatin1(kDragMime)))
            return {};
        return event->mimeData()->data(QString::fromLatin1(kDragMime)).toStdString();
    };
    new TEventHook(viewport, [this, sourceClass](QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A drag starts only while the press is still pending and the left button is held.
            if (press_pending_ && (mouse->buttons() & Qt::LeftButton)) {
                const QPoint moved = mouse->position().toPoint() - QPoint(press_x_, press_y_);
                if (moved.manhattanLength() >= QApplication::startDragDistance())
                    form_.Guard([&] { RunPlatformDrag(); });
            }
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            // Only the grid's own mouse-down, which runs after this, arms a drag.
            press_pending_ = false;
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* over = static_cast<QDragMoveEvent*>(event);
            const QPoint at = over->position().toPoint();
            bool accepted = false;
            form_.Guard([&] {
                accepted = TimeListGridDragOver(sourceClass(over), at.x(), at.y(),
                                                event->type() == QEvent::DragEnter ? TDragState::Enter
                                                                                   : TDragState::Move);
            });
            // Refusing lets Qt show the no-drop cursor and withhold the drop for a foreign or
            // stale drag.
            if (accepted)
                over->acceptProposedAction();
            else
                over->ignore();
            return true;
        }
        case QEvent::DragLeave:
            form_.Guard([&] {
                // A leave event carries no payload, so the class is taken from the live drag
                // object.
                if (active_)
                    TimeListGridDragOver(active_->ClassName(), -1, -1, TDragState::Leave);
            });
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QPoint at = drop->position().toPoint();
            form_.Guard([&] { TimeListGridDragDrop(sourceClass(drop), at.x(), at.y()); });
            // The drop is accepted even when no handler matched, and the drag then ends through
            // TimeListGridEndDrag after exec.
            drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    });
}
