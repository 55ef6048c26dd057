// The animation list: add, open, rename and delete through the real handlers, with the
// questions they ask, the boxes they show and the undo steps they leave.
#include "document_actions_support.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QTest>

#include <functional>

#include "document/animation.h"
#include "document/commands_animation.h"
#include "editor/components/number_edit.h"

using edtest::ActionsFixture;

namespace {

// The text the add handler passes as the InputQuery prompt.
const char* const kPrompt = "アニメーションの名前を入力してください";
// The message the add and rename handlers show when the name is already taken.
const char* const kDuplicate = "同名のアニメーションが既に存在します";

std::string Caption(TAnimationForm& w) { return w.windowTitle().toStdString(); }

}  // namespace

// A fresh document lists its one animation as "index - name", and no item starts selected.
TEST(AnimationList, NewDocumentShowsTheDefaultAnimation) {
    ActionsFixture f;
    EXPECT_EQ(f.ListTexts(), (std::vector<std::string>{"0 - Animation0"}));
    EXPECT_TRUE(f.form->AnimationListBox->selectedItems().isEmpty());
}

TEST(AnimationList, AddAnimation) {
    // `undo` is the expected length of the undo list, which is 1 when an animation was added and 0
    // otherwise. An empty `box` means no message box may appear.
    struct Case {
        const char* name;
        std::string answer;  // "\x1b" cancels
        std::vector<std::string> list;
        std::string current;
        std::size_t undo;
        std::vector<std::string> box;  // text, caption
    };
    // An empty name is accepted and listed as "1 - ". Only the cancel answer and a duplicate name
    // leave the list unchanged, and only the duplicate shows a box.
    const std::vector<Case> cases = {
        {"proposed name", "Animation1", {"0 - Animation0", "1 - Animation1"}, "Animation1", 1, {}},
        {"own name", "歩き", {"0 - Animation0", "1 - 歩き"}, "歩き", 1, {}},
        {"empty name", "", {"0 - Animation0", "1 - "}, "", 1, {}},
        {"cancel", "\x1b", {"0 - Animation0"}, "Animation0", 0, {}},
        {"duplicate", "Animation0", {"0 - Animation0"}, "Animation0", 0, {kDuplicate, "エラー"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f;
        TAnimationForm& w = f.w();
        // The first animation gets another size, so a stale size box would show.
        f.document->Animations.Current()->rect = TRect(0, 0, 100, 50);
        w.UpdateForAnimation();
        // Frame 7 shows whether adding resets the time line: it goes to 0 after an add and stays
        // at 7 when nothing was added.
        w.SetFrame(7);
        f.prompts.inputs.push_back(c.answer);
        w.AddAnimationAction->trigger();

        ASSERT_EQ(f.prompts.queries.size(), 1u);
        EXPECT_EQ(f.prompts.queries[0].caption, "新規作成");
        EXPECT_EQ(f.prompts.queries[0].prompt, kPrompt);
        // The proposed name is shown in the query even when the answer cancels or duplicates it.
        EXPECT_EQ(f.prompts.queries[0].shown, "Animation1");
        EXPECT_EQ(f.ListTexts(), c.list);
        EXPECT_EQ(f.CurrentName(), c.current);
        EXPECT_EQ(f.document->UndoList.size(), c.undo);
        // The Undo action is enabled exactly when the add left an undo step.
        EXPECT_EQ(w.UndoAction->isEnabled(), c.undo > 0);
        if (c.box.empty()) {
            EXPECT_TRUE(f.prompts.messages.empty());
        } else {
            ASSERT_EQ(f.prompts.messages.size(), 1u);
            EXPECT_EQ(f.prompts.messages[0].text, c.box[0]);
            EXPECT_EQ(f.prompts.messages[0].caption, c.box[1]);
        }
        // The window follows the animation that is current now.
        const TRect& screen = f.document->Animations.Current()->rect;
        EXPECT_EQ(Caption(w), "Quillet - " + c.current);
        EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), std::int32_t(screen.Width()));
        EXPECT_EQ(w.ScreenHeight_NumberEdit->Value(), std::int32_t(screen.Height()));
        EXPECT_EQ(w.TimeLine().CurrentFrame(), c.undo ? 0 : 7);
    }
}

