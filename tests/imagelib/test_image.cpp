/*
 * These tests exercise the image containers and the small types around them. An image32 or image8
 * holds a width, a height, an optional pixel block and a table of row pointers. create, attach,
 * detach, wrap with set_row, moves and release each change who owns that block and must leave the
 * row table consistent with it. The remaining tests fix the byte layout of bgra and rgba pixels,
 * the ownership rules of the CImage loader result, and the fixed texts of CErrCodeException codes.
 */
#include "imagelib/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quill::bgra;
using quill::CErrCodeException;
using quill::CImage;
using quill::image32;
using quill::image8;
using quill::image_size;
using quill::rgba;

// Used as both sides of a size so that width times height overflows int, and as a row index far
// outside any image.
constexpr int kMaxInt = std::numeric_limits<int>::max();

// Checks that the row table was built from one contiguous block: row y must start at pixels + y *
// width. For a 3 x 4 image, rows[2] is pixels + 6. The ptrdiff_t cast keeps the product out of int
// arithmetic.
template <typename Img>
void ExpectRowsFromBlock(const Img& img) {
    ASSERT_NE(img.pixels, nullptr);
    ASSERT_EQ(img.rows.size(), std::size_t(img.height));
    for (int y = 0; y < img.height; ++y)
        EXPECT_EQ(img.rows[y], img.pixels + std::ptrdiff_t(y) * img.width) << y;
}

TEST(Image, DefaultIsEmpty) {
    const image32 img;
    EXPECT_TRUE(img.name.empty());
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_TRUE(img.rows.empty());
}

// The sizes include a zero height and a zero width. ExpectRowsFromBlock asserts a non-null block,
// so even 7 x 0 and 0 x 5 must still allocate one.
TEST(Image, CreateBuildsTheRowTable) {
    const struct {
        int w, h;
    } sizes[] = {{3, 4}, {1, 1}, {7, 0}, {0, 5}};
    for (const auto& s : sizes) {
        image32 img;
        img.create(s.w, s.h);
        EXPECT_EQ(img.width, s.w);
        EXPECT_EQ(img.height, s.h);
        ExpectRowsFromBlock(img);
        img.fill(0xFF00FF00u);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                EXPECT_EQ(img.rows[y][x], 0xFF00FF00u);
    }
    // A width of 0: every row pointer is the same empty block, and fill writes nothing
    // (the sanitizer build would see a write).
    image8 empty_rows;
    empty_rows.create(0, 5);
    ASSERT_EQ(empty_rows.rows.size(), 5u);
    for (auto* r : empty_rows.rows)
        EXPECT_EQ(r, empty_rows.pixels);
    empty_rows.fill(7);
}

TEST(Image, CreateTwiceReplacesTheBlock) {
    image32 img;
    img.create(4, 4);
    img.create(2, 3);  // the first block is freed (the leak checker would tell)
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 3);
    ExpectRowsFromBlock(img);
}

// Negative sizes and a kMaxInt x kMaxInt pixel count must throw length_error. The image keeps its
// previous block, width and contents (42 at [1][1]), so the check must happen before anything is
// freed.
TEST(Image, CreateRefusesBadSizesAndKeepsTheImage) {
    const struct {
        int w, h;
    } bad[] = {{-1, 5}, {5, -1}, {-1, -1}, {kMaxInt, kMaxInt}};
    for (const auto& s : bad) {
        image32 img;
        img.create(2, 2);
        img.fill(42);
        const auto* block = img.pixels;
        EXPECT_THROW(img.create(s.w, s.h), std::length_error) << s.w << 'x' << s.h;
        EXPECT_EQ(img.pixels, block);
        EXPECT_EQ(img.width, 2);
        EXPECT_EQ(img.rows[1][1], 42u);
    }
}

