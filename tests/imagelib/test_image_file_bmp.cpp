// The BMP reader: files written by other programs, files built here from a model of the
// layout, and damaged or hostile files.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <random>

#include "imagelib/image_file.h"
#include "test_image_file_util.h"

using namespace quill_test;

namespace {

// One description feeds both BuildBmp and ModelPixels, so the expected pixels always come from the
// same numbers as the file bytes.
struct BmpSpec {
    int width = 0;
    int height = 0;  // negative: top row stored first
    int bits = 24;
    // 40 is the plain information header. Larger values such as 108 or 124 push the colour table
    // further into the file.
    std::uint32_t header_size = 40;
    // Written at offset 46. In the model, 0 or a value above 2^bits means the full table.
    std::uint32_t colours_used = 0;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> table;  // file bytes B, G, R, reserved as 0xRRGGBB plus reserved<<24
    // Per pixel, top row first: a colour index (bits <= 8), a 16-bit value (16) or
    // 0xAARRGGBB (24 and 32; alpha ignored for 24).
    std::vector<std::uint32_t> values;
};

// Builds the file from the layout: 14-byte file header, information header of
// header_size bytes, colour table, rows bottom-up (unless negative height), each padded
// to 4 bytes with filler bytes that must never show.
Bytes BuildBmp(const BmpSpec& s) {
    // Negative height only changes row order, so the row count is its absolute value.
    const int rows = s.height < 0 ? -s.height : s.height;
    // Bytes of pixel data per row, rounded up to whole bytes. For example, 10 pixels at 1 bit give
    // (10 + 7) / 8 = 2.
    const std::size_t row_data = (std::size_t(s.width) * std::size_t(s.bits) + 7) / 8;
    // Rounded up to a multiple of 4: 2 becomes 4, and 3 pixels at 24 bits (9 bytes) become 12.
    const std::size_t row_len = (row_data + 3) / 4 * 4;
    const std::size_t table_at = 14 + s.header_size;
    const std::size_t pixels_at = table_at + s.table.size() * 4;
    // Zero-filled so that the 1- and 4-bit cases can OR packed pixels into place.
    Bytes b(pixels_at + row_len * std::size_t(rows), 0);
    b[0] = 'B';
    b[1] = 'M';
    // Offset 2 holds the total file size and offset 10 the offset of the pixel data.
    PutLe32(b, 2, std::uint32_t(b.size()));
    PutLe32(b, 10, std::uint32_t(pixels_at));
    // Header fields at fixed offsets: 14 header size, 18 width, 22 height (negative values stored
    // as their two's complement), 26 planes, 28 bit count, 30 compression, 46 colours used.
    PutLe32(b, 14, s.header_size);
    PutLe32(b, 18, std::uint32_t(s.width));
    PutLe32(b, 22, std::uint32_t(s.height));
    PutLe16(b, 26, 1);
    PutLe16(b, 28, std::uint16_t(s.bits));
    PutLe32(b, 30, s.compression);
    PutLe32(b, 46, s.colours_used);
    for (std::size_t i = 0; i < s.table.size(); ++i)
        PutLe32(b, table_at + 4 * i, s.table[i]);
    for (int r = 0; r < rows; ++r) {
        // Bottom-up files store the last image row first. With rows = 3, position 0 holds y = 2;
        // top-down files have y equal to r.
        const int y = s.height < 0 ? r : rows - 1 - r;  // image row stored at position r
        std::uint8_t* row = b.data() + pixels_at + std::size_t(r) * row_len;
        // Padding gets a non-zero filler so that a reader which showed padding bytes would fail
        // the comparison.
        for (std::size_t i = row_data; i < row_len; ++i)
            row[i] = 0xEE;
        for (int x = 0; x < s.width; ++x) {
            const std::uint32_t v = s.values[std::size_t(y) * std::size_t(s.width) + std::size_t(x)];
            switch (s.bits) {
            // The leftmost pixel sits in the high bit: x = 0 sets 0x80, x = 9 sets bit 6 of byte
            // 1.
            case 1: row[x / 8] |= std::uint8_t((v & 1) << (7 - x % 8)); break;
            // Even x fills the high nibble, so values 1 and 2 pack as 0x12.
            case 4: row[x / 2] |= std::uint8_t(x % 2 ? (v & 15) : (v & 15) << 4); break;
            case 8: row[x] = std::uint8_t(v); break;
            // 16-bit values are stored low byte first.
            case 16: row[2 * x] = std::uint8_t(v); row[2 * x + 1] = std::uint8_t(v >> 8); break;
            case 24:
                // 0xRRGGBB is written as blue, green, red, the low byte first.
                row[3 * x] = std::uint8_t(v);
                row[3 * x + 1] = std::uint8_t(v >> 8);
                row[3 * x + 2] = std::uint8_t(v >> 16);
                break;
            case 32:
                // All four bytes go out little-endian, so alpha is the last byte of each pixel.
                for (int k = 0; k < 4; ++k)
                    row[4 * x + k] = std::uint8_t(v >> (8 * k));
                break;
            }
        }
    }
    return b;
}

// What each pixel must read as, from the same description.
std::vector<std::uint32_t> ModelPixels(const BmpSpec& s) {
    std::vector<std::uint32_t> out;
    // Indexed depths allow 2^bits entries (16 for 4 bits); direct colour has no table.
    const std::size_t max_entries = s.bits < 16 ? std::size_t(1) << s.bits : 0;
    // For example, 4 bits with colours_used 1000 clamps to 16, and 0 also gives 16.
    std::size_t entries = s.colours_used == 0 || s.colours_used > max_entries ? max_entries
                                                                              : s.colours_used;
    for (std::uint32_t v : s.values) {
        switch (s.bits) {
        // 32-bit pixels keep their alpha byte unchanged, even 0.
        case 32: out.push_back(v); break;
        // The top byte of 24-bit values is dropped and alpha forced opaque.
        case 24: out.push_back(0xFF000000u | (v & 0xFFFFFFu)); break;
        case 16: {
            // 5 bits to 8 by repeating the top bits below, so that 31 becomes 255.
            auto widen = [](std::uint32_t c) { return c * 8 + c / 4; };
            // Bit 15 is masked away. widen(31) = 248 + 7 = 255, widen(16) = 128 + 4 = 0x84,
            // widen(30) = 240 + 7 = 0xF7.
            const std::uint32_t r = widen((v >> 10) & 31), g = widen((v >> 5) & 31),
                                b = widen(v & 31);
            out.push_back(0xFF000000u | r << 16 | g << 8 | b);
            break;
        }
        default:
            // Indices past the effective table read as opaque black. The reserved byte of an entry
            // is dropped and alpha forced to 0xFF.
            out.push_back(v < entries ? (0xFF000000u | (s.table[v] & 0xFFFFFFu)) : 0xFF000000u);
        }
    }
    return out;
}

// Wraps the raw result so every test frees it. format is passed through unchanged.
std::unique_ptr<quill::CImage> Load(const std::string& path, int format = 1) {
    return std::unique_ptr<quill::CImage>(quill::LoadBmp(path, format));
}

// Returns the CErrCodeException code, or 0 when the load succeeds and the result is freed at once.
// Other exception types propagate.
int LoadError(const std::string& path, int format = 1) {
    try {
        Load(path, format);
    } catch (const quill::CErrCodeException& e) {
        return e.code;
    }
    return 0;
}

// Writes the bytes to a temporary x.bmp and reports the load error for it.
int ErrorFor(const Bytes& file, int format = 1) {
    TempDir dir;
    WriteFileBytes(dir.file("x.bmp"), file);
    return LoadError(dir.file("x.bmp"), format);
}

// name has no extension: the fixture pair name.bmp and name.rgba share it.
struct FixtureCase {
    const char* name;
    int width, height;
};

}  // namespace

