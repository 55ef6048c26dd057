// The frame exports into a temporary folder: BMP headers and rows, PNG pixels read back
// through the image library with their crop and the offsets list, the overwrite question,
// refusals, a failing folder and cancel.
#include "document_actions_support.h"

#include <QAction>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <chrono>
#include <cstdint>

#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

#include <linux/magic.h>
#include <sys/statfs.h>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_image_cell.h"
#include "editor/status_bar.h"
#include "editor/frame_export.h"
#include "imagelib/image_file.h"
#include "platform/folder_entries.h"
#include "platform/unlistable_folder_support.h"

using edtest::ActionsFixture;
using edtest::ReadFile;
using edtest::TempDir;

namespace {

struct ScriptedProgress : TExportProgress {
    std::int64_t cancel_at = -1;  // Step answers false from this frame on
    std::int64_t begun = -1;
    int ended = 0;
    std::vector<std::int64_t> steps;
    std::function<void(std::int64_t)> on_step;  // runs before each frame
    void Begin(std::int64_t frames) override { begun = frames; }
    bool Step(std::int64_t frame) override {
        steps.push_back(frame);
        if (on_step)
            on_step(frame);
        return cancel_at < 0 || frame < cancel_at;
    }
    void End() override { ++ended; }
};

struct ExportFixture : ActionsFixture {
    TempDir dir;
    TempDir textures;
    ScriptedProgress progress;
    ExportFixture() { w().FrameExport().SetProgress(&progress); }
    ~ExportFixture() { w().FrameExport().SetProgress(nullptr); }
    CSpriteAnimation* Animation() { return document->Animations.Current(); }
    void Screen(int width, int height) { Animation()->rect = TRect(0, 0, width, height); }
    CSpriteColoredPolygon* Polygon(int first, int last, const TRect& rect, std::uint32_t colour) {
        auto p = std::make_unique<CSpriteColoredPolygon>(first, rect);
        if (last != first)
            p->AddKeyFrame(last);
        p->colors = PolygonColors{colour, colour, colour, colour};
        CSpriteColoredPolygon* raw = p.get();
        std::unique_ptr<CSpriteBase> base = std::move(p);
        EXPECT_TRUE(document->AddSpriteToCurrent(base));
        return raw;
    }
    // An image-cell layer over a texture of the given pixels (0xAARRGGBB), kept in a
    // folder of its own.
    CSpriteBase* Cell(int first, int last, const TRect& rect, int handling, int w, int h,
                      const std::function<std::uint32_t(int, int)>& pixel) {
        auto* texels = new quill::image32;
        texels->create(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                texels->rows[std::size_t(y)][x] = pixel(x, y);
        quill::CImage image(texels);
        const std::string path = textures.path + "/t" + std::to_string(document->Textures.textures.size()) + ".png";
        EXPECT_TRUE(quill::SavePng(path, image));
        CImageCell* cell = document->Textures.AddTexture(path);
        EXPECT_NE(cell, nullptr);
        std::unique_ptr<CSpriteBase> sprite = std::make_unique<CSpriteImageCell>(first, rect, cell, 0);
        sprite->handling_type = handling;
        if (last != first)
            sprite->AddKeyFrame(last);
        CSpriteBase* raw = sprite.get();
        EXPECT_TRUE(document->AddSpriteToCurrent(sprite));
        return raw;
    }
    // Picks the file in the save dialog of the File menu's action, as the user does.
    void Export(QAction* action, const std::string& chosen) {
        prompts.files = {chosen};
        action->trigger();
        EXPECT_TRUE(prompts.files.empty());
    }
    std::set<std::string> Files(const std::string& sub = "") const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(sub.empty() ? dir.path : dir.path + "/" + sub))
            out.insert(e.path().filename().string());
        return out;
    }
    std::string Status() const { return form->StatusBar->SimpleText().toStdString(); }
};

std::uint32_t Le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(std::uint8_t(s[at + std::size_t(i)])) << (8 * i);
    return v;
}

}  // namespace