TEST(Image, AttachTakesTheBlockAndFreesTheOwnedOne) {
    image32 img;
    img.create(8, 8);  // owning: attach must free this block, not leak it
    // 6 is 3 x 2 pixels, the size attached next.
    auto* block = new std::uint32_t[6];
    img.attach(block, 3, 2);
    EXPECT_EQ(img.pixels, block);
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    ExpectRowsFromBlock(img);

    img.attach(img.pixels, 2, 3);  // its own block again: kept, not freed
    EXPECT_EQ(img.pixels, block);
    ExpectRowsFromBlock(img);

    EXPECT_THROW(img.attach(new std::uint32_t[1], -1, 1), std::length_error);  // freed, not leaked
}

// After detach the caller owns the block and must delete[] it, while width and height still
// describe it.
TEST(Image, DetachKeepsTheSizeAndForgetsTheBlock) {
    image32 img;
    img.create(4, 3);
    std::uint32_t* block = img.pixels;
    img.detach();
    EXPECT_EQ(img.width, 4);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_TRUE(img.rows.empty());
    img.fill(1);  // no rows to write into
    delete[] block;  // the block is ours now
}

// wrap drops any owned block and leaves one null row pointer per row. set_row then points each row
// into caller memory, so rows need not be contiguous or in order.
TEST(Image, WrapWritesThroughTheSuppliedRows) {
    // Bottom-up scan lines with guard pixels around each row.
    constexpr int W = 5, H = 3, Stride = W + 2;
    constexpr std::uint32_t kGuard = 0xDEADBEEF;
    std::vector<std::uint32_t> lines(Stride * H, kGuard);
    image32 img;
    img.create(10, 10);  // owning: wrap frees the block
    img.wrap(W, H);
    EXPECT_EQ(img.pixels, nullptr);
    ASSERT_EQ(img.rows.size(), std::size_t(H));
    for (auto* r : img.rows)
        EXPECT_EQ(r, nullptr);
    for (int y = 0; y < H; ++y)
        img.set_row(lines.data() + (H - 1 - y) * Stride + 1, y);
    // fill must write exactly W pixels per supplied row, so guards at i = 0 and i = 6 of every
    // line stay 0xDEADBEEF.
    img.fill(0x80112233u);
    for (int line = 0; line < H; ++line) {
        for (int i = 0; i < Stride; ++i) {
            const bool inside = i >= 1 && i <= W;
            EXPECT_EQ(lines[line * Stride + i], inside ? 0x80112233u : kGuard) << line << ',' << i;
        }
    }
    img.rows[0][0] = 7;  // image row 0 is the last scan line
    EXPECT_EQ(lines[(H - 1) * Stride + 1], 7u);
}

TEST(Image, SetRowOutsideTheImageIsRefused) {
    image32 img;
    img.wrap(2, 2);
    std::uint32_t row[2] = {};
    // The row index must lie in [0, height): -1, 2 and kMaxInt each throw out_of_range.
    for (int y : {-1, 2, kMaxInt})
        EXPECT_THROW(img.set_row(row, y), std::out_of_range) << y;
    img.fill(5);  // rows never supplied are skipped
    img.set_row(row, 1);
    img.fill(5);
    EXPECT_EQ(row[0], 5u);
    EXPECT_EQ(row[1], 5u);
}

TEST(Image, WrapRefusesNegativeSizes) {
    image32 img;
    EXPECT_THROW(img.wrap(-1, 2), std::length_error);
    EXPECT_THROW(img.wrap(2, -1), std::length_error);
}

// Moving hands over the block and the name and leaves the source with no block. Move assignment
// frees the target's own block first.
TEST(Image, MoveHandsTheBlockOver) {
    image32 a;
    a.create(2, 2);
    a.name = "x";
    auto* block = a.pixels;
    image32 b(std::move(a));
    EXPECT_EQ(b.pixels, block);
    EXPECT_EQ(b.name, "x");
    EXPECT_EQ(a.pixels, nullptr);
    image32 c;
    c.create(1, 1);
    c = std::move(b);  // c's own block is freed
    EXPECT_EQ(c.pixels, block);
    ExpectRowsFromBlock(c);
}

