// The key-frame editors of the current sprite, the screen-size editors and the arrow-key
// nudge, driven through the controls' own events.
#include "editing_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <numbers>

#include "document/sprite_colored_polygon.h"
#include "editor/key_editors.h"
#include "tests/document/document_compare.h"

using edtest::EditingFixture;
using edtest::Enter;
using edtest::SendKey;

namespace {

enum class Editor { Width, Height, Alpha, Angle, Tag };

TNumberEdit* EditOf(TAnimationForm& w, Editor e) {
    switch (e) {
    case Editor::Width: return w.ScreenWidth_NumberEdit;
    case Editor::Height: return w.ScreenHeight_NumberEdit;
    case Editor::Alpha: return w.AlphaBlendRatioNumberEdit;
    case Editor::Angle: return w.RotAngle_NumberEdit;
    default: return w.SpriteUserData_NumberEdit;
    }
}

// What the editor edits, read from the model: the screen's width or height, the opacity
// and the angle (in whole tenths) at the frame, the tag.
std::int64_t ModelValue(EditingFixture& f, Editor e, int layer, int frame) {
    CSpriteAnimation& a = f.Main();
    CSpriteBase* s = f.Layer(layer);
    switch (e) {
    case Editor::Width: return a.rect.Width();
    case Editor::Height: return a.rect.Height();
    case Editor::Alpha: return s ? s->GetAlphaAt(frame) : -1;
    case Editor::Angle: return s ? AngleToTenths(s->GetAngleAt(frame)) : -1;
    default: return s ? s->GetTag() : -1;
    }
}

}  // namespace

// Every number editor on the release of Enter: what it writes into the model, what it
// shows afterwards and how many undo steps it leaves, with its default for text that is
// not a number, its range and its lock rule.
TEST(KeyEditors, NumberEditorsOnEnter) {
    struct Case {
        const char* name;
        Editor editor;
        int layer, frame;
        const char* text;
        std::int64_t model;  // the model's value afterwards
        const char* shown;   // the edit's text afterwards
        std::size_t steps;
        bool keyAtFrame;     // a key lies on the frame afterwards
    };
    const Case cases[] = {
        {"width", Editor::Width, 0, 0, "100", 100, "100", 1, true},
        {"width, largest", Editor::Width, 0, 0, "16384", 16384, "16384", 1, true},
        {"width, too large", Editor::Width, 0, 0, "16385", 320, "320", 0, true},
        {"width, zero", Editor::Width, 0, 0, "0", 320, "320", 0, true},
        {"width, negative", Editor::Width, 0, 0, "-5", 320, "320", 0, true},
        {"width, beyond 32 bits reads as not a number", Editor::Width, 0, 0, "99999999999", 320, "99999999999", 1,
         true},
        {"width, not a number keeps the size and records", Editor::Width, 0, 0, "", 320, "", 1, true},
        {"height", Editor::Height, 0, 0, "50", 50, "50", 1, true},
        {"height, zero", Editor::Height, 0, 0, "0", 240, "240", 0, true},
        {"opacity on a key", Editor::Alpha, 0, 0, "40", 40, "40", 1, true},
        {"opacity between keys makes a key", Editor::Alpha, 0, 2, "0", 0, "0", 1, true},
        {"opacity 255", Editor::Alpha, 0, 0, "255", 255, "255", 1, true},
        {"opacity 256 shows the model", Editor::Alpha, 0, 2, "256", 255, "255", 0, false},
        {"opacity empty shows the model", Editor::Alpha, 0, 2, "", 255, "255", 0, false},
        {"opacity, locked", Editor::Alpha, 1, 2, "10", 255, "255", 0, true},
        {"opacity, no sprite", Editor::Alpha, 5, 0, "10", -1, "10", 0, false},
        {"angle", Editor::Angle, 0, 0, "123", 123, "123", 1, true},
        {"angle, negative", Editor::Angle, 0, 0, "-3599", -3599, "-3599", 1, true},
        {"angle between keys makes a key", Editor::Angle, 0, 1, "900", 900, "900", 1, true},
        {"angle, not a number reads 0", Editor::Angle, 0, 0, "x", 0, "x", 1, true},
        {"angle, locked", Editor::Angle, 1, 2, "100", 0, "0", 0, true},
        {"angle, no sprite", Editor::Angle, 5, 0, "100", -1, "100", 0, false},
        {"tag", Editor::Tag, 0, 0, "77", 77, "77", 1, true},
        {"tag, not a number reads 0", Editor::Tag, 0, 0, "", 0, "", 1, true},
        {"tag, locked", Editor::Tag, 1, 2, "5", 0, "0", 0, true},
        {"tag, no sprite", Editor::Tag, 5, 0, "5", -1, "0", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture f;
        TAnimationForm& w = f.w();
        f.Select(c.layer, c.frame);
        TNumberEdit* edit = EditOf(w, c.editor);
        const std::size_t before = f.UndoCount();

        Enter(edit, QString::fromUtf8(c.text));
        EXPECT_EQ(ModelValue(f, c.editor, c.layer, c.frame), c.model);
        EXPECT_EQ(edit->text().toStdString(), c.shown);
        EXPECT_EQ(f.UndoCount() - before, c.steps);
        if (CSpriteBase* s = f.Layer(c.layer)) {
            EXPECT_EQ(s->keys.HasKey(c.frame), c.keyAtFrame);
        }
        if (c.editor == Editor::Width || c.editor == Editor::Height) {
            EXPECT_EQ(f.Main().rect.Left == 0 && f.Main().rect.Top == 0, true);
        }
    }
}

TEST(KeyEditors, OnlyTheEnterKeyActs) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    for (TNumberEdit* edit : {w.ScreenWidth_NumberEdit, w.ScreenHeight_NumberEdit, w.AlphaBlendRatioNumberEdit,
                              w.RotAngle_NumberEdit, w.SpriteUserData_NumberEdit}) {
        Enter(edit, QStringLiteral("12"), Qt::Key_5);
        Enter(edit, QStringLiteral("12"), Qt::Key_Tab);
    }
    EXPECT_EQ(f.UndoCount(), 0u);
    // The keypad's Enter acts like Return.
    Enter(w.AlphaBlendRatioNumberEdit, QStringLiteral("12"), Qt::Key_Enter);
    EXPECT_EQ(f.Layer(0)->GetAlphaAt(0), 12);
}