namespace {

// A folder in memory when the machine has one (syncing each of 20002 files to a disk
// takes minutes on a busy machine; the saves run the same way), else under /tmp.
struct MemoryFolder {
    std::string path;
    MemoryFolder() {
        struct statfs fs {};
        const bool memory = ::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
                            std::uint64_t(fs.f_bavail) * std::uint64_t(fs.f_bsize) >= (512ull << 20);
        char pattern[] = "/dev/shm/quill-export-XXXXXX";
        char fallback[] = "/tmp/quill-export-XXXXXX";
        const char* made = ::mkdtemp(memory ? pattern : fallback);
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        path = made;
    }
    ~MemoryFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

TEST(FrameExport, NamesUseTheBaseLiterallyAndPadToFourDigits) {
    struct Case {
        const char* chosen;
        int frame;
        const char* name;
    };
    for (const Case& c : {Case{"/out/walk.bmp", 7, "/out/walk0007.bmp"}, Case{"/out/walk", 12345, "/out/walk12345.bmp"},
                          Case{"/o.d/walk%d%s.x.bmp", 0, "/o.d/walk%d%s.x0000.bmp"},
                          Case{"/o.d/walk", 10000, "/o.d/walk10000.bmp"}, Case{"rel/.bmp", 1, "rel/0001.bmp"}}) {
        EXPECT_EQ(TFrameExport::FrameFileName(TFrameExport::BaseName(c.chosen), c.frame, ".bmp"), c.name) << c.chosen;
    }
}

TEST(FrameExport, BmpFilesHoldEveryFrameBottomUpWithPaddedRows) {
    ExportFixture f;
    // 5 x 3: each row holds 15 bytes and one of padding. The origin is (2, 1).
    f.Screen(5, 3);
    // Opaque handling stores the texel as it is: screen pixels (1..2, 0..1).
    f.Cell(0, 2, TRect(-1, -1, 1, 1), 1, 1, 1, [](int, int) { return 0xFF3366CCu; });
    const std::string chosen = f.dir.path + "/walk%d.bmp";
    f.w().NumberBmpFileSaveAsAccept(chosen);
    EXPECT_TRUE(f.prompts.messages.empty());
    EXPECT_EQ(f.Files(), (std::set<std::string>{"walk%d0000.bmp", "walk%d0001.bmp", "walk%d0002.bmp"}));
    EXPECT_EQ(f.Status(), "Write : done.");
    EXPECT_EQ(f.progress.begun, 3);
    EXPECT_EQ(f.progress.ended, 1);

    const std::string bmp = ReadFile(f.dir.path + "/walk%d0001.bmp");
    ASSERT_EQ(bmp.size(), 54u + 16u * 3u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 2), 102u);  // file size
    EXPECT_EQ(Le32(bmp, 6), 0u);
    EXPECT_EQ(Le32(bmp, 10), 54u);  // pixel offset
    EXPECT_EQ(Le32(bmp, 14), 40u);  // information header
    EXPECT_EQ(Le32(bmp, 18), 5u);
    EXPECT_EQ(Le32(bmp, 22), 3u);   // positive: bottom row first
    EXPECT_EQ(Le32(bmp, 26), 1u | (24u << 16));  // one plane, 24 bits
    EXPECT_EQ(Le32(bmp, 30), 0u);   // no compression
    EXPECT_EQ(Le32(bmp, 34), 48u);
    for (int y = 0; y < 3; ++y) {
        const std::size_t row = 54 + std::size_t(2 - y) * 16;
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 3 && y < 2;
            const std::string bgr = bmp.substr(row + std::size_t(x) * 3, 3);
            const std::string expected = inside ? std::string{char(0xCC), char(0x66), char(0x33)}
                                                : std::string(3, '\0');
            EXPECT_EQ(bgr, expected) << x << "," << y;
        }
        EXPECT_EQ(bmp[row + 15], '\0');
    }
}

