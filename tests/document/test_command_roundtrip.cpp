// Every command class through the history: the edit as the main window makes it, undo
// restores the whole document, redo repeats the change exactly.
#include <gtest/gtest.h>

#include <functional>

#include "support/case_name.h"
#include "command_test_document.h"
#include "document/commands_animation.h"
#include "document/commands_keyframe.h"
#include "document/commands_layer.h"
#include "document_compare.h"

namespace {

// One case of the parameterised round trip. `name` labels the generated test and failure output.
// `prepare` may be null and is then skipped.
struct RoundTripCase {
    const char* name;
    // Runs before the "before" state is taken (most cases need nothing).
    std::function<void(TSpriteDataModule&, const DocumentIds&)> prepare;
    // Pushes the command and changes the document, in the order the main window does.
    std::function<void(TSpriteDataModule&, const DocumentIds&)> edit;
};

// Lets googletest print a case by its name instead of by its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

// An ASSERT here only returns from Push. A null capture therefore skips the push while the edit
// lambda goes on, and the test body's HasFatalFailure check catches it.
void Push(CommandPtr command) {
    ASSERT_NE(command, nullptr);
    SpriteDataModule->PushUndo(std::move(command));
}

// Wraps a raw `new` in the unique_ptr that AddSpriteToCurrent takes.
std::unique_ptr<CSpriteBase> Own(CSpriteBase* sprite) { return std::unique_ptr<CSpriteBase>(sprite); }

// Commands that record old values are captured before the change. Commands that need the result of
// the change (added layers, moves, a new animation) are captured after it, as the group comments
// mark.
const RoundTripCase kCases[] = {
    // Key values: captured before the change.
    {"alpha", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeAlphaCommand::Capture(ids.main, ids.cell, 10));
         Layer<CSpriteBase>(ids.main, ids.cell).SetAlphaKey(10, 222);
     }},
    {"rect", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeRectCommand::Capture(ids.main, ids.polygon, 5));
         Layer<CSpriteBase>(ids.main, ids.polygon).SetRectKey(5, TRect(-100, -200, 300, 400));
     }},
    {"angle", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeAngleCommand::Capture(ids.main, ids.cell, 0));
         Layer<CSpriteBase>(ids.main, ids.cell).SetAngleKey(0, 2.718281828459045);
     }},
    {"pivot", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangePivotCommand::Capture(ids.main, ids.cell, 10));
         Layer<CSpriteBase>(ids.main, ids.cell).SetPivotKey(10, TPoint(40, -41));
     }},
    {"key visibility", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeVisibleCommand::Capture(ids.main, ids.cell, 10));
         Layer<CSpriteBase>(ids.main, ids.cell).SetVisibleKey(10, true);
     }},
    {"horizontal flip with the vertical one set", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeFlipCommand::Capture(ids.main, ids.cell, 0));
         Layer<CSpriteBase>(ids.main, ids.cell).SetHFlipKey(0, true);
     }},
    {"key value in a nested layer", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeAlphaCommand::Capture(ids.main, ids.groupCell, 3));
         Layer<CSpriteBase>(ids.main, ids.groupCell).SetAlphaKey(3, 1);
     }},
    // Key creation and deletion.
    {"delete a key (undone by create)", nullptr,
     [](auto&, const DocumentIds& ids) {
         // Undo must bring back the key at 5 that was deleted. So the command pushed is the create
         // one, captured while the key still exists.
         Push(CAnimationCreateKeyFrameCommand::Capture(ids.main, ids.polygon, 5));
         Layer<CSpriteBase>(ids.main, ids.polygon).DeleteKeyFrame(5);
     }},
    {"paste over a key (undone by edit)", nullptr,
     [](auto&, const DocumentIds& ids) {
         // The key at 20 is overwritten whole by SetKey. The edit command captured beforehand must
         // put back every field of the old key.
         Push(CAnimationEditKeyFrameCommand::Capture(ids.main, ids.polygon, 20));
         Layer<CSpriteBase>(ids.main, ids.polygon)
             .keys.SetKey(20, MakeKey(20, TRect(1, 1, 2, 2), 5, false, 9.5, TPoint(3, 3), 3));
     }},
    {"an edit that creates a key (undone by delete)", nullptr,
     [](auto&, const DocumentIds& ids) {
         // Captured before the alpha is set, so that undo removes the key at 12 again.
         Push(CAnimationDeleteKeyFrameCommand::Capture(ids.main, ids.polygon, 12));
         Layer<CSpriteBase>(ids.main, ids.polygon).SetAlphaKey(12, 77);
     }},
    {"user tag", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeUserDataCommand::Capture(ids.main, ids.ref));
         Layer<CSpriteBase>(ids.main, ids.ref).SetTag(-5);
     }},
    {"polygon colours", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangePolygonColorCommand::Capture(ids.main, ids.polygon));
         Layer<CSpriteColoredPolygon>(ids.main, ids.polygon).colors = PolygonColors(9, 8, 7, 6);
     }},
    // Layers deleted: the add command of the kind is captured before.
    {"delete the middle image cell", nullptr,
     [](auto&, const DocumentIds& ids) {
         // Each add command is captured while its layer is still in place, so undo can re-insert
         // it where it was. The comparison checks layer order as well as contents.
         Push(CAnimationAddSpriteCommand::Capture(ids.main, ids.cell));
         AnimationById(ids.main).RemoveChild(&Layer<CSpriteBase>(ids.main, ids.cell));
     }},
    {"delete the top image cell", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationAddSpriteCommand::Capture(ids.main, ids.topCell));
         AnimationById(ids.main).RemoveChild(&Layer<CSpriteBase>(ids.main, ids.topCell));
     }},
    {"delete the bottom polygon", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationAddPolygonCommand::Capture(ids.main, ids.polygon));
         AnimationById(ids.main).RemoveChild(&Layer<CSpriteBase>(ids.main, ids.polygon));
     }},
    {"delete a reference", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationAddRefAnimCommand::Capture(ids.main, ids.ref));
         AnimationById(ids.main).RemoveChild(&Layer<CSpriteBase>(ids.main, ids.ref));
     }},
    {"delete a group with nested layers", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationAddGroupCommand::Capture(ids.main, ids.group));
         AnimationById(ids.main).RemoveChild(&Layer<CSpriteBase>(ids.main, ids.group));
     }},
    // Layers added: the delete command of the kind is captured after.
    {"add an image cell", nullptr,
     [](TSpriteDataModule& doc, const DocumentIds& ids) {
         // The id is read before AddSpriteToCurrent, which takes the pointer by reference and may
         // take ownership. The delete command is then captured by id once the layer is in the
         // document.
         auto sprite = Own(new CSpriteImageCell(4, TRect(5, 5, 9, 9), doc.Textures.TextureAt(1), 1));
         Decorate(*sprite, "dropped", 11);
         sprite->SetAlphaKey(9, 10);
         const std::uint32_t id = sprite->id;
         // The delete command names ids.main, so this round trip expects main to be the current
         // animation that receives the layer.
         doc.AddSpriteToCurrent(sprite);
         Push(CAnimationDeleteSpriteCommand::Capture(ids.main, id));
     }},
    {"add a polygon", nullptr,
     [](TSpriteDataModule& doc, const DocumentIds& ids) {
         auto polygon = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 4, 4));
         polygon->colors = PolygonColors(5, 6, 7, 8);
         const std::uint32_t id = polygon->id;
         std::unique_ptr<CSpriteBase> sprite = std::move(polygon);
         doc.AddSpriteToCurrent(sprite);
         Push(CAnimationDeletePolygonCommand::Capture(ids.main, id));
     }},
    {"add a reference", nullptr,
     [](TSpriteDataModule& doc, const DocumentIds& ids) {
         // A reference to the scene animation, starting at frame -4 with offset (1, 2).
         auto sprite = Own(new CSpriteRefAnim(&AnimationById(ids.scene), -4, TPoint(1, 2)));
         const std::uint32_t id = sprite->id;
         doc.AddSpriteToCurrent(sprite);
         Push(CAnimationDeleteRefAnimCommand::Capture(ids.main, id));
     }},
    {"add a group", nullptr,
     [](TSpriteDataModule& doc, const DocumentIds& ids) {
         auto group = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 4, 4));
         // The group carries a nested cell, so undo and redo must remove and restore the subtree
         // too.
         group->children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 2, 2), doc.Textures.TextureAt(0), 0));
         const std::uint32_t id = group->id;
         std::unique_ptr<CSpriteBase> sprite = std::move(group);
         doc.AddSpriteToCurrent(sprite);
         Push(CAnimationDeleteGroupCommand::Capture(ids.main, id));
     }},
    // Moves: captured after.
    {"drag a layer up (1 to 3)", nullptr,
     [](auto&, const DocumentIds& ids) {
         // The exchange command is given the index MoveChild returns and MoveChild's second
         // argument. The ASSERT pins that return value, so a change in MoveChild fails here rather
         // than in the document comparison.
         ASSERT_EQ(AnimationById(ids.main).MoveChild(4, 1), 3);
         Push(CAnimationExchangeLayerCommand::Capture(ids.main, 3, 1));
     }},
    {"drag a layer down (3 to 1)", nullptr,
     [](auto&, const DocumentIds& ids) {
         ASSERT_EQ(AnimationById(ids.main).MoveChild(1, 3), 1);
         Push(CAnimationExchangeLayerCommand::Capture(ids.main, 1, 3));
     }},
    {"drag the bottom layer to the top", nullptr,
     [](auto&, const DocumentIds& ids) {
         ASSERT_EQ(AnimationById(ids.main).MoveChild(5, 0), 4);
         Push(CAnimationExchangeLayerCommand::Capture(ids.main, 4, 0));
     }},
    {"shift a sprite 5 frames later and one layer up", nullptr,
     [](auto&, const DocumentIds& ids) {
         // The shift and the move both happen first. The command then gets the shift of 5 and the
         // index pair, in the same order as the plain moves.
         Layer<CSpriteBase>(ids.main, ids.cell).ShiftFrames(5);
         ASSERT_EQ(AnimationById(ids.main).MoveChild(4, 2), 3);
         Push(CAnimationShiftKeyFrameAndChangeLayerCommand::Capture(ids.main, ids.cell, 5, 3, 2));
     }},
    {"shift a reference earlier in place", nullptr,
     [](auto&, const DocumentIds& ids) {
         Layer<CSpriteBase>(ids.main, ids.ref).ShiftFrames(-2);
         // Both indices are 3, so only the frame shift of -2 has to be undone.
         Push(CAnimationShiftKeyFrameAndChangeLayerCommand::Capture(ids.main, ids.ref, -2, 3, 3));
     }},
    {"reference offset", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeOffsetRefAnimCommand::Capture(ids.main, ids.ref));
         Layer<CSpriteRefAnim>(ids.main, ids.ref).offset = TPoint(-50, 60);
     }},
    // Markers.
    {"delete a marker (undone by add)", nullptr,
     [](auto&, const DocumentIds& ids) {
         // Undo must restore the marker at 2, so the add command is captured before the removal.
         Push(CAddMarkerCommand::Capture(ids.main, 2));
         AnimationById(ids.main).RemoveMarker(2);
     }},
    {"edit a marker", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CEditMarkerCommand::Capture(ids.main, 9));
         AnimationById(ids.main).SetMarker("other", "texts", 9);
     }},
    {"add a marker (undone by delete)", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CDeleteMarkerCommand::Capture(ids.main, 15));
         // Frame 15 has no marker yet. The delete command captured now removes it again on undo.
         AnimationById(ids.main).SetMarker("new", "marker", 15);
     }},
    // Animations.
    {"screen size, left and top too", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeScreenSizeCommand::Capture(ids.main));
         // Left and top change as well as the size, so the command must record the whole
         // rectangle.
         AnimationById(ids.main).rect = TRect(-5, -6, 320, 200);
     }},
    {"rename", nullptr,
     [](auto&, const DocumentIds& ids) {
         Push(CAnimationChangeNameCommand::Capture(ids.walk));
         AnimationById(ids.walk).animation_name = "Run";
     }},
    {"open another animation", nullptr,
     [](TSpriteDataModule& doc, const DocumentIds&) {
         // Captures which animation is open before SelectAnimation switches to position 1.
         Push(CAnimationOpenCommand::Capture());
         doc.SelectAnimation(1);
     }},
    {"open an animation when none was open",
     [](TSpriteDataModule& doc, const DocumentIds&) { doc.Animations.current = nullptr; },
     [](TSpriteDataModule& doc, const DocumentIds&) {
         // `prepare` cleared the current animation. Undo must restore the null selection, not just
         // any animation.
         Push(CAnimationOpenCommand::Capture());
         doc.SelectAnimation(2);
     }},
    {"add an animation (undone by delete)", nullptr,
     [](TSpriteDataModule& doc, const DocumentIds&) {
         // The delete command needs the new animation's id, so it is captured after AddAnimation,
         // from the new current one.
         ASSERT_TRUE(doc.AddAnimation("Fresh"));
         Push(CDeleteAnimationCommand::Capture(doc.Animations.Current()->id));
     }},
    {"remove the current empty animation (undone by add)",
     [](TSpriteDataModule& doc, const DocumentIds&) { doc.SelectAnimation(2); },
     [](TSpriteDataModule& doc, const DocumentIds& ids) {
         // `prepare` made the scene animation current. The add command is captured before the
         // removal so undo can restore it.
         Push(CAddAnimationCommand::Capture(ids.scene));
         doc.Animations.Remove(&AnimationById(ids.scene));
     }},
};

