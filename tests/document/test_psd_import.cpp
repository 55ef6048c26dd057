// Importing layered PSD files: fixtures from ImageMagick and ag-psd checked against what
// psd-tools reads from them, and files built here for the edge cases and failures.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/psd_import.h"
#include "document/sprite_data_module.h"
#include "document/sprite_image_cell.h"
#include "imagelib/image_file.h"
#include "imagelib/psd_image.h"
#include "platform/file_save.h"
#include "platform/message_text.h"
#include "psd/psd_expect.h"
#include "psd/psd_writer.h"

namespace {

namespace fs = std::filesystem;
using psdtest::Bytes;

const std::string kData = std::string(QUILL_TEST_DATA) + "/psd/";

// A folder of its own for each test (they run in parallel), removed afterwards.
class TempFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder. That is why the
    // writable buffer of a non-const string is passed and then stored as the folder's path.
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quill-psdimport-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code overload of remove_all is used so a failed cleanup cannot throw out of a
    // destructor.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // create_directory returns false without throwing when the folder already exists, so Make of
    // an existing name still returns its path. Other failures throw.
    std::string Make(const std::string& name) const {
        fs::create_directory(path_ / name);
        return (path_ / name).string();
    }

private:
    fs::path path_;
};

// Only bare file names are collected, so the result compares directly with sets of names such as
// "face.png".
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Pixels are read row by row from the top, the same order as the expected lists and PatternPixels.
std::vector<std::uint32_t> PixelsOf(const quill::image32& image) {
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < image.height; ++y)
        for (std::int32_t x = 0; x < image.width; ++x)
            out.push_back(image.rows[y][x]);
    return out;
}

// A failed load gives an empty vector, which cannot equal any non-empty expectation, so a missing
// or unreadable PNG fails the comparison instead of crashing.
std::vector<std::uint32_t> PixelsOfPng(const std::string& path) {
    std::unique_ptr<quill::CImage> png(quill::LoadPng(path, 1));
    return png && png->image ? PixelsOf(*png->image) : std::vector<std::uint32_t>{};
}

// ---- the independent reading of the fixtures ----

struct ExpectedLayer {
    int index = 0;
    std::string kind;
    int left = 0, top = 0, right = 0, bottom = 0, opacity = 0, visible = 0;
    std::u16string name;
    std::string blend;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
};

struct Expected {
    int width = 0, height = 0;
    std::vector<ExpectedLayer> layers;
};

// Turns a fixture's .expect record into plain values. Names are stored as hex and decoded to
// UTF-16, and each layer's pixel hex goes through PsdExpected8BitHex with the whole record before
// parsing, so the 16-bit fixtures compare against 8-bit images too.
Expected ReadExpected(const std::string& fixture) {
    const PsdExpected raw = ReadPsdExpected(kData + fixture + ".expect");
    Expected e;
    e.width = raw.width;
    e.height = raw.height;
    for (const PsdExpectedLayer& r : raw.layers) {
        ExpectedLayer l;
        l.index = r.index;
        l.kind = r.kind;
        l.left = r.left;
        l.top = r.top;
        l.right = r.right;
        l.bottom = r.bottom;
        l.opacity = r.opacity;
        l.visible = r.visible;
        l.name = PsdNameFromHex(r.name);
        l.blend = r.blend;
        l.pixels = PsdPixelsFromHex(PsdExpected8BitHex(raw, r.pixels));
        e.layers.push_back(l);
    }
    return e;
}

// A high surrogate is combined with the next unit. For example, D83D DE00 gives 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600, which is written as four bytes. A high surrogate at the very end is
// encoded on its own as three bytes.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The file name rule for the short names of the fixtures (no cutting, no collisions).
std::string ExpectedStem(const std::u16string& name, int index) {
    std::string out;
    for (char ch : Utf8(name)) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool replaced = std::string("\\/,;:*?\"<>|").find(ch) != std::string::npos ||
                              c < 0x20 || c == 0x7F;
        out += replaced ? '_' : ch;
    }
    if (out.find_first_not_of('.') == std::string::npos)
        out = "layer" + std::to_string(index);
    return out;
}

