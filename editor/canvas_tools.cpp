/*
 * Turns canvas mouse events into three gestures: a Shift-press pans the view, a Ctrl-press browses
 * the texture cells, and a plain left press grabs a sprite for the tool whose button is down.
 * MouseDown hit-tests, then records the grab as animation and sprite ids along with the press
 * point and the sprite's rectangle. Each MouseMove looks the sprite up again, stores the drag
 * point and recomputes the working rectangle through Track for the overlay. MouseUp ends the grab
 * first, pushes one undo command captured from the still untouched sprite, then finds the sprite
 * again and writes its key at the current frame.
 */
#include "editor/canvas_tools.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>

#include "document/animation.h"
#include "document/commands_keyframe.h"
#include "document/commands_layer.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/canvas_snap.h"
#include "editor/canvas_view.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/editor_settings.h"
#include "editor/texture_browser.h"
#include "editor/timeline_view.h"
#include "platform/narrowing.h"

namespace {

// Null whenever the data module is absent, so every caller checks the result before using it.
CSpriteAnimation* CurrentAnimation() {
    return SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
}

// The command that restores what a key edit at frame changes: the attribute's own
// command on a key, else the one that deletes the key the edit creates.
template <class Change>
CommandPtr KeyCapture(std::uint32_t animationId, const CSpriteBase& sprite, std::int32_t frame) {
    if (sprite.keys.HasKey(frame))
        return Change::Capture(animationId, sprite.id, frame);
    return CAnimationDeleteKeyFrameCommand::Capture(animationId, sprite.id, frame);
}

// A working edge that ended within less than one pixel of the fixed one (or past it)
// steps on by whole grid pitches away from it: a scale never inverts or collapses.
std::int64_t AwayFrom(std::int64_t fixed, std::int64_t moving, std::int32_t grid, bool movingIsLow) {
    // A grid below 1 steps by 1. Example with grid 16 and a low edge: fixed 16 and moving 16 give
    // 16 - 16 = 0 < 1, so moving becomes 0 and is returned.
    const std::int64_t step = grid < 1 ? 1 : grid;
    if (movingIsLow) {
        while (fixed - moving < 1)
            moving -= step;
    } else {
        while (moving - fixed < 1)
            moving += step;
    }
    return moving;
}

}  // namespace

// The buttons are checked in this order, so if more than one reports checked the earlier one wins;
// with none checked the move tool is returned.
int TCanvasTools::CurrentTool() const {
    if (form_.MoveSpriteSpeedButton->isChecked())
        return kToolMove;
    if (form_.ScaleSpriteSpeedButton->isChecked())
        return kToolScale;
    if (form_.RotateSpriteSpeedButton->isChecked())
        return kToolRotate;
    if (form_.PivotSpriteSpeedButton->isChecked())
        return kToolPivot;
    return kToolMove;
}

TPoint TCanvasTools::ScenePoint(int x, int y) const {
    // Integer division turns each pixel into scene units before the stored origin is subtracted.
    // For example, x 205 at zoom 4 gives 51, and with origin X 30 the scene X is 21. The
    // subtraction is done in 64 bits and saturated back.
    const int s = form_.ScaleFactor();
    return TPoint(saturate_cast<std::int32_t>(std::int64_t(x / s) - form_.CanvasViewer().Origin().X),
                  saturate_cast<std::int32_t>(std::int64_t(y / s) - form_.CanvasViewer().Origin().Y));
}

CSpriteBase* TCanvasTools::GrabbedSprite() const {
    if (!grabbed_)
        return nullptr;
    // The grab holds only ids, so a changed current animation and a vanished sprite both give
    // null, which MouseMove and MouseUp treat as the end of the drag.
    CSpriteAnimation* animation = CurrentAnimation();
    if (!animation || animation->id != animation_id_)
        return nullptr;
    for (std::int32_t i = 0; i < animation->Count(); ++i) {
        CSpriteBase* child = animation->ChildAt(i);
        if (child && child->id == sprite_id_)
            return child;
    }
    return nullptr;
}

// Repaints nothing; CancelDrag adds the overlay repaint and MouseUp repaints on its own.
void TCanvasTools::EndGrab() {
    handle_bits_ = 0;
    grabbed_ = false;
    animation_id_ = sprite_id_ = 0;
}