// Entered tenths of a degree show again as typed after a refresh, for every whole angle.
TEST(KeyEditors, AngleShowsAgainAsEntered) {
    for (std::int32_t tenths = -7200; tenths <= 7200; ++tenths)
        ASSERT_EQ(AngleToTenths(TenthsToAngle(tenths)), tenths);
    // 12.34 degrees shows 123, -12.34 degrees -123: truncated toward zero.
    EXPECT_EQ(AngleToTenths(12.34 * std::numbers::pi / 180), 123);
    EXPECT_EQ(AngleToTenths(-12.34 * std::numbers::pi / 180), -123);
    // Ten degrees are entered as 100.
    EXPECT_NEAR(TenthsToAngle(100), std::numbers::pi / 18, 1e-15);
}

TEST(KeyEditors, CheckBoxesWriteTheKeyAndSnapBackWhenLocked) {
    struct Case {
        const char* name;
        int layer, frame;
        std::function<QCheckBox*(TAnimationForm&)> box;
        std::function<bool(const CSpriteBase&, int)> model;
        bool changes;
    };
    auto visible = [](TAnimationForm& w) { return w.VisibleKey_CheckBox; };
    auto hflip = [](TAnimationForm& w) { return w.HFlip_CheckBox; };
    auto vflip = [](TAnimationForm& w) { return w.VFlip_CheckBox; };
    auto isVisible = [](const CSpriteBase& s, int frame) { return s.keys.IsVisibleAt(frame); };
    auto isH = [](const CSpriteBase& s, int frame) { return s.keys.IsHFlipAt(frame); };
    auto isV = [](const CSpriteBase& s, int frame) { return s.keys.IsVFlipAt(frame); };
    const Case cases[] = {
        {"visible on a key", 0, 0, visible, isVisible, true},
        {"visible between keys", 0, 2, visible, isVisible, true},
        {"visible after the last key", 0, 6, visible, isVisible, true},
        {"horizontal flip", 0, 0, hflip, isH, true},
        {"vertical flip between keys", 0, 3, vflip, isV, true},
        {"visible, locked", 1, 2, visible, isVisible, false},
        {"horizontal flip, locked", 1, 2, hflip, isH, false},
        {"vertical flip, locked", 1, 2, vflip, isV, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture f;
        TAnimationForm& w = f.w();
        f.Select(c.layer, c.frame);
        const CSpriteBase& sprite = *f.Layer(c.layer);
        const bool old = c.model(sprite, c.frame);
        QCheckBox* box = c.box(w);
        ASSERT_EQ(box->isChecked(), old);
        box->click();
        EXPECT_EQ(c.model(sprite, c.frame), c.changes ? !old : old);
        EXPECT_EQ(box->isChecked(), c.changes ? !old : old);
        EXPECT_EQ(f.UndoCount(), c.changes ? 1u : 0u);
        // Setting the box to what the model holds records nothing more.
        box->setChecked(c.model(sprite, c.frame));
        EXPECT_EQ(f.UndoCount(), c.changes ? 1u : 0u);
        if (c.changes) {
            w.UndoAction->trigger();
            EXPECT_EQ(c.model(sprite, c.frame), old);
        }
    }
}

TEST(KeyEditors, PivotResetNeedsAnUnlockedLeafWithAKeyOnTheFrame) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    CSpriteBase& back = *f.Layer(0);
    CSpriteBase& front = *f.Layer(1);
    back.SetPivotKey(0, TPoint(5, 6));
    back.SetPivotKey(4, TPoint(7, 8));
    front.SetPivotKey(2, TPoint(1, 1));
    TPoint p;

    f.Select(0, 2);  // between keys: nothing
    w.ResetPivot_Button->click();
    EXPECT_EQ(f.UndoCount(), 0u);
    EXPECT_FALSE(back.keys.HasKey(2));
    f.Select(1, 2);  // locked: nothing
    w.ResetPivot_Button->click();
    front.GetPivotAt(p, 2);
    EXPECT_EQ(p, TPoint(1, 1));
    EXPECT_EQ(f.UndoCount(), 0u);

    f.Select(0, 4);
    w.ResetPivot_Button->click();
    back.GetPivotAt(p, 4);
    EXPECT_EQ(p, TPoint(0, 0));
    back.GetPivotAt(p, 0);
    EXPECT_EQ(p, TPoint(5, 6));
    EXPECT_EQ(f.UndoCount(), 1u);
}