// The four-character keys include trailing spaces ("mul ", "div ") exactly as they appear in the
// file.
TEST(PsdImportFixtures, LayersBecomeSpritesAsAnIndependentReaderSeesThem) {
    // The draw op each blend key gives; every other key draws as plain alpha.
    const std::map<std::string, std::int32_t> drawOps = {
        {"dark", 11}, {"mul ", 3}, {"idiv", 9}, {"lbrn", 2}, {"lite", 10}, {"scrn", 4}, {"div ", 8},
        {"lddg", 1},  {"over", 5}, {"sLit", 7}, {"hLit", 6}, {"diff", 12}, {"smud", 13}};
    const char* const fixtures[] = {"im_rle", "im_raw_half", "im_gray", "im_cmyk",
                                    "ag_rle", "ag_zip",      "w16_rgb", "w16_gray"};
    bool sawMultiply = false;
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const Expected e = ReadExpected(fixture);
        TempFolder folder;
        TSpriteDataModule document;
        // A new document already holds one animation, so the import must leave two, with the new
        // one at index 1 and current.
        document.ImportPsd(kData + fixture + ".psd", folder.str());

        ASSERT_EQ(document.Animations.Count(), 2);
        const CSpriteAnimation* animation = document.Animations.Current();
        ASSERT_EQ(animation, document.Animations.At(1));
        EXPECT_EQ(animation->animation_name, fixture);
        EXPECT_EQ(animation->rect, TRect(0, 0, e.width, e.height));
        EXPECT_FALSE(animation->scene);

        std::set<std::string> files;
        std::size_t position = 0;
        for (const ExpectedLayer& l : e.layers) {
            // Only pixel layers with at least one pixel produce sprites, so position advances over
            // these alone. Their sprites must therefore appear in the same order as in the
            // fixture.
            if (l.kind != "pixel" || l.pixels.empty())
                continue;  // folders, dividers, adjustment layers and empty blocks
            SCOPED_TRACE(l.index);
            const std::string stem = ExpectedStem(l.name, l.index);
            const std::string path = folder.str() + "/" + stem + ".png";
            files.insert(stem + ".png");
            // The assertion stops the loop before indexing past the children when the import made
            // fewer sprites than expected.
            ASSERT_LT(position, animation->children.size());
            const auto* sprite = dynamic_cast<const CSpriteImageCell*>(animation->children[position++].get());
            ASSERT_NE(sprite, nullptr);
            ASSERT_NE(sprite->texture, nullptr);
            EXPECT_EQ(sprite->texture->path, path);
            EXPECT_EQ(sprite->cell, 0);
            EXPECT_EQ(sprite->name, stem);
            EXPECT_EQ(sprite->visible, l.visible != 0);
            const auto op = drawOps.find(l.blend);
            EXPECT_EQ(sprite->draw_op, op == drawOps.end() ? 0 : op->second) << l.blend;
            sawMultiply = sawMultiply || l.blend == "mul ";
            EXPECT_EQ(sprite->handling_type, 0);
            EXPECT_EQ(sprite->interpolation_filter, 0);
            ASSERT_EQ(sprite->keys.items.size(), 1u);
            const AnimationSequenceItem& key = sprite->keys.items.front();
            EXPECT_EQ(key.frame, 0);
            // The key rectangle is the layer bounds minus half the canvas, with halves truncated
            // by integer division.
            const int hw = e.width / 2, hh = e.height / 2;
            EXPECT_EQ(key.attribute.rect, TRect(l.left - hw, l.top - hh, l.right - hw, l.bottom - hh));
            EXPECT_EQ(key.attribute.blend_rate, l.opacity);
            EXPECT_TRUE(key.attribute.visible);
            EXPECT_EQ(key.attribute.rot, 0.0);
            EXPECT_EQ(key.attribute.flip, 0);
            // The texture and the file on disk both hold the layer's pixels.
            ASSERT_TRUE(sprite->texture->image && sprite->texture->image->image);
            const quill::image32& image = *sprite->texture->image->image;
            EXPECT_EQ(image.width, l.right - l.left);
            EXPECT_EQ(image.height, l.bottom - l.top);
            EXPECT_EQ(PixelsOf(image), l.pixels);
            // The PNG is read back from disk separately, so both the in-memory texture and the
            // written file are checked.
            EXPECT_EQ(PixelsOfPng(path), l.pixels);
        }
        EXPECT_EQ(position, animation->children.size());
        // Each sprite must have its own texture, so the texture count equals the number of
        // sprites.
        EXPECT_EQ(document.Textures.Count(), std::int32_t(position));
        // Nothing else is left in the folder (no temporary files).
        EXPECT_EQ(FilesIn(folder.str()), files);
        // Importing must leave the undo list empty.
        EXPECT_TRUE(document.UndoList.empty());
    }
    // Guards against the fixtures changing so that the multiply mapping would no longer be
    // exercised.
    EXPECT_TRUE(sawMultiply);  // the ImageMagick CMYK fixture has a multiply layer
}

// ---- files built here ----

// A layer of the given edges filled with a pattern that tells layers and pixels apart.
psdtest::Layer PixelLayer(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                          const std::u16string& name, std::uint8_t seed, std::uint8_t opacity = 255,
                          bool hidden = false) {
    // Flag bit 0x02 is what this helper sets for a hidden layer. The Pascal name is a fixed "x",
    // so any name the import uses must come from the Unicode name block.
    psdtest::Layer l;
    l.left = left;
    l.top = top;
    l.right = right;
    l.bottom = bottom;
    l.opacity = opacity;
    l.flags = hidden ? 0x02 : 0x00;
    l.pascal_name = "x";
    l.blocks.push_back(psdtest::UnicodeName(name));
    // Channels hold R = seed, G = x*16+y, B = seed^(x+3y) and A = 255-x-y, all truncated to a
    // byte. For example, seed 2 at x 1, y 0 gives 0xFE021003.
    const std::size_t w = std::size_t(right - left), h = std::size_t(bottom - top);
    Bytes a, r, g, b;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            r.push_back(seed);
            g.push_back(std::uint8_t(x * 16 + y));
            b.push_back(std::uint8_t(seed ^ (x + 3 * y)));
            a.push_back(std::uint8_t(255 - x - y));
        }
    // Raw compression (a zero 16-bit field) then the samples.
    auto raw = [](const Bytes& samples) {
        Bytes c = {0, 0};
        for (std::uint8_t v : samples)
            c.push_back(v);
        return c;
    };
    // Channel id -1 is the alpha channel and 0 to 2 are red, green and blue. Each list holds its
    // own compression field followed by the row-major samples.
    l.channels = {{-1, raw(a)}, {0, raw(r)}, {1, raw(g)}, {2, raw(b)}};
    return l;
}