TEST(AnimationList, AddingFromThePopupMenuAsks) {
    ActionsFixture f;
    f.prompts.inputs.push_back("Menu");
    // The popup item, under its own name, runs the same asking path as the toolbar action.
    f.form->MI_AddAmination->trigger();
    EXPECT_EQ(f.CurrentName(), "Menu");
}

TEST(AnimationList, OpenBySelection) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    // Adding B makes it current, so animation 0 is selected back and the list refilled. B gets a
    // 33 x 44 size, so opening it shows up in the width box.
    ASSERT_TRUE(f.document->AddAnimation("B"));
    ASSERT_TRUE(f.document->SelectAnimation(0));
    w.RefreshAnimationList();
    f.document->Animations.At(1)->rect = TRect(0, 0, 33, 44);

    // Nothing selected (a double click below the last item): nothing happens.
    w.AnimationListBoxDblClick();
    EXPECT_TRUE(f.document->UndoList.empty());
    EXPECT_EQ(f.CurrentName(), "Animation0");

    // A redo entry to see it go.
    f.document->RedoList.push_front(std::make_unique<CAnimationOpenCommand>(false, 0u));
    f.SelectItem(1);
    w.AnimationListBoxDblClick();
    EXPECT_EQ(f.CurrentName(), "B");
    EXPECT_EQ(f.document->UndoList.size(), 1u);
    EXPECT_TRUE(f.document->RedoList.empty());
    EXPECT_EQ(Caption(w), "Quillet - B");
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 33);
    // Opening refills the list, which leaves no item selected.
    EXPECT_TRUE(f.form->AnimationListBox->selectedItems().isEmpty());

    // Opening the current one again is still one step.
    f.SelectItem(1);
    w.AnimationListBoxDblClick();
    EXPECT_EQ(f.document->UndoList.size(), 2u);

    // Two undos pass back over both open steps. The width 640 is the size of the default
    // animation, restored into the size box.
    w.UndoAction->trigger();
    w.UndoAction->trigger();
    EXPECT_EQ(f.CurrentName(), "Animation0");
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 640);
    EXPECT_EQ(Caption(w), "Quillet - Animation0");
}

TEST(AnimationList, OpenOfAVanishedItemRecordsNothing) {
    ActionsFixture f;
    ASSERT_TRUE(f.document->AddAnimation("B"));
    f.w().RefreshAnimationList();
    f.SelectItem(1);
    // The item outlives its animation (removed behind the list's back).
    f.document->Animations.Remove(f.document->Animations.At(1));
    f.w().AnimationListBoxDblClick();
    EXPECT_TRUE(f.document->UndoList.empty());
    EXPECT_FALSE(f.w().UndoAction->isEnabled());
    EXPECT_EQ(f.CurrentName(), "Animation0");
}