// The three rendering settings change the sprite directly, locked or not, record no
// history and mark the document changed; an index out of range shows the sprite's value.
TEST(KeyEditors, RenderingSettingsRecordNothing) {
    struct Case {
        const char* name;
        std::function<QComboBox*(TAnimationForm&)> box;
        std::function<void(TAnimationForm&)> select;
        std::function<std::int32_t(const CSpriteBase&)> field;
        int index;
    };
    const Case cases[] = {
        {"draw op", [](TAnimationForm& w) { return w.SpriteDrawOpType_ComboBox; },
         [](TAnimationForm& w) { w.SpriteDrawOpType_ComboBoxSelect(); },
         [](const CSpriteBase& s) { return s.draw_op; }, 13},
        {"handling type", [](TAnimationForm& w) { return w.SpriteHandlingType_ComboBox; },
         [](TAnimationForm& w) { w.SpriteHandlingType_ComboBoxSelect(); },
         [](const CSpriteBase& s) { return s.handling_type; }, 3},
        {"filter", [](TAnimationForm& w) { return w.SpriteInterpolationFilter_ComboBox; },
         [](TAnimationForm& w) { w.SpriteInterpolationFilter_ComboBoxSelect(); },
         [](const CSpriteBase& s) { return s.interpolation_filter; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int layer : {0, 1}) {
            EditingFixture f;
            TAnimationForm& w = f.w();
            f.Select(layer, 2);
            ASSERT_FALSE(f.document->IsModified());
            QComboBox* box = c.box(w);
            box->setCurrentIndex(c.index);
            c.select(w);
            EXPECT_EQ(c.field(*f.Layer(layer)), c.index);
            EXPECT_EQ(f.UndoCount(), 0u);
            EXPECT_TRUE(f.document->IsModified());

            box->setCurrentIndex(-1);
            c.select(w);
            EXPECT_EQ(box->currentIndex(), c.index);
            EXPECT_EQ(c.field(*f.Layer(layer)), c.index);

            // Nothing in scene mode.
            box->setCurrentIndex(0);
            w.SetSceneMode(true);
            c.select(w);
            EXPECT_EQ(c.field(*f.Layer(layer)), c.index);
        }
    }
}

TEST(KeyEditors, RotationSnapSteps) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    const double pi = std::numbers::pi;
    const double steps[] = {0, pi / 36, pi / 18, pi / 12, pi / 8, pi / 6, pi / 4, pi / 3, pi / 2};
    for (int i = 0; i < 9; ++i) {
        w.RotateThresholdComboBox->setCurrentIndex(i);
        EXPECT_EQ(double(w.RotationSnap()), steps[i]) << i;
    }
    EXPECT_EQ(double(w.RotationSnap()), 1.5707963267948966);
    w.RotateThresholdComboBox->setCurrentIndex(-1);
    EXPECT_EQ(w.RotationSnap(), 0.0L);
    EXPECT_EQ(RotationSnapStep(9), 0.0L);
    w.FrameGuide_CheckBox->setChecked(false);
    EXPECT_FALSE(w.IsGuideVisible());
    w.FrameGuide_CheckBox->setChecked(true);
    EXPECT_TRUE(w.IsGuideVisible());
}