TEST(FrameExport, PngPixelsKeepCoverageAndReproduceTheBmpOverBlack) {
    ExportFixture f;
    f.Screen(7, 5);  // origin (3, 2)
    // Layer 0: opaque handling, texels with alpha 0, screen (0..1, 0..1): lost in the
    // frame buffer's alpha, still seen in the BMP.
    f.Cell(0, 1, TRect(-3, -2, -1, 0), 1, 2, 2,
           [](int x, int y) { return 0x00102030u + std::uint32_t(x * 0x10 + y * 0x1000); });
    // Layer 1: blue, alpha handling at rate 128, screen (1..3, 1..2), partly over layer 0.
    CSpriteBase* blue = f.Cell(0, 1, TRect(-2, -1, 1, 1), 0, 1, 1, [](int, int) { return 0xFF0000FFu; });
    blue->SetAlphaKey(0, 128);
    blue->SetAlphaKey(1, 128);
    // Layer 2 exists only at frame 3, hidden: frames 2 and 3 show nothing.
    f.Polygon(3, 3, TRect(0, 0, 1, 1), 0xFFFFFFFFu)->SetVisibleKey(3, false);

    f.w().NumberBmpFileSaveAsAccept(f.dir.path + "/ref.bmp");
    f.w().NumberPNGFileSaveAsAccept(f.dir.path + "/walk.png");
    EXPECT_TRUE(f.prompts.messages.empty());
    EXPECT_EQ(f.Files(), (std::set<std::string>{"ref0000.bmp", "ref0001.bmp", "ref0002.bmp", "ref0003.bmp",
                                                "walk0000.png", "walk0001.png", "walk.txt"}));
    const std::string base = f.dir.path + "/walk";
    // A frame without visible pixels: the empty crop's offsets and no path.
    EXPECT_EQ(ReadFile(base + ".txt"), "0,0," + base + "0000\n0,0," + base + "0001\n6,4,\n6,4,\n");

    std::unique_ptr<quill::CImage> png(quill::LoadPng(base + "0000.png", 1));
    ASSERT_TRUE(png && png->image);
    const quill::image32& img = *png->image;
    // Cropped to the covered pixels: (0..3, 0..2) of the screen, at offset (0, 0).
    ASSERT_EQ(img.width, 4);
    ASSERT_EQ(img.height, 3);
    const std::string bmp = ReadFile(f.dir.path + "/ref0000.bmp");
    const std::size_t stride = (7 * 3 + 3) & ~3u;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const std::uint32_t p = img.rows[std::size_t(y)][x];
            const int a = int(p >> 24);
            const bool underOpaque = x < 2 && y < 2;
            const bool underBlue = x >= 1 && x < 4 && y >= 1 && y < 3;
            if (underOpaque) {
                EXPECT_EQ(a, 255);
            } else if (underBlue)
                EXPECT_EQ(a, (255 * 128) >> 8);  // the blue layer's own weight
            else {
                EXPECT_EQ(a, 0);
            }
            // Composited over black, each channel gives the BMP's byte.
            const std::size_t at = 54 + std::size_t(4 - y) * stride + std::size_t(x) * 3;
            for (int c = 0; c < 3; ++c) {
                const int colour = int((p >> (8 * c)) & 0xFF);
                const int shown = (colour * a + 127) / 255;
                EXPECT_EQ(shown, std::uint8_t(bmp[at + std::size_t(c)])) << "channel " << c;
            }
        }
    }
}

TEST(FrameExport, OneQuestionBeforeOverwritingAndNoLeavesEverything) {
    ExportFixture f;
    f.Screen(4, 4);
    f.Polygon(0, 2, TRect(-1, -1, 1, 1), 0xFFFFFFFFu);
    const std::string existing = f.dir.Write("walk0001.bmp", "old");
    f.dir.Write("walk0002.bmp", "old");
    f.prompts.answers = {TMessageResult::No};
    f.w().NumberBmpFileSaveAsAccept(f.dir.path + "/walk.bmp");
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].buttons, TMessageButtons::YesNo);
    EXPECT_NE(f.prompts.messages[0].text.find(existing), std::string::npos);
    EXPECT_EQ(f.Files(), (std::set<std::string>{"walk0001.bmp", "walk0002.bmp"}));
    EXPECT_EQ(ReadFile(existing), "old");

    f.prompts.answers = {TMessageResult::Yes};
    f.w().NumberBmpFileSaveAsAccept(f.dir.path + "/walk.bmp");
    EXPECT_EQ(f.prompts.messages.size(), 2u);
    EXPECT_EQ(f.Files(), (std::set<std::string>{"walk0000.bmp", "walk0001.bmp", "walk0002.bmp"}));
    EXPECT_EQ(ReadFile(existing).substr(0, 2), "BM");

    // The PNG export asks about its list too.
    f.dir.Write("shot.txt", "old");
    f.prompts.answers = {TMessageResult::No};
    f.w().ExportPngFrames(f.dir.path + "/shot");
    EXPECT_EQ(f.prompts.messages.size(), 3u);
    EXPECT_EQ(ReadFile(f.dir.path + "/shot.txt"), "old");
}

TEST(FrameExport, RefusedAnimationsWriteNothing) {
    struct Case {
        const char* name;
        TRect screen;
        std::int32_t lastKey;
        bool refused;
    };
    for (const Case& c : {Case{"empty screen", TRect(0, 0, 0, 10), 0, true},
                          Case{"too wide", TRect(0, 0, 16385, 1), 0, true},
                          Case{"inverted", TRect(10, 0, 0, 10), 0, true},
                          Case{"key past the time line", TRect(0, 0, 1, 1), 3601, false},
                          Case{"key at the int32 limit", TRect(0, 0, 1, 1), 2147483647, false}}) {
        SCOPED_TRACE(c.name);
        ExportFixture f;
        f.Animation()->rect = c.screen;
        f.Polygon(0, c.lastKey, TRect(0, 0, 1, 1), 0xFFFFFFFFu);
        f.progress.cancel_at = 1;  // one frame is enough to see the export run
        f.w().NumberBmpFileSaveAsAccept(f.dir.path + "/a.bmp");
        f.w().ExportPngFrames(f.dir.path + "/b.png");
        if (c.refused) {
            EXPECT_EQ(f.prompts.messages.size(), 2u);
            EXPECT_TRUE(f.Files().empty());
            EXPECT_EQ(f.progress.begun, -1);
        } else {
            EXPECT_TRUE(f.prompts.messages.empty());
            EXPECT_EQ(f.progress.begun, std::int64_t(c.lastKey) + 1);
            EXPECT_EQ(f.Files(), (std::set<std::string>{"a0000.bmp", "b0000.png", "b.txt"}));
        }
    }
}

