// Commands whose target went away meanwhile, and the single-command cases worth pinning.
#include <gtest/gtest.h>

#include <functional>

#include "support/case_name.h"
#include "command_test_document.h"
#include "document/commands_animation.h"
#include "document/commands_keyframe.h"
#include "document/commands_layer.h"
#include "document_compare.h"

namespace {

// Removes the layer with id `sprite` from the animation with id `animation`, going through the id
// lookups the commands themselves use. `RemoveChild` takes only direct children (see the group
// tests), so cases aimed at a layer inside a group remove the whole group instead.
void RemoveLayer(std::uint32_t animation, std::uint32_t sprite) {
    CSpriteAnimation& a = AnimationById(animation);
    a.RemoveChild(a.FindById(sprite));
}

// Takes the animation with this id out of the document's animation list, so later lookups by that
// id find nothing.
void RemoveAnimation(std::uint32_t animation) { SpriteDataModule->Animations.Remove(&AnimationById(animation)); }

// One way a command's target can vanish. `capture` records the command while the document still
// holds its target. `removeTarget` then changes the document so the target is gone. `name` becomes
// the test's suffix through `CaseName` and `PrintTo`.
struct GoneCase {
    const char* name;
    std::function<CommandPtr(const DocumentIds&)> capture;
    std::function<void(TSpriteDataModule&, const DocumentIds&)> removeTarget;
};

// gtest calls this when it prints a parameter, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

// Each entry pairs a command with a way to make it find nothing to act on: its animation, its
// layer or its key removed; a texture dropped; or an id or name already taken. Two entries remove
// nothing. "layer still there" relies on the layer's id being in use. "delete image cell, nested"
// expects the delete to leave a layer inside a group alone. The test applies the same checks to
// every entry.
const GoneCase kGone[] = {
    {"alpha, layer deleted", [](auto& ids) { return CAnimationChangeAlphaCommand::Capture(ids.main, ids.cell, 10); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.cell); }},
    {"alpha, key deleted by another route",
     [](auto& ids) { return CAnimationChangeAlphaCommand::Capture(ids.main, ids.cell, 10); },
     [](auto&, auto& ids) { Layer<CSpriteBase>(ids.main, ids.cell).DeleteKeyFrame(10); }},
    {"rect", [](auto& ids) { return CAnimationChangeRectCommand::Capture(ids.main, ids.polygon, 20); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.polygon); }},
    {"angle, animation deleted",
     [](auto& ids) { return CAnimationChangeAngleCommand::Capture(ids.main, ids.cell, 0); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"pivot", [](auto& ids) { return CAnimationChangePivotCommand::Capture(ids.main, ids.cell, 0); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.cell); }},
    {"key visibility, nested layer's group deleted",
     [](auto& ids) { return CAnimationChangeVisibleCommand::Capture(ids.main, ids.groupCell, 3); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.group); }},
    {"flip", [](auto& ids) { return CAnimationChangeFlipCommand::Capture(ids.main, ids.cell, 0); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.cell); }},
    {"create key", [](auto& ids) { return CAnimationCreateKeyFrameCommand::Capture(ids.main, ids.polygon, 5); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.polygon); }},
    {"edit key, key deleted",
     [](auto& ids) { return CAnimationEditKeyFrameCommand::Capture(ids.main, ids.polygon, 5); },
     [](auto&, auto& ids) { Layer<CSpriteBase>(ids.main, ids.polygon).DeleteKeyFrame(5); }},
    {"delete key, key deleted",
     [](auto& ids) { return CAnimationDeleteKeyFrameCommand::Capture(ids.main, ids.polygon, 5); },
     [](auto&, auto& ids) { Layer<CSpriteBase>(ids.main, ids.polygon).DeleteKeyFrame(5); }},
    {"delete key, layer deleted",
     [](auto& ids) { return CAnimationDeleteKeyFrameCommand::Capture(ids.main, ids.polygon, 5); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.polygon); }},
    {"user tag", [](auto& ids) { return CAnimationChangeUserDataCommand::Capture(ids.main, ids.ref); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.ref); }},
    {"polygon colours", [](auto& ids) { return CAnimationChangePolygonColorCommand::Capture(ids.main, ids.polygon); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.polygon); }},
    {"add image cell, animation deleted",
     [](auto& ids) { return CAnimationAddSpriteCommand::Capture(ids.main, ids.cell); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"add image cell, texture gone",
     [](auto& ids) { return CAnimationAddSpriteCommand::Capture(ids.main, ids.cell); },
     [](TSpriteDataModule& doc, auto& ids) {
         RemoveLayer(ids.main, ids.cell);  // the only user of the first texture
         // Once the only layer drawing from the first texture is gone, erasing that texture leaves
         // the recorded cell nothing to point at.
         doc.Textures.textures.erase(doc.Textures.textures.begin());
     }},
    {"add image cell, layer still there (its id is taken)",
     [](auto& ids) { return CAnimationAddSpriteCommand::Capture(ids.main, ids.cell); },
     [](auto&, auto&) {}},
    {"add polygon", [](auto& ids) { return CAnimationAddPolygonCommand::Capture(ids.main, ids.polygon); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"delete image cell", [](auto& ids) { return CAnimationDeleteSpriteCommand::Capture(ids.main, ids.cell); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.cell); }},
    {"delete image cell, nested", [](auto& ids) { return CAnimationDeleteSpriteCommand::Capture(ids.main, ids.groupCell); },
     [](auto&, auto&) {}},
    {"delete polygon", [](auto& ids) { return CAnimationDeletePolygonCommand::Capture(ids.main, ids.polygon); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.polygon); }},
    {"add reference, referenced animation deleted",
     [](auto& ids) { return CAnimationAddRefAnimCommand::Capture(ids.main, ids.ref); },
     [](auto&, auto& ids) {
         // The reference layer has to go first. Otherwise re-adding it would fail on a taken id
         // rather than on the missing animation it refers to.
         RemoveLayer(ids.main, ids.ref);
         // Without `walk`, the re-added reference would point at nothing.
         RemoveAnimation(ids.walk);
     }},
    {"delete reference", [](auto& ids) { return CAnimationDeleteRefAnimCommand::Capture(ids.main, ids.ref); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.ref); }},
    {"reference offset", [](auto& ids) { return CAnimationChangeOffsetRefAnimCommand::Capture(ids.main, ids.ref); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.ref); }},
    {"add group", [](auto& ids) { return CAnimationAddGroupCommand::Capture(ids.main, ids.group); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"delete group", [](auto& ids) { return CAnimationDeleteGroupCommand::Capture(ids.main, ids.group); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.group); }},
    {"exchange, animation deleted", [](auto& ids) { return CAnimationExchangeLayerCommand::Capture(ids.main, 3, 1); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"exchange, layer position gone",
     [](auto& ids) { return CAnimationExchangeLayerCommand::Capture(ids.main, 4, 1); },
     [](auto&, auto& ids) { RemoveLayer(ids.main, ids.topCell); }},
    {"shift", [](auto& ids) { return CAnimationShiftKeyFrameAndChangeLayerCommand::Capture(ids.main, ids.cell, 5, 3, 2); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"add marker", [](auto& ids) { return CAddMarkerCommand::Capture(ids.main, 2); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"edit marker", [](auto& ids) { return CEditMarkerCommand::Capture(ids.main, 9); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"delete marker, marker deleted", [](auto& ids) { return CDeleteMarkerCommand::Capture(ids.main, 2); },
     [](auto&, auto& ids) { AnimationById(ids.main).RemoveMarker(2); }},
    {"screen size", [](auto& ids) { return CAnimationChangeScreenSizeCommand::Capture(ids.walk); },
     [](auto&, auto& ids) { RemoveAnimation(ids.walk); }},
    {"name", [](auto& ids) { return CAnimationChangeNameCommand::Capture(ids.walk); },
     [](auto&, auto& ids) { RemoveAnimation(ids.walk); }},
    {"open", [](auto&) { return CAnimationOpenCommand::Capture(); },
     [](auto&, auto& ids) { RemoveAnimation(ids.main); }},
    {"add animation, its name taken meanwhile", [](auto& ids) { return CAddAnimationCommand::Capture(ids.scene); },
     [](TSpriteDataModule& doc, auto& ids) {
         // The new "Scene" gets a fresh id, so `scene`'s id is free but its name is not. The add
         // must then refuse on the name clash alone (compare `AddWhileTheNameIsTakenAddsNothing`).
         RemoveAnimation(ids.scene);
         doc.Animations.Add("Scene", TRect(0, 0, 1, 1), false);
     }},
    {"delete animation", [](auto& ids) { return CDeleteAnimationCommand::Capture(ids.scene); },
     [](auto&, auto& ids) { RemoveAnimation(ids.scene); }},
};

// Value-parameterised fixture: one test body runs once for each entry of `kGone`.
class CommandTargetGone : public ::testing::TestWithParam<GoneCase> {};

// The order matters. The command is captured while its target exists; the assert checks that
// `Capture` did not refuse. The target is removed only after that. The document, the notification
// count and the window log are then snapshotted, so only the command's own effects are judged.
TEST_P(CommandTargetGone, DoesNothingAndLeavesNoInverse) {
    const GoneCase& c = GetParam();
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    CommandPtr command = c.capture(ids);
    ASSERT_NE(command, nullptr);
    c.removeTarget(t.doc(), ids);
    const DocumentLines before = DescribeDocument(t.doc());
    const int notifications = t.notifications;
    t.window.calls.clear();

    // `Undo` runs the pushed command. When it finds its target gone it must change nothing, send
    // no notification and return no inverse. The step is then simply dropped: the undo list ends
    // empty and nothing reaches the redo list.
    t.doc().PushUndo(std::move(command));
    t.doc().Undo();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(t.doc())));
    EXPECT_TRUE(t.doc().UndoList.empty());
    EXPECT_TRUE(t.doc().RedoList.empty()) << "the step is consumed without an inverse";
    EXPECT_EQ(t.notifications, notifications);
    // Some commands hide the window while they work. The add-animation refusal, for one, logs
    // "hide" and then "show". The window must end up visible even when the command gives up.
    EXPECT_TRUE(t.window.visible);
}

// Instantiates one test for every entry in `kGone`. `CaseName<GoneCase>` turns each entry's `name`
// into the test's suffix.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandTargetGone, ::testing::ValuesIn(kGone),
                         CaseName<GoneCase>);

