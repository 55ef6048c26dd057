// Playback: steps the current frame at the chosen frame rate through the ordinary frame
// selection, once to the animation's last frame or looping. One timer drives it; every
// tick re-arms the timer with the period less the time the frame took to draw.
#pragma once

#include <cstdint>

class TAnimationForm;
class TClock;

class TPlayback {
public:
    TPlayback(TAnimationForm& form, TClock& clock) : form_(form), clock_(clock) {}
    TPlayback(const TPlayback&) = delete;
    TPlayback& operator=(const TPlayback&) = delete;

    void PlayButtonClick();
    void TimerTick();
    // Milliseconds per frame of the chosen rate: 1000 / fps, 30 fps for anything unusable.
    int FrameInterval() const;
    // The last frame playback shows.
    int LastFrameColumn() const;
    bool IsPlaying() const;
    // The animation's last frame, taken when playback starts.
    int PlayEndFrame() const { return play_end_frame_; }

private:
    void Arm(int interval);
    int FirstFrame() const;

    TAnimationForm& form_;
    TClock& clock_;
    int play_end_frame_ = 0;
};