TEST(FrameExport, AFailingFolderIsNamedAndStopsTheExport) {
    ExportFixture f;
    f.Screen(3, 3);
    f.Polygon(0, 4, TRect(-1, -1, 1, 1), 0xFFFFFFFFu);
    const std::string missing = f.dir.path + "/missing/walk";
    f.w().NumberBmpFileSaveAsAccept(missing + ".bmp");
    f.w().ExportPngFrames(missing + ".png");
    ASSERT_EQ(f.prompts.messages.size(), 2u);
    EXPECT_NE(f.prompts.messages[0].text.find(missing + "0000.bmp"), std::string::npos);
    EXPECT_NE(f.prompts.messages[0].text.find("the folder does not exist"), std::string::npos);
    EXPECT_NE(f.prompts.messages[1].text.find(missing + ".txt"), std::string::npos);
    EXPECT_EQ(f.progress.steps, (std::vector<std::int64_t>{0}));  // the BMP export stopped at frame 0
    EXPECT_EQ(f.Status(), "Write : 0 frame");
    EXPECT_TRUE(f.Files().empty());

    // A frame that cannot be written in the middle: the frames before stay, the list keeps
    // their lines, and nothing half-written is left.
    std::filesystem::create_directory(f.dir.path + "/walk0002.png");
    f.prompts.answers = {TMessageResult::Yes};
    f.w().ExportPngFrames(f.dir.path + "/walk.png");
    ASSERT_EQ(f.prompts.messages.size(), 4u);  // the overwrite question, then the failure
    const std::string& failed = f.prompts.messages[3].text;
    const std::size_t named = failed.find(f.dir.path + "/walk0002.png");
    ASSERT_NE(named, std::string::npos);
    EXPECT_EQ(failed.find(f.dir.path + "/walk0002.png", named + 1), std::string::npos) << failed;  // once
    EXPECT_NE(failed.find("it is a folder"), std::string::npos) << failed;
    EXPECT_EQ(f.Files(), (std::set<std::string>{"walk0000.png", "walk0001.png", "walk0002.png", "walk.txt"}));
    const std::string base = f.dir.path + "/walk";
    EXPECT_EQ(ReadFile(base + ".txt"), "0,0," + base + "0000\n0,0," + base + "0001\n");
}

TEST(FrameExport, CancelKeepsTheFramesWrittenAndNoPartOfTheRest) {
    ExportFixture f;
    f.Screen(3, 3);
    f.Polygon(0, 5, TRect(-1, -1, 1, 1), 0xFFFFFFFFu);
    f.progress.cancel_at = 2;
    f.w().NumberBmpFileSaveAsAccept(f.dir.path + "/walk.bmp");
    EXPECT_EQ(f.Files(), (std::set<std::string>{"walk0000.bmp", "walk0001.bmp"}));
    EXPECT_EQ(f.progress.ended, 1);
    EXPECT_EQ(f.Status(), "Write : cancelled, 2 frames written.");
    f.progress.steps.clear();
    f.w().ExportPngFrames(f.dir.path + "/shot.png");
    EXPECT_EQ(f.progress.steps, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(f.Files(), (std::set<std::string>{"walk0000.bmp", "walk0001.bmp", "shot0000.png", "shot0001.png",
                                                "shot.txt"}));
    EXPECT_EQ(f.Status(), "Write : cancelled, 2 frames written.");
    f.progress.cancel_at = 0;
    f.w().ExportPngFrames(f.dir.path + "/none.png");
    EXPECT_EQ(f.Status(), "Write : cancelled, 0 frames written.");
    EXPECT_TRUE(f.prompts.messages.empty());
}

TEST(FrameExport, WithoutAnAnimationOnlyTheStatusChanges) {
    ExportFixture f;
    f.document->ClearAnimations();
    f.w().NumberBmpFileSaveAsAccept(f.dir.path + "/a.bmp");
    EXPECT_EQ(f.Status(), "Write : done.");
    f.w().ExportPngFrames(f.dir.path + "/b.png");
    EXPECT_TRUE(f.Files().empty());
    EXPECT_TRUE(f.prompts.messages.empty());
}

// Frame 10000 and past: every frame up to the last key, the last named with five digits,
// through the File menu's actions. One pixel per frame keeps the 2 x 10001 saves small.
TEST(FrameExport, TenThousandFramesNameTheLastWithFiveDigits) {
    ExportFixture f;
    f.Screen(1, 1);
    f.Polygon(0, 10000, TRect(0, 0, 1, 1), 0xFFFFFFFFu);
    const MemoryFolder dir;
    std::filesystem::create_directory(dir.path + "/bmp");
    std::filesystem::create_directory(dir.path + "/png");
    const auto start = std::chrono::steady_clock::now();
    f.Export(f.w().NumberBmpFileSaveAs, dir.path + "/bmp/walk.bmp");
    f.Export(f.w().NumberPNGFileSaveAs, dir.path + "/png/walk.png");
    std::cout << "[ time     ] 2 x 10001 frames in " << dir.path << ": "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
    EXPECT_TRUE(f.prompts.messages.empty());
    EXPECT_EQ(f.Status(), "Write : done.");
    EXPECT_EQ(f.progress.begun, 10001);

    const auto files = [&](const std::string& sub) {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path + "/" + sub))
            out.insert(e.path().filename().string());
        return out;
    };
    const std::string pngBase = dir.path + "/png/walk";
    std::set<std::string> bmps, pngs{"walk.txt"};
    std::string list;
    for (int n = 0; n <= 10000; ++n) {
        const std::string number = n < 10000 ? std::string(4 - std::to_string(n).size(), '0') + std::to_string(n)
                                             : std::to_string(n);
        bmps.insert("walk" + number + ".bmp");
        pngs.insert("walk" + number + ".png");
        list += "0,0," + pngBase + number + "\n";
    }
    EXPECT_EQ(files("bmp"), bmps);
    EXPECT_EQ(files("png"), pngs);
    EXPECT_EQ(ReadFile(pngBase + ".txt"), list);
    EXPECT_EQ(ReadFile(dir.path + "/bmp/walk10000.bmp"), ReadFile(dir.path + "/bmp/walk0000.bmp"));
    EXPECT_EQ(ReadFile(dir.path + "/bmp/walk10000.bmp").size(), 58u);
}