// `FindSprite` with the animation's own id returns the animation itself, and it reaches layers
// nested inside groups. A layer id looked up under a different animation, or an unknown animation
// id, yields null. `FindKeyFrame` returns only keys that are stored, never a frame that merely
// lies between two keys.
TEST(CommandLookup, FindsAnimationsNestedLayersAndOnlyStoredKeys) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    EXPECT_EQ(FindSprite(ids.main, ids.main), &AnimationById(ids.main));
    EXPECT_EQ(FindSprite(ids.main, ids.nestedPolygon)->name, "nested poly");
    EXPECT_EQ(FindSprite(ids.walk, ids.cell), nullptr);
    EXPECT_EQ(FindSprite(999999, ids.cell), nullptr);
    EXPECT_NE(FindKeyFrame(ids.main, ids.cell, 10), nullptr);
    EXPECT_EQ(FindKeyFrame(ids.main, ids.cell, 5), nullptr);  // between two keys
    EXPECT_EQ(FindKeyFrame(ids.main, ids.cell, 5), nullptr);
    // With no document left, every lookup must return null rather than touch freed memory.
    t.document.reset();
    EXPECT_EQ(FindSprite(ids.main, ids.cell), nullptr);  // no document at all
}

// Deleting the only key of `topCell` leaves the key in place, so the document matches its snapshot
// after `Undo`. The step still records the key's values as its redo. The alpha change to 3 at
// frame 1 is undone by `Redo`, which rewrites the key from those recorded values.
TEST(KeyFrameCommands, DeletingTheOnlyKeyKeepsItAndRedoRewritesIt) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    const DocumentLines before = DescribeDocument(t.doc());
    t.doc().PushUndo(CAnimationDeleteKeyFrameCommand::Capture(ids.main, ids.topCell, 1));
    t.doc().Undo();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(t.doc())));
    ASSERT_EQ(t.doc().RedoList.size(), 1u);  // the key's values were recorded
    Layer<CSpriteBase>(ids.main, ids.topCell).SetAlphaKey(1, 3);
    t.doc().Redo();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(t.doc())));
}