TEST(BmpReader, FilesOfOtherProgramsMatchTheirDecoder) {
    const FixtureCase cases[] = {
        {"bmp1", 13, 7},  {"bmp4", 13, 7},  {"bmp8", 13, 7},          {"bmp16", 13, 7},
        {"bmp24", 13, 7}, {"bmp32", 13, 7}, {"bmp4_v5header", 13, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = Load(FixturePath(std::string(c.name) + ".bmp"));
        ASSERT_TRUE(img && img->image);
        EXPECT_EQ(img->format, 1);
        EXPECT_EQ(img->image->width, c.width);
        EXPECT_EQ(img->image->height, c.height);
        // The .rgba fixture holds the expected pixels, which are compared against the loaded
        // image.
        EXPECT_TRUE(SamePixels(FromRgbaBytes(ReadFileBytes(FixturePath(std::string(c.name) + ".rgba"))),
                               *img->image));
    }
}

TEST(BmpReader, EveryBitCountAndWidthMatchesTheLayoutModel) {
    // A fixed seed keeps every run identical, so a failure can be reproduced.
    std::mt19937 rng(7);
    TempDir dir;
    // The widths cross the byte and 4-byte padding borders at each bit depth, for example 8, 9, 17
    // and 33 at 1 bit.
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 17, 33};
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (int w : widths)
            for (int h : {1, 3, -2}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << w << " x " << h);
                BmpSpec s;
                s.width = w;
                s.height = h;
                s.bits = bits;
                if (bits < 16) {
                    // A short table whose reserved bytes are 0: indices past it read as
                    // opaque black, the others opaque.
                    const std::size_t n = bits == 1 ? 2 : bits == 4 ? 11 : 200;
                    for (std::size_t i = 0; i < n; ++i)
                        s.table.push_back(rng() & 0xFFFFFFu);
                    s.colours_used = std::uint32_t(n);
                }
                // Keeps each value inside what the bit depth can store.
                const std::uint32_t mask = bits == 32 ? 0xFFFFFFFFu : bits == 24 ? 0xFFFFFFu
                                           : bits == 16 ? 0xFFFFu : (1u << bits) - 1;
                for (int i = 0; i < w * (h < 0 ? -h : h); ++i)
                    s.values.push_back(rng() & mask);
                WriteFileBytes(dir.file("m.bmp"), BuildBmp(s));
                auto img = Load(dir.file("m.bmp"));
                ASSERT_TRUE(img && img->image);
                EXPECT_EQ(img->image->width, w);
                EXPECT_EQ(img->image->height, h < 0 ? -h : h);
                EXPECT_TRUE(SamePixels(ModelPixels(s), *img->image));
            }
}