// The pixels PixelLayer stores, as 0xAARRGGBB.
std::vector<std::uint32_t> PatternPixels(std::size_t w, std::size_t h, std::uint8_t seed) {
    // Must repeat PixelLayer's formulas and byte truncations exactly, since tests compare imported
    // pixels with this output element by element.
    std::vector<std::uint32_t> out;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            out.push_back(std::uint32_t(std::uint8_t(255 - x - y)) << 24 | std::uint32_t(seed) << 16 |
                          std::uint32_t(std::uint8_t(x * 16 + y)) << 8 | std::uint8_t(seed ^ (x + 3 * y)));
    return out;
}

// A layer that carries a section divider block and no samples. The import must skip it whatever
// name it has.
psdtest::Layer MarkerLayer(const std::u16string& name, std::uint32_t divider) {
    psdtest::Layer l;
    l.pascal_name = "m";
    l.blocks.push_back(psdtest::UnicodeName(name));
    l.blocks.push_back(psdtest::SectionDivider(divider));
    const Bytes no_samples = {0, 0};  // raw compression, nothing after it
    l.channels = {{-1, no_samples}, {0, no_samples}, {1, no_samples}, {2, no_samples}};
    return l;
}

std::string WritePsd(const TempFolder& where, const std::string& fileName, const psdtest::Document& d) {
    const fs::path path = where / fileName;
    WriteFile(path, psdtest::Build(d));
    return path.string();
}

// Throws instead of returning null, so a child of the wrong type fails the test with a message.
// at() also throws on an index past the end.
const CSpriteImageCell& SpriteAt(const CSpriteAnimation& animation, std::size_t position) {
    const auto* sprite = dynamic_cast<const CSpriteImageCell*>(animation.children.at(position).get());
    if (!sprite)
        throw std::runtime_error("not an image-cell layer");
    return *sprite;
}

// Canvas 101x7 halves to 50,3, so a layer at 0,0,3,2 moves to -50,-3,-47,-1. Layers may start left
// of or above the canvas or lie wholly outside it (last case). A 1x1 canvas halves to 0 and leaves
// the rectangle as it is.
TEST(PsdImport, RectanglesAreMovedByHalfTheDocumentSizeTruncated) {
    struct Case {
        std::uint32_t width, height;
        std::int32_t left, top, right, bottom;
        TRect rect;
    };
    const std::vector<Case> cases = {
        {101, 7, 0, 0, 3, 2, TRect(-50, -3, -47, -1)},
        {101, 7, -3, -2, 1, 1, TRect(-53, -5, -49, -2)},
        {100, 8, 98, 6, 103, 9, TRect(48, 2, 53, 5)},
        {1, 1, 0, 0, 1, 1, TRect(0, 0, 1, 1)},
        {3, 5, -4, -6, -1, -5, TRect(-5, -8, -2, -7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.left << "," << c.top);
        TempFolder folder;
        psdtest::Document d;
        d.width = c.width;
        d.height = c.height;
        d.layers.push_back(PixelLayer(c.left, c.top, c.right, c.bottom, u"only", 9));
        const std::string psd = WritePsd(folder, "odd.psd", d);
        TSpriteDataModule document;
        document.ImportPsd(psd, folder.Make("out"));
        const CSpriteAnimation& animation = *document.Animations.Current();
        EXPECT_EQ(animation.rect, TRect(0, 0, std::int32_t(c.width), std::int32_t(c.height)));
        ASSERT_EQ(animation.children.size(), 1u);
        EXPECT_EQ(SpriteAt(animation, 0).keys.items.front().attribute.rect, c.rect);
    }
}

// Layers are listed bottom first. The two markers and the zero-size "empty block" must not become
// sprites, leaving three sprites in list order.
TEST(PsdImport, OnlyPixelLayersWithPixelsBecomeSpritesInDocumentOrder) {
    TempFolder folder;
    psdtest::Document d;
    d.width = 6;
    d.height = 4;
    d.layers.push_back(PixelLayer(0, 0, 2, 2, u"bottom", 1, 200, false));
    d.layers.push_back(MarkerLayer(u"</Layer group>", 3));
    d.layers.push_back(PixelLayer(1, 1, 4, 3, u"inside", 2, 17, true));
    d.layers.push_back(PixelLayer(3, 3, 3, 3, u"empty block", 3));
    d.layers.push_back(MarkerLayer(u"group", 1));
    d.layers.push_back(PixelLayer(-1, 2, 1, 5, u"top", 4, 0, false));
    const std::string psd = WritePsd(folder, "kinds.psd", d);
    const std::string out = folder.Make("out");
    TSpriteDataModule document;
    document.ImportPsd(psd, out);

    const CSpriteAnimation& animation = *document.Animations.Current();
    ASSERT_EQ(animation.children.size(), 3u);
    const char* const names[] = {"bottom", "inside", "top"};
    const std::uint8_t seeds[] = {1, 2, 4};
    // Opacity is copied as the blend rate unchanged, including 0, and a layer with opacity 0 is
    // still imported.
    const std::int32_t rates[] = {200, 17, 0};
    const bool shown[] = {true, false, true};
    // With the 6x4 canvas halved to 3,2: bottom 0,0,2,2 gives -3,-2,-1,0, inside 1,1,4,3 gives
    // -2,-1,1,1, and top -1,2,1,5 gives -4,0,-2,3.
    const TRect rects[] = {TRect(-3, -2, -1, 0), TRect(-2, -1, 1, 1), TRect(-4, 0, -2, 3)};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const CSpriteImageCell& sprite = SpriteAt(animation, i);
        EXPECT_EQ(sprite.name, names[i]);
        EXPECT_EQ(sprite.visible, shown[i]);
        EXPECT_TRUE(sprite.keys.items.front().attribute.visible);  // a hidden layer keeps a visible key
        EXPECT_EQ(sprite.keys.items.front().attribute.blend_rate, rates[i]);
        EXPECT_EQ(sprite.keys.items.front().attribute.rect, rects[i]);
        const TRect& r = rects[i];
        EXPECT_EQ(PixelsOf(*sprite.texture->image->image),
                  PatternPixels(std::size_t(r.Right - r.Left), std::size_t(r.Bottom - r.Top), seeds[i]));
    }
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"bottom.png", "inside.png", "top.png"}));
}