// The whole key is compared, so every attribute of `wanted` must replace the old key at frame 10,
// not just some of them.
TEST(KeyFrameCommands, CreateOverwritesEveryAttributeOfAnExistingKey) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    const AnimationSequenceItem wanted = MakeKey(10, TRect(-1, -2, 3, 4), 0, true, -0.001, TPoint(7, 7), 0);
    CAnimationCreateKeyFrameCommand(ids.main, ids.cell, 10, wanted.attribute).Execute();
    EXPECT_EQ(*Layer<CSpriteBase>(ids.main, ids.cell).keys.GetKey(10), wanted);
}

// Creating a key on a reference layer writes the key as given. The layer's `offset` keeps the
// value `BuildCommandTestDocument` gave it; the key's point argument does not leak into it.
TEST(KeyFrameCommands, CreateOnAReferenceWritesTheKeyAndLeavesTheOffset) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    const AnimationSequenceItem wanted = MakeKey(6, TRect(50, 50, 60, 60), 10, false, 1.0, TPoint(1, 2), 3);
    CAnimationCreateKeyFrameCommand(ids.main, ids.ref, 6, wanted.attribute).Execute();
    auto& ref = Layer<CSpriteRefAnim>(ids.main, ids.ref);
    ASSERT_NE(ref.keys.GetKey(6), nullptr);
    EXPECT_EQ(*ref.keys.GetKey(6), wanted);
    EXPECT_EQ(ref.offset, TPoint(7, 8));
}

