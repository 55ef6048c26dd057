// Playback on simulated time: the frames shown, the intervals the timer is armed with
// (the period less the drawing time the injected clock reports), the button's caption,
// looping, reaching the end and stopping.
#include "editing_support.h"

#include "document/sprite_colored_polygon.h"
#include "editor/playback.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

using edtest::EditingFixture;

namespace {

struct Tick {
    int frame;
    int interval;  // the timer's interval after the tick; -1 when it stopped
    std::string caption;
    friend bool operator==(const Tick&, const Tick&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Tick& t) {
        return os << "{" << t.frame << ", " << t.interval << ", " << t.caption << "}";
    }
};

// Runs up to count ticks: each comes when the armed interval has passed; the frame takes
// drawMs to draw by the injected clock.
std::vector<Tick> RunTicks(EditingFixture& f, int count, std::uint32_t drawMs) {
    TAnimationForm& w = f.w();
    std::vector<Tick> ticks;
    std::uint32_t now = 5000;
    for (int i = 0; i < count && w.PlayTimer->isActive(); ++i) {
        now += std::uint32_t(w.PlayTimer->interval());
        f.clock.times = {now, now + drawMs};
        w.PlayTimerTimer();
        now += drawMs;
        ticks.push_back({w.TimeLine().CurrentFrame(), w.PlayTimer->isActive() ? w.PlayTimer->interval() : -1,
                         w.Play_Button->text().toStdString()});
    }
    return ticks;
}

}  // namespace

TEST(Playback, FrameRatesSetThePeriod) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    EXPECT_EQ(w.FPS_ComboBox->currentText().toStdString(), "30");
    EXPECT_TRUE(w.AnimationLoopCheckBox->isChecked());
    EXPECT_EQ(w.PlayTimer->timerType(), Qt::PreciseTimer);
    const int periods[] = {16, 33, 50, 66};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        w.FPS_ComboBox->setCurrentIndex(i);
        EXPECT_EQ(w.FrameInterval(), periods[i]);
        w.SetFrame(0);
        w.Play_Button->click();
        EXPECT_EQ(w.Play_Button->text().toStdString(), "Stop");
        EXPECT_EQ(w.PlayTimer->interval(), periods[i]);
        EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);  // the first tick shows the next frame
        const std::vector<Tick> ticks = RunTicks(f, 2, 5);
        ASSERT_EQ(ticks.size(), 2u);
        EXPECT_EQ(ticks[0], (Tick{1, periods[i] - 5, "Stop"}));
        EXPECT_EQ(ticks[1], (Tick{2, periods[i] - 5, "Stop"}));
        w.Play_Button->click();
        EXPECT_EQ(w.Play_Button->text().toStdString(), "Play");
        EXPECT_FALSE(w.PlayTimer->isActive());
    }
}

TEST(Playback, LoopingAndReachingTheEnd) {
    struct Case {
        const char* name;
        bool loop;
        int start;
        std::uint32_t drawMs;
        std::vector<Tick> ticks;
        bool playsAtStart;
    };
    const std::vector<Case> cases = {
        {"looping", true, 2, 3, {{3, 30, "Stop"}, {4, 30, "Stop"}, {0, 30, "Stop"}, {1, 30, "Stop"}}, true},
        {"once", false, 2, 3, {{3, 30, "Stop"}, {4, 30, "Stop"}, {4, -1, "Play"}}, true},
        {"slow frames re-arm at 1 ms", false, 3, 40, {{4, 1, "Stop"}, {4, -1, "Play"}}, true},
        {"exactly the period", false, 3, 33, {{4, 1, "Stop"}, {4, -1, "Play"}}, true},
        {"at the end, looping, starts over", true, 4, 0, {{1, 33, "Stop"}, {2, 33, "Stop"}}, true},
        {"at the end, once: nothing", false, 4, 0, {}, false},
        {"past the end, once: nothing", false, 9, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture f;
        TAnimationForm& w = f.w();
        w.AnimationLoopCheckBox->setChecked(c.loop);
        w.SetFrame(c.start);
        w.Play_Button->click();
        EXPECT_EQ(w.PlayTimer->isActive(), c.playsAtStart);
        EXPECT_EQ(w.Play_Button->text().toStdString(), c.playsAtStart ? "Stop" : "Play");
        EXPECT_EQ(w.Playback().PlayEndFrame(), 4);
        if (c.playsAtStart && c.start >= 4) {
            EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);
        }
        EXPECT_EQ(RunTicks(f, int(c.ticks.size()), c.drawMs), c.ticks);
        w.PlayTimer->stop();
    }
}

TEST(Playback, ReadsTheRateAndLoopChoiceAsItGoes) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    w.SetFrame(0);
    w.Play_Button->click();
    EXPECT_EQ(RunTicks(f, 1, 0), (std::vector<Tick>{{1, 33, "Stop"}}));
    // A new rate takes effect at the next re-arm.
    w.FPS_ComboBox->setCurrentIndex(0);
    EXPECT_EQ(RunTicks(f, 1, 0), (std::vector<Tick>{{2, 16, "Stop"}}));
    // A frame selected past the end makes the next tick loop, or stop once looping is off.
    w.SetFrame(7);
    EXPECT_EQ(RunTicks(f, 1, 0), (std::vector<Tick>{{0, 16, "Stop"}}));
    w.SetFrame(7);
    w.AnimationLoopCheckBox->setChecked(false);
    EXPECT_EQ(RunTicks(f, 1, 0), (std::vector<Tick>{{7, -1, "Play"}}));
}

TEST(Playback, ShortAnimationsDoNotPlay) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    // The second animation has no layers; one whose last key is frame 1 does not play either.
    for (int lastKey : {-1, 1}) {
        SCOPED_TRACE(lastKey);
        ASSERT_TRUE(f.document->SelectAnimation(1));
        if (lastKey > 0) {
            std::unique_ptr<CSpriteBase> s = std::make_unique<CSpriteColoredPolygon>(lastKey, TRect(0, 0, 4, 4));
            ASSERT_TRUE(f.document->AddSpriteToCurrent(s));
        }
        w.SetFrame(0);
        w.Play_Button->click();
        EXPECT_FALSE(w.PlayTimer->isActive());
        EXPECT_EQ(w.Play_Button->text().toStdString(), "Play");
    }
}
