/*
 * Covers the document module through the `TestDocument` fixture, which owns the document and
 * counts its notifications. The fixture also provides a fake main window that logs calls, and an
 * observer. The tests check that construction, destruction and loading keep the global
 * `SpriteDataModule` pointer, the history and the window in step. They also cover the
 * animation-list helpers, how `AddSpriteToCurrent` hands over ownership, and the zoom clamping in
 * `RenderCurrent`. The last tests point `XDG_CONFIG_HOME` at temporary folders to check where the
 * per-user files go.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "document/sprite_data_module.h"
#include "document/sprite_colored_polygon.h"
#include "fake_main_window.h"
#include "platform/message_text.h"
#include "probe_sprite.h"

namespace {

namespace fs = std::filesystem;

// A fresh document holds one 640×480 animation named "Animation0", which is current. It has sent
// exactly one notification, and has no history, file name or textures. The global pointer names
// the new document.
TEST(DataModule, ConstructionMakesOneDefaultAnimationAndNotifiesOnce) {
    TestDocument t;
    EXPECT_EQ(SpriteDataModule, t.document.get());
    ASSERT_EQ(t.doc().Animations.Count(), 1);
    EXPECT_EQ(t.current().animation_name, "Animation0");
    EXPECT_EQ(t.current().rect, TRect(0, 0, 640, 480));
    EXPECT_EQ(t.notifications, 1);
    EXPECT_TRUE(t.doc().UndoList.empty());
    EXPECT_TRUE(t.doc().RedoList.empty());
    EXPECT_TRUE(t.doc().FileName.empty());
    EXPECT_EQ(t.doc().Textures.Count(), 0);
}

// Destroying a document clears the global pointer. The next document starts with its single
// default animation, unaffected by what the first one added.
TEST(DataModule, AFreshDocumentPerTest) {
    {
        TestDocument first;
        first.doc().AddAnimation("Walk");
    }
    EXPECT_EQ(SpriteDataModule, nullptr);
    TestDocument second;
    EXPECT_EQ(second.doc().Animations.Count(), 1);
    EXPECT_EQ(SpriteDataModule, second.document.get());
}

// Once the document is destroyed, the observer must no longer refer to it.
TEST(DataModule, DestroyingTheDocumentDetachesTheObserver) {
    TestDocument t;
    t.document.reset();
    EXPECT_EQ(t.observer.GetModel(), nullptr);
}

// `MakeUniqueAnimationName` picks the next free "AnimationN". `AddAnimation` refuses a name
// already in the list, and otherwise makes the new 640×480 non-scene animation current. With two
// animations, index 2 is out of range, so `SelectAnimation(2)` fails. After `ClearAnimations`
// there is no current animation.
TEST(DataModule, AnimationListShortcuts) {
    TestDocument t;
    std::string name;
    ASSERT_TRUE(t.doc().MakeUniqueAnimationName(name));
    EXPECT_EQ(name, "Animation1");
    EXPECT_TRUE(t.doc().AddAnimation("Walk"));
    EXPECT_FALSE(t.doc().AddAnimation("Walk"));
    EXPECT_EQ(t.current().animation_name, "Walk");
    EXPECT_EQ(t.current().rect, TRect(0, 0, 640, 480));
    EXPECT_FALSE(t.current().scene);
    EXPECT_TRUE(t.doc().SelectAnimation(0));
    EXPECT_EQ(t.current().animation_name, "Animation0");
    EXPECT_FALSE(t.doc().SelectAnimation(2));
    EXPECT_TRUE(t.doc().AddDefaultAnimation());
    EXPECT_EQ(t.current().animation_name, "Animation1");
    t.doc().ClearAnimations();
    EXPECT_EQ(t.doc().Animations.Count(), 0);
    EXPECT_EQ(t.doc().Animations.Current(), nullptr);
}

TEST(DataModule, LoadFileOfAMissingFileEmptiesTheDocument) {
    TestDocument t;
    std::unique_ptr<CSpriteBase> polygon = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 5, 5));
    t.doc().AddSpriteToCurrent(polygon);
    t.doc().AddAnimation("Walk");
    t.doc().PushUndo(CommandPtr());
    t.doc().Textures.textures.push_back(std::make_unique<CImageCell>());
    // Loading must empty the history, the textures and the animations, whatever they held before.
    // The baseline is taken only after the setup calls.
    const int before = t.notifications;
    t.window.calls.clear();

    // A file that cannot be read still leaves its name as `FileName`, so `DocumentDir` reports
    // that file's folder.
    t.doc().LoadFile("/no/such/folder/missing.saml");
    EXPECT_EQ(t.doc().Animations.Count(), 0);
    EXPECT_EQ(t.doc().Animations.Current(), nullptr);
    EXPECT_EQ(t.doc().Textures.Count(), 0);
    EXPECT_TRUE(t.doc().UndoList.empty());
    EXPECT_TRUE(t.doc().RedoList.empty());
    EXPECT_EQ(t.doc().FileName, "/no/such/folder/missing.saml");
    EXPECT_EQ(t.notifications, before + 1);
    // History refreshed, then the one notification last.
    EXPECT_EQ(t.window.calls, (std::vector<std::string>{"history", "notify"}));
    EXPECT_EQ(t.doc().DocumentDir(), "/no/such/folder");
}

// `DocumentDir` returns the part of `FileName` before the last slash. A bare or empty name gives
// "", and a file directly under the root gives "/".
TEST(DataModule, DocumentDir) {
    TestDocument t;
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"a.saml", ""}, {"/a.saml", "/"}, {"/home/u/p/a.saml", "/home/u/p"}, {"rel/a.saml", "rel"}};
    for (const auto& [file, dir] : cases) {
        t.doc().FileName = file;
        EXPECT_EQ(t.doc().DocumentDir(), dir) << file;
    }
}

// On success the document takes the sprite, the caller's pointer is left null, and the sprite
// becomes the top (last) child. With no current animation the call fails and the sprite stays with
// the caller.
TEST(DataModule, AddSpriteToCurrentPutsItOnTop) {
    TestDocument t;
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CSpriteBase> sprite = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 5, 5));
        const CSpriteBase* raw = sprite.get();
        ASSERT_TRUE(t.doc().AddSpriteToCurrent(sprite));
        EXPECT_EQ(sprite, nullptr);
        EXPECT_EQ(t.current().ChildAt(t.current().Count() - 1), raw);
    }
    EXPECT_EQ(t.current().Count(), 3);

    t.doc().ClearAnimations();
    std::unique_ptr<CSpriteBase> orphan = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 5, 5));
    EXPECT_FALSE(t.doc().AddSpriteToCurrent(orphan));
    EXPECT_NE(orphan, nullptr);  // still the caller's
}

// The zoom is clamped to the range -127..127, so 200 becomes 127 and -300 becomes -127. Each call
// hands the layer full opacity, no flips, and the given frame and origin unchanged. With no
// current animation nothing is drawn.
TEST(DataModule, RenderCurrentClampsTheZoomAndHandsDownFullOpacity) {
    TestDocument t;
    std::vector<RenderCall> calls;
    std::unique_ptr<CSpriteBase> probe = std::make_unique<ProbeSprite>(0, TRect(0, 0, 5, 5), &calls);
    t.doc().AddSpriteToCurrent(probe);
    quill::image32 target;
    const std::pair<std::int32_t, int> zooms[] = {{1, 1}, {8, 8}, {127, 127}, {200, 127}, {-300, -127}, {-2, -2}};
    for (const auto& [given, used] : zooms) {
        calls.clear();
        t.doc().RenderCurrent(target, TPoint(3, 4), given, 7);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].state.zoom, used) << given;
        EXPECT_EQ(calls[0].state.alpha, 255);
        EXPECT_EQ(calls[0].state.flips, 0);
        EXPECT_EQ(calls[0].frame, 7);
        EXPECT_EQ(calls[0].origin, TPoint(3, 4));
    }
    calls.clear();
    t.doc().ClearAnimations();
    t.doc().RenderCurrent(target, TPoint(0, 0), 1, 0);  // nothing current: nothing drawn
    EXPECT_TRUE(calls.empty());
}

// Builds a temporary folder path from the tag and the process id, so concurrent test runs do not
// share it. Anything left there by an earlier run is removed first.
fs::path FreshFolder(const std::string& tag) {
    fs::path folder = fs::temp_directory_path() / ("quill_history_" + tag + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    return folder;
}

// `ScopedEnv` sets `XDG_CONFIG_HOME` for this test only. The per-user folder is that path plus the
// executable's name, and the ini file inside it is named after the executable. Missing parents are
// created.
TEST(DataModule, PerUserPathsFollowTheConfigFolder) {
    const fs::path root = FreshFolder("paths");
    ScopedEnv env("XDG_CONFIG_HOME", (root / "deep" / "config").string());
    const std::string exe = TSpriteDataModule::ExeFileName();
    EXPECT_EQ(exe, "quill_document_tests");
    const std::string dir = TSpriteDataModule::AppDataDir();
    EXPECT_EQ(dir, (root / "deep" / "config" / "quill_document_tests").string());
    EXPECT_EQ(TSpriteDataModule::IniFileName(), dir + "/quill_document_tests.ini");

    // Missing parents are created; a second call is fine.
    TSpriteDataModule::EnsureAppDataDir();
    EXPECT_TRUE(fs::is_directory(dir));
    TSpriteDataModule::EnsureAppDataDir();
    fs::remove_all(root);
}

// Pointing `XDG_CONFIG_HOME` at an existing regular file makes the directory creation fail. That
// failure must surface as a `MessageText` carrying this text.
TEST(DataModule, EnsureAppDataDirReportsAFailure) {
    const fs::path root = FreshFolder("blocked");
    fs::create_directories(root);
    std::ofstream(root / "file") << "x";
    ScopedEnv env("XDG_CONFIG_HOME", (root / "file").string());
    try {
        TSpriteDataModule::EnsureAppDataDir();
        ADD_FAILURE() << "no exception";
    } catch (const MessageText& e) {
        EXPECT_STREQ(e.what(), "Cannot create directory.");
    }
    fs::remove_all(root);
}

}  // namespace
