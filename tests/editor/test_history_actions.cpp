// Undo and Redo through the window: the enabled state of the two actions, the refresh
// after a step, and one table in which every action that records history is undone to
// the exact document before it and redone to the exact document after it.
#include "document_actions_support.h"
#include "editing_support.h"

#include <QCheckBox>
#include <QPushButton>

#include <QAction>
#include <QToolButton>

#include <functional>

#include "document/animation.h"
#include "document/commands_animation.h"
#include "document/commands_keyframe.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/document_actions.h"
#include "editor/drag_objects.h"
#include "editor/dialogs/marker_dialog.h"
#include "editor/dialogs/polygon_color_dialog.h"
#include "editor/draw_grid.h"
#include "editor/history_actions.h"
#include "document/sprite_ref_anim.h"
#include "tests/document/document_compare.h"

using edtest::ActionsFixture;
using edtest::FixturePath;

// Both actions start disabled on a fresh fixture; the test then expects Undo to be enabled exactly
// while the undo list has entries and Redo exactly while the redo list has entries, through push,
// undo and redo.
TEST(HistoryActions, EnabledExactlyWhileTheirListHoldsCommands) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    EXPECT_FALSE(w.UndoAction->isEnabled());
    EXPECT_FALSE(w.RedoAction->isEnabled());

    // Pushing a captured command adds one undo entry, so Undo turns on while Redo stays off
    // because nothing has been undone yet.
    w.PushCommand(CAnimationOpenCommand::Capture());
    EXPECT_TRUE(w.UndoAction->isEnabled());
    EXPECT_FALSE(w.RedoAction->isEnabled());

    // Undoing the only entry empties the undo list and fills the redo list, so the enabled states
    // swap.
    w.UndoAction->trigger();
    EXPECT_FALSE(w.UndoAction->isEnabled());
    EXPECT_TRUE(w.RedoAction->isEnabled());

    w.RedoAction->trigger();
    EXPECT_TRUE(w.UndoAction->isEnabled());
    EXPECT_FALSE(w.RedoAction->isEnabled());

    // A null command records nothing but still empties the redo list.
    w.UndoAction->trigger();
    ASSERT_TRUE(w.RedoAction->isEnabled());
    // The redo list holds one entry here, and the undo list is empty because the earlier undo
    // moved its only entry to redo. Pushing null must still clear redo, so both actions end
    // disabled.
    w.PushCommand(nullptr);
    EXPECT_FALSE(w.RedoAction->isEnabled());
    EXPECT_FALSE(w.UndoAction->isEnabled());
    EXPECT_TRUE(f.document->RedoList.empty());

    w.PushCommand(CAnimationOpenCommand::Capture());
    // DropNewestUndo and ClearHistory are called on the document, not through the window. The Undo
    // action is still expected to turn off, so its state has to follow the document's lists and
    // not only the window's own calls.
    f.document->DropNewestUndo();
    EXPECT_FALSE(w.UndoAction->isEnabled());
    w.PushCommand(CAnimationOpenCommand::Capture());
    f.document->ClearHistory();
    EXPECT_FALSE(w.UndoAction->isEnabled());

    // Disabled actions do nothing when called anyway.
    const DocumentLines before = DescribeDocument(*f.document);
    // Calling Undo and Redo directly bypasses the QAction's disabled state. With both lists empty,
    // the document description must stay identical.
    w.HistoryActions().Undo();
    w.HistoryActions().Redo();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
}