// Even with nothing to import, an animation is still added, named after the file and sized to the
// canvas, and no file is written.
TEST(PsdImport, AFileWithoutPixelLayersStillGivesAnEmptyCurrentAnimation) {
    TempFolder folder;
    psdtest::Document d;
    d.width = 33;
    d.height = 21;
    d.layers.push_back(MarkerLayer(u"</Layer group>", 3));
    d.layers.push_back(PixelLayer(2, 2, 2, 2, u"nothing", 1));
    d.layers.push_back(MarkerLayer(u"folder", 1));
    const std::string psd = WritePsd(folder, "hollow.psd", d);
    const std::string out = folder.Make("out");
    TSpriteDataModule document;
    document.ImportPsd(psd, out);
    ASSERT_EQ(document.Animations.Count(), 2);
    const CSpriteAnimation& animation = *document.Animations.Current();
    EXPECT_EQ(animation.animation_name, "hollow");
    EXPECT_EQ(animation.rect, TRect(0, 0, 33, 21));
    EXPECT_TRUE(animation.children.empty());
    EXPECT_TRUE(FilesIn(out).empty());
    EXPECT_EQ(document.Textures.Count(), 0);
}

// Only the last extension is dropped, so walk.cycle.psd gives "walk.cycle". Once that name is
// taken, the first unused default is chosen: the new document already holds "Animation0", so the
// next import gets "Animation1".
TEST(PsdImport, TheAnimationIsNamedAfterTheFileOrTheFirstFreeDefaultName) {
    TempFolder folder;
    psdtest::Document d;
    d.layers.push_back(PixelLayer(0, 0, 1, 1, u"p", 1));
    const std::string psd = WritePsd(folder, "walk.cycle.psd", d);
    TSpriteDataModule document;  // holds "Animation0"
    document.ImportPsd(psd, folder.Make("one"));
    EXPECT_EQ(document.Animations.Current()->animation_name, "walk.cycle");
    // Taken now: the first free default name.
    document.ImportPsd(psd, folder.Make("two"));
    EXPECT_EQ(document.Animations.Current()->animation_name, "Animation1");
    document.ImportPsd(psd, folder.Make("three"));
    EXPECT_EQ(document.Animations.Current()->animation_name, "Animation2");
    EXPECT_EQ(document.Animations.Count(), 4);
}

// The document ends up holding every default name, and the file itself is named Animation0, so no
// name is left. The import must throw before adding an animation or writing any file.
TEST(PsdImport, NoFreeNameIsReportedBeforeAnythingIsWritten) {
    TempFolder folder;
    psdtest::Document d;
    d.layers.push_back(PixelLayer(0, 0, 1, 1, u"p", 1));
    const std::string psd = WritePsd(folder, "Animation0.psd", d);
    const std::string out = folder.Make("out");
    TSpriteDataModule document;
    for (std::int32_t i = 1; i < CAnimations::kDefaultNameCount; ++i)
        document.Animations.animations.push_back(
            std::make_unique<CSpriteAnimation>(CAnimations::DefaultName(i), TRect(0, 0, 1, 1), false));
    const std::int32_t before = document.Animations.Count();
    EXPECT_THROW(document.ImportPsd(psd, out), MessageText);
    EXPECT_EQ(document.Animations.Count(), before);
    EXPECT_TRUE(FilesIn(out).empty());
}