TEST(AnimationList, Rename) {
    struct Case {
        const char* name;
        int item;
        std::string answer;
        std::vector<std::string> list;
        std::size_t undo;
        std::vector<std::string> box;
    };
    // Entering the item's own name counts as a duplicate. With no selected item, no query is asked
    // at all.
    const std::vector<Case> cases = {
        {"new name", 1, "Run", {"0 - Animation0", "1 - Run"}, 1, {}},
        {"unchanged", 1, "B", {"0 - Animation0", "1 - B"}, 0, {kDuplicate, "リネームエラー"}},
        {"other's name", 1, "Animation0", {"0 - Animation0", "1 - B"}, 0, {kDuplicate, "リネームエラー"}},
        {"cancel", 1, "\x1b", {"0 - Animation0", "1 - B"}, 0, {}},
        {"no selection", -1, "Run", {"0 - Animation0", "1 - B"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f;
        TAnimationForm& w = f.w();
        ASSERT_TRUE(f.document->AddAnimation("B"));
        w.RefreshAnimationList();
        w.UpdateForAnimation();
        f.SelectItem(c.item);
        f.prompts.inputs.push_back(c.answer);
        // The click handler is called directly, so the selection set by SelectItem is what it
        // reads.
        w.MI_RenameAnimationClick();
        if (c.item >= 0) {
            ASSERT_EQ(f.prompts.queries.size(), 1u);
            EXPECT_EQ(f.prompts.queries[0].caption, "名前の変更");
            EXPECT_EQ(f.prompts.queries[0].shown, "B");
        } else {
            EXPECT_TRUE(f.prompts.queries.empty());
        }
        EXPECT_EQ(f.ListTexts(), c.list);
        EXPECT_EQ(f.document->UndoList.size(), c.undo);
        ASSERT_EQ(f.prompts.messages.size(), c.box.empty() ? 0u : 1u);
        if (!c.box.empty()) {
            EXPECT_EQ(f.prompts.messages[0].text, c.box[0]);
            EXPECT_EQ(f.prompts.messages[0].caption, c.box[1]);
        }
        // The caption follows a renamed current animation.
        EXPECT_EQ(Caption(w), "Quillet - " + f.CurrentName());
        // Undo of a rename restores both list texts.
        if (c.undo) {
            w.UndoAction->trigger();
            EXPECT_EQ(f.ListTexts(), (std::vector<std::string>{"0 - Animation0", "1 - B"}));
        }
    }
}

TEST(AnimationList, Delete) {
    struct Case {
        const char* name;
        int animations;  // 1 or 3
        int item;
        TMessageResult answer;
        std::vector<std::string> list;
        std::string current;
        std::vector<std::string> box;
    };
    // The expected confirmation text names C, the selected animation, in each case that asks.
    const std::string ask = "Cを削除しますか？\nこの操作は元に戻せません。";
    // Deleting the only animation is refused with an Ok box before any question. Only "yes,
    // current" removes an item, and the current animation then falls back to Animation0.
    const std::vector<Case> cases = {
        {"last one", 1, 0, TMessageResult::Yes, {"0 - Animation0"}, "Animation0",
         {"アニメーションは1つ以上必要です。", "削除エラー"}},
        {"no", 3, 2, TMessageResult::No, {"0 - Animation0", "1 - B", "2 - C"}, "C", {ask, "削除確認"}},
        {"yes, current", 3, 2, TMessageResult::Yes, {"0 - Animation0", "1 - B"}, "Animation0", {ask, "削除確認"}},
        {"no selection", 3, -1, TMessageResult::Yes, {"0 - Animation0", "1 - B", "2 - C"}, "C", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f;
        TAnimationForm& w = f.w();
        if (c.animations == 3) {
            ASSERT_TRUE(f.document->AddAnimation("B"));
            ASSERT_TRUE(f.document->AddAnimation("C"));
            // After the two adds C is current, and its 12 x 34 size lets the width check see which
            // animation the window shows after the delete.
            f.document->Animations.Current()->rect = TRect(0, 0, 12, 34);
            w.UpdateForAnimation();
        }
        w.RefreshAnimationList();
        // The open step makes the undo list non-empty, so the test can see whether deleting clears
        // it.
        w.PushCommand(std::make_unique<CAnimationOpenCommand>(false, 0u));
        // Frame 5 stays unless the delete happens, which resets the frame to 0.
        w.SetFrame(5);
        f.SelectItem(c.item);
        f.prompts.answers.push_back(c.answer);
        w.MI_DelAnimationClick();

        ASSERT_EQ(f.prompts.messages.size(), c.box.empty() ? 0u : 1u);
        if (!c.box.empty()) {
            EXPECT_EQ(f.prompts.messages[0].text, c.box[0]);
            EXPECT_EQ(f.prompts.messages[0].caption, c.box[1]);
            // A confirmation offers Yes and No, and the refusal for the last animation offers only
            // Ok.
            EXPECT_EQ(f.prompts.messages[0].buttons,
                      c.box[1] == "削除確認" ? TMessageButtons::YesNo : TMessageButtons::Ok);
        }
        EXPECT_EQ(f.ListTexts(), c.list);
        EXPECT_EQ(f.CurrentName(), c.current);
        // A list of two items arises only in "yes, current", the one case where a delete happens.
        const bool deleted = c.list.size() == 2;
        // Deleting clears the history; the window shows the animation current now.
        EXPECT_EQ(f.document->UndoList.empty(), deleted);
        EXPECT_EQ(w.UndoAction->isEnabled(), !deleted);
        // An empty selection is required only after a delete; otherwise the check always passes.
        EXPECT_TRUE(w.AnimationListBox->selectedItems().isEmpty() || !deleted);
        EXPECT_EQ(Caption(w), "Quillet - " + c.current);
        EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(),
                  std::int32_t(f.document->Animations.Current()->rect.Width()));
        EXPECT_EQ(w.TimeLine().CurrentFrame(), deleted ? 0 : 5);
    }
}

// The caption names the current animation after every change of its name or of the current
// animation, also when Undo and Redo make the change, whichever of their keys runs them.
TEST(AnimationList, CaptionFollowsTheCurrentAnimationThroughUndoAndRedo) {
    struct Case {
        const char* name;
        std::function<void(ActionsFixture&)> gesture;
        std::vector<std::string> list;  // after the gesture
        std::string current;            // after the gesture
    };
    // Gives the centre of a row's rectangle in viewport coordinates, where QTest sends the clicks.
    auto itemCentre = [](ActionsFixture& f, int row) {
        return f.form->AnimationListBox->visualItemRect(f.form->AnimationListBox->item(row)).center();
    };
    // Through the list's popup menu, as the user renames.
    auto rename = [itemCentre](int row, const char* name) {
        return [=](ActionsFixture& f) {
            QWidget* viewport = f.form->AnimationListBox->viewport();
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, itemCentre(f, row));
            QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, itemCentre(f, row));
            ASSERT_TRUE(f.form->AnimationList_PopupMenu->isVisible());
            ASSERT_TRUE(f.form->MI_RenameAnimation->isVisible());
            f.prompts.inputs = {name};
            f.form->MI_RenameAnimation->trigger();
            // The menu is hidden by hand because triggering its item directly does not close it.
            f.form->AnimationList_PopupMenu->hide();
        };
    };
    const Case cases[] = {
        {"rename the current animation", rename(0, "Run"), {"0 - Run", "1 - B"}, "Run"},
        {"rename another animation", rename(1, "Walk"), {"0 - Animation0", "1 - Walk"}, "Animation0"},
        {"add an animation",
         [](ActionsFixture& f) {
             f.prompts.inputs = {"C"};
             f.form->AddAnimationAction->trigger();
         },
         {"0 - Animation0", "1 - B", "2 - C"}, "C"},
        {"open another animation",
         [itemCentre](ActionsFixture& f) {
             QWidget* viewport = f.form->AnimationListBox->viewport();
             // A real double click is sent as a click, a double-click event and a final release,
             // in that order.
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, itemCentre(f, 1));
             QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, itemCentre(f, 1));
             QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, itemCentre(f, 1));
         },
         {"0 - Animation0", "1 - B"}, "B"},
    };
    // Both redo shortcuts are checked, each after its own Ctrl+Z, so every undo starts from the
    // state after the gesture.
    const QKeyCombination redoKeys[] = {Qt::ControlModifier | Qt::Key_Y,
                                        Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z};
    const std::vector<std::string> listBefore = {"0 - Animation0", "1 - B"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f;
        TAnimationForm& w = f.w();
        ASSERT_TRUE(f.document->AddAnimation("B"));
        ASSERT_TRUE(f.document->SelectAnimation(0));
        w.RefreshAnimationList();
        w.UpdateForAnimation();
        w.activateWindow();
        // The window must be active and the list focused for the key presses below to reach the
        // Undo and Redo shortcuts.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.AnimationListBox->setFocus();
        ASSERT_EQ(Caption(w), "Quillet - Animation0");

        c.gesture(f);
        // An ASSERT inside the gesture only leaves the lambda, so the test stops here instead.
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(f.document->UndoList.size(), 1u);
        EXPECT_EQ(f.ListTexts(), c.list);
        EXPECT_EQ(Caption(w), "Quillet - " + c.current);
        for (const QKeyCombination redo : redoKeys) {
            SCOPED_TRACE(QKeySequence(redo).toString().toStdString());
            // PressOnFocus sends Ctrl+Z to the focused list with its control-character text.
            edtest::PressOnFocus(Qt::ControlModifier | Qt::Key_Z);
            EXPECT_EQ(f.ListTexts(), listBefore);
            EXPECT_EQ(f.CurrentName(), "Animation0");
            EXPECT_EQ(Caption(w), "Quillet - Animation0");
            edtest::PressOnFocus(redo);
            EXPECT_EQ(f.ListTexts(), c.list);
            EXPECT_EQ(f.CurrentName(), c.current);
            EXPECT_EQ(Caption(w), "Quillet - " + c.current);
        }
    }
}

