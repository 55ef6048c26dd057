// The canvas's mouse tools: panning the view (Shift), browsing the texture cells (Ctrl),
// and grabbing a sprite to move, scale, rotate it or move its pivot. A drag changes only
// this working state while it runs; the release records one undo step and changes the
// sprite's key at the current frame.
//
// The grab holds the animation and sprite ids, never a pointer: the sprite is looked up
// again on every event, and a history change or a document notification ends the drag.
#pragma once

#include <Qt>

#include <cstdint>

#include "platform/types.h"

class CSpriteBase;
class TAnimationForm;

enum TCanvasTool : int { kToolMove = 0, kToolScale = 1, kToolRotate = 2, kToolPivot = 3 };

class TCanvasTools {
public:
    explicit TCanvasTools(TAnimationForm& form) : form_(form) {}

    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool doubleClick);
    void MouseMove(Qt::MouseButtons buttons, int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y);
    void DblClick(int x, int y);

    // The working rectangle of the running drag for a scene point; nothing without a grab.
    void TrackManipulation(TRect& rect, const TPoint& p) const;
    // 0 move, 1 scale, 2 rotate, 3 pivot, by the tool button that is down.
    int CurrentTool() const;
    // Ends a running grab without changing anything (history changed, document notified).
    void CancelDrag();

    // The scene point under a canvas pixel.
    TPoint ScenePoint(int x, int y) const;

    // The running drag, as the overlay draws it. GrabbedSprite is null when nothing is
    // grabbed or the sprite has gone.
    int HandleBits() const { return handle_bits_; }
    CSpriteBase* GrabbedSprite() const;
    int GrabbedTool() const { return tool_; }
    const TRect& GrabbedRect() const { return grabbed_rect_; }
    const TPoint& PressPoint() const { return press_point_; }
    const TPoint& DragPoint() const { return drag_point_; }
    bool IsBrowsing() const { return browsing_; }
    // A Shift-drag pan: the pointer positions divided by the zoom at its start and now.
    bool IsPanning() const { return panning_; }
    const TPoint& PanStart() const { return pan_start_; }
    const TPoint& PanCurrent() const { return pan_current_; }

private:
    void BrowseTo(int x, int y);
    void EndGrab();
    // The rectangle of a drag of the sprite from press to p with the given handle bits.
    TRect Track(const CSpriteBase& sprite, int handleBits, const TPoint& press, const TPoint& p) const;

    TAnimationForm& form_;

    bool panning_ = false;
    TPoint pan_start_;
    TPoint pan_current_;

    bool browsing_ = false;
    TPoint browse_start_;
    TPoint browse_cell_;

    int handle_bits_ = 0;
    bool grabbed_ = false;
    std::uint32_t animation_id_ = 0;
    std::uint32_t sprite_id_ = 0;
    int tool_ = kToolMove;
    TRect grabbed_rect_;
    TPoint press_point_;
    TPoint drag_point_;
};

