/*
 * Tests the texture list and its sprite cells against small BMP files written to a per-test
 * temporary folder. Bmp24 builds the bytes, and the fixture's Write puts them on disk and returns
 * the full path. Each test then loads through CTextureImageList::AddTexture and checks lookups,
 * the current pointer, cell numbering across textures and what clearing resets. Two suites without
 * the fixture cover CSpriteList and CSpriteImageCell directly, and a last suite covers the docpath
 * file-name helpers.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/file_names.h"
#include "document/sprite_image_cell.h"
#include "document/texture_list.h"

namespace fs = std::filesystem;

namespace {

// Writes the low 16 bits of v little-endian, low byte first; the uint8 casts drop any higher bits.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
// Little-endian 32-bit value as two 16-bit halves, low half first, the byte order BMP headers use.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// An uncompressed 24-bit BMP of the given size, rows bottom-up and padded to 4 bytes.
std::vector<std::uint8_t> Bmp24(int w, int h) {
    // Each row of 3-byte pixels is rounded up to a multiple of 4. For w = 5, 15 + 3 = 18 masked to
    // 16, so each row has one padding byte.
    const std::uint32_t stride = std::uint32_t((w * 3 + 3) & ~3);
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    // File size is 54 header bytes (the 14-byte file header plus the 40-byte info header) plus the
    // pixel rows: 102 for a 5 by 3 image.
    Put32(b, 54 + stride * std::uint32_t(h));
    Put32(b, 0);
    // Offset of the pixel data, right after both headers; the next value, 40, is the info header's
    // own size.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, std::uint32_t(w));
    Put32(b, std::uint32_t(h));
    // One plane and 24 bits per pixel; the compression field after them is 0, so the rows are
    // uncompressed.
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, stride * std::uint32_t(h));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    // Fills every byte of every row, padding included, with x + y truncated to a byte; the tests
    // check sizes only, never these values.
    for (int y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < stride; ++x)
            b.push_back(std::uint8_t(x + y));
    return b;
}

class TextureListTest : public ::testing::Test {
protected:
    fs::path dir;

    // The folder is named after the process id and the running test, so concurrent runs and
    // sibling tests do not share files. remove_all first clears anything left from an earlier run.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quill_textures_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Creates any parent folders first, so relative names like one/body.bmp work, and returns the
    // full path to pass to AddTexture.
    std::string Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
        const fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
};

// A successful load becomes current and gets exactly one cell covering the whole image, with index
// 0 and no name, leaving next_free_index at 1. TextureName drops only the last extension, so
// walk.01.bmp gives walk.01.
TEST_F(TextureListTest, AddTextureMakesOneWholeImageCell) {
    CTextureImageList list;
    const std::string path = Write("walk.01.bmp", Bmp24(5, 3));
    CImageCell* t = list.AddTexture(path);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(list.current, t);
    EXPECT_EQ(list.TextureAt(0), t);
    EXPECT_EQ(t->path, path);
    ASSERT_TRUE(t->image && t->image->image);
    EXPECT_EQ(t->image->image->width, 5);
    ASSERT_EQ(t->cells.size(), 1);
    const CCellRect c = t->cells.CellAt(0);
    EXPECT_EQ(static_cast<const TRect&>(c), TRect(0, 0, 5, 3));
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(t->cells.next_free_index, 1);
    std::string name;
    t->TextureName(name);
    EXPECT_EQ(name, "walk.01");
}

// Each path fails in its own way. Truncated to 60 bytes, the 8 by 8 image keeps 6 of its 192 pixel
// bytes; 80 bytes of x have no BMP signature; missing.png is never written; picture.tga and noext
// hold valid BMP bytes under names with no reader. None of them may change the count or the
// current texture.
TEST_F(TextureListTest, FailedLoadsAddNothing) {
    CTextureImageList list;
    CImageCell* first = list.AddTexture(Write("a.bmp", Bmp24(2, 2)));
    std::vector<std::uint8_t> truncated = Bmp24(8, 8);
    truncated.resize(60);
    std::vector<std::uint8_t> notBmp(80, 'x');
    const std::string bad[] = {
        Write("short.bmp", truncated),
        Write("garbage.bmp", notBmp),
        (dir / "missing.png").string(),
        Write("picture.tga", Bmp24(2, 2)),  // no reader for this extension
        Write("noext", Bmp24(2, 2)),
    };
    for (const auto& path : bad) {
        EXPECT_THROW(list.AddTexture(path), quill::CErrCodeException) << path;
        EXPECT_EQ(list.Count(), 1) << path;
        EXPECT_EQ(list.current, first);
    }
    try {
        // The unreadable-extension case is the one whose exception code is checked, expected to be
        // 1.
        list.AddTexture(bad[3]);
    } catch (const quill::CErrCodeException& e) {
        EXPECT_EQ(e.code, 1);
    }
}

// Lookups compare text exactly. FindByFileName wants the whole file name, extension included and
// in the same letter case, and returns the first match in load order. ContainsPath neither
// normalises ./ nor ignores case.
TEST_F(TextureListTest, LookupsByPathAndFileName) {
    CTextureImageList list;
    const std::string a = Write("one/body.bmp", Bmp24(1, 1));
    const std::string b = Write("two/body.bmp", Bmp24(2, 2));
    CImageCell* ta = list.AddTexture(a);
    CImageCell* tb = list.AddTexture(b);
    EXPECT_EQ(list.FindByFileName("body.bmp"), ta);  // the first loaded wins
    EXPECT_EQ(list.FindByFileName("body"), nullptr);
    EXPECT_EQ(list.FindByFileName("Body.bmp"), nullptr);
    EXPECT_TRUE(list.ContainsPath(a));
    EXPECT_TRUE(list.ContainsPath(b));
    EXPECT_FALSE(list.ContainsPath((dir / "one/./body.bmp").string()));  // no normalising
    std::string upper = a;
    // Turns only the b of the file name into B, giving one/Body.bmp.
    upper[upper.rfind("body")] = 'B';
    EXPECT_FALSE(list.ContainsPath(upper));
    EXPECT_EQ(list.IndexOf(tb), 1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    // A texture that was never added is not found, even though it is a real object.
    CImageCell stranger;
    EXPECT_EQ(list.IndexOf(&stranger), -1);
    EXPECT_EQ(list.TextureAt(-1), nullptr);
    EXPECT_EQ(list.TextureAt(2), nullptr);
    // The same path may be loaded twice: callers ask ContainsPath first.
    list.AddTexture(a);
    // Duplicates are kept as separate entries, so the count goes from 2 to 3.
    EXPECT_EQ(list.Count(), 3);
}

// After Clear, FindCell misses and leaves its out parameter untouched (-7 stays -7). A new texture
// starts again at position 0 and becomes current.
TEST_F(TextureListTest, ClearThenAddStartsAgain) {
    CTextureImageList list;
    list.AddTexture(Write("a.bmp", Bmp24(1, 1)));
    list.AddTexture(Write("b.bmp", Bmp24(1, 1)));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.current, nullptr);
    std::int32_t number = -7;
    EXPECT_EQ(list.FindCell(0, number), nullptr);
    EXPECT_EQ(number, -7);
    CImageCell* t = list.AddTexture(Write("c.bmp", Bmp24(3, 3)));
    EXPECT_EQ(list.IndexOf(t), 0);
    EXPECT_EQ(list.current, t);
    EXPECT_EQ(list.FindCell(0, number), t);
    EXPECT_EQ(number, 0);
    number = -7;
    // Position 1 lies past c.bmp's single whole-image cell, so this misses too.
    EXPECT_EQ(list.FindCell(1, number), nullptr);
    EXPECT_EQ(number, -7);
}

// FindCell counts cells across textures in list order and reports the found cell's own index
// through number. t0 holds indices 0 and 5, t1 only its whole-image 0, and t2, emptied first,
// holds 3, 1, 2 in insertion order. With the null slot skipped that makes 2 + 1 + 3 = 6 cells, so
// position 3 is t2's first cell and yields 3.
TEST_F(TextureListTest, CellNumberingAcrossTextures) {
    CTextureImageList list;
    CImageCell* t0 = list.AddTexture(Write("t0.bmp", Bmp24(4, 4)));
    CImageCell* t1 = list.AddTexture(Write("t1.bmp", Bmp24(4, 4)));
    CImageCell* t2 = list.AddTexture(Write("t2.bmp", Bmp24(4, 4)));
    t0->cells.AddCell(5, 0, 0, 2, 2);
    t2->cells.cells.clear();
    t2->cells.AddCell(3, 0, 0, 1, 1);
    t2->cells.AddCell(1, 1, 0, 2, 1);
    t2->cells.AddCell(2, 2, 0, 3, 1);
    list.textures.insert(list.textures.begin() + 1, nullptr);  // empty slots are skipped
    EXPECT_EQ(list.CellCount(), 6);
    struct Case {
        std::int32_t n;
        CImageCell* texture;
        std::int32_t number;
    };
    const Case cases[] = {{0, t0, 0}, {1, t0, 5}, {2, t1, 0}, {3, t2, 3},     {4, t2, 1},
                          {5, t2, 2}, {6, nullptr, -9}, {-1, nullptr, -9}, {INT32_MAX, nullptr, -9}};
    for (const auto& c : cases) {
        std::int32_t number = -9;
        EXPECT_EQ(list.FindCell(c.n, number), c.texture) << c.n;
        EXPECT_EQ(number, c.number) << c.n;
    }
}

// next_free_index becomes one past the largest index added and never falls: 5 gives 6, 2 keeps 6,
// and INT32_MAX stays INT32_MAX rather than wrapping. CellAt works by position, so position 1 is
// the cell added with index 2, and out-of-range positions give an all-zero unnamed cell.
TEST(SpriteCells, AddCellAndCellAt) {
    CSpriteList cells;
    cells.AddCell(5, 1, 2, 3, 4);
    EXPECT_EQ(cells.next_free_index, 6);
    cells.AddCell(2, 0, 0, 1, 1);
    EXPECT_EQ(cells.next_free_index, 6);
    cells.AddCell(INT32_MAX, 0, 0, 1, 1);
    EXPECT_EQ(cells.next_free_index, INT32_MAX);
    const CCellRect second = cells.CellAt(1);
    EXPECT_EQ(second.index, 2);
    for (std::int32_t pos : {-1, cells.size(), INT32_MIN}) {
        const CCellRect empty = cells.CellAt(pos);
        EXPECT_EQ(static_cast<const TRect&>(empty), TRect(0, 0, 0, 0));
        EXPECT_EQ(empty.index, 0);
        EXPECT_EQ(empty.name, "");
    }
    // FindCellByIndex looks up by index instead, returning the end iterator when no cell has that
    // index.
    EXPECT_EQ(FindCellByIndex(cells, 2)->Left, 0);
    EXPECT_EQ(FindCellByIndex(cells, 5)->Left, 1);
    EXPECT_EQ(FindCellByIndex(cells, 7), cells.cells.end());
}

// HasCell needs both a texture and a cell number the texture has; the only cell here is 0, so cell
// 1 fails.
TEST(SpriteCells, ImageCellHasCell) {
    CImageCell texture;
    texture.cells.AddCell(0, 0, 0, 8, 8);
    CSpriteImageCell s(0, TRect(), &texture, 1);
    EXPECT_FALSE(s.HasCell());
    s.cell = 0;
    EXPECT_TRUE(s.HasCell());
    CSpriteImageCell none(0, TRect(), nullptr, 0);
    EXPECT_FALSE(none.HasCell());
    {
        // Destroying a sprite that points at the texture leaves the texture's cells in place.
        CSpriteImageCell gone(0, TRect(), &texture, 0);
    }
    EXPECT_EQ(texture.cells.size(), 1);  // a sprite never owns its texture
}

// Clear on one texture drops the image, the path and every cell, and resets next_free_index to 0,
// whereas a fresh load sets it to 1.
TEST_F(TextureListTest, ClearEmptiesOneTexture) {
    CTextureImageList list;
    CImageCell* t = list.AddTexture(Write("a.bmp", Bmp24(2, 2)));
    t->cells.AddCell(4, 0, 0, 1, 1);
    t->Clear();
    EXPECT_FALSE(t->image);
    EXPECT_EQ(t->path, "");
    EXPECT_EQ(t->cells.size(), 0);
    EXPECT_EQ(t->cells.next_free_index, 0);
}

// FileNamePart keeps what follows the last slash. FileNameWithoutExtension also cuts at the last
// dot of that part, so a dot in a folder name is ignored and .png has an empty stem. A path ending
// in a slash gives empty text for both, and multibyte UTF-8 names pass through.
TEST(FileNames, Parts) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* stem;
    };
    const Case cases[] = {
        {"/data/walk.01.png", "walk.01.png", "walk.01"},
        {"/data/.png", ".png", ""},
        {"relative/body", "body", "body"},
        {"plain.bmp", "plain.bmp", "plain"},
        {"/dir.v2/file", "file", "file"},  // a dot in a folder is no extension
        {"/data/", "", ""},
        {"", "", ""},
        {"/絵/歩き.png", "歩き.png", "歩き"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(docpath::FileNamePart(c.path), c.fileName) << c.path;
        EXPECT_EQ(docpath::FileNameWithoutExtension(c.path), c.stem) << c.path;
    }
}

}  // namespace