TEST(AnimationList, RightButtonOffersRenameAndDeleteOnlyForASelectedAnimation) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    // With nothing selected, the right-button handler returns false and leaves both the delete and
    // rename items hidden.
    EXPECT_FALSE(w.AnimationListBoxMouseUp(Qt::RightButton, QPoint(10, 10)));
    EXPECT_FALSE(w.MI_DelAnimation->isVisible());
    EXPECT_FALSE(w.MI_RenameAnimation->isVisible());
    // The menu is hidden between steps so each visibility check starts fresh.
    w.AnimationList_PopupMenu->hide();

    f.SelectItem(0);
    // With a selection, the handler shows the popup with both the rename and delete items and
    // returns true.
    EXPECT_TRUE(w.AnimationListBoxMouseUp(Qt::RightButton, QPoint(10, 10)));
    EXPECT_TRUE(w.MI_DelAnimation->isVisible());
    EXPECT_TRUE(w.MI_RenameAnimation->isVisible());
    EXPECT_TRUE(w.AnimationList_PopupMenu->isVisible());
    w.AnimationList_PopupMenu->hide();

    // The left button opens no menu and returns false.
    EXPECT_FALSE(w.AnimationListBoxMouseUp(Qt::LeftButton, QPoint(10, 10)));
    EXPECT_FALSE(w.AnimationList_PopupMenu->isVisible());
}

