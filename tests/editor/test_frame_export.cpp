// The frame exports into a temporary folder: BMP headers and rows, PNG pixels read back
// through the image library with their crop and the offsets list, the overwrite question,
// refusals, a failing folder and cancel.
#include "document_actions_support.h"

#include <QStatusBar>

#include <filesystem>
#include <functional>
#include <set>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_image_cell.h"
#include "editor/status_bar.h"
#include "editor/frame_export.h"
#include "imagelib/image_file.h"

using edtest::ActionsFixture;
using edtest::ReadFile;
using edtest::TempDir;

namespace {

struct ScriptedProgress : TExportProgress {
    int cancel_at = -1;  // Step answers false from this frame on
    int begun = -1;
    int ended = 0;
    std::vector<int> steps;
    void Begin(int frames) override { begun = frames; }
    bool Step(int frame) override {
        steps.push_back(frame);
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
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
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
        int lastKey;
        bool refused;
    };
    for (const Case& c : {Case{"empty screen", TRect(0, 0, 0, 10), 0, true},
                          Case{"too wide", TRect(0, 0, 16385, 1), 0, true},
                          Case{"inverted", TRect(10, 0, 0, 10), 0, true},
                          Case{"key past the time line", TRect(0, 0, 2, 2), 3601, true},
                          Case{"key at the last frame", TRect(0, 0, 1, 1), 3600, false}}) {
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
            EXPECT_EQ(f.progress.begun, 3601);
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
    EXPECT_EQ(f.progress.steps, (std::vector<int>{0}));  // the BMP export stopped at frame 0
    EXPECT_EQ(f.Status(), "Write : 0 frame");
    EXPECT_TRUE(f.Files().empty());

    // A frame that cannot be written in the middle: the frames before stay, the list keeps
    // their lines, and nothing half-written is left.
    std::filesystem::create_directory(f.dir.path + "/walk0002.png");
    f.prompts.answers = {TMessageResult::Yes};
    f.w().ExportPngFrames(f.dir.path + "/walk.png");
    ASSERT_EQ(f.prompts.messages.size(), 4u);  // the overwrite question, then the failure
    EXPECT_NE(f.prompts.messages[3].text.find(f.dir.path + "/walk0002.png"), std::string::npos);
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
    f.progress.steps.clear();
    f.w().ExportPngFrames(f.dir.path + "/shot.png");
    EXPECT_EQ(f.progress.steps, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.Files(), (std::set<std::string>{"walk0000.bmp", "walk0001.bmp", "shot0000.png", "shot0001.png",
                                                "shot.txt"}));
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
