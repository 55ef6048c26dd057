/*
 * Runs playback on the form's PlayTimer. PlayButtonClick toggles it: it takes the animation's last
 * frame as the end, and when looping from the end it starts again at the first frame. TimerTick
 * then advances the timeline one frame per tick through SetFrame. Each tick stops the timer at its
 * start and re-arms it afterwards, so a slow frame never queues a second tick, and the Play_Button
 * caption follows whether the timer runs.
 */
#include "editor/playback.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "document/animation.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/components/number_edit.h"
#include "editor/timeline_view.h"
#include "platform/clock.h"

namespace {

CSpriteAnimation* CurrentAnimation() {
    return SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
}

}  // namespace

int TPlayback::FrameInterval() const {
    // A rate that does not parse, or is zero or negative, becomes 30; the division truncates, so
    // 24 fps gives 1000 / 24 = 41 ms.
    std::int32_t fps = StrToIntDef(form_.FPS_ComboBox->currentText(), 30);
    if (fps <= 0)
        fps = 30;
    return 1000 / fps;
}

// Frame selection stops at the last frame that has a column, so playback does too.
int TPlayback::LastFrameColumn() const { return form_.TimeLine().LastFrameCell(); }

bool TPlayback::IsPlaying() const { return form_.PlayTimer->isActive(); }

int TPlayback::FirstFrame() const {
    CSpriteAnimation* animation = CurrentAnimation();
    return animation ? animation->FirstFrame() : 0;
}

void TPlayback::Arm(int interval) {
    form_.PlayTimer->setInterval(interval);
    form_.PlayTimer->start();
}

void TPlayback::PlayButtonClick() {
    if (form_.PlayTimer->isActive()) {
        form_.Play_Button->setText(QStringLiteral("Play"));
        form_.PlayTimer->stop();
        return;
    }
    CSpriteAnimation* animation = CurrentAnimation();
    play_end_frame_ = animation ? animation->LastFrame() : 0;
    const int end = play_end_frame_;
    // An animation whose last frame is 0 or 1 has nothing to step through, so the button stays
    // Play and no timer starts.
    if (end <= 1)
        return;
    const int current = form_.TimeLine().CurrentFrame();
    // Starts from the current frame when it is short of both limits; at or past either one it
    // rewinds to the first frame only when looping is on, and otherwise nothing starts.
    if (current < LastFrameColumn() && current < end) {
        form_.Play_Button->setText(QStringLiteral("Stop"));
        Arm(FrameInterval());
    } else if (form_.AnimationLoopCheckBox->isChecked()) {
        form_.SetFrame(FirstFrame());
        form_.Play_Button->setText(QStringLiteral("Stop"));
        Arm(FrameInterval());
    }
}

void TPlayback::TimerTick() {
    form_.PlayTimer->stop();
    const std::uint32_t t0 = clock_.Milliseconds();
    const int current = form_.TimeLine().CurrentFrame();
    if (current < LastFrameColumn() && current < play_end_frame_) {
        form_.SetFrame(current + 1);
    } else if (form_.AnimationLoopCheckBox->isChecked()) {
        form_.SetFrame(FirstFrame());
    } else {
        form_.Play_Button->setText(QStringLiteral("Play"));
        return;
    }
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond counter;
    // a 33 ms period with a 40 ms draw gives -7, which is clamped to 1 so the next tick comes at
    // once.
    const std::uint32_t elapsed = clock_.Milliseconds() - t0;
    std::int64_t interval = std::int64_t(FrameInterval()) - std::int64_t(elapsed);
    if (interval <= 0)
        interval = 1;
    Arm(int(interval));
}