// A value of 1000 is stored as given, with no clamping. Changing alpha at frame 11, where no key
// is stored, writes nothing and creates no key.
TEST(KeyFrameCommands, ValuesAreWrittenAsRecorded) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    CAnimationChangeAlphaCommand(ids.main, ids.cell, 10, 1000).Execute();  // no clamping
    EXPECT_EQ(Layer<CSpriteBase>(ids.main, ids.cell).keys.GetKey(10)->attribute.blend_rate, 1000);
    CAnimationChangeAlphaCommand(ids.main, ids.cell, 11, 5).Execute();  // no key is created
    EXPECT_EQ(Layer<CSpriteBase>(ids.main, ids.cell).keys.GetKey(11), nullptr);
}

// `Capture` refuses a polygon-colour change aimed at an image cell. A command built by hand with
// that id does nothing when run, and returns no inverse.
TEST(KeyFrameCommands, PolygonColoursNeedAPolygon) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    EXPECT_EQ(CAnimationChangePolygonColorCommand::Capture(ids.main, ids.cell), nullptr);
    // An id that names an image cell now: nothing happens, and nothing to undo it with.
    const DocumentLines before = DescribeDocument(t.doc());
    CAnimationChangePolygonColorCommand command(ids.main, ids.cell, PolygonColors(1, 1, 1, 1));
    EXPECT_EQ(command.ExecuteWithInverse(), nullptr);
    EXPECT_TRUE(SameDocument(before, DescribeDocument(t.doc())));
}

// Each `Capture` returns null when the id names a layer of another kind, or the animation itself.
// `layer_position` is the index of the layer among the animation's direct children; a layer inside
// a group records -1.
TEST(LayerCommands, CapturesNeedTheirKind) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    EXPECT_EQ(CAnimationAddSpriteCommand::Capture(ids.main, ids.polygon), nullptr);
    EXPECT_EQ(CAnimationAddPolygonCommand::Capture(ids.main, ids.cell), nullptr);
    EXPECT_EQ(CAnimationAddRefAnimCommand::Capture(ids.main, ids.cell), nullptr);
    EXPECT_EQ(CAnimationAddGroupCommand::Capture(ids.main, ids.cell), nullptr);
    EXPECT_EQ(CAnimationAddSpriteCommand::Capture(ids.main, ids.main), nullptr);
    EXPECT_EQ(CAnimationChangeOffsetRefAnimCommand::Capture(ids.main, ids.cell), nullptr);
    // A nested layer records no position of its own.
    auto nested = CAnimationAddSpriteCommand::Capture(ids.main, ids.groupCell);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->layer_position, -1);
    EXPECT_EQ(CAnimationAddSpriteCommand::Capture(ids.main, ids.cell)->layer_position, 2);
}