// release resets the name as well as the block, the rows and both sizes.
TEST(Image, ReleaseEmptiesEverything) {
    image32 img;
    img.create(3, 3);
    img.name = "texture";
    img.release();
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_TRUE(img.rows.empty());
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
    EXPECT_TRUE(img.name.empty());
}

TEST(Pixel, ByteLayouts) {
    static_assert(sizeof(bgra) == 4 && sizeof(rgba) == 4);
    const auto bytes = [](const bgra& p) {
        std::uint8_t b[4];
        std::memcpy(b, &p, 4);
        return std::vector<int>{b[0], b[1], b[2], b[3]};
    };
    // From rgba (10, 20, 30, 40): red and blue change places.
    EXPECT_EQ(bytes(bgra(rgba(10, 20, 30, 40))), (std::vector<int>{30, 20, 10, 40}));
    // Four bytes in memory order blue, green, red, alpha read as 0xAARRGGBB.
    EXPECT_EQ(std::uint32_t(bgra(0x11, 0x22, 0x33, 0x44)), 0x44332211u);
    EXPECT_EQ(bytes(bgra(0x11, 0x22, 0x33, 0x44)), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
    // A 32-bit value is copied unchanged.
    EXPECT_EQ(std::uint32_t(bgra(0xA1B2C3D4u)), 0xA1B2C3D4u);
    // The accessors take single bytes of the 0xAARRGGBB value: alpha is the top byte and blue the
    // lowest.
    const bgra p(0xA1B2C3D4u);
    EXPECT_EQ(p.a(), 0xA1);
    EXPECT_EQ(p.r(), 0xB2);
    EXPECT_EQ(p.g(), 0xC3);
    EXPECT_EQ(p.b(), 0xD4);

    const image_size s(640, 480);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
}

// Constructed from null, the result still reports format 1 with no image. Given a pointer, it
// takes ownership. Release frees all three members and sets format to 0.
TEST(LoaderResult, OwnsWhatItIsGiven) {
    CImage none(nullptr);
    EXPECT_EQ(none.format, 1);
    EXPECT_EQ(none.image, nullptr);
    EXPECT_EQ(none.indexed_image, nullptr);
    EXPECT_EQ(none.palette, nullptr);

    auto* img = new image32;
    img->create(2, 2);
    CImage result(img);
    EXPECT_EQ(result.format, 1);
    EXPECT_EQ(result.image.get(), img);
    result.indexed_image = std::make_unique<image8>();
    result.palette = std::make_unique<quill::palette32>();
    result.Release();
    EXPECT_EQ(result.format, 0);
    EXPECT_EQ(result.image, nullptr);
    EXPECT_EQ(result.indexed_image, nullptr);
    EXPECT_EQ(result.palette, nullptr);
}

// Codes 0 to 6 map to fixed texts. Every other code, including -1 and the most negative int, gives
// "Unknow error." A copy keeps the code.
TEST(ErrCodeException, FixedTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "Success."},
        {1, "No support."},
        {2, "Cannot open files."},
        {3, "File read error."},
        {4, "File seek error."},
        {5, "No support BMP format."},
        {6, "No support compression BMP format."},
        {7, "Unknow error."},
        {-1, "Unknow error."},
        {std::numeric_limits<int>::min(), "Unknow error."},
    };
    for (const auto& [code, text] : cases) {
        const CErrCodeException e(code);
        EXPECT_STREQ(e.GetText(), text) << code;
        const CErrCodeException copy = e;
        EXPECT_EQ(copy.code, code);
    }
    // The text survives being thrown and caught by const reference.
    try {
        throw CErrCodeException(3);
    } catch (const CErrCodeException& e) {
        EXPECT_STREQ(e.GetText(), "File read error.");
    }
}

}  // namespace