// Parameterised fixture. Each RoundTripCase becomes one test through INSTANTIATE_TEST_SUITE_P.
class CommandRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Each case runs on its own document. The before and after snapshots are taken from
// DescribeDocument, and the edit must leave exactly one history entry.
TEST_P(CommandRoundTrip, UndoRestoresTheDocumentAndRedoRepeatsTheChange) {
    const RoundTripCase& c = GetParam();
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    if (c.prepare)
        c.prepare(t.doc(), ids);
    const DocumentLines before = DescribeDocument(t.doc());
    c.edit(t.doc(), ids);
    // ASSERTs inside the lambdas only leave the lambda. This check stops the test before the
    // edit's result is trusted.
    ASSERT_FALSE(HasFatalFailure());
    const DocumentLines after = DescribeDocument(t.doc());
    // A case that changed nothing would pass every undo and redo comparison trivially.
    ASSERT_NE(before, after) << "the edit changed nothing";
    ASSERT_EQ(t.doc().UndoList.size(), 1u);

    // The second round checks that a redone command can be undone again with the same result. It
    // also checks that each step moves the single entry between the two lists.
    for (int round = 0; round < 2; ++round) {
        t.doc().Undo();
        EXPECT_TRUE(SameDocument(before, DescribeDocument(t.doc()))) << "undo, round " << round;
        ASSERT_EQ(t.doc().RedoList.size(), 1u);
        EXPECT_TRUE(t.doc().UndoList.empty());
        t.doc().Redo();
        EXPECT_TRUE(SameDocument(after, DescribeDocument(t.doc()))) << "redo, round " << round;
        ASSERT_EQ(t.doc().UndoList.size(), 1u);
        EXPECT_TRUE(t.doc().RedoList.empty());
    }
    // The fake window goes invisible on "hide" and visible on "show". This checks that no
    // animation switch during undo or redo was left open.
    EXPECT_TRUE(t.window.visible);
}

// CaseName turns each case's name into the generated test's name.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandRoundTrip, ::testing::ValuesIn(kCases),
                         CaseName<RoundTripCase>);

// Changes one nested key and checks SameDocument's message. The message names the changed line by
// its path (anim[0], then layer[1], then layer[0], key at 3) and shows the new alpha. Unchanged
// lines, such as the textures, are left out.
TEST(DocumentCompare, ReportsTheDifferingLines) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    const DocumentLines before = DescribeDocument(t.doc());
    Layer<CSpriteBase>(ids.main, ids.groupCell).SetAlphaKey(3, 98);
    const ::testing::AssertionResult result = SameDocument(before, DescribeDocument(t.doc()));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("- anim[0]/layer[1]/layer[0] key@3"), std::string::npos) << message;
    EXPECT_NE(message.find("alpha=98"), std::string::npos) << message;
    EXPECT_EQ(message.find("texture["), std::string::npos) << "unchanged lines are not listed:\n" << message;
}

}  // namespace
