// The editors of the current sprite at the current frame (opacity, angle, tag, the key's
// check boxes, the pivot reset, the rendering settings), the screen-size editors and the
// arrow-key nudge. Each key or tag edit records one undo step before it changes the model.
#pragma once

#include <cstdint>

class CSpriteAnimation;
class CSpriteBase;
class TAnimationForm;

// Tenths of a degree shown for an angle in radians, truncated toward zero, and the angle
// entered as tenths; the two agree so that an entered value shows again as typed.
std::int32_t AngleToTenths(double radians);
double TenthsToAngle(std::int32_t tenths);

// The snapping step of the rotation choice at an item index; 0 for none or an unknown index.
long double RotationSnapStep(int index);

// The largest screen side the screen-size editors accept.
constexpr std::int32_t kMaxScreenSide = 16384;

class TKeyEditors {
public:
    explicit TKeyEditors(TAnimationForm& form) : form_(form) {}
    TKeyEditors(const TKeyEditors&) = delete;
    TKeyEditors& operator=(const TKeyEditors&) = delete;

    // Number edits act on the release of Enter; other keys do nothing.
    void ScreenWidthKeyUp(int key);
    void ScreenHeightKeyUp(int key);
    void AlphaKeyUp(int key);
    void RotAngleKeyUp(int key);
    void UserDataKeyUp(int key);

    void VisibleClick();
    void HFlipClick();
    void VFlipClick();
    void ResetPivotClick();

    void DrawOpSelect();
    void HandlingTypeSelect();
    void InterpolationFilterSelect();

    // The nudge of SpriteMoveEdit; keys are Qt key codes.
    void MoveEditKeyDown(int key);
    void MoveEditKeyUp(int key);
    void MoveEditFocusChanged();
    void RepeatTimerTimer();
    void Nudge();
    // The arrow being nudged, as a virtual-key code; 0 while none is held.
    std::uint16_t NudgeKey() const { return nudge_key_; }

private:
    enum class Flip { Horizontal, Vertical };
    enum class Setting { DrawOp, HandlingType, Filter };

    void ScreenSideKeyUp(int key, bool width);
    void FlipClick(Flip which);
    void SettingSelect(Setting which);
    // Pushes the capture of the key on the frame with the given change command, or the
    // command that deletes the key the edit is about to create.
    template <class Change>
    void PushKeyCapture(CSpriteAnimation* animation, const CSpriteBase& sprite, std::int32_t frame);
    void RedrawAfterKeyEdit();

    TAnimationForm& form_;
    std::uint16_t nudge_key_ = 0;
};