// Hand-checked layouts whose bytes are also asserted, so the builder itself is verified.
TEST(BmpReader, SmallLayoutCases) {
    // 4 bits: byte 0x12 gives pixel 0 entry 1 and pixel 1 entry 2.
    BmpSpec s4;
    s4.width = 3;
    s4.height = 1;
    s4.bits = 4;
    s4.table = {0x000000, 0x112233, 0x445566, 0x778899};
    s4.colours_used = 4;
    s4.values = {1, 2, 3};
    Bytes f4 = BuildBmp(s4);
    // 16 bytes for four entries. 3 pixels at 4 bits take 2 bytes, padded to 4.
    EXPECT_EQ(f4.size(), 14u + 40 + 16 + 4);  // 2 data bytes and 2 padding bytes
    EXPECT_EQ(f4[14 + 40 + 16], 0x12);
    TempDir dir;
    WriteFileBytes(dir.file("a.bmp"), f4);
    auto img = Load(dir.file("a.bmp"));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->image->rows[0][0], 0xFF112233u);
    EXPECT_EQ(img->image->rows[0][1], 0xFF445566u);
    EXPECT_EQ(img->image->rows[0][2], 0xFF778899u);

    // 1 bit: 0x80 makes only the leftmost pixel entry 1; 10 pixels take 2 + 2 bytes.
    BmpSpec s1;
    s1.width = 10;
    s1.height = 1;
    s1.bits = 1;
    s1.table = {0x0000FF, 0x00FF00};
    s1.values = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes f1 = BuildBmp(s1);
    // Two table entries take 8 bytes, and 10 pixels at 1 bit take 2 bytes padded to 4.
    EXPECT_EQ(f1.size(), 14u + 40 + 8 + 4);
    EXPECT_EQ(f1[14 + 40 + 8], 0x80);
    WriteFileBytes(dir.file("b.bmp"), f1);
    img = Load(dir.file("b.bmp"));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->image->rows[0][0], 0xFF00FF00u);
    for (int x = 1; x < 10; ++x)
        EXPECT_EQ(img->image->rows[0][x], 0xFF0000FFu);

    // 16 bits: 5-bit components widened so that 31 is 255 and 0 is 0.
    BmpSpec s16;
    s16.width = 2;
    s16.height = 1;
    s16.bits = 16;
    // Bit 15 set and r = 1, g = 16, b = 30, which widen to 0x08, 0x84 and 0xF7.
    s16.values = {0x7FFF, 0x8000 | (1 << 10) | (16 << 5) | 30};
    WriteFileBytes(dir.file("c.bmp"), BuildBmp(s16));
    img = Load(dir.file("c.bmp"));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->image->rows[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(img->image->rows[0][1], 0xFF0884F7u);

    // 32 bits with alpha bytes 0 loads fully transparent.
    BmpSpec s32;
    s32.width = 2;
    s32.height = 2;
    s32.bits = 32;
    s32.values = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0};
    WriteFileBytes(dir.file("d.bmp"), BuildBmp(s32));
    img = Load(dir.file("d.bmp"));
    ASSERT_TRUE(img);
    // Compared with the raw values, so alpha 0 must survive.
    EXPECT_TRUE(SamePixels(s32.values, *img->image));
}