TEST(HistoryActions, UndoRefreshesTheEditorsListAndScreenSize) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    w.OpenProject(FixturePath("timeline.saml"));
    CSpriteAnimation* animation = f.document->Animations.Current();
    CSpriteBase* sprite = w.CurrentSprite();
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(w.AlphaBlendRatioNumberEdit->Value(), 255);

    // Each Capture is pushed before the change it records is made, so it snapshots the old value.
    // The three entries are, oldest first, alpha at frame 0, screen size, and name.
    w.PushCommand(CAnimationChangeAlphaCommand::Capture(animation->id, sprite->id, 0));
    // Setting the key directly bypasses the editors, so the alpha edit still shows 255 until
    // something refreshes it.
    sprite->SetAlphaKey(0, 40);
    w.PushCommand(CAnimationChangeScreenSizeCommand::Capture(animation->id));
    animation->rect = TRect(0, 0, 11, 22);
    w.PushCommand(CAnimationChangeNameCommand::Capture(animation->id));
    animation->animation_name = "Renamed";

    // Undo runs newest first. This step reverts the name, and the list is expected to show the
    // original names again.
    w.UndoAction->trigger();
    EXPECT_EQ(f.ListTexts(), (std::vector<std::string>{"0 - Main", "1 - Second"}));
    w.UndoAction->trigger();
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 320);
    EXPECT_EQ(w.ScreenHeight_NumberEdit->Value(), 240);
    // Redo re-applies the 11 by 22 rectangle, and the undo after it reverts it again. This leaves
    // only the alpha entry on the list.
    w.RedoAction->trigger();
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 11);
    w.UndoAction->trigger();
    // A manual refresh makes the edit show the directly set 40. The 255 expected after the next
    // undo therefore shows that the undo itself refreshed the key frame editors.
    w.TimeLine().RefreshKeyFrameEditors(sprite);
    ASSERT_EQ(w.AlphaBlendRatioNumberEdit->Value(), 40);
    w.UndoAction->trigger();
    EXPECT_EQ(w.AlphaBlendRatioNumberEdit->Value(), 255);
    EXPECT_EQ(sprite->GetAlphaAt(0), 255);
}