// The program's progress dialog: its cancel button stops an export of 2^31 frames, and the
// status says how many were written.
TEST(FrameExport, TheProgressDialogsCancelStopsALongExport) {
    ExportFixture f;
    f.w().FrameExport().SetProgress(nullptr);
    f.Screen(1, 1);
    f.Polygon(0, 2147483647, TRect(0, 0, 1, 1), 0xFFFFFFFFu);
    const MemoryFolder dir;
    const auto start = std::chrono::steady_clock::now();
    bool clicked = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = f.form->findChild<QProgressDialog*>();
        if (dialog && dialog->isVisible()) {
            auto* cancel = dialog->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
            clicked = true;
            timer.stop();
        } else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
            // No dialog: end the export by taking its folder away.
            std::error_code ec;
            std::filesystem::remove_all(dir.path, ec);
            timer.stop();
        }
    });
    timer.start(20);
    f.Export(f.w().NumberBmpFileSaveAs, dir.path + "/walk.bmp");
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(f.prompts.messages.empty());
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        written.insert(e.path().filename().string());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(f.Status(), "Write : cancelled, " + std::to_string(written.size()) +
                              (written.size() == 1 ? " frame" : " frames") + " written.");
    std::set<std::string> frames;
    for (std::int64_t n = 0; n < std::int64_t(written.size()); ++n)
        frames.insert(TFrameExport::FrameFileName("walk", n, ".bmp"));
    EXPECT_EQ(written, frames);
    EXPECT_EQ(f.form->findChild<QProgressDialog*>(), nullptr);
}