// Undoing the recorded group add puts the group back at its old index 1, as recorded. The group's
// image cell is dropped because its texture was removed with `pop_back`. The polygon and the
// nested group come back in their old order.
TEST(LayerCommands, RestoredGroupLeavesOutAChildWhoseTextureWentAway) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    t.doc().PushUndo(CAnimationAddGroupCommand::Capture(ids.main, ids.group));
    RemoveLayer(ids.main, ids.group);
    RemoveLayer(ids.main, ids.topCell);  // with the group cell, the last user of texture 1
    t.doc().Textures.textures.pop_back();
    t.doc().Undo();
    auto& group = Layer<CSpriteGroup>(ids.main, ids.group);
    EXPECT_EQ(AnimationById(ids.main).IndexOfChild(&group), 1);
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group.ChildAt(0)->id, ids.groupPolygon);
    EXPECT_EQ(group.ChildAt(1)->id, ids.nestedGroup);
}

// Undoing the add (a delete of "Fresh") must refresh the window in exactly this order, with a
// single notification. The current animation falls back to `main`. `Redo` re-adds "Fresh" at the
// end of the list as index 3, makes it current again and leaves the window visible.
TEST(AnimationCommands, UndoingAnAddRemovesItAndRefreshesTheWindow) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    ASSERT_TRUE(t.doc().AddAnimation("Fresh"));
    const std::uint32_t fresh = t.doc().Animations.Current()->id;
    t.doc().PushUndo(CDeleteAnimationCommand::Capture(fresh));
    t.window.calls.clear();
    const int notifications = t.notifications;

    t.doc().Undo();
    EXPECT_EQ(t.window.calls, (std::vector<std::string>{"hide", "sync", "notify", "show", "history"}));
    EXPECT_EQ(t.notifications, notifications + 1);
    EXPECT_EQ(t.doc().Animations.Current()->id, ids.main);
    EXPECT_EQ(t.window.animation_list, (std::vector<std::string>{"0 - Animation0", "1 - Walk", "2 - Scene"}));

    t.doc().Redo();
    EXPECT_EQ(t.doc().Animations.Current()->id, fresh);
    EXPECT_EQ(t.doc().Animations.Current()->animation_name, "Fresh");
    EXPECT_EQ(t.window.animation_list.back(), "3 - Fresh");
    EXPECT_TRUE(t.window.visible);
}

// Each `CAnimationOpenCommand` records which animation was open when it was captured, including
// none. The first undo reopens `scene` (index 2) and sets scene mode. The second undo restores
// "nothing open", which clears scene mode.
TEST(AnimationCommands, OpeningSetsSceneModeAndUndoRestoresNoneOpen) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    t.doc().Animations.current = nullptr;
    t.doc().PushUndo(CAnimationOpenCommand::Capture());
    t.doc().SelectAnimation(2);
    t.doc().PushUndo(CAnimationOpenCommand::Capture());
    t.doc().SelectAnimation(0);
    t.doc().Undo();
    EXPECT_EQ(t.doc().Animations.Current()->id, ids.scene);
    EXPECT_TRUE(t.window.scene_mode);
    t.doc().Undo();
    EXPECT_EQ(t.doc().Animations.Current(), nullptr);
    EXPECT_FALSE(t.window.scene_mode);
    EXPECT_TRUE(t.window.visible);
}

// A name clash makes the add refuse and return no inverse. The animation count stays at 3, and the
// window is only hidden and shown again.
TEST(AnimationCommands, AddWhileTheNameIsTakenAddsNothing) {
    TestDocument t;
    BuildCommandTestDocument(t.doc());
    CAddAnimationCommand command(424242, "Walk", TRect(0, 0, 1, 1), false);
    t.window.calls.clear();
    EXPECT_EQ(command.ExecuteWithInverse(), nullptr);
    EXPECT_EQ(t.doc().Animations.Count(), 3);
    EXPECT_EQ(t.window.calls, (std::vector<std::string>{"hide", "show"}));
}

// Renaming has no uniqueness check. Two animations may end up with the same name.
TEST(AnimationCommands, RenameMakesNoDuplicateTest) {
    TestDocument t;
    const DocumentIds ids = BuildCommandTestDocument(t.doc());
    CAnimationChangeNameCommand(ids.walk, "Scene").Execute();
    EXPECT_EQ(AnimationById(ids.walk).animation_name, "Scene");
}

}  // namespace