// In the second import, both layer files are already the paths of textures in the document. The
// test requires that the new animation has no sprites and no texture is added, while the files on
// disk are rewritten with the second file's pixels.
TEST(PsdImport, ASecondImportIntoTheSameFolderFindsItsTexturesLoaded) {
    TempFolder folder;
    psdtest::Document first, second;
    first.layers.push_back(PixelLayer(0, 0, 2, 2, u"face", 10));
    first.layers.push_back(PixelLayer(1, 1, 3, 2, u"hand", 20));
    second.layers.push_back(PixelLayer(0, 0, 2, 2, u"face", 30));
    second.layers.push_back(PixelLayer(0, 0, 1, 1, u"hand", 40));
    const std::string a = WritePsd(folder, "a.psd", first);
    const std::string b = WritePsd(folder, "b.psd", second);
    const std::string out = folder.Make("out");
    TSpriteDataModule document;
    document.ImportPsd(a, out);
    ASSERT_EQ(document.Animations.Current()->children.size(), 2u);
    document.ImportPsd(b, out);

    EXPECT_EQ(document.Animations.Count(), 3);
    EXPECT_EQ(document.Animations.Current()->animation_name, "b");
    EXPECT_TRUE(document.Animations.Current()->children.empty());
    ASSERT_EQ(document.Textures.Count(), 2);
    // The files hold the later pixels, the loaded textures keep the earlier ones.
    EXPECT_EQ(PixelsOfPng(out + "/face.png"), PatternPixels(2, 2, 30));
    EXPECT_EQ(PixelsOfPng(out + "/hand.png"), PatternPixels(1, 1, 40));
    EXPECT_EQ(PixelsOf(*document.Textures.TextureAt(0)->image->image), PatternPixels(2, 2, 10));
    // The first file's hand layer spans 1,1 to 3,2, so its texture is 2x1 with seed 20.
    EXPECT_EQ(PixelsOf(*document.Textures.TextureAt(1)->image->image), PatternPixels(2, 1, 20));
}

// The first three names all map to "a_b", so the later ones get "_2" and "_3". The empty name at
// index 3 becomes "layer3", ".." at index 4 becomes "layer4", and the real "layer3" then collides
// and gets "layer3_2".
TEST(PsdImport, LayersWhoseNamesCollideGetFilesOfTheirOwn) {
    TempFolder folder;
    psdtest::Document d;
    d.width = 10;
    d.height = 10;
    d.layers.push_back(PixelLayer(0, 0, 1, 1, u"a/b", 1));
    d.layers.push_back(PixelLayer(0, 0, 2, 1, u"a:b", 2));
    d.layers.push_back(PixelLayer(0, 0, 1, 2, u"a_b", 3));
    d.layers.push_back(PixelLayer(0, 0, 2, 2, u"", 4));
    d.layers.push_back(PixelLayer(0, 0, 3, 1, u"..", 5));
    d.layers.push_back(PixelLayer(0, 0, 1, 3, u"layer3", 6));
    const std::u16string long_name(300, u'す');
    d.layers.push_back(PixelLayer(0, 0, 2, 3, long_name, 7));
    d.layers.push_back(PixelLayer(0, 0, 3, 2, long_name, 8));
    const std::string psd = WritePsd(folder, "names.psd", d);
    const std::string out = folder.Make("out");
    TSpriteDataModule document;
    document.ImportPsd(psd, out);

    // す takes three bytes in UTF-8, so the stem holds as many whole characters as fit in
    // kLayerFileNameMax after the four bytes of ".png".
    const std::size_t kana = (kLayerFileNameMax - 4) / 3;
    const std::string long_stem = [&] {
        std::string s;
        for (std::size_t i = 0; i < kana; ++i)
            s += "す";
        return s;
    }();
    // The second long name collides with the first. It is cut further, by whole characters, to
    // leave room for "_2" as well as ".png".
    std::string long_second;
    for (std::size_t i = 0; i < (kLayerFileNameMax - 6) / 3; ++i)
        long_second += "す";
    long_second += "_2";
    struct Want {
        std::string stem;
        std::size_t w, h;
        std::uint8_t seed;
    };
    const std::vector<Want> want = {
        {"a_b", 1, 1, 1},      {"a_b_2", 2, 1, 2},   {"a_b_3", 1, 2, 3},       {"layer3", 2, 2, 4},
        {"layer4", 3, 1, 5},   {"layer3_2", 1, 3, 6}, {long_stem, 2, 3, 7},    {long_second, 3, 2, 8},
    };
    const CSpriteAnimation& animation = *document.Animations.Current();
    ASSERT_EQ(animation.children.size(), want.size());
    std::set<std::string> files;
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].stem);
        const CSpriteImageCell& sprite = SpriteAt(animation, i);
        EXPECT_EQ(sprite.name, want[i].stem);
        EXPECT_EQ(sprite.texture->path, out + "/" + want[i].stem + ".png");
        EXPECT_LE(want[i].stem.size() + 4, kLayerFileNameMax);
        EXPECT_EQ(PixelsOf(*sprite.texture->image->image), PatternPixels(want[i].w, want[i].h, want[i].seed));
        files.insert(want[i].stem + ".png");
    }
    EXPECT_EQ(FilesIn(out), files);
}

// The trailing slash of the folder is not doubled when the file path is formed.
TEST(PsdImport, AFolderPathEndingInASlashGetsNoSecondSlash) {
    TempFolder folder;
    psdtest::Document d;
    d.layers.push_back(PixelLayer(0, 0, 1, 1, u"p", 1));
    const std::string psd = WritePsd(folder, "slash.psd", d);
    const std::string out = folder.Make("out");
    TSpriteDataModule document;
    document.ImportPsd(psd, out + "/");
    EXPECT_EQ(SpriteAt(*document.Animations.Current(), 0).texture->path, out + "/p.png");
}