// The overwrite question reads the folder's entries instead of trying each of 2^31 names:
// only names the export would write count, and the export then runs until cancelled.
TEST(FrameExport, ALastKeyAtTheInt32LimitAsksAtOnceAndStopsOnCancel) {
    ExportFixture f;
    f.Screen(1, 1);
    f.Polygon(0, 2147483647, TRect(0, 0, 1, 1), 0xFFFFFFFFu);
    for (const char* name : {"a02147483647.bmp", "a012345.bmp", "a2147483648.bmp", "a99999999999.bmp", "a123.bmp",
                             "a0x01.bmp", "a0001.png", "b0001.bmp", "a.txt"})
        f.dir.Write(name, "other");
    const std::set<std::string> others = f.Files();
    f.progress.cancel_at = 1;
    f.w().NumberBmpFileSaveAsAccept(f.dir.path + "/a.bmp");
    EXPECT_TRUE(f.prompts.messages.empty());  // none of them is a frame of this export
    EXPECT_EQ(f.progress.begun, 2147483648);
    EXPECT_EQ(f.Status(), "Write : cancelled, 1 frame written.");
    std::filesystem::remove(f.dir.path + "/a0000.bmp");

    struct Case {
        const char* existing;
        QAction* TAnimationForm::*action;
        const char* chosen;
    };
    for (const Case& c : {Case{"a2147483647.bmp", &TAnimationForm::NumberBmpFileSaveAs, "a.bmp"},
                          Case{"c0000.bmp", &TAnimationForm::NumberBmpFileSaveAs, "c"},
                          Case{"a12345.png", &TAnimationForm::NumberPNGFileSaveAs, "a.png"},
                          Case{"d.txt", &TAnimationForm::NumberPNGFileSaveAs, "d.png"}}) {
        SCOPED_TRACE(c.existing);
        TempDir folder;
        folder.Write(c.existing, "old");
        f.prompts.messages.clear();
        f.prompts.answers = {TMessageResult::No};
        f.Export(f.w().*c.action, folder.path + "/" + c.chosen);
        ASSERT_EQ(f.prompts.messages.size(), 1u);
        EXPECT_EQ(f.prompts.messages[0].text.rfind(folder.path + "/" + c.existing + " などの", 0), 0u);
        EXPECT_EQ(ReadFile(folder.path + "/" + c.existing), "old");
        EXPECT_EQ(std::filesystem::directory_iterator(folder.path)->path().filename(), c.existing);
    }

    f.progress.cancel_at = 2;
    f.prompts.answers = {TMessageResult::Yes};
    f.dir.Write("a2147483647.bmp", "old");
    f.Export(f.w().NumberBmpFileSaveAs, f.dir.path + "/a.bmp");
    std::set<std::string> expected = others;
    expected.insert({"a0000.bmp", "a0001.bmp", "a2147483647.bmp"});
    EXPECT_EQ(f.Files(), expected);
    EXPECT_EQ(f.Status(), "Write : cancelled, 2 frames written.");
}

// After "Yes", a frame that now draws nothing takes away the old file of its name, which
// the question covered; a file past the new last frame was not asked about and stays.
TEST(FrameExport, YesLeavesNoOldFrameTheNewListDoesNotName) {
    ExportFixture f;
    f.Screen(2, 2);
    CSpriteColoredPolygon* p = f.Polygon(0, 3, TRect(0, 0, 1, 1), 0xFFFFFFFFu);
    p->SetVisibleKey(1, false);
    p->AddKeyFrame(2);
    p->SetVisibleKey(2, true);
    p->SetVisibleKey(3, false);
    for (const char* name : {"walk0000.png", "walk0001.png", "walk0003.png", "walk0004.png", "walk.txt"})
        f.dir.Write(name, "old");
    f.prompts.answers = {TMessageResult::Yes};
    f.Export(f.w().NumberPNGFileSaveAs, f.dir.path + "/walk.png");
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.Status(), "Write : done.");
    EXPECT_EQ(f.Files(), (std::set<std::string>{"walk0000.png", "walk0002.png", "walk0004.png", "walk.txt"}));
    const std::string base = f.dir.path + "/walk";
    EXPECT_EQ(ReadFile(base + ".txt"), "0,0," + base + "0000\n1,1,\n0,0," + base + "0002\n1,1,\n");
    EXPECT_EQ(ReadFile(base + "0004.png"), "old");
    EXPECT_NE(ReadFile(base + "0000.png"), "old");

    // An old frame that cannot be taken away stops the export there, named with its reason.
    f.prompts.messages.clear();
    std::filesystem::create_directories(base + "0001.png/inside");
    f.prompts.answers = {TMessageResult::Yes};
    f.Export(f.w().NumberPNGFileSaveAs, f.dir.path + "/walk.png");
    ASSERT_EQ(f.prompts.messages.size(), 2u);
    EXPECT_NE(f.prompts.messages[1].text.find(base + "0001.png\nit is a folder"), std::string::npos)
        << f.prompts.messages[1].text;
    EXPECT_EQ(ReadFile(base + ".txt"), "0,0," + base + "0000\n");
}

