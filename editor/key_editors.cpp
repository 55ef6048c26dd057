/*
 * Handles the property editors of the current sprite at the current frame. Each Enter in a number
 * edit or click on a check box validates the entry, records an undo command capturing the state
 * before the change, writes the key and redraws. A locked sprite or an invalid entry makes the
 * editor show the model's value again instead. Rendering settings change sprite fields directly
 * with no history, only marking the document modified. Arrow keys nudge the sprite by the grid
 * size, once at once, then after a long delay, then at a shorter repeat interval driven by the
 * repeat timer.
 */
#include "editor/key_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>
#include <numbers>

#include "document/animation.h"
#include "document/commands_animation.h"
#include "document/commands_keyframe.h"
#include "document/commands_layer.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/canvas_view.h"
#include "editor/components/number_edit.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/timeline_view.h"
#include "editor/editor_settings.h"
#include "platform/narrowing.h"

namespace {

// Virtual-key codes of the arrows, as the nudge key holds them.
constexpr std::uint16_t kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;
// The first repeat waits two seconds and later ones half a second; RepeatTimerTimer switches to
// the shorter interval on its first tick.
constexpr int kFirstRepeatMs = 2000;
constexpr int kRepeatMs = 500;

CSpriteAnimation* CurrentAnimation() {
    return SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

std::uint16_t ArrowKey(int key) {
    switch (key) {
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    default: return 0;
    }
}

// Edits that record no history still change the document.
void MarkModified() {
    if (SpriteDataModule)
        SpriteDataModule->SetModified();
}

}  // namespace

// Both directions use the double value of pi in extended arithmetic: with these constants
// every whole number of tenths entered shows again unchanged.
std::int32_t AngleToTenths(double radians) {
    // Truncation is towards zero, so a value of -12.7 tenths becomes -12.
    const long double tenths = static_cast<long double>(radians) * 180.0L *
                               static_cast<long double>(1.0 / std::numbers::pi) * 10.0L;
    return trunc_cast<std::int32_t>(double(std::trunc(tenths)));
}

double TenthsToAngle(std::int32_t tenths) {
    return double(static_cast<long double>(tenths) * static_cast<long double>(0.1) *
                  static_cast<long double>(std::numbers::pi) * static_cast<long double>(1.0 / 180.0));
}

// Maps a snap choice to a step in radians, from 5 degrees at index 1 up to 90 degrees at index 8;
// any other index, 0 included, gives 0.
long double RotationSnapStep(int index) {
    constexpr double pi = std::numbers::pi;
    switch (index) {
    case 1: return pi / 36;
    case 2: return pi / 18;
    case 3: return pi / 12;
    case 4: return pi / 8;
    case 5: return pi / 6;
    case 6: return pi / 4;
    case 7: return pi / 3;
    case 8: return pi / 2;
    default: return 0;
    }
}

template <class Change>
void TKeyEditors::PushKeyCapture(CSpriteAnimation* animation, const CSpriteBase& sprite, std::int32_t frame) {
    if (!animation)
        return;
    // An existing key is captured by the Change command, while a missing key is recorded as a
    // key-frame deletion, so undo removes the key the edit is about to create. With no current
    // animation nothing is recorded, though the caller still makes the edit.
    if (sprite.keys.HasKey(frame))
        form_.PushCommand(Change::Capture(animation->id, sprite.id, frame));
    else
        form_.PushCommand(CAnimationDeleteKeyFrameCommand::Capture(animation->id, sprite.id, frame));
}

void TKeyEditors::RedrawAfterKeyEdit() {
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
}

// ---- screen size ----

void TKeyEditors::ScreenSideKeyUp(int key, bool width) {
    if (!IsEnter(key))
        return;
    CSpriteAnimation* animation = CurrentAnimation();
    if (!animation)
        return;
    TNumberEdit* edit = width ? form_.ScreenWidth_NumberEdit : form_.ScreenHeight_NumberEdit;
    // The present side is taken in 64 bits so that Right minus Left cannot overflow, then
    // saturated into the value shown when the text is not a number.
    const std::int64_t present = width ? std::int64_t(animation->rect.Right) - animation->rect.Left
                                       : std::int64_t(animation->rect.Bottom) - animation->rect.Top;
    const std::int32_t fallback = saturate_cast<std::int32_t>(present);
    const std::int32_t side = StrToIntDef(edit->GetText(), fallback);
    // A size the canvas and the exports cannot make is refused: the model's size shows again.
    if (side < 1 || side > kMaxScreenSide) {
        edit->SetValue(fallback);
        return;
    }
    // The command is captured before the rectangle changes, so undo restores the old size; setting
    // a side also moves Left or Top to 0.
    form_.PushCommand(CAnimationChangeScreenSizeCommand::Capture(animation->id));
    if (width) {
        animation->rect.Left = 0;
        animation->rect.Right = side;
    } else {
        animation->rect.Top = 0;
        animation->rect.Bottom = side;
    }
    form_.LinePaintBox->repaint();
}

void TKeyEditors::ScreenWidthKeyUp(int key) { ScreenSideKeyUp(key, true); }

void TKeyEditors::ScreenHeightKeyUp(int key) { ScreenSideKeyUp(key, false); }

// ---- key values ----

void TKeyEditors::AlphaKeyUp(int key) {
    if (!IsEnter(key))
        return;
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    // A default of -1 makes unparseable text fail the 0..255 check just as an out-of-range number
    // does.
    const std::int32_t a = StrToIntDef(form_.AlphaBlendRatioNumberEdit->GetText(), -1);
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    if (a < 0 || a > 255 || sprite->GetLock()) {
        form_.AlphaBlendRatioNumberEdit->SetValue(sprite->GetAlphaAt(frame));
        return;
    }
    PushKeyCapture<CAnimationChangeAlphaCommand>(CurrentAnimation(), *sprite, frame);
    sprite->SetAlphaKey(frame, a);
    RedrawAfterKeyEdit();
}

void TKeyEditors::RotAngleKeyUp(int key) {
    if (!IsEnter(key))
        return;
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    // Unparseable text becomes 0 tenths, which sets the angle to zero rather than being refused;
    // no range check is made.
    const std::int32_t tenths = StrToIntDef(form_.RotAngle_NumberEdit->GetText(), 0);
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    if (sprite->GetLock()) {
        form_.RotAngle_NumberEdit->SetValue(AngleToTenths(sprite->GetAngleAt(frame)));
        return;
    }
    PushKeyCapture<CAnimationChangeAngleCommand>(CurrentAnimation(), *sprite, frame);
    sprite->SetAngleKey(frame, TenthsToAngle(tenths));
    RedrawAfterKeyEdit();
}

void TKeyEditors::UserDataKeyUp(int key) {
    if (!IsEnter(key))
        return;
    const std::int32_t tag = StrToIntDef(form_.SpriteUserData_NumberEdit->GetText(), 0);
    CSpriteBase* sprite = form_.CurrentSprite();
    // The tag is stored only on an unlocked leaf sprite; otherwise the edit is cleared to 0 rather
    // than showing any model value.
    if (!sprite || sprite->GetLock() || !sprite->IsLeaf()) {
        form_.SpriteUserData_NumberEdit->SetValue(0);
        return;
    }
    if (CSpriteAnimation* animation = CurrentAnimation())
        form_.PushCommand(CAnimationChangeUserDataCommand::Capture(animation->id, sprite->id));
    // The tag is set on the sprite itself, not at a frame, and no redraw follows.
    sprite->SetTag(tag);
}

// ---- check boxes ----

void TKeyEditors::VisibleClick() {
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    const bool model = sprite->keys.IsVisibleAt(frame);
    if (sprite->GetLock()) {
        // The blocker keeps the restoring setChecked from raising a signal of its own.
        const QSignalBlocker block(form_.VisibleKey_CheckBox);
        form_.VisibleKey_CheckBox->setChecked(model);
        return;
    }
    const bool box = form_.VisibleKey_CheckBox->isChecked();
    // A box that already matches the model records no command.
    if (box == model)
        return;
    PushKeyCapture<CAnimationChangeVisibleCommand>(CurrentAnimation(), *sprite, frame);
    sprite->SetVisibleKey(frame, box);
    RedrawAfterKeyEdit();
}

void TKeyEditors::FlipClick(Flip which) {
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    QCheckBox* check = which == Flip::Horizontal ? form_.HFlip_CheckBox : form_.VFlip_CheckBox;
    const bool model = which == Flip::Horizontal ? sprite->keys.IsHFlipAt(frame) : sprite->keys.IsVFlipAt(frame);
    if (sprite->GetLock()) {
        const QSignalBlocker block(check);
        check->setChecked(model);
        return;
    }
    const bool box = check->isChecked();
    if (box == model)
        return;
    PushKeyCapture<CAnimationChangeFlipCommand>(CurrentAnimation(), *sprite, frame);
    if (which == Flip::Horizontal)
        sprite->SetHFlipKey(frame, box);
    else
        sprite->SetVFlipKey(frame, box);
    RedrawAfterKeyEdit();
}

void TKeyEditors::HFlipClick() { FlipClick(Flip::Horizontal); }

void TKeyEditors::VFlipClick() { FlipClick(Flip::Vertical); }

void TKeyEditors::ResetPivotClick() {
    CSpriteBase* sprite = form_.CurrentSprite();
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    // Only an existing key on an unlocked leaf sprite is reset, so this never creates a key.
    if (!sprite || sprite->GetLock() || !sprite->IsLeaf() || !sprite->keys.HasKey(frame))
        return;
    if (CSpriteAnimation* animation = CurrentAnimation())
        form_.PushCommand(CAnimationChangePivotCommand::Capture(animation->id, sprite->id, frame));
    sprite->SetPivotKey(frame, TPoint(0, 0));
    RedrawAfterKeyEdit();
}

// ---- rendering settings ----

void TKeyEditors::SettingSelect(Setting which) {
    // In scene mode the combo boxes change nothing, and their index is not put back.
    if (form_.DocumentActions().SceneMode())
        return;
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    QComboBox* box = form_.SpriteDrawOpType_ComboBox;
    std::int32_t* field = &sprite->draw_op;
    if (which == Setting::HandlingType) {
        box = form_.SpriteHandlingType_ComboBox;
        field = &sprite->handling_type;
    } else if (which == Setting::Filter) {
        box = form_.SpriteInterpolationFilter_ComboBox;
        field = &sprite->interpolation_filter;
    }
    // Each box lists exactly the values its field takes.
    const int index = box->currentIndex();
    // An index outside the list, such as -1 when the box is cleared, puts the field's value back
    // into the box.
    if (index < 0 || index >= box->count()) {
        box->setCurrentIndex(*field);
        return;
    }
    if (*field != index) {
        *field = index;
        MarkModified();
    }
    // The repaints run even when the value did not change.
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
    form_.LinePaintBox->update();
}

void TKeyEditors::DrawOpSelect() { SettingSelect(Setting::DrawOp); }

void TKeyEditors::HandlingTypeSelect() { SettingSelect(Setting::HandlingType); }

void TKeyEditors::InterpolationFilterSelect() { SettingSelect(Setting::Filter); }

// ---- nudge ----

void TKeyEditors::MoveEditKeyDown(int key) {
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    const std::uint16_t arrow = ArrowKey(key);
    if (arrow == 0 || sprite->GetLock())
        return;
    // The arrow is stored so that timer repeats keep moving in the same direction until a key is
    // released.
    nudge_key_ = arrow;
    Nudge();
    form_.SpriteMoveRepeateTimer->setInterval(kFirstRepeatMs);
    form_.SpriteMoveRepeateTimer->start();
}

void TKeyEditors::MoveEditKeyUp(int key) {
    // Releasing any key stops the repeat, and Delete also deletes the current sprite.
    form_.SpriteMoveRepeateTimer->stop();
    nudge_key_ = 0;
    if (key == Qt::Key_Delete)
        form_.MI_DeleteSpriteClick();
}

void TKeyEditors::MoveEditFocusChanged() { form_.LinePaintBox->update(); }

void TKeyEditors::RepeatTimerTimer() {
    // The timer is stopped and restarted so that the shorter interval applies from this tick on.
    form_.SpriteMoveRepeateTimer->stop();
    form_.SpriteMoveRepeateTimer->setInterval(kRepeatMs);
    Nudge();
    form_.SpriteMoveRepeateTimer->start();
}

void TKeyEditors::Nudge() {
    if (nudge_key_ == 0)
        return;
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    const std::int32_t frame = form_.TimeLine().CurrentFrame();
    TRect r;
    sprite->GetRectAt(r, frame);
    const std::int32_t step = form_.EditorSettings().GridSize();
    // Example: with a grid size of 8, Left moves the rectangle (10,10,42,42) to (2,10,34,42) at
    // the current frame.
    std::int32_t dx = 0, dy = 0;
    switch (nudge_key_) {
    case kVkLeft: dx = -step; break;
    case kVkUp: dy = -step; break;
    case kVkRight: dx = step; break;
    case kVkDown: dy = step; break;
    default: return;
    }
    // A move past the coordinate range is not made (it would change the sprite's size).
    const std::int64_t moved[4] = {std::int64_t(r.Left) + dx, std::int64_t(r.Top) + dy,
                                   std::int64_t(r.Right) + dx, std::int64_t(r.Bottom) + dy};
    for (std::int64_t v : moved)
        if (v != saturate_cast<std::int32_t>(v))
            return;
    r = TRect(std::int32_t(moved[0]), std::int32_t(moved[1]), std::int32_t(moved[2]), std::int32_t(moved[3]));
    CSpriteAnimation* animation = CurrentAnimation();
    // In scene mode a command that takes no frame is recorded; otherwise the key is captured as in
    // the other key edits.
    if (form_.DocumentActions().SceneMode()) {
        if (animation)
            form_.PushCommand(CAnimationChangeOffsetRefAnimCommand::Capture(animation->id, sprite->id));
    } else {
        PushKeyCapture<CAnimationChangeRectCommand>(animation, *sprite, frame);
    }
    sprite->SetRectKey(frame, r);
    form_.LinePaintBox->repaint();
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
    form_.ShowSpriteInfo(sprite);
}