void TCanvasTools::CancelDrag() {
    // With no grab and no handle bits there is nothing to cancel, so no repaint happens either.
    if (!grabbed_ && handle_bits_ == 0)
        return;
    EndGrab();
    form_.CanvasViewer().RepaintOverlay();
}

void TCanvasTools::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                             bool doubleClick) {
    // Read before the next line moves focus into SpriteMoveEdit, which is what CanvasHasFocus
    // tests, so it tells whether the canvas already had focus before this press.
    const bool hadFocus = form_.CanvasViewer().CanvasHasFocus();
    form_.SpriteMoveEdit->setFocus(Qt::MouseFocusReason);
    // Focus is taken even by a double click or another button; only a single left press goes on.
    if (doubleClick || button != Qt::LeftButton)
        return;
    const int s = form_.ScaleFactor();
    // Shift is tested first, so Shift with Ctrl pans. The pan points are pixels divided by the
    // zoom, the same units as the origin that ViewOrigin shifts by their difference.
    if (shift & Qt::ShiftModifier) {
        panning_ = true;
        pan_start_ = pan_current_ = TPoint(x / s, y / s);
        return;
    }
    if (shift & Qt::ControlModifier) {
        // Browsing keeps raw pixels and the cell selected at the press; BrowseTo steps from that
        // cell.
        browsing_ = true;
        browse_start_ = TPoint(x, y);
        browse_cell_ = form_.TextureBrowser().SelectedCell();
        return;
    }

    const TPoint p = ScenePoint(x, y);
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    const int tool = CurrentTool();
    CSpriteAnimation* animation = CurrentAnimation();
    CSpriteBase* candidate = form_.CurrentSprite();
    std::int32_t layer = form_.TimeLine().CurrentLayer();
    bool onPivot = false;
    // The current sprite keeps the press when its pivot is hit (pivot tool, leaf only) or its body
    // is hit, so it wins over sprites drawn above it; otherwise the current layer's children are
    // hit-tested.
    if (candidate) {
        if (tool == kToolPivot && candidate->IsLeaf() && candidate->HitTestPivot(p, frame))
            onPivot = true;
        else if (!candidate->HitTest(p, frame))
            candidate = nullptr;
    }
    if (!candidate && animation)
        candidate = animation->HitTestChildren(p, frame, layer);
    if (!candidate) {
        // A press that only took the focus keeps the layer.
        if (hadFocus) {
            // The empty row selected lies at the grid's end; scrolling to it would take
            // every layer out of view, so the layers stay where they were.
            QScrollBar* bar = form_.TimeListGrid->verticalScrollBar();
            const int scrolled = bar->value();
            // Selects the next-to-last row and puts back the scroll position that selecting it
            // changed, then asks ScrollInView for row Count() with column -1.
            form_.SetLayer(form_.TimeListGrid->RowCount() - 2);
            bar->setValue(scrolled);
            if (animation && animation->Count() > 0)
                form_.TimeListGrid->ScrollInView(-1, animation->Count());
        }
        return;
    }

    // A locked sprite is never grabbed, but the layer is still selected below.
    if (!candidate->lock && animation) {
        candidate->GetRectAt(grabbed_rect_, frame);
        bool grab = false;
        int bits = 0;
        if (tool == kToolMove) {
            bits = kHandleWhole;
            grab = true;
        } else if (tool == kToolScale && candidate->IsLeaf()) {
            TPoint c, a;
            candidate->GetRotatedCenterAndAxisAt(frame, c, a);
            const double vx = double(std::int64_t(a.X) - c.X), vy = double(std::int64_t(a.Y) - c.Y);
            const double wx = double(std::int64_t(p.X) - c.X), wy = double(std::int64_t(p.Y) - c.Y);
            // atan2 of the cross and dot products gives the signed angle from the sprite's axis
            // vector v to the press vector w, so the edge bits are measured in the sprite's own
            // rotated frame.
            bits = AngleDirection(std::atan2(vx * wy - vy * wx, vx * wx + vy * wy));
            grab = true;
        } else if (tool == kToolRotate && candidate->IsLeaf()) {
            TPoint pivot;
            candidate->GetPivotPositionAt(frame, pivot);
            // A press exactly on the pivot gives no direction to rotate by, so it grabs nothing.
            if (p != pivot) {
                bits = kHandleWhole;
                grab = true;
            }
        } else if (tool == kToolPivot && candidate->IsLeaf() && onPivot) {
            bits = kHandleWhole;
            grab = true;
        }
        // These are set even when grab is false, which clears any earlier handle bits and ids;
        // tool_ and the points are stored either way.
        handle_bits_ = bits;
        grabbed_ = grab;
        animation_id_ = grab ? animation->id : 0;
        sprite_id_ = grab ? candidate->id : 0;
        tool_ = tool;
        press_point_ = drag_point_ = p;
    }
    // Also runs for a locked sprite, selecting the layer that was passed to the hit test.
    form_.SetLayer(layer);
    form_.CanvasViewer().RepaintOverlay();
}