// In a folder that can be written but not listed, each name the export would write is
// looked up: the question comes whenever a file would be replaced, "No" keeps the old
// file, "Yes" replaces it, and a frame that now draws nothing takes its old file away.
TEST(FrameExport, AFolderThatCannotBeListedIsAskedAboutNameByName) {
    ExportFixture f;
    f.Screen(2, 2);
    CSpriteColoredPolygon* p = f.Polygon(0, 2, TRect(0, 0, 1, 1), 0xFFFFFFFFu);
    p->SetVisibleKey(1, false);  // frame 1 draws nothing
    p->SetVisibleKey(2, true);
    const std::set<std::string> bmps{"walk0000.bmp", "walk0001.bmp", "walk0002.bmp"};
    const std::set<std::string> pngs{"walk0000.png", "walk0002.png", "walk.txt"};
    struct Case {
        const char* old;  // the one file there before
        QAction* TAnimationForm::*action;
        const char* chosen;
        bool asked;
        std::set<std::string> after;  // the folder's files after the export
    };
    for (const Case& c : {Case{"walk0002.bmp", &TAnimationForm::NumberBmpFileSaveAs, "walk.bmp", true, bmps},
                          Case{"walk.txt", &TAnimationForm::NumberPNGFileSaveAs, "walk.png", true, pngs},
                          Case{"walk0001.png", &TAnimationForm::NumberPNGFileSaveAs, "walk", true, pngs},
                          Case{"walk0001.bmp", &TAnimationForm::NumberPNGFileSaveAs, "walk.png", false,
                               {"walk0000.png", "walk0001.bmp", "walk0002.png", "walk.txt"}}}) {
        SCOPED_TRACE(c.old);
        testsupport::UnlistableFolder out;
        const std::string old = out.Write(c.old, "old");
        const auto files = [&] {
            std::set<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(out.path))
                names.insert(e.path().filename().string());
            return names;
        };
        const auto exportClosed = [&](TMessageResult answer) {
            f.prompts.messages.clear();
            f.prompts.answers = {answer};
            const testsupport::UnlistableFolder::Closed closed(out);
            ASSERT_FALSE(quill::ForEachFolderEntry(out.path, [](std::string_view) {}));
            f.Export(f.w().*c.action, out.path + "/" + c.chosen);
        };
        if (c.asked) {
            exportClosed(TMessageResult::No);
            ASSERT_EQ(f.prompts.messages.size(), 1u);
            EXPECT_EQ(f.prompts.messages[0].buttons, TMessageButtons::YesNo);
            EXPECT_EQ(f.prompts.messages[0].text.rfind(old + " などの", 0), 0u) << f.prompts.messages[0].text;
            EXPECT_EQ(files(), std::set<std::string>{c.old});
            EXPECT_EQ(ReadFile(old), "old");
        }
        exportClosed(TMessageResult::Yes);
        EXPECT_EQ(f.prompts.messages.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(f.Status(), "Write : done.");
        EXPECT_EQ(files(), c.after);
        if (c.after.count(c.old)) {
            EXPECT_EQ(ReadFile(old) == "old", !c.asked);
        }
    }
}

// A folder renamed during the export: the frames after it cannot be written and say so;
// the list written so far and the frames before stay in the renamed folder, and no
// temporary file is left there. A folder removed: the message says the list is lost too.
TEST(FrameExport, AFolderRenamedDuringTheExportKeepsTheListAndNoTemporaryFile) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "renamed");
        ExportFixture f;
        f.Screen(2, 2);
        f.Polygon(0, 4, TRect(0, 0, 1, 1), 0xFFFFFFFFu);
        std::filesystem::create_directory(f.dir.path + "/out");
        f.progress.on_step = [&](std::int64_t frame) {
            if (frame == 2 && removed)
                std::filesystem::remove_all(f.dir.path + "/out");
            else if (frame == 2)
                std::filesystem::rename(f.dir.path + "/out", f.dir.path + "/moved");
        };
        const std::string base = f.dir.path + "/out/walk";
        f.Export(f.w().NumberPNGFileSaveAs, base + ".png");
        ASSERT_EQ(f.prompts.messages.size(), 1u);
        const std::string& text = f.prompts.messages[0].text;
        EXPECT_NE(text.find(base + "0002.png\": the folder does not exist"), std::string::npos) << text;
        EXPECT_EQ(f.Status(), "Write : 2 frame");
        if (removed) {
            EXPECT_NE(text.find("\nCannot save \"" + base + ".txt\": "), std::string::npos) << text;
            EXPECT_EQ(f.Files(), std::set<std::string>{});
            continue;
        }
        EXPECT_EQ(text.find(".txt"), std::string::npos) << text;  // the list was written
        EXPECT_EQ(f.Files("moved"), (std::set<std::string>{"walk0000.png", "walk0001.png", "walk.txt"}));
        EXPECT_EQ(ReadFile(f.dir.path + "/moved/walk.txt"), "0,0," + base + "0000\n0,0," + base + "0001\n");
    }
}