// ---- failures ----

struct DocumentShape {
    // The current pointer is compared as well as the counts, so a change of current animation
    // shows up even when the counts are the same.
    std::int32_t animations;
    std::int32_t textures;
    const CSpriteAnimation* current;
};

DocumentShape ShapeOf(const TSpriteDataModule& d) {
    return {d.Animations.Count(), d.Textures.Count(), d.Animations.Current()};
}

void ExpectUnchanged(const TSpriteDataModule& d, const DocumentShape& before) {
    EXPECT_EQ(d.Animations.Count(), before.animations);
    EXPECT_EQ(d.Textures.Count(), before.textures);
    EXPECT_EQ(d.Animations.Current(), before.current);
}

// ImportPsdWith takes the decoder library explicitly. A path that does not exist must be reported
// with "module" and the module path, leaving the document and the folder untouched.
TEST(PsdImport, AMissingDecoderModuleIsReported) {
    TempFolder folder;
    const std::string psd = kData + "ag_rle.psd";
    const std::string out = folder.Make("out");
    quill::CPsdLibrary absent((folder / "no-such" / "libpsd.so").string());
    TSpriteDataModule document;
    const DocumentShape before = ShapeOf(document);
    try {
        ImportPsdWith(document, absent, psd, out);
        ADD_FAILURE() << "no report";
    } catch (const MessageText& e) {
        EXPECT_NE(e.Text().find("module"), std::string::npos) << e.Text();
        EXPECT_NE(e.Text().find(absent.ModulePath()), std::string::npos) << e.Text();
    }
    ExpectUnchanged(document, before);
    EXPECT_TRUE(FilesIn(out).empty());
    // A module that is not a decoder at all: any shared library without the entry points.
    const fs::path fake = folder / "libpsd.so";
    std::ofstream(fake) << "not a shared object";
    quill::CPsdLibrary broken(fake.string());
    EXPECT_THROW(ImportPsdWith(document, broken, psd, out), MessageText);
    ExpectUnchanged(document, before);
}

// A file that is not a PSD must be rejected, as must one cut in half, one with colour mode 9 and
// one with 32-bit depth. Each case gets its own output folder and fresh document, and each must
// name its reason, leave the document's shape and write nothing.
TEST(PsdImport, AFileTheDecoderRefusesIsReportedAndChangesNothing) {
    TempFolder folder;
    psdtest::Document good;
    good.layers.push_back(PixelLayer(0, 0, 2, 2, u"p", 1));
    const Bytes whole = psdtest::Build(good);
    psdtest::Document lab = good;
    lab.mode = 9;
    psdtest::Document deep = good;
    deep.depth = 32;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* says;
    };
    // The GIF signature is padded with zeros to the length of a PSD file header, so the decoder
    // gets a full header and only its content is wrong.
    const std::vector<Case> cases = {
        {"not a psd", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "not a PSD"},
        {"truncated", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)), "damaged"},
        {"lab", psdtest::Build(lab), "colour mode is Lab"},
        {"32 bits", psdtest::Build(deep), "32 bits per channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / (std::string(c.what) + ".psd");
        WriteFile(path, c.bytes);
        const std::string out = folder.Make(std::string(c.what) + "-out");
        TSpriteDataModule document;
        const DocumentShape before = ShapeOf(document);
        try {
            document.ImportPsd(path.string(), out);
            ADD_FAILURE() << "no report";
        } catch (const MessageText& e) {
            EXPECT_NE(e.Text().find(c.says), std::string::npos) << e.Text();
        }
        ExpectUnchanged(document, before);
        EXPECT_TRUE(FilesIn(out).empty());
    }
    TSpriteDataModule document;
    // A file that does not exist at all is reported as a MessageText too.
    EXPECT_THROW(document.ImportPsd((folder / "absent.psd").string(), folder.str()), MessageText);
}