// After each refill of the list by the user's gestures, no item is selected, and the
// current item the view keeps is not drawn as a selection either.
TEST(AnimationList, NoItemStaysSelectedAfterARefill) {
    struct Case {
        const char* name;
        std::function<void(ActionsFixture&)> gesture;
        std::string current;
    };
    auto itemCentre = [](ActionsFixture& f, int row) {
        return f.form->AnimationListBox->visualItemRect(f.form->AnimationListBox->item(row)).center();
    };
    // Each gesture ends with a refill of the list: open, add and rename act on a row just clicked,
    // and delete confirms with Yes.
    const Case cases[] = {
        {"double-click open",
         [&](ActionsFixture& f) {
             // Press and release, then the second press as a double click, and its release.
             QWidget* viewport = f.form->AnimationListBox->viewport();
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, itemCentre(f, 1));
             QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, itemCentre(f, 1));
             QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, itemCentre(f, 1));
         },
         "B"},
        {"add",
         [&](ActionsFixture& f) {
             QTest::mouseClick(f.form->AnimationListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                               itemCentre(f, 1));
             f.prompts.inputs = {"C"};
             f.form->AddAnimationAction->trigger();
         },
         "C"},
        {"rename",
         [&](ActionsFixture& f) {
             QTest::mouseClick(f.form->AnimationListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                               itemCentre(f, 0));
             f.prompts.inputs = {"Renamed"};
             f.form->MI_RenameAnimation->trigger();
         },
         "Renamed"},
        {"delete",
         [&](ActionsFixture& f) {
             QTest::mouseClick(f.form->AnimationListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                               itemCentre(f, 1));
             f.prompts.answers = {TMessageResult::Yes};
             f.form->MI_DelAnimation->trigger();
         },
         "Animation0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f;
        ASSERT_TRUE(f.document->AddAnimation("B"));
        ASSERT_TRUE(f.document->SelectAnimation(0));
        f.form->RefreshAnimationList();
        f.form->activateWindow();
        f.form->AnimationListBox->setFocus();
        c.gesture(f);
        // Queued events run before the checks, so a refill that the click events trigger has
        // finished.
        QApplication::processEvents();
        EXPECT_EQ(f.CurrentName(), c.current);
        EXPECT_TRUE(f.form->AnimationListBox->selectedItems().isEmpty());
        // The check is on the current row as well as the selection: -1 means the view keeps no
        // current item at all.
        EXPECT_EQ(f.form->AnimationListBox->currentRow(), -1);
    }
}