// The pixel offset in the built file depends on how many entries are written. If the reader took a
// table of a different length, every pixel would shift.
TEST(BmpReader, ColourTableSizeAndPlace) {
    struct Case {
        int bits;
        std::uint32_t colours_used;
        std::size_t entries_in_file;
        std::uint32_t header_size;
    } cases[] = {
        {8, 0, 256, 40},        // 0 means the full table
        {8, 16, 16, 40},        // 64 bytes
        {4, 1000, 16, 40},      // more than 4 bits allow: clamped to 16
        {8, 0xFFFFFFFFu, 256, 40},
        {1, 0, 2, 40},
        {8, 5, 5, 108},         // the table follows a longer header
        {4, 0, 16, 124},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, used " << c.colours_used
                                        << ", header " << c.header_size);
        BmpSpec s;
        s.width = 5;
        s.height = 2;
        s.bits = c.bits;
        s.header_size = c.header_size;
        s.colours_used = c.colours_used;
        for (std::size_t i = 0; i < c.entries_in_file; ++i)
            s.table.push_back(std::uint32_t(i * 0x010305 + 0x20));
        for (int i = 0; i < 10; ++i)
            s.values.push_back(std::uint32_t(i * 7) % std::uint32_t(c.entries_in_file + 2) %
                               (1u << c.bits));
        TempDir dir;
        WriteFileBytes(dir.file("t.bmp"), BuildBmp(s));
        auto img = Load(dir.file("t.bmp"));
        ASSERT_TRUE(img);
        EXPECT_TRUE(SamePixels(ModelPixels(s), *img->image));
    }
}