// The message names the folder and the system's reason, before any file is written.
TEST(PsdImport, AFolderThatCannotBeWrittenIsReportedWithItsReason) {
    TempFolder folder;
    psdtest::Document d;
    d.layers.push_back(PixelLayer(0, 0, 2, 2, u"p", 1));
    const std::string psd = WritePsd(folder, "p.psd", d);
    WriteFile(folder / "plain-file", Bytes{1});
    const struct {
        std::string folder;
        const char* reason;
    } cases[] = {
        {(folder / "missing").string(), "No such file or directory"},
        {(folder / "plain-file").string(), "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        TSpriteDataModule document;
        const DocumentShape before = ShapeOf(document);
        try {
            document.ImportPsd(psd, c.folder);
            ADD_FAILURE() << "no error";
        } catch (const MessageText& e) {
            EXPECT_NE(e.Text().find(c.folder), std::string::npos) << e.Text();
            EXPECT_NE(e.Text().find(c.reason), std::string::npos) << e.Text();
        }
        ExpectUnchanged(document, before);
    }
    // The missing folder must not be created by the failed import.
    EXPECT_FALSE(fs::exists(folder / "missing"));
    // A folder without write permission (only when the tests do not run as root, for whom
    // every folder is writable).
    if (::geteuid() != 0) {
        const std::string locked = folder.Make("locked");
        // The owner keeps read and execute but loses write. The owner's permissions are restored
        // afterwards, so the folder can be listed and removed with the rest.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        TSpriteDataModule document;
        try {
            document.ImportPsd(psd, locked);
            ADD_FAILURE() << "no error";
        } catch (const MessageText& e) {
            EXPECT_NE(e.Text().find(locked), std::string::npos) << e.Text();
            EXPECT_NE(e.Text().find("Permission denied"), std::string::npos) << e.Text();
        }
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_TRUE(FilesIn(locked).empty());
    }
}

// A file of a layer the import would write that is already in the folder, and is none of
// the document's textures, is asked about once, with all such files, before anything is
// written; no writes nothing at all.
TEST(PsdImport, FilesAlreadyInTheFolderAreAskedAboutFirst) {
    TempFolder folder;
    psdtest::Document d;
    d.layers.push_back(PixelLayer(0, 0, 2, 2, u"face", 10));
    d.layers.push_back(PixelLayer(0, 0, 1, 1, u"hand", 20));
    d.layers.push_back(PixelLayer(0, 0, 1, 2, u"foot", 30));
    const std::string psd = WritePsd(folder, "body.psd", d);
    const std::string out = folder.Make("out");
    WriteFile(fs::path(out) / "face.png", Bytes{'o', 'l', 'd'});
    WriteFile(fs::path(out) / "foot.png", Bytes{'o', 'l', 'd'});

    std::vector<std::vector<std::string>> asked;
    auto answer = [&](bool yes) {
        return [&asked, yes](const std::vector<std::string>& files) {
            asked.push_back(files);
            return yes;
        };
    };
    TSpriteDataModule document;
    const DocumentShape before = ShapeOf(document);
    document.ImportPsd(psd, out, answer(false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{out + "/face.png", out + "/foot.png"}));
    ExpectUnchanged(document, before);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"face.png", "foot.png"}));
    std::ifstream old(fs::path(out) / "face.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");

    // Without anyone to ask, the same: nothing is overwritten silently.
    document.ImportPsd(psd, out);
    ExpectUnchanged(document, before);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"face.png", "foot.png"}));

    // Yes: every layer is written and imported.
    document.ImportPsd(psd, out, answer(true));
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_EQ(document.Animations.Count(), 2);
    EXPECT_EQ(document.Animations.Current()->children.size(), 3u);
    EXPECT_EQ(PixelsOfPng(out + "/face.png"), PatternPixels(2, 2, 10));
    EXPECT_EQ(PixelsOfPng(out + "/foot.png"), PatternPixels(1, 2, 30));

    // The same files again, now the document's own textures: no question.
    document.ImportPsd(psd, out, answer(false));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(document.Animations.Count(), 3);
}