// Every action of the window that records history: undo restores the document exactly,
// redo repeats the change exactly, and the step is one entry.
TEST(HistoryActions, EveryRecordingActionUndoesAndRedoesExactly) {
    // Each row gets a fresh fixture. setup builds the starting document without recording history,
    // and action must record exactly one undo entry, because the loop asserts a count of one.
    struct Row {
        const char* name;
        std::function<void(ActionsFixture&)> setup;
        std::function<void(ActionsFixture&)> action;
    };
    // Opens the fixture project; the earlier test shows it lists two animations, "0 - Main" and "1
    // - Second".
    auto withTwo = [](ActionsFixture& f) {
        f.w().OpenProject(FixturePath("timeline.saml"));
    };
    // A gesture on the canvas at scene points, with the tool given.
    auto canvasDrag = [](int tool, TPoint from, TPoint to) {
        // The tool constants index the buttons array, so the array order must stay move, scale,
        // rotate, pivot.
        return [=](ActionsFixture& f) {
            TAnimationForm& w = f.w();
            QToolButton* buttons[] = {w.MoveSpriteSpeedButton, w.ScaleSpriteSpeedButton, w.RotateSpriteSpeedButton,
                                      w.PivotSpriteSpeedButton};
            buttons[tool]->setChecked(true);
            const int s = w.ScaleFactor();
            const TPoint o = w.CanvasViewer().Origin();
            // Converts a scene point to widget pixels by adding the viewer origin and multiplying
            // by the scale factor. For example, with scale 2 and origin (10, 10), scene point (20,
            // 25) becomes pixel (60, 70).
            auto px = [&](TPoint p) { return QPoint((p.X + o.X) * s, (p.Y + o.Y) * s); };
            w.LinePaintBoxMouseDown(Qt::LeftButton, Qt::NoModifier, px(from).x(), px(from).y());
            // The last move lands one pixel left of the target, and the release then happens at
            // the target itself.
            w.LinePaintBoxMouseMove(Qt::LeftButton, px(to).x() - 1, px(to).y());
            w.LinePaintBoxMouseUp(Qt::LeftButton, px(to).x(), px(to).y());
        };
    };
    // The drag object is made when the row runs and is owned by the unique_ptr.
    // ScreenImageDragDrop receives only the raw pointer, and the object is destroyed when the
    // lambda returns.
    auto drop = [](std::function<std::unique_ptr<CDragObject>()> make, TPoint at) {
        return [=](ActionsFixture& f) {
            TAnimationForm& w = f.w();
            const int s = w.ScaleFactor();
            const std::unique_ptr<CDragObject> object = make();
            const TPoint o = w.CanvasViewer().Origin();
            w.ScreenImageDragDrop(object.get(), (at.X + o.X) * s, (at.Y + o.Y) * s);
        };
    };
    auto withTexture = [](ActionsFixture& f) {
        f.w().OpenProject(FixturePath("timeline.saml"));
        // Adds a texture so that media index 0 exists for the cell drop. The grid size is also set
        // before the action runs.
        f.w().AddTextureFile(std::string(QUILL_TEST_DATA) + "/images/bmp24.bmp");
        f.w().SetGridSize(4);
    };
    auto atFrameTwo = [](ActionsFixture& f) {
        // At frame 2 the scale gesture is expected to create a key there, as the row name says.
        f.w().OpenProject(FixturePath("timeline.saml"));
        f.w().SetFrame(2);
    };
    const std::vector<Row> rows = {
        {"canvas move", withTwo, canvasDrag(kToolMove, TPoint(20, 25), TPoint(27, 31))},
        {"canvas scale, creating a key", atFrameTwo, canvasDrag(kToolScale, TPoint(39, 25), TPoint(49, 22))},
        {"canvas rotate", withTwo, canvasDrag(kToolRotate, TPoint(35, 25), TPoint(25, 35))},
        {"canvas pivot", withTwo, canvasDrag(kToolPivot, TPoint(25, 25), TPoint(31, 28))},
        {"cell drop", withTexture, drop([] { return std::make_unique<CMediaDragObject>(0); }, TPoint(-13, 7))},
        {"polygon drop", withTwo, drop([] { return std::make_unique<CShapeSpriteDragObject>(0); }, TPoint(3, 4))},
        {"add animation", withTwo,
         [](ActionsFixture& f) {
             // The queued text answers the name prompt that the action shows.
             f.prompts.inputs.push_back("Added");
             f.w().AddAnimationAction->trigger();
         }},
        {"add animation, empty name", withTwo,
         [](ActionsFixture& f) {
             // Even an empty name must record exactly one entry and undo back to the exact
             // starting document.
             f.prompts.inputs.push_back("");
             f.w().AddAnimationAction->trigger();
         }},
        {"open another animation", withTwo,
         [](ActionsFixture& f) {
             f.SelectItem(1);
             f.w().AnimationListBoxDblClick();
         }},
        {"open the current animation", withTwo,
         [](ActionsFixture& f) {
             // Reopening the animation that is already current still has to record one entry, or
             // the loop's count assertion fails.
             f.SelectItem(0);
             f.w().AnimationListBoxDblClick();
         }},
        {"rename the current animation", withTwo,
         [](ActionsFixture& f) {
             f.SelectItem(0);
             // A non-ASCII name checks that text survives undo and redo unchanged.
             f.prompts.inputs.push_back("走る");
             f.w().MI_RenameAnimationClick();
         }},
        {"rename another animation", withTwo,
         [](ActionsFixture& f) {
             f.SelectItem(1);
             f.prompts.inputs.push_back("Third");
             f.w().MI_RenameAnimationClick();
         }},
        {"screen width", withTwo, [](ActionsFixture& f) { edtest::Enter(f.w().ScreenWidth_NumberEdit, "100"); }},
        {"screen height", withTwo, [](ActionsFixture& f) { edtest::Enter(f.w().ScreenHeight_NumberEdit, "7"); }},
        {"opacity on a key", withTwo,
         [](ActionsFixture& f) { edtest::Enter(f.w().AlphaBlendRatioNumberEdit, "40"); }},
        {"opacity between keys", withTwo,
         [](ActionsFixture& f) {
             f.w().SetFrame(2);
             edtest::Enter(f.w().AlphaBlendRatioNumberEdit, "40");
         }},
        {"angle", withTwo, [](ActionsFixture& f) { edtest::Enter(f.w().RotAngle_NumberEdit, "-123"); }},
        {"angle after the last key", withTwo,
         [](ActionsFixture& f) {
             // Frame 9 lies after the last key, so the edit applies where no key exists yet.
             f.w().SetFrame(9);
             edtest::Enter(f.w().RotAngle_NumberEdit, "450");
         }},
        {"tag", withTwo, [](ActionsFixture& f) { edtest::Enter(f.w().SpriteUserData_NumberEdit, "77"); }},
        {"visible", withTwo, [](ActionsFixture& f) { f.w().VisibleKey_CheckBox->click(); }},
        {"horizontal flip between keys", withTwo,
         [](ActionsFixture& f) {
             f.w().SetFrame(1);
             f.w().HFlip_CheckBox->click();
         }},
        {"vertical flip", withTwo, [](ActionsFixture& f) { f.w().VFlip_CheckBox->click(); }},
        {"pivot reset",
         [](ActionsFixture& f) {
             f.w().OpenProject(FixturePath("timeline.saml"));
             // The pivot is set straight on the document, so it is not recorded. This gives the
             // reset a non-zero pivot to undo.
             f.document->Animations.Current()->ChildAt(0)->SetPivotKey(0, TPoint(3, -4));
         },
         [](ActionsFixture& f) { f.w().ResetPivot_Button->click(); }},
        {"nudge", withTwo,
         [](ActionsFixture& f) {
             f.w().SetGridSize(4);
             f.w().SetFrame(3);
             // The step is made with a key press and its release, at grid size 4 on frame 3.
             edtest::SendKey(f.w().SpriteMoveEdit, QEvent::KeyPress, Qt::Key_Down);
             edtest::SendKey(f.w().SpriteMoveEdit, QEvent::KeyRelease, Qt::Key_Down);
         }},
        {"nudge in scene mode",
         [](ActionsFixture& f) {
             f.w().OpenProject(FixturePath("timeline.saml"));
             CSpriteAnimation* main = f.document->Animations.Current();
             // The new animation is third, so index 2 selects it. The setup then asserts scene
             // mode rather than assuming it.
             ASSERT_TRUE(f.document->Animations.Add("Scene", TRect(0, 0, 64, 64), true));
             ASSERT_TRUE(f.document->SelectAnimation(2));
             // The scene holds one sprite referring to the main animation at (5, 6), so the nudge
             // has a reference sprite to move.
             std::unique_ptr<CSpriteBase> ref = std::make_unique<CSpriteRefAnim>(main, 0, TPoint(5, 6));
             ASSERT_TRUE(f.document->AddSpriteToCurrent(ref));
             // The animation was switched on the document directly, so the window is synced before
             // scene mode is checked.
             f.w().SyncCurrentAnimation();
             ASSERT_TRUE(f.w().DocumentActions().SceneMode());
         },
         [](ActionsFixture& f) {
             edtest::SendKey(f.w().SpriteMoveEdit, QEvent::KeyPress, Qt::Key_Left);
             edtest::SendKey(f.w().SpriteMoveEdit, QEvent::KeyRelease, Qt::Key_Left);
         }},
        {"add key frame", withTwo,
         [](ActionsFixture& f) {
             f.w().SetFrame(2);
             f.w().MI_AddKeyFrame->trigger();
         }},
        {"delete key frame", withTwo,
         [](ActionsFixture& f) {
             f.w().SetFrame(4);
             // The key frame is deleted on the key release of Delete, sent to the time list grid.
             edtest::SendKey(f.w().TimeListGrid, QEvent::KeyRelease, Qt::Key_Delete);
         }},
        {"delete the last key and its sprite", withTwo,
         [](ActionsFixture& f) {
             f.w().SetLayer(1);
             f.w().SetFrame(2);
             // Answers Yes to the confirmation, so the last key and its sprite on layer 1 are
             // removed as one step.
             f.prompts.answers.push_back(TMessageResult::Yes);
             f.w().MI_DelKeyFrameClick();
         }},
        {"delete sprite", withTwo, [](ActionsFixture& f) { f.w().MI_DeleteSprite->trigger(); }},
        {"add marker", withTwo,
         [](ActionsFixture& f) {
             f.w().SetFrame(3);
             // The callback fills the marker dialog when it appears, so it is registered before
             // the trigger that shows the dialog.
             edtest::WhenShown([&f] {
                 f.w().MarkerSet_Form->Type_Edit->setText("se");
                 f.w().MarkerSet_Form->Value_Edit->setText("jump");
                 f.w().MarkerSet_Form->OK_Button->click();
             });
             f.w().MI_AddMarker->trigger();
         }},
        {"edit marker",
         [](ActionsFixture& f) {
             f.w().OpenProject(FixturePath("timeline.saml"));
             // The marker is placed directly so that the dialog opened at frame 3 edits an
             // existing marker instead of adding one.
             f.document->Animations.Current()->SetMarker("se", "jump", 3);
         },
         [](ActionsFixture& f) {
             f.w().SetFrame(3);
             edtest::WhenShown([&f] {
                 f.w().MarkerSet_Form->Value_Edit->setText("land");
                 f.w().MarkerSet_Form->OK_Button->click();
             });
             f.w().MI_AddMarker->trigger();
         }},
        {"delete marker",
         [](ActionsFixture& f) {
             f.w().OpenProject(FixturePath("timeline.saml"));
             f.document->Animations.Current()->SetMarker("se", "jump", 3);
         },
         [](ActionsFixture& f) {
             f.w().SetFrame(3);
             f.w().MI_DelMarker->trigger();
         }},
        {"polygon colours", withTwo,
         [](ActionsFixture& f) {
             edtest::WhenShown([&f] {
                 // The dialog changes one alpha value and presses BL2BRButton before OK, so
                 // several colour edits are confirmed together as one undo entry.
                 edtest::Enter(f.w().PolyColorForm->BLAlphaNumberEdit, "9");
                 f.w().PolyColorForm->BL2BRButton->click();
                 f.w().PolyColorForm->OK_Button->click();
             });
             // Double-clicking cell (0, 1) of the time list opens the polygon colour dialog that
             // the callback above fills in.
             f.w().TimeListGridDblClick(f.w().TimeListGrid->CellRect(0, 1).center());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture per row keeps history and document state from leaking between rows.
        ActionsFixture f;
        row.setup(f);
        // The before and after descriptions are taken around the action alone, so that the setup's
        // direct edits count as the baseline.
        const DocumentLines before = DescribeDocument(*f.document);
        const std::size_t undoBefore = f.document->UndoList.size();
        row.action(f);
        const DocumentLines after = DescribeDocument(*f.document);
        ASSERT_EQ(f.document->UndoList.size(), undoBefore + 1);
        ASSERT_TRUE(f.w().UndoAction->isEnabled());

        f.w().UndoAction->trigger();
        EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
        EXPECT_TRUE(f.w().RedoAction->isEnabled());
        f.w().RedoAction->trigger();
        EXPECT_TRUE(SameDocument(after, DescribeDocument(*f.document)));
        // Redo moves the entry back, so the undo list returns to exactly one more entry than
        // before the action.
        EXPECT_EQ(f.document->UndoList.size(), undoBefore + 1);
        // The list shows the document as it is.
        std::list<std::pair<std::string, std::int32_t>> names;
        f.document->Animations.ListNames(names);
        // After redo, the animation list box must have one row per animation name in the document,
        // including rows that add or rename animations.
        ASSERT_EQ(std::size_t(f.form->AnimationListBox->count()), names.size());
    }
}
