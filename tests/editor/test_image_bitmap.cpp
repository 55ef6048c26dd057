/*
 * Tests CopyImageToBitmap, which fills a QImage from a CImage according to its format field.
 * Format 1 copies the 32-bit image into Format_ARGB32 by following the image's row table. Format 2
 * copies the 8-bit indices into Format_Indexed8 without a colour table. The format values and
 * missing images tried here return false and leave the bitmap null. Each test starts from a
 * non-null bitmap, so a null result shows that the function cleared it.
 */
#include "editor/image_bitmap.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <memory>
#include <vector>

#include "imagelib/image.h"

namespace {

using quill::CImage;

// A filled 4 x 4 bitmap, so each test can tell whether the call replaced or nulled it.
QImage NonNullBitmap() {
    QImage b(4, 4, QImage::Format_RGB32);
    b.fill(0xFF123456u);
    return b;
}

TEST(CopyImageToBitmap, FormatOneCopiesEveryRowTopToBottom) {
    // Rows held bottom-up elsewhere: the copy must follow the row table.
    constexpr int W = 3, H = 4;
    std::vector<std::uint32_t> lines(W * H);
    auto* img = new quill::image32;
    // wrap sets the size without pixels; the loop points row 0 at the last block of W values and
    // row 3 at the first, so reading the block in memory order would give the rows reversed.
    img->wrap(W, H);
    for (int y = 0; y < H; ++y)
        img->set_row(lines.data() + (H - 1 - y) * W, y);
    // Every byte encodes x and y, and alpha varies; e.g. x = 2, y = 1 gives alpha 42 and the pixel
    // 0x2A01027F; at x = y = 0 alpha is 0, which premultiplying would change.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            img->rows[y][x] = 0x01000000u * std::uint32_t(y * 40 + x) | std::uint32_t(y << 16 | x << 8 | 0x7F);
    const CImage result(img);

    QImage bitmap = NonNullBitmap();
    ASSERT_TRUE(CopyImageToBitmap(result, bitmap));
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32);
    ASSERT_EQ(bitmap.width(), W);
    ASSERT_EQ(bitmap.height(), H);
    for (int y = 0; y < H; ++y) {
        std::uint32_t row[W];
        // Checks the raw scanline bytes as well as pixel(), so the stored layout and Qt's reading
        // of it must both match.
        std::memcpy(row, bitmap.constScanLine(y), sizeof row);
        for (int x = 0; x < W; ++x) {
            const std::uint32_t expected = 0x01000000u * std::uint32_t(y * 40 + x) | std::uint32_t(y << 16 | x << 8 | 0x7F);
            EXPECT_EQ(row[x], expected) << x << ',' << y;
            EXPECT_EQ(bitmap.pixel(x, y), expected) << x << ',' << y;  // 0xAARRGGBB, not premultiplied
        }
    }
}

TEST(CopyImageToBitmap, FormatTwoCopiesIndicesWithoutThePalette) {
    CImage result(nullptr);
    result.format = 2;
    result.indexed_image = std::make_unique<quill::image8>();
    result.indexed_image->create(5, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            result.indexed_image->rows[y][x] = std::uint8_t(y * 100 + x * 7);
    result.palette = std::make_unique<quill::palette32>();
    // The palette is filled with one colour, yet colorCount must be 0: only the indices are
    // copied.
    result.palette->colours.assign(256, 0xFF00FF00u);

    QImage bitmap = NonNullBitmap();
    ASSERT_TRUE(CopyImageToBitmap(result, bitmap));
    EXPECT_EQ(bitmap.format(), QImage::Format_Indexed8);
    EXPECT_EQ(bitmap.colorCount(), 0);
    ASSERT_EQ(bitmap.size(), QSize(5, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bitmap.constScanLine(y)[x], y * 100 + x * 7) << x << ',' << y;
}

TEST(CopyImageToBitmap, RefusesWhatItCannotCopyAndFreesTheBitmap) {
    // Builds a CImage with or without its 32-bit and 8-bit images and sets any format, including
    // formats that do not match the images present.
    const auto make = [](int format, bool with_image, bool with_indexed) {
        auto r = std::make_unique<CImage>(with_image ? new quill::image32 : nullptr);
        if (with_image)
            r->image->create(2, 2);
        if (with_indexed) {
            r->indexed_image = std::make_unique<quill::image8>();
            r->indexed_image->create(2, 2);
        }
        r->format = format;
        return r;
    };
    const struct {
        const char* what;
        int format;
        bool image, indexed;
    } cases[] = {
        {"format 0", 0, true, true},
        {"format 3", 3, true, true},
        {"negative format", -1, true, true},
        {"format 1 without image", 1, false, true},
        {"format 2 without indexed image", 2, true, false},
    };
    for (const auto& c : cases) {
        const auto result = make(c.format, c.image, c.indexed);
        QImage bitmap = NonNullBitmap();
        EXPECT_FALSE(CopyImageToBitmap(*result, bitmap)) << c.what;
        EXPECT_TRUE(bitmap.isNull()) << c.what;
    }
    // Released: format 0.
    CImage released(new quill::image32);
    released.Release();
    QImage bitmap = NonNullBitmap();
    EXPECT_FALSE(CopyImageToBitmap(released, bitmap));
    EXPECT_TRUE(bitmap.isNull());
}

TEST(CopyImageToBitmap, ImageWithoutRowsIsRefused) {
    auto* img = new quill::image32;
    img->create(3, 3);
    std::uint32_t* block = img->pixels;
    img->detach();  // still 3 x 3, but no rows
    const CImage result(img);
    QImage bitmap = NonNullBitmap();
    EXPECT_FALSE(CopyImageToBitmap(result, bitmap));
    EXPECT_TRUE(bitmap.isNull());
    delete[] block;

    auto* wrapped = new quill::image32;
    wrapped->wrap(2, 2);  // rows never supplied
    const CImage unsupplied(wrapped);
    // bitmap is already null from the first half, so only the return value is checked here.
    EXPECT_FALSE(CopyImageToBitmap(unsupplied, bitmap));
}

// A zero-width image counts as a success, but the bitmap it gives is null.
TEST(CopyImageToBitmap, EmptyImageGivesAnEmptyBitmap) {
    auto* img = new quill::image32;
    img->create(0, 3);
    const CImage result(img);
    QImage bitmap = NonNullBitmap();
    EXPECT_TRUE(CopyImageToBitmap(result, bitmap));
    EXPECT_TRUE(bitmap.isNull());
}

}  // namespace