namespace {

// The pixel model of the PNG export, written from the blending rules: a layer of weight k
// moves each channel of the pixel below from d to d + floor((c - d) k / 256); the PNG's
// alpha is the layers' coverage A = max(255 - least gap between the frame over white and
// over black, brightest channel over black, 1), and each colour C = (P0 255 + A div 2)
// div A from the frame over black, P0; a pixel that no layer changed is transparent.
int Over(int d, int c, int k) {
    const int t = (c - d) * k;
    return d + (t >= 0 ? t / 256 : -((-t + 255) / 256));
}

std::uint32_t ModelPixel(std::uint32_t texel, int k, bool storedWhole) {
    int p0[3], p1[3];
    for (int i = 0; i < 3; ++i) {
        const int c = int((texel >> (8 * i)) & 0xFF);
        p0[i] = storedWhole ? c : Over(0, c, k);
        p1[i] = storedWhole ? c : Over(255, c, k);
    }
    int gap = 255, brightest = 0;
    for (int i = 0; i < 3; ++i) {
        gap = std::min(gap, p1[i] - p0[i]);
        brightest = std::max(brightest, p0[i]);
    }
    const int a = std::max({255 - gap, brightest, 1});
    std::uint32_t out = std::uint32_t(a) << 24;
    for (int i = 0; i < 3; ++i)
        out |= std::uint32_t((p0[i] * 255 + a / 2) / a) << (8 * i);
    return out;
}

}  // namespace

// Colours that do not divide exactly by their alpha, opaque black, and a crop that only
// the coverage finds: the leftmost and topmost pixels have alpha 0 in the frame buffer.
TEST(FrameExport, PngColoursRoundAndTheCropFollowsTheCoverage) {
    ExportFixture f;
    f.Screen(9, 7);  // origin (4, 3)
    struct Layer {
        const char* name;
        int x, y;               // on the screen
        int handling;           // 0 alpha, 1 opaque
        std::uint32_t texel;
        int rate;
        std::uint32_t expected; // hand-worked from the rules above
    };
    const Layer layers[] = {
        // Opaque handling stores the texel whole, its alpha 0 included: opaque black.
        {"opaque black", 2, 4, 1, 0x00000000u, 255, 0xFF000000u},
        // Opaque handling at a rate: colour 50 over black, 205 over white, alpha byte 0.
        {"grey at rate 100", 4, 2, 1, 0xFF808080u, 100, 0x64808080u},
        {"half black", 3, 3, 0, 0xFF000000u, 128, 0x7F000000u},
        {"half blue", 5, 4, 0, 0xFF0000FFu, 128, 0x7F0000FDu},
        {"odd colour at rate 200", 6, 5, 0, 0xFF5A3C11u, 200, 0xC7583B11u},
    };
    for (const Layer& l : layers) {
        CSpriteBase* s = f.Cell(0, 0, TRect(l.x - 4, l.y - 3, l.x - 3, l.y - 2), l.handling, 1, 1,
                                [&](int, int) { return l.texel; });
        s->SetAlphaKey(0, l.rate);
    }
    f.Export(f.w().NumberBmpFileSaveAs, f.dir.path + "/ref.bmp");
    f.Export(f.w().NumberPNGFileSaveAs, f.dir.path + "/walk.png");
    EXPECT_TRUE(f.prompts.messages.empty());
    const std::string base = f.dir.path + "/walk";
    // Covered: columns 2..6 and rows 2..5; the crop's left and top are one short of them.
    EXPECT_EQ(ReadFile(base + ".txt"), "1,1," + base + "0000\n");
    std::unique_ptr<quill::CImage> png(quill::LoadPng(base + "0000.png", 1));
    ASSERT_TRUE(png && png->image);
    ASSERT_EQ(png->image->width, 6);
    ASSERT_EQ(png->image->height, 5);
    const std::string bmp = ReadFile(f.dir.path + "/ref0000.bmp");
    const std::size_t stride = (9 * 3 + 3) & ~3u;
    for (int y = 1; y < 6; ++y) {
        for (int x = 1; x < 7; ++x) {
            const Layer* l = nullptr;
            for (const Layer& c : layers)
                if (c.x == x && c.y == y)
                    l = &c;
            SCOPED_TRACE(l ? l->name : "uncovered " + std::to_string(x) + "," + std::to_string(y));
            const int k = !l ? 0 : l->handling == 0 ? (int(l->texel >> 24) * l->rate) >> 8 : l->rate;
            const bool storedWhole = l && l->handling == 1 && l->rate == 255;
            const std::uint32_t model = l ? ModelPixel(l->texel, k, storedWhole) : 0;
            if (l) {
                EXPECT_EQ(model, l->expected);
            }
            EXPECT_EQ(png->image->rows[std::size_t(y - 1)][x - 1], model);
            // The model's frame over black is the BMP's.
            const std::size_t at = 54 + std::size_t(6 - y) * stride + std::size_t(x) * 3;
            for (int i = 0; i < 3; ++i) {
                const int c = l ? int((l->texel >> (8 * i)) & 0xFF) : 0;
                EXPECT_EQ(std::uint8_t(bmp[at + std::size_t(i)]), storedWhole ? c : Over(0, c, k));
            }
        }
    }
}