namespace {

// Runs a single-shot style timer on simulated time: whenever it is active, its handler
// runs when its interval has passed since it was last started; records the times.
std::vector<int> RunTimer(QTimer& timer, int& armedAt, int until, const std::function<void()>& tick) {
    std::vector<int> times;
    while (timer.isActive() && armedAt + timer.interval() <= until) {
        const int now = armedAt + timer.interval();
        tick();
        times.push_back(now);
        armedAt = now;
    }
    return times;
}

}  // namespace

// Holding an arrow in the invisible move edit: one step at once, one after 2 s, then one
// every 0.5 s; each step one undo step. Qt's repeated presses each step and restart the
// 2 s wait; its repeated releases do not end the nudge, the real release does.
TEST(KeyEditors, NudgeSteps) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    w.SetGridSize(8);
    f.Select(0, 1);
    CSpriteBase& sprite = *f.Layer(0);
    TRect r;
    auto left = [&] {
        sprite.GetRectAt(r, 1);
        return r.Left;
    };
    ASSERT_EQ(left(), 10);
    const DocumentLines before = DescribeDocument(*f.document);

    SendKey(w.SpriteMoveEdit, QEvent::KeyPress, Qt::Key_Right);
    EXPECT_EQ(left(), 18);
    EXPECT_EQ(w.KeyEditors().NudgeKey(), 39);
    EXPECT_TRUE(w.SpriteMoveRepeateTimer->isActive());
    EXPECT_EQ(w.SpriteMoveRepeateTimer->interval(), 2000);
    int armedAt = 0;
    const std::vector<int> times =
        RunTimer(*w.SpriteMoveRepeateTimer, armedAt, 3600, [&] { w.SpriteMoveRepeateTimerTimer(); });
    EXPECT_EQ(times, (std::vector<int>{2000, 2500, 3000, 3500}));
    EXPECT_EQ(left(), 10 + 5 * 8);
    EXPECT_EQ(f.UndoCount(), 5u);

    // A repeated release is ignored; a repeated press steps and waits 2 s again.
    SendKey(w.SpriteMoveEdit, QEvent::KeyRelease, Qt::Key_Right, true);
    EXPECT_TRUE(w.SpriteMoveRepeateTimer->isActive());
    SendKey(w.SpriteMoveEdit, QEvent::KeyPress, Qt::Key_Right, true);
    EXPECT_EQ(left(), 10 + 6 * 8);
    EXPECT_EQ(w.SpriteMoveRepeateTimer->interval(), 2000);

    SendKey(w.SpriteMoveEdit, QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_FALSE(w.SpriteMoveRepeateTimer->isActive());
    EXPECT_EQ(w.KeyEditors().NudgeKey(), 0);
    w.Nudge();  // no key held: nothing
    EXPECT_EQ(f.UndoCount(), 6u);

    // The other arrows move their own axis; the width stays.
    for (int key : {Qt::Key_Up, Qt::Key_Left, Qt::Key_Down}) {
        SendKey(w.SpriteMoveEdit, QEvent::KeyPress, key);
        SendKey(w.SpriteMoveEdit, QEvent::KeyRelease, key);
    }
    sprite.GetRectAt(r, 1);
    EXPECT_EQ(r, TRect(10 + 5 * 8, 20, 40 + 5 * 8, 30));

    for (std::size_t i = 0; i < 9; ++i)
        w.UndoAction->trigger();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
}

TEST(KeyEditors, NudgeNeedsAnUnlockedSpriteAndAnArrow) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    f.Select(1, 2);  // locked
    SendKey(w.SpriteMoveEdit, QEvent::KeyPress, Qt::Key_Right);
    EXPECT_FALSE(w.SpriteMoveRepeateTimer->isActive());
    EXPECT_EQ(w.KeyEditors().NudgeKey(), 0);
    f.Select(0, 0);
    SendKey(w.SpriteMoveEdit, QEvent::KeyPress, Qt::Key_A);
    EXPECT_FALSE(w.SpriteMoveRepeateTimer->isActive());
    f.Select(7, 0);  // no sprite
    SendKey(w.SpriteMoveEdit, QEvent::KeyPress, Qt::Key_Right);
    EXPECT_FALSE(w.SpriteMoveRepeateTimer->isActive());
    EXPECT_EQ(f.UndoCount(), 0u);
    // Delete released in the move edit without a sprite does nothing.
    SendKey(w.SpriteMoveEdit, QEvent::KeyRelease, Qt::Key_Delete);
    EXPECT_EQ(f.Main().children.size(), 2u);
    EXPECT_EQ(f.UndoCount(), 0u);
    // With one it deletes the sprite, one undo step.
    f.Select(1, 0);
    SendKey(w.SpriteMoveEdit, QEvent::KeyRelease, Qt::Key_Delete);
    EXPECT_EQ(f.Main().children.size(), 1u);
    EXPECT_EQ(f.UndoCount(), 1u);
}
