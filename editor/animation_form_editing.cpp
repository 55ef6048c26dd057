// The window's forwards to the key-frame editors, the time-line actions and playback,
// and the wiring of their controls.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "editor/animation_form.h"
#include "editor/components/number_edit.h"
#include "editor/dialogs/marker_dialog.h"
#include "editor/dialogs/polygon_color_dialog.h"
#include "editor/draw_grid.h"
#include "editor/event_hook.h"
#include "editor/key_editors.h"
#include "editor/playback.h"
#include "editor/timeline_actions.h"

// Forwards the key-frame editor controls, the time-line grid's menu and mouse actions, and
// playback to three controllers, and connects the controls to them. ConnectEditing creates those
// controllers and the two dialogs that the time-line actions use. Every signal and every hooked
// event runs its handler inside Guard. The sprite move edit's hook splits key presses, real key
// releases and focus changes between the key editors' handlers.
void TAnimationForm::ScreenWidth_NumberEditKeyUp(int key) { key_editors_->ScreenWidthKeyUp(key); }
void TAnimationForm::ScreenHeight_NumberEditKeyUp(int key) { key_editors_->ScreenHeightKeyUp(key); }
void TAnimationForm::AlphaBlendRatioNumberEditKeyUp(int key) { key_editors_->AlphaKeyUp(key); }
void TAnimationForm::RotAngle_NumberEditKeyUp(int key) { key_editors_->RotAngleKeyUp(key); }
void TAnimationForm::SpriteUserData_NumberEditKeyUp(int key) { key_editors_->UserDataKeyUp(key); }
void TAnimationForm::VisibleKey_CheckBoxClick() { key_editors_->VisibleClick(); }
void TAnimationForm::HFlip_CheckBoxClick() { key_editors_->HFlipClick(); }
void TAnimationForm::VFlip_CheckBoxClick() { key_editors_->VFlipClick(); }
void TAnimationForm::ResetPivot_ButtonClick() { key_editors_->ResetPivotClick(); }
void TAnimationForm::SpriteDrawOpType_ComboBoxSelect() { key_editors_->DrawOpSelect(); }
void TAnimationForm::SpriteHandlingType_ComboBoxSelect() { key_editors_->HandlingTypeSelect(); }
void TAnimationForm::SpriteInterpolationFilter_ComboBoxSelect() { key_editors_->InterpolationFilterSelect(); }
void TAnimationForm::SpriteMoveEditKeyDown(int key) { key_editors_->MoveEditKeyDown(key); }
void TAnimationForm::SpriteMoveEditKeyUp(int key) { key_editors_->MoveEditKeyUp(key); }
void TAnimationForm::SpriteMoveEditEnter() { key_editors_->MoveEditFocusChanged(); }
void TAnimationForm::SpriteMoveEditExit() { key_editors_->MoveEditFocusChanged(); }
void TAnimationForm::SpriteMoveRepeateTimerTimer() { key_editors_->RepeatTimerTimer(); }
void TAnimationForm::Nudge() { key_editors_->Nudge(); }
// The snap step is read from the rotate-threshold combo box on every call, so it always follows
// the current choice. RotationSnapStep maps the index to the step.
long double TAnimationForm::RotationSnap() const { return RotationSnapStep(RotateThresholdComboBox->currentIndex()); }

bool TAnimationForm::TimeListGridMouseUp(Qt::MouseButton button, const QPoint& point) {
    // The time-line actions receive both the viewport-local point and the same point mapped to
    // screen coordinates.
    return timeline_actions_->MouseUp(button, point, TimeListGrid->viewport()->mapToGlobal(point));
}
void TAnimationForm::TimeListGridDblClick(const QPoint& point) { timeline_actions_->DblClick(point); }
void TAnimationForm::MI_DeleteSpriteClick() { timeline_actions_->DeleteSpriteClick(); }
void TAnimationForm::MI_AddKeyFrameClick() { timeline_actions_->AddKeyFrameClick(); }
void TAnimationForm::MI_DelKeyFrameClick() { timeline_actions_->DelKeyFrameClick(); }
void TAnimationForm::MI_AddMarkerClick() { timeline_actions_->AddMarkerClick(); }
void TAnimationForm::MI_DelMarkerClick() { timeline_actions_->DelMarkerClick(); }

void TAnimationForm::Play_ButtonClick() { playback_->PlayButtonClick(); }
void TAnimationForm::PlayTimerTimer() { playback_->TimerTick(); }
int TAnimationForm::FrameInterval() const { return playback_->FrameInterval(); }
int TAnimationForm::LastFrameColumn() const { return playback_->LastFrameColumn(); }