// A write that fails part way (a full disk) removes the layer images this import had
// created and nothing else: not a file that was there before, even one the import had
// overwritten on the user's yes, nor any other file of the folder. The message says so,
// and counts as overwritten only a file whose new contents were saved.
TEST(PsdImport, AFailedWriteRemovesOnlyTheFilesThisImportCreated) {
    TempFolder folder;
    psdtest::Document d;
    const std::vector<std::u16string> names = {u"a", u"b", u"c", u"d"};
    for (std::size_t i = 0; i < names.size(); ++i)
        d.layers.push_back(PixelLayer(0, 0, std::int32_t(3 + i), 2, names[i], std::uint8_t(10 * i + 1)));
    const std::string psd = WritePsd(folder, "four.psd", d);
    // The bytes each layer image takes, from an import that succeeds.
    const std::string probe = folder.Make("probe");
    {
        TSpriteDataModule document;
        document.ImportPsd(psd, probe);
    }
    std::vector<std::int64_t> sizes;
    for (const std::u16string& n : names)
        sizes.push_back(std::int64_t(fs::file_size(fs::path(probe) / (std::string(1, char(n[0])) + ".png"))));

    const struct {
        std::size_t failing;  // the layer whose image the disk fills up in
        bool b_written;       // b.png, there before, was overwritten first
        const char* says;     // about the files
    } cases[] = {
        {0, false, ""},
        // b.png itself: the save that fails leaves it as it was.
        {1, false, " The layer image this import had written was removed."},
        {2, true, " The layer image this import had written was removed. 1 existing file was overwritten and stays."},
        {3, true, " The 2 layer images this import had written were removed. 1 existing file was overwritten and stays."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        const std::string out = folder.Make("out" + std::to_string(c.failing));
        WriteFile(fs::path(out) / "b.png", Bytes{'o', 'l', 'd'});
        WriteFile(fs::path(out) / "notes.txt", Bytes{'k', 'e', 'e', 'p'});
        // The count passed to the failure hook is the earlier images' sizes plus half of the
        // failing one's. For example, failing 2 gives size(a) + size(b) + size(c)/2, which places
        // the failure inside c.png.
        std::int64_t before = sizes[c.failing] / 2;
        for (std::size_t i = 0; i < c.failing; ++i)
            before += sizes[i];
        TSpriteDataModule document;
        const DocumentShape shape = ShapeOf(document);
        std::string message;
        quill::SetSaveWriteFailureForTesting(before, ENOSPC);
        try {
            document.ImportPsd(psd, out, [](const std::vector<std::string>&) { return true; });
        } catch (const quill::CFileWriteException& e) {
            message = e.GetText();
        }
        // The hook is disarmed before any check, so reading the PNGs back and later tests write
        // normally.
        quill::SetSaveWriteFailureForTesting(-1, 0);
        const std::string failing_file = out + "/" + char(names[c.failing][0]) + ".png";
        // If nothing is thrown, message stays empty and this comparison fails. Case 0 has no
        // suffix because no file had been created yet.
        EXPECT_EQ(message, "Cannot save \"" + failing_file + "\": disk full." + c.says);
        ExpectUnchanged(document, shape);
        EXPECT_EQ(FilesIn(out), (std::set<std::string>{"b.png", "notes.txt"}));
        if (c.b_written) {
            // b.png was overwritten with layer b's pixels (4x2, seed 11) before the failure, and
            // it stays that way.
            EXPECT_EQ(PixelsOfPng(out + "/b.png"), PatternPixels(4, 2, 11));
        } else {
            std::ifstream old(fs::path(out) / "b.png");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
        }
    }
}

// When a layer image cannot be loaded back (the image reader takes no row wider than
// 65535 pixels, while a layer may reach far past the canvas), the textures added so far
// stay with their files, and the other files this import created are removed.
TEST(PsdImport, AFailedLoadKeepsOnlyTheFilesOfTexturesAlreadyAdded) {
    TempFolder folder;
    psdtest::Document d;
    d.layers.push_back(PixelLayer(0, 0, 2, 2, u"first", 1));
    d.layers.push_back(PixelLayer(-40000, 0, 30000, 1, u"wide", 2));
    d.layers.push_back(PixelLayer(0, 0, 2, 1, u"last", 3));
    const std::string psd = WritePsd(folder, "wide.psd", d);
    const std::string out = folder.Make("out");
    WriteFile(fs::path(out) / "notes.txt", Bytes{'k', 'e', 'e', 'p'});
    TSpriteDataModule document;
    const DocumentShape shape = ShapeOf(document);
    std::string message;
    try {
        document.ImportPsd(psd, out);
    } catch (const quill::CErrCodeException& e) {
        message = e.GetText();
    }
    const std::string says =
        " The 2 layer images this import had written were removed. 1 layer image stays as a texture already added.";
    ASSERT_GT(message.size(), says.size());
    // Only the tail of the message is fixed, since the reader's part of it varies. The animation
    // is not added, but the first texture remains in the document and its file remains on disk.
    EXPECT_EQ(message.substr(message.size() - says.size()), says) << message;
    EXPECT_EQ(document.Animations.Count(), shape.animations);
    EXPECT_EQ(document.Animations.Current(), shape.current);
    ASSERT_EQ(document.Textures.Count(), shape.textures + 1);
    EXPECT_TRUE(document.Textures.ContainsPath(out + "/first.png"));
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"first.png", "notes.txt"}));
    EXPECT_EQ(PixelsOfPng(out + "/first.png"), PatternPixels(2, 2, 1));
}

// Layers with a blend key the decoder does not know are imported, drawing as plain alpha;
// the known ones keep their draw op.
TEST(PsdImport, UnknownBlendKeysImportAsPlainAlpha) {
    TempFolder folder;
    psdtest::Document d;
    const std::pair<const char*, std::int32_t> keys[] = {
        {"zzzz", 0}, {"mul ", 3}, {"scrn", 4}, {"hue ", 0}, {"fsub", 0}, {"lddg", 1}, {"diss", 0}};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        // Each name is "L" followed by one digit, which works because there are fewer than ten
        // keys.
        psdtest::Layer l = PixelLayer(0, 0, 2, 2, std::u16string(u"L") + char16_t(u'0' + i), 5);
        l.blend = keys[i].first;
        d.layers.push_back(l);
    }
    const std::string psd = WritePsd(folder, "blend.psd", d);
    TSpriteDataModule document;
    document.ImportPsd(psd, folder.Make("out"));
    const CSpriteAnimation* animation = document.Animations.Current();
    ASSERT_EQ(animation->children.size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(SpriteAt(*animation, i).draw_op, keys[i].second) << keys[i].first;
    // The table itself, over every number the decoder gives and beyond.
    const std::int32_t expected[] = {0, 0, 11, 3, 9, 2, 10, 4, 8, 1, 5, 7, 6, 0, 0, 0, 0, 12, 13,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::int32_t mode = 0; mode < std::int32_t(std::size(expected)); ++mode)
        EXPECT_EQ(PsdBlendModeToDrawOp(mode), expected[mode]) << mode;
    EXPECT_EQ(PsdBlendModeToDrawOp(PSD_BLEND_UNKNOWN), 0);
    EXPECT_EQ(PsdBlendModeToDrawOp(1000), 0);
}

// A layer name with U+FFFE or U+FFFF gives a file name without them.
TEST(PsdImport, NoncharactersInLayerNamesBecomeUnderscores) {
    // Each noncharacter is replaced by exactly one '_', and the other characters are kept.
    EXPECT_EQ(LayerFileStem(u"a\uFFFEb\uFFFF", 0), "a_b_");
}

}  // namespace