// Starts from a valid 3 x 2 24-bit file and damages one field per case.
TEST(BmpReader, RefusalsGiveTheirCodes) {
    BmpSpec good;
    good.width = 3;
    good.height = 2;
    good.bits = 24;
    good.values = {1, 2, 3, 4, 5, 6};
    const Bytes base = BuildBmp(good);

    struct Case {
        const char* what;
        int code;
        std::function<void(Bytes&)> damage;
        int format = 1;
    };
    // Code 5 marks an unsupported layout, 6 compression, 1 format 2 or too many pixels, and 3 data
    // the file cannot supply. Bit count 8 on this file asks for a full 256-entry table that is
    // absent, so it gives 3. With compression 1 and a file size one byte too large, the size check
    // fires first and gives 3, not 6.
    const Case cases[] = {
        {"signature", 5, [](Bytes& b) { b[1] = 'N'; }},
        {"bit count 2", 5, [](Bytes& b) { PutLe16(b, 28, 2); }},
        {"bit count 0", 5, [](Bytes& b) { PutLe16(b, 28, 0); }},
        {"bit count 64", 5, [](Bytes& b) { PutLe16(b, 28, 64); }},
        {"core header", 5, [](Bytes& b) { PutLe32(b, 14, 12); }},
        {"negative width", 5, [](Bytes& b) { PutLe32(b, 18, std::uint32_t(-3)); }},
        {"no width", 5, [](Bytes& b) { PutLe32(b, 18, 0); }},
        {"no width, many rows", 5, [](Bytes& b) { PutLe32(b, 18, 0); PutLe32(b, 22, 0x1000B807); }},
        {"run-length compression", 6, [](Bytes& b) { PutLe32(b, 30, 1); }},
        {"bit fields", 6, [](Bytes& b) { PutLe32(b, 30, 3); }},
        {"format 2", 1, [](Bytes&) {}, 2},
        {"huge size", 1, [](Bytes& b) { PutLe32(b, 18, 100000); PutLe32(b, 22, 100000); }},
        {"just over the pixel limit", 1,
         [](Bytes& b) { PutLe32(b, 18, 16385); PutLe32(b, 22, 16384); }},
        {"most negative height", 1,
         [](Bytes& b) { PutLe32(b, 18, 2); PutLe32(b, 22, 0x80000000u); }},
        {"file size below pixel offset", 3, [](Bytes& b) { PutLe32(b, 2, 20); }},
        {"file size beyond the file", 3, [](Bytes& b) { PutLe32(b, 2, 0xFFFFFFF0u); }},
        {"pixel offset beyond the file", 3, [](Bytes& b) { PutLe32(b, 10, 0x7FFFFFF0u); }},
        {"more rows than data", 3, [](Bytes& b) { PutLe32(b, 22, 3); }},
        {"wider than data", 3, [](Bytes& b) { PutLe32(b, 18, 5); }},
        {"header size beyond the file", 3,
         [](Bytes& b) { PutLe16(b, 28, 8); PutLe32(b, 14, 0xFFFFFF00u); }},
        {"table beyond the file", 3, [](Bytes& b) { PutLe16(b, 28, 8); }},
        {"compressed and short", 3,
         [](Bytes& b) { PutLe32(b, 30, 1); PutLe32(b, 2, std::uint32_t(b.size() + 1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = base;
        c.damage(b);
        EXPECT_EQ(ErrorFor(b, c.format), c.code);
    }

    // A missing file gives 2 and an empty file gives 3.
    EXPECT_EQ(LoadError(FixturePath("no-such-file.bmp")), 2);
    EXPECT_EQ(ErrorFor({}), 3);
}

TEST(BmpReader, EveryTruncationIsAReadError) {
    for (const char* name : {"bmp8.bmp", "bmp4_v5header.bmp", "bmp1.bmp", "bmp32.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes whole = ReadFileBytes(FixturePath(name));
        // Reads only the low two bytes of the little-endian pixel offset.
        const std::size_t pixels_at = whole[10] | std::size_t(whole[11]) << 8;
        TempDir dir;
        const std::string path = dir.file("cut.bmp");
        // Every cut through the headers and the colour table, then a spread through the rows.
        for (std::size_t n = 0; n < whole.size(); n += n < pixels_at + 8 ? 1 : 7) {
            WriteFileBytes(path, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
            ASSERT_EQ(LoadError(path), 3) << "cut at " << n;
        }
    }
}

TEST(BmpReader, DecodeChecksItsBlock) {
    quill::palette32 pal;
    pal.colours = {0xFF000000u, 0xFFFFFFFFu};
    // Two stored rows of 4 bytes each: 1 bit per pixel gives 1 byte, padded to 4. 0x80 sets pixel
    // 0 and 0x40 sets pixel 1.
    const std::uint8_t block[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    std::unique_ptr<quill::image32> img(
        quill::DecodeBmpPixels(block, sizeof block, quill::image_size(2, 2), 1, pal));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->rows[1][0], 0xFFFFFFFFu);  // first stored row is the bottom row
    EXPECT_EQ(img->rows[0][1], 0xFFFFFFFFu);
    EXPECT_EQ(img->rows[0][0], 0xFF000000u);

    auto code = [&](std::size_t size, quill::image_size sz, int bits) {
        try {
            std::unique_ptr<quill::image32> r(quill::DecodeBmpPixels(block, size, sz, bits, pal));
        } catch (const quill::CErrCodeException& e) {
            return e.code;
        }
        return 0;
    };
    EXPECT_EQ(code(4, quill::image_size(2, 2), 1), 3);  // the last row needs its byte at 4
    EXPECT_EQ(code(5, quill::image_size(2, 2), 1), 0);  // but not its padding
    // 2 bits per pixel is refused outright.
    EXPECT_EQ(code(8, quill::image_size(2, 2), 2), 5);
    // 1 x 2 at 32 bits needs exactly 8 bytes.
    EXPECT_EQ(code(8, quill::image_size(1, 2), 32), 0);
    // Rows of 9 bytes are padded to 12, so the second row needs bytes up to 21.
    EXPECT_EQ(code(8, quill::image_size(3, 2), 24), 3);
    EXPECT_EQ(code(0, quill::image_size(0, 5), 24), 5);  // empty images are refused
    EXPECT_EQ(code(8, quill::image_size(2, 0), 24), 0);  // W x 0: no rows to read
    EXPECT_EQ(code(0, quill::image_size(2, 0), 24), 0);
}

// A height of 0 is a W x 0 image, whatever follows the headers (no row is read).
TEST(BmpReader, HeightZeroLoadsAsAnImageWithoutRows) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        BmpSpec s;
        s.width = 5;
        s.height = 0;
        s.bits = bits;
        if (bits < 16)
            s.table = {0x112233, 0x445566};
        // 0 for direct colour, where the table stays empty.
        s.colours_used = std::uint32_t(s.table.size());
        const Bytes file = BuildBmp(s);
        TempDir dir;
        const std::string path = dir.file("flat.bmp");
        WriteFileBytes(path, file);
        std::unique_ptr<quill::CImage> img = Load(path);
        ASSERT_TRUE(img && img->image);
        EXPECT_EQ(img->format, 1);
        EXPECT_EQ(img->image->width, 5);
        EXPECT_EQ(img->image->height, 0);
        EXPECT_TRUE(img->image->rows.empty());
        // Bytes after the headers that no row takes do not matter either.
        Bytes padded = file;
        // The file size field is updated too, so only the extra bytes differ.
        padded.resize(padded.size() + 7, 0xAB);
        PutLe32(padded, 2, std::uint32_t(padded.size()));
        WriteFileBytes(path, padded);
        img = Load(path);
        ASSERT_TRUE(img && img->image);
        EXPECT_EQ(img->image->height, 0);
    }
    // A header whose height is 0 but whose width is absent stays refused.
    BmpSpec none;
    none.width = 0;
    none.height = 0;
    // Width 0 is refused with code 5 even though no row would be read.
    EXPECT_EQ(ErrorFor(BuildBmp(none)), 5);
}

// Only the top byte of each entry changes; the colour bytes are kept.
TEST(BmpReader, SetPaletteAlphaKeepsColours) {
    quill::palette32 pal;
    pal.colours = {0x00123456u, 0x7F654321u};
    quill::SetPaletteAlpha(pal, 255);
    EXPECT_EQ(pal.colours[0], 0xFF123456u);
    EXPECT_EQ(pal.colours[1], 0xFF654321u);
    quill::SetPaletteAlpha(pal, 0);
    EXPECT_EQ(pal.colours[1], 0x00654321u);
}