// Must run before any of these controls fire, since the handlers above dereference the controllers
// created here without checking them.
void TAnimationForm::ConnectEditing() {
    PolyColorForm = new TPolyColorForm(Prompts(), this);
    MarkerSet_Form = new TMarkerSet_Form(this);
    key_editors_ = std::make_unique<TKeyEditors>(*this);
    // The two dialogs are created first because the time-line actions keep references to them.
    timeline_actions_ = std::make_unique<TTimeLineActions>(*this, *MarkerSet_Form, *PolyColorForm);
    playback_ = std::make_unique<TPlayback>(*this, Clock());

    // Every KeyUp of the edit reaches the given member handler with its key code. The keyboard
    // modifiers are dropped.
    auto onEnter = [this](TNumberEdit* edit, void (TAnimationForm::*handler)(int)) {
        connect(edit, &TNumberEdit::KeyUp, this,
                [this, handler](int key, Qt::KeyboardModifiers) { Guard([&] { (this->*handler)(key); }); });
    };
    onEnter(ScreenWidth_NumberEdit, &TAnimationForm::ScreenWidth_NumberEditKeyUp);
    onEnter(ScreenHeight_NumberEdit, &TAnimationForm::ScreenHeight_NumberEditKeyUp);
    onEnter(AlphaBlendRatioNumberEdit, &TAnimationForm::AlphaBlendRatioNumberEditKeyUp);
    onEnter(RotAngle_NumberEdit, &TAnimationForm::RotAngle_NumberEditKeyUp);
    onEnter(SpriteUserData_NumberEdit, &TAnimationForm::SpriteUserData_NumberEditKeyUp);

    // Toggled also when the refresh sets a box; the handler then finds the model equal.
    auto onToggle = [this](QCheckBox* box, void (TAnimationForm::*handler)()) {
        connect(box, &QCheckBox::toggled, this, [this, handler](bool) { Guard([&] { (this->*handler)(); }); });
    };
    onToggle(VisibleKey_CheckBox, &TAnimationForm::VisibleKey_CheckBoxClick);
    onToggle(HFlip_CheckBox, &TAnimationForm::HFlip_CheckBoxClick);
    onToggle(VFlip_CheckBox, &TAnimationForm::VFlip_CheckBoxClick);
    connect(ResetPivot_Button, &QPushButton::clicked, this, [this] { Guard([&] { ResetPivot_ButtonClick(); }); });

    auto onSelect = [this](QComboBox* box, void (TAnimationForm::*handler)()) {
        // activated fires only when the user picks an item, not when code sets the index, so a
        // refresh that sets these boxes does not reach the handlers.
        connect(box, qOverload<int>(&QComboBox::activated), this,
                [this, handler](int) { Guard([&] { (this->*handler)(); }); });
    };
    onSelect(SpriteDrawOpType_ComboBox, &TAnimationForm::SpriteDrawOpType_ComboBoxSelect);
    onSelect(SpriteHandlingType_ComboBox, &TAnimationForm::SpriteHandlingType_ComboBoxSelect);
    onSelect(SpriteInterpolationFilter_ComboBox, &TAnimationForm::SpriteInterpolationFilter_ComboBoxSelect);

    // Each arrow press is handled by the key editors. The matching real release then ends the
    // nudge.
    new TEventHook(SpriteMoveEdit, [this](QEvent* event) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Repeated presses nudge again, as the system's key repeat intends.
            const int key = static_cast<QKeyEvent*>(event)->key();
            Guard([&] { SpriteMoveEditKeyDown(key); });
            // The four arrow keys are consumed after the handler has seen them, so the line edit
            // does not act on them. Other keys still reach the edit.
            return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        }
        case QEvent::KeyRelease: {
            // Qt pairs every repeated press with a release; only the real release ends the nudge.
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            if (!keyEvent->isAutoRepeat())
                Guard([&] { SpriteMoveEditKeyUp(keyEvent->key()); });
            // The release always goes on to the edit as well.
            return false;
        }
        // Focus in and focus out both go to the same key-editor handler, MoveEditFocusChanged.
        case QEvent::FocusIn:
            Guard([&] { SpriteMoveEditEnter(); });
            return false;
        case QEvent::FocusOut:
            Guard([&] { SpriteMoveEditExit(); });
            return false;
        default:
            return false;
        }
    });
    // Each timeout of the repeat timer goes to the key editors' RepeatTimerTimer.
    connect(SpriteMoveRepeateTimer, &QTimer::timeout, this, [this] { Guard([&] { SpriteMoveRepeateTimerTimer(); }); });

    // Releases of any button reach MouseUp. Double clicks reach DblClick only for the left button.
    new TEventHook(TimeListGrid->viewport(), [this](QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The position is local to the viewport. TimeListGridMouseUp adds the screen position.
            Guard([&] { TimeListGridMouseUp(mouse->button(), mouse->position().toPoint()); });
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                Guard([&] { TimeListGridDblClick(mouse->position().toPoint()); });
        }
        // Never consumes the event, so the grid's own mouse handling still runs. ConnectTimeLine
        // hooks presses on the same viewport.
        return false;
    });
    connect(MI_DeleteSprite, &QAction::triggered, this, [this] { Guard([&] { MI_DeleteSpriteClick(); }); });
    connect(MI_AddKeyFrame, &QAction::triggered, this, [this] { Guard([&] { MI_AddKeyFrameClick(); }); });
    connect(MI_DelKeyFrame, &QAction::triggered, this, [this] { Guard([&] { MI_DelKeyFrameClick(); }); });
    connect(MI_AddMarker, &QAction::triggered, this, [this] { Guard([&] { MI_AddMarkerClick(); }); });
    connect(MI_DelMarker, &QAction::triggered, this, [this] { Guard([&] { MI_DelMarkerClick(); }); });

    connect(Play_Button, &QPushButton::clicked, this, [this] { Guard([&] { Play_ButtonClick(); }); });
    // Each timer tick advances playback through TimerTick.
    connect(PlayTimer, &QTimer::timeout, this, [this] { Guard([&] { PlayTimerTimer(); }); });
}