void TCanvasTools::BrowseTo(int x, int y) {
    // One cell per 20 pixels. Because division truncates toward zero, moves from -19 to 19 keep
    // the start cell. Example: start x 100 and x 145 give dx 2.
    const std::int64_t dx = (std::int64_t(x) - browse_start_.X) / 20;
    const std::int64_t dy = (std::int64_t(y) - browse_start_.Y) / 20;
    form_.TextureBrowser().SelectMediaCell(saturate_cast<std::int32_t>(browse_cell_.X + dx),
                                           saturate_cast<std::int32_t>(browse_cell_.Y + dy));
    form_.MediaDrawGrid->viewport()->update();
}

void TCanvasTools::MouseMove(Qt::MouseButtons buttons, int x, int y) {
    const TPoint p = ScenePoint(x, y);
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    // With no button held, the move only sets the hover cursor; this hit test is not limited to
    // the current layer, unlike MouseDown's.
    if (!(buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) {
        CSpriteBase* candidate = form_.CurrentSprite();
        if (candidate && !candidate->HitTest(p, frame))
            candidate = nullptr;
        if (!candidate) {
            if (CSpriteAnimation* animation = CurrentAnimation())
                candidate = animation->HitTestChildren(p, frame);
        }
        Qt::CursorShape shape = Qt::ArrowCursor;
        const int tool = CurrentTool();
        if (candidate && tool == kToolMove) {
            shape = Qt::SizeAllCursor;
        } else if (candidate && tool == kToolScale && candidate->IsLeaf()) {
            if (candidate->IsRotatedAt(frame)) {
                shape = Qt::SizeAllCursor;
            } else {
                TPoint c;
                candidate->GetRotatedCenterAt(frame, c);
                // DragDirection's edge bits map to cursors as follows: left 1 or right 4 is
                // horizontal, top 2 or bottom 8 is vertical, left+top 3 or right+bottom 12 is one
                // diagonal, and top+right 6 or left+bottom 9 is the other.
                switch (DragDirection(p, c)) {
                case 1: case 4: shape = Qt::SizeHorCursor; break;
                case 2: case 8: shape = Qt::SizeVerCursor; break;
                case 3: case 12: shape = Qt::SizeFDiagCursor; break;
                case 6: case 9: shape = Qt::SizeBDiagCursor; break;
                default: break;
                }
            }
        }
        form_.LinePaintBox->setCursor(shape);
        return;
    }
    // A right or middle button alone stops here; only a left drag acts.
    if (!(buttons & Qt::LeftButton))
        return;
    if (browsing_) {
        BrowseTo(x, y);
        return;
    }
    // Panning only records the pointer; ViewOrigin adds the shift on each redraw until MouseUp
    // commits it.
    if (panning_) {
        const int s = form_.ScaleFactor();
        pan_current_ = TPoint(x / s, y / s);
        form_.RedrawScreen();
        form_.CanvasViewer().RepaintOverlay();
        return;
    }
    if (!grabbed_)
        return;
    // If the sprite is gone mid-drag, the drag is dropped instead of tracked.
    if (!GrabbedSprite()) {
        CancelDrag();
        return;
    }
    drag_point_ = p;
    // Recomputed from the press each time, not accumulated, so the working rectangle depends only
    // on the press and the current point.
    TrackManipulation(grabbed_rect_, p);
    form_.CanvasViewer().RepaintOverlay();
}

void TCanvasTools::MouseUp(Qt::MouseButton button, int x, int y) {
    if (browsing_ && button == Qt::LeftButton) {
        browsing_ = false;
        BrowseTo(x, y);
        return;
    }
    if (panning_ && button == Qt::LeftButton) {
        const int s = form_.ScaleFactor();
        pan_current_ = TPoint(x / s, y / s);
        // Must come before panning_ is cleared: ViewOrigin adds the pan offset only while panning,
        // so this stores the shifted origin as the new one.
        form_.CanvasViewer().SetOrigin(form_.ViewOrigin());
        panning_ = false;
        form_.RedrawScreen();
        form_.CanvasViewer().RepaintOverlay();
        return;
    }
    if (button != Qt::LeftButton || !grabbed_)
        return;
    CSpriteBase* sprite = GrabbedSprite();
    CSpriteAnimation* animation = CurrentAnimation();
    // The drag ends here whatever follows: pushing below refreshes the history, which
    // would end it anyway.
    const int bits = handle_bits_;
    // Copied out because EndGrab clears the fields they come from.
    const int tool = tool_;
    const TPoint press = press_point_;
    EndGrab();
    // The grab ends even when nothing is written; a vanished or locked sprite only repaints the
    // overlay.
    if (!sprite || !animation || sprite->lock) {
        form_.CanvasViewer().RepaintOverlay();
        return;
    }
    const std::uint32_t animationId = animation->id;
    const std::uint32_t spriteId = sprite->id;
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    const TPoint q = ScenePoint(x, y);
    // The sprite pointer taken before PushCommand is not used for the edits: each one looks the
    // sprite up again by its ids and is skipped when it is gone.
    auto resolve = [&]() -> CSpriteBase* {
        CSpriteAnimation* a = CurrentAnimation();
        if (!a || a->id != animationId)
            return nullptr;
        for (std::int32_t i = 0; i < a->Count(); ++i)
            if (CSpriteBase* child = a->ChildAt(i); child && child->id == spriteId)
                return child;
        return nullptr;
    };

    // The rotation drag shows its angle in its own tenths, after the other displays.
    std::optional<std::int32_t> dragTenths;
    if (tool == kToolMove || tool == kToolScale) {
        // In scene mode a move or scale is recorded with the offset command; otherwise the key
        // edit is recorded through KeyCapture.
        if (form_.DocumentActions().SceneMode())
            form_.PushCommand(CAnimationChangeOffsetRefAnimCommand::Capture(animationId, spriteId));
        else
            form_.PushCommand(KeyCapture<CAnimationChangeRectCommand>(animationId, *sprite, frame));
        if ((sprite = resolve()) != nullptr)
            sprite->SetRectKey(frame, Track(*sprite, bits, press, q));
    } else if (tool == kToolRotate) {
        form_.PushCommand(KeyCapture<CAnimationChangeAngleCommand>(animationId, *sprite, frame));
        if ((sprite = resolve()) != nullptr) {
            sprite->RotateByDrag(frame, press, q, double(form_.RotationSnap()));
            // Converts radians to tenths of a degree, truncated toward zero: 0.5 rad is 28.6479
            // degrees, or 286.479 tenths, stored as 286.
            const long double tenths = static_cast<long double>(sprite->GetAngleAt(frame)) * 180.0L *
                                       (1.0L / 3.14159265358979323846264338327950288L) * 10.0L;
            dragTenths = trunc_cast<std::int32_t>(double(std::trunc(tenths)));
        }
    } else if (tool == kToolPivot) {
        form_.PushCommand(KeyCapture<CAnimationChangePivotCommand>(animationId, *sprite, frame));
        if ((sprite = resolve()) != nullptr) {
            TPoint pivot;
            sprite->GetPivotPositionAt(frame, pivot);
            // The pivot moves by release minus press, then snaps. Example: pivot (10,10), press
            // (50,50) and release (63,47) give (23,7), which snaps to (24,8) with grid 8.
            const TPoint moved(saturate_cast<std::int32_t>(std::int64_t(pivot.X) + q.X - press.X),
                               saturate_cast<std::int32_t>(std::int64_t(pivot.Y) + q.Y - press.Y));
            sprite->SetPivotPositionKey(frame, SnapPoint(moved, form_.EditorSettings().GridSize()));
        }
    }
    form_.CanvasViewer().RepaintOverlay();
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
    form_.ShowCurrentSprite();
    if (dragTenths)
        form_.RotAngle_NumberEdit->SetValue(*dragTenths);
}

void TCanvasTools::DblClick(int x, int y) {
    // A sprite is placed only for a valid texture cell index; a negative or out-of-range index
    // does nothing.
    const int n = form_.TextureBrowser().SelectedCellNumber();
    if (SpriteDataModule && n >= 0 && n < SpriteDataModule->Textures.CellCount()) {
        const TPoint p = ScenePoint(x, y);
        form_.PlaceCellSprite(p.X, p.Y, n);
    }
}

void TCanvasTools::TrackManipulation(TRect& rect, const TPoint& p) const {
    const CSpriteBase* sprite = GrabbedSprite();
    // With no sprite or no handle bits, rect is left as it was.
    if (!sprite || handle_bits_ == 0)
        return;
    rect = Track(*sprite, handle_bits_, press_point_, p);
}

TRect TCanvasTools::Track(const CSpriteBase& sprite, int handleBits, const TPoint& press, const TPoint& p) const {
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    const std::int32_t g = form_.EditorSettings().GridSize();
    const std::int64_t dx = std::int64_t(p.X) - press.X;
    const std::int64_t dy = std::int64_t(p.Y) - press.Y;
    TRect at;
    sprite.GetRectAt(at, frame);
    // For whole moves, a group snaps HalfSum of each axis's two edges to the grid and keeps its
    // size, while other sprites follow SnapRect's edge rule.
    if (handleBits == kHandleWhole) {
        const TRect r = OffsetRect(at, dx, dy);
        if (sprite.GetKind() == kSpriteGroup)
            return OffsetRect(r, GridCorrection(HalfSum(r.Left, r.Right), g),
                              GridCorrection(HalfSum(r.Top, r.Bottom), g));
        return SnapRect(r, g);
    }
    if (handleBits == 0)
        return at;
    if (sprite.IsRotatedAt(frame)) {
        // Grows about the centre for a drag right or up; no snapping.
        const std::int64_t a = dx - dy;
        const std::int64_t l = at.Left - a, t = at.Top - a, r = at.Right + a, b = at.Bottom + a;
        if (r - l < 5 || b - t < 5)
            return at;
        return TRect(saturate_cast<std::int32_t>(l), saturate_cast<std::int32_t>(t), saturate_cast<std::int32_t>(r),
                     saturate_cast<std::int32_t>(b));
    }
    // The edges are held in 64 bits so that offsets and snapping cannot overflow before the final
    // saturation.
    std::int64_t l = at.Left, t = at.Top, r = at.Right, b = at.Bottom;
    auto snapped = [g](std::int64_t v) { return v + GridCorrection(v, g); };
    // A moved edge stays at least 5 from the opposite one, then snaps away from it.
    auto moveLow = [&](std::int64_t& low, std::int64_t high, std::int64_t d) {
        // Example with grid 16, left 0, right 16, dx 40: min(40, 11) is 11, which snaps to 16;
        // that reaches the right edge, so AwayFrom steps it back to 0.
        low = AwayFrom(high, snapped(std::min(low + d, high - 5)), g, true);
    };
    auto moveHigh = [&](std::int64_t& high, std::int64_t low, std::int64_t d) {
        high = AwayFrom(low, snapped(std::max(high + d, low + 5)), g, false);
    };
    // If both bits of an axis are set, the left or top edge moves and the other edge of the pair
    // does not.
    if (handleBits & kHandleLeft)
        moveLow(l, r, dx);
    else if (handleBits & kHandleRight)
        moveHigh(r, l, dx);
    if (handleBits & kHandleTop)
        moveLow(t, b, dy);
    else if (handleBits & kHandleBottom)
        moveHigh(b, t, dy);
    return TRect(saturate_cast<std::int32_t>(l), saturate_cast<std::int32_t>(t), saturate_cast<std::int32_t>(r),
                 saturate_cast<std::int32_t>(b));
}
