// Worked examples of the axis-aligned blits, with mirrored blits that cross an image edge
// showing exactly the part an unclipped mirrored draw puts on the visible pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compositing/blit.h"

namespace {

using HT = HandlingType;
using BR = BlendRate;
using Copy = PixelOp<HT::Opaque, BR::Full, DrawOp::Alpha>;  // stores the sample whole
// Pixels still holding this value were never written. Reads maps column -1 to it.
constexpr std::uint32_t kGuard = 0xDEADBEEFu;

// Packs blue into the low byte, then green, red, and alpha in the top byte. Channel reads a byte
// back with shift 0, 8, 16 or 24.
std::uint32_t Px(int b, int g, int r, int a) {
    return std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16) | (std::uint32_t(a) << 24);
}

quill::image32 Image(int w, int h, std::uint32_t fill) {
    quill::image32 img;
    img.create(w, h);
    img.fill(fill);
    return img;
}

// One row whose pixel i holds the given value.
quill::image32 Row(const std::vector<std::uint32_t>& values) {
    quill::image32 img = Image(int(values.size()), 1, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        img.rows[0][i] = values[i];
    return img;
}

std::vector<std::uint32_t> RowValues(const quill::image32& img, int y = 0) {
    return std::vector<std::uint32_t>(img.rows[std::size_t(y)], img.rows[std::size_t(y)] + img.width);
}

std::vector<std::uint32_t> Channel(const quill::image32& img, int shift, int y = 0) {
    std::vector<std::uint32_t> out;
    for (int x = 0; x < img.width; ++x)
        out.push_back((img.rows[std::size_t(y)][x] >> shift) & 0xFF);
    return out;
}

// Source columns 0..n-1 hold 100 + column.
quill::image32 Ramp(int n) {
    std::vector<std::uint32_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(100u + std::uint32_t(i));
    return Row(v);
}

// The expected row for a Ramp source: column c appears as 100 + c, and a negative entry means the
// pixel is still the guard.
std::vector<std::uint32_t> Reads(std::initializer_list<int> cols) {
    std::vector<std::uint32_t> v;
    for (int c : cols)
        v.push_back(c < 0 ? kGuard : 100u + std::uint32_t(c));
    return v;
}

const BlitTag kTag;

}  // namespace

// ---- unscaled ----

TEST(CompositingUnscaled, ClipAndMirror) {
    const quill::image32 src = Ramp(5);
    quill::image32 dst = Image(4, 1, kGuard);
    // The destination spans -2..3 on a 4-pixel image. Only pixels 0..2 are visible, and they show
    // source columns 2..4, while pixel 3 is outside the rectangle and keeps the guard.
    BlitUnscaled(dst, TRect(-2, 0, 3, 1), src, TRect(0, 0, 5, 1), 0, Copy(255), kTag);
    EXPECT_EQ(RowValues(dst), Reads({2, 3, 4, -1}));
    // mirrored: the unclipped draw puts columns 4 3 2 1 0 at -2 .. 2
    dst.fill(kGuard);
    BlitUnscaled(dst, TRect(-2, 0, 3, 1), src, TRect(0, 0, 5, 1), 1, Copy(255), kTag);
    EXPECT_EQ(RowValues(dst), Reads({2, 1, 0, -1}));
    dst.fill(kGuard);
    // Mirrored at 2..7, the columns 4 3 2 1 0 would land at x 2..6. Only x 2 and 3 exist, so they
    // show 4 and 3.
    BlitUnscaled(dst, TRect(2, 0, 7, 1), src, TRect(0, 0, 5, 1), 1, Copy(255), kTag);
    EXPECT_EQ(RowValues(dst), Reads({-1, -1, 4, 3}));
}

TEST(CompositingUnscaled, LargeImageClippedLeft) {
    quill::image32 src = Image(8, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            src.rows[y][x] = std::uint32_t(10 * y + x);
    for (std::uint8_t flips : {0, 1}) {
        quill::image32 dst = Image(20, 6, kGuard);
        // Source pixels hold 10y + x. Clipping three columns on the left shows column 3 + x
        // unmirrored, and 7 - (x + 3) = 4 - x mirrored, as the unclipped mirrored draw would.
        BlitUnscaled(dst, TRect(-3, 0, 5, 4), src, TRect(0, 0, 8, 4), flips, Copy(255), kTag);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 20; ++x) {
                std::uint32_t expect = kGuard;
                if (y < 4 && x < 5)
                    expect = std::uint32_t(10 * y + (flips ? 4 - x : 3 + x));
                EXPECT_EQ(dst.rows[y][x], expect) << int(flips) << " " << x << "," << y;
            }
        }
    }
}

TEST(CompositingUnscaled, BothFlipsAndNothingOutside) {
    quill::image32 src = Image(2, 2, 0);
    src.rows[0][0] = 1;
    src.rows[0][1] = 2;
    src.rows[1][0] = 3;
    src.rows[1][1] = 4;
    quill::image32 dst = Image(2, 2, kGuard);
    // Flips 3 mirrors both axes, turning the 2 x 2 block half a turn.
    BlitUnscaled(dst, TRect(0, 0, 2, 2), src, TRect(0, 0, 2, 2), 3, Copy(255), kTag);
    EXPECT_EQ(RowValues(dst, 0), (std::vector<std::uint32_t>{4, 3}));
    EXPECT_EQ(RowValues(dst, 1), (std::vector<std::uint32_t>{2, 1}));

    // Every pair here must write nothing, even while mirrored.
    const TRect cases[][2] = {
        {TRect(-2, 0, 0, 2), TRect(0, 0, 2, 2)},  // destination wholly left
        {TRect(2, 0, 4, 2), TRect(0, 0, 2, 2)},   // destination wholly right
        {TRect(0, 0, 2, 2), TRect(2, 0, 4, 2)},   // source wholly outside
        {TRect(0, 0, 0, 2), TRect(0, 0, 0, 2)},   // empty
    };
    for (const auto& c : cases) {
        dst.fill(kGuard);
        BlitUnscaled(dst, c[0], src, c[1], 1, Copy(255), kTag);
        EXPECT_EQ(RowValues(dst, 0), (std::vector<std::uint32_t>{kGuard, kGuard}));
        EXPECT_EQ(RowValues(dst, 1), (std::vector<std::uint32_t>{kGuard, kGuard}));
    }
}

TEST(CompositingUnscaled, OpaqueMembers) {
    // rate 128 mixes colour, alpha 0 whatever the source alpha
    quill::image32 src = Row({Px(255, 255, 255, 0), Px(0, 0, 0, 255)});
    quill::image32 dst = Row({Px(0, 0, 0, 77), Px(255, 255, 255, 77)});
    // At rate 128 the colours 255 and 0 mix to 127 in both directions. Alpha is written as 0,
    // whatever the source and destination alphas were.
    BlitUnscaled(dst, TRect(0, 0, 2, 1), src, TRect(0, 0, 2, 1), 0,
                 PixelOp<HT::Opaque, BR::Partial, DrawOp::Alpha>(128), kTag);
    EXPECT_EQ(RowValues(dst), (std::vector<std::uint32_t>{Px(127, 127, 127, 0), Px(127, 127, 127, 0)}));
    // full rate alpha stores the pixel whole
    src = Row({Px(1, 2, 3, 0), Px(4, 5, 6, 9)});
    BlitUnscaled(dst, TRect(0, 0, 2, 1), src, TRect(0, 0, 2, 1), 0, Copy(255), kTag);
    EXPECT_EQ(RowValues(dst), RowValues(src));
    // every other member writes alpha 0
    src = Row({Px(30, 200, 0, 255), Px(10, 10, 10, 0)});
    dst = Row({Px(100, 50, 0, 77), Px(10, 10, 10, 77)});
    // Darken keeps the smaller value in each colour byte: min(30, 100), min(200, 50), min(0, 0)
    // gives (30, 50, 0).
    BlitUnscaled(dst, TRect(0, 0, 2, 1), src, TRect(0, 0, 2, 1), 0,
                 PixelOp<HT::Opaque, BR::Full, DrawOp::Darken>(255), kTag);
    EXPECT_EQ(RowValues(dst), (std::vector<std::uint32_t>{Px(30, 50, 0, 0), Px(10, 10, 10, 0)}));
}

// ---- nearest ----

namespace {

// The dw argument is unused, because the destination width comes from dest. A destWidth wider than
// dest leaves guard pixels at the end.
std::vector<std::uint32_t> NearestReads(int sw, int dw, std::uint8_t flips, const TRect& dest, int destWidth) {
    const quill::image32 src = Ramp(sw);
    quill::image32 dst = Image(destWidth, 1, kGuard);
    BlitScaled(dst, dest, src, TRect(0, 0, sw, 1), flips, Copy(255), kTag);
    (void)dw;
    return RowValues(dst);
}

}  // namespace

TEST(CompositingNearest, StepsByTheAccumulators) {
    // Each destination pixel k reads column floor(k*sw/dw). For 3 -> 10 that gives 0 for k = 0..3,
    // 1 for k = 4..6 (12/10 to 18/10), and 2 for the rest. Mirrored, the read is sw-1 minus the
    // same value.
    EXPECT_EQ(NearestReads(2, 4, 0, TRect(0, 0, 4, 1), 4), Reads({0, 0, 1, 1}));
    EXPECT_EQ(NearestReads(4, 2, 0, TRect(0, 0, 2, 1), 2), Reads({0, 2}));
    EXPECT_EQ(NearestReads(2, 3, 0, TRect(0, 0, 3, 1), 3), Reads({0, 0, 1}));
    EXPECT_EQ(NearestReads(3, 2, 0, TRect(0, 0, 2, 1), 2), Reads({0, 1}));
    EXPECT_EQ(NearestReads(4, 3, 0, TRect(0, 0, 3, 1), 3), Reads({0, 1, 2}));
    EXPECT_EQ(NearestReads(2, 4, 1, TRect(0, 0, 4, 1), 4), Reads({1, 1, 0, 0}));
    EXPECT_EQ(NearestReads(3, 10, 0, TRect(0, 0, 10, 1), 10), Reads({0, 0, 0, 0, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(NearestReads(3, 6, 1, TRect(0, 0, 6, 1), 6), Reads({2, 2, 1, 1, 0, 0}));
    // Same 2 -> 4 walk on a 3-pixel image: the fourth pixel falls off the image.
    EXPECT_EQ(NearestReads(2, 4, 0, TRect(0, 0, 4, 1), 3), Reads({0, 0, 1}));
    EXPECT_EQ(NearestReads(3, 3, 0, TRect(0, 0, 3, 1), 3), Reads({0, 1, 2}));
}

TEST(CompositingNearest, ClippedEdges) {
    // unmirrored: the stepping restarts at the clipped edge
    EXPECT_EQ(NearestReads(2, 4, 0, TRect(-1, 0, 3, 1), 10), Reads({0, 0, 1, -1, -1, -1, -1, -1, -1, -1}));
    // Clipping 4 and 10 columns leaves exactly the tail of the unclipped walk (2 2 3 3, and 5 5 ..
    // 9 9).
    EXPECT_EQ(NearestReads(4, 8, 0, TRect(-4, 0, 4, 1), 4), Reads({2, 2, 3, 3}));
    EXPECT_EQ(NearestReads(10, 20, 0, TRect(-10, 0, 10, 1), 10), Reads({5, 5, 6, 6, 7, 7, 8, 8, 9, 9}));
    // mirrored: what the unclipped mirrored draw shows there (1 1 0 0 at -1 .. 2)
    EXPECT_EQ(NearestReads(2, 4, 1, TRect(-1, 0, 3, 1), 10), Reads({1, 0, 0, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(NearestReads(4, 8, 1, TRect(-4, 0, 4, 1), 4), Reads({1, 1, 0, 0}));
    EXPECT_EQ(NearestReads(10, 20, 1, TRect(-10, 0, 10, 1), 10), Reads({4, 4, 3, 3, 2, 2, 1, 1, 0, 0}));
    EXPECT_EQ(NearestReads(10, 20, 1, TRect(0, 0, 20, 1), 10), Reads({9, 9, 8, 8, 7, 7, 6, 6, 5, 5}));
    // 3 -> 10 mirrored reads 2 2 2 2 1 1 1 0 0 0; clipping 4 pixels leaves the last six.
    EXPECT_EQ(NearestReads(3, 10, 1, TRect(-4, 0, 6, 1), 6), Reads({1, 1, 1, 0, 0, 0}));
}

TEST(CompositingNearest, SourceRectangleBeyondBothSides) {
    // (-1, 0, 2, 1) on a source 1 pixel wide: the walk stays on column 0
    const quill::image32 src = Row({42});
    quill::image32 dst = Image(3, 1, kGuard);
    BlitScaled(dst, TRect(0, 0, 2, 1), src, TRect(-1, 0, 2, 1), 0, Copy(255), kTag);
    EXPECT_EQ(RowValues(dst), (std::vector<std::uint32_t>{42, 42, kGuard}));
    dst.fill(kGuard);
    BlitScaled(dst, TRect(0, 0, 2, 1), src, TRect(-1, 0, 2, 1), 1, Copy(255), kTag);
    EXPECT_EQ(RowValues(dst), (std::vector<std::uint32_t>{42, 42, kGuard}));
}

TEST(CompositingNearest, MaskMembers) {
    const quill::image32 src = Row({Px(1, 1, 1, 0), Px(1, 1, 1, 255)});
    quill::image32 dst = Image(5, 1, Px(10, 20, 30, 200));
    // Mask handling changes only alpha. Mirrored 2 -> 4, the source alphas 255 255 0 0 become 127
    // 127 0 0 at rate 128, replacing the old 200, while the fifth pixel lies outside and keeps it.
    BlitScaled(dst, TRect(0, 0, 4, 1), src, TRect(0, 0, 2, 1), 1, PixelOp<HT::Mask, BR::Partial>(128), kTag);
    EXPECT_EQ(RowValues(dst), (std::vector<std::uint32_t>{Px(10, 20, 30, 127), Px(10, 20, 30, 127),
                                                          Px(10, 20, 30, 0), Px(10, 20, 30, 0),
                                                          Px(10, 20, 30, 200)}));
}

// ---- bilinear ----

namespace {

// Draws a row of opaque pixels with the given reds. The destination starts at red 7 with alpha 0,
// so a 7 marks an unwritten pixel. An empty srcRect means the whole row.
std::vector<std::uint32_t> BilinearRed(const std::vector<int>& reds, const TRect& dest, int destWidth,
                                       std::uint8_t flips, TRect srcRect = TRect()) {
    std::vector<std::uint32_t> v;
    for (int r : reds)
        v.push_back(Px(0, 0, r, 255));
    const quill::image32 src = Row(v);
    if (srcRect.IsEmpty())
        srcRect = TRect(0, 0, src.width, 1);
    quill::image32 dst = Image(destWidth, 1, Px(0, 0, 7, 0));
    BilinearSampler sampler(src, dst);
    BlitScaledSampled(dst, dest, src, srcRect, flips, Copy(255), kTag, sampler);
    return Channel(dst, 16);
}

using V = std::vector<std::uint32_t>;

}  // namespace

TEST(CompositingBilinear, MagnifiedRow) {
    // Step (3<<16)/7 = 28086. Pixel 1 samples at 0.4286 between 0 and 100, giving 42 after
    // truncation, and pixel 3 samples at 1.2857, giving 128. Pixels 5 and 6 lie past the last
    // texel and repeat 200. Mirrored, pixel 1 samples at 2 - 0.4286, giving 157.
    EXPECT_EQ(BilinearRed({0, 100, 200}, TRect(0, 0, 7, 1), 7, 0), (V{0, 42, 85, 128, 171, 200, 200}));
    EXPECT_EQ(BilinearRed({0, 100, 200}, TRect(0, 0, 7, 1), 7, 1), (V{200, 157, 114, 71, 28, 0, 0}));
    EXPECT_EQ(BilinearRed({0, 40, 80, 120, 160}, TRect(-3, 0, 7, 1), 10, 0),
              (V{39, 59, 79, 99, 119, 139, 160, 7, 7, 7}));
    EXPECT_EQ(BilinearRed({0, 40, 80, 120, 160}, TRect(0, 0, 10, 1), 10, 0)[3], 59u);
    // the last pixel blends the rectangle's texel 1 with texel 2 outside it
    EXPECT_EQ(BilinearRed({50, 100, 200, 250}, TRect(0, 0, 4, 1), 4, 0, TRect(0, 0, 2, 1))[3], 149u);
}

TEST(CompositingBilinear, MirroredAcrossTheLeftEdge) {
    // step 65536: the unclipped draw samples texels 3 2 1 0 at -2 .. 1; the visible two
    // are texel 1 and texel 0, each at fraction 0 inside the row (one less)
    EXPECT_EQ(BilinearRed({10, 20, 30, 40}, TRect(-2, 0, 2, 1), 4, 1), (V{19, 9, 7, 7}));
    // the same sprite uncut, one image wider on the left, shows the same two values
    EXPECT_EQ(BilinearRed({10, 20, 30, 40}, TRect(0, 0, 4, 1), 6, 1), (V{40, 29, 19, 9, 7, 7}));
}

TEST(CompositingBilinear, AllBytesWithBands) {
    {
        // Even all-ones texels come out as 0xFD in every byte when blended on both axes.
        quill::image32 src = Image(4, 4, 0xFFFFFFFFu);
        quill::image32 dst = Image(2, 2, 0);
        BilinearSampler sampler(src, dst);
        BlitScaledSampled(dst, TRect(0, 0, 2, 2), src, TRect(0, 0, 4, 4), 0, Copy(255), kTag, sampler);
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(RowValues(dst, y), (V{0xFDFDFDFDu, 0xFDFDFDFDu}));
    }
    {
        quill::image32 src = Image(3, 3, 0xFFFFFFFFu);
        quill::image32 dst = Image(8, 8, 0);
        BilinearSampler sampler(src, dst);
        BlitScaledSampled(dst, TRect(0, 0, 7, 7), src, TRect(0, 0, 3, 3), 0, Copy(255), kTag, sampler);
        // In 3 -> 7, pixels 0..4 of an axis blend two texels on that axis and pixels 5..6 sit past
        // the last texel. So a byte is 0xFD where both axes blend, 0xFE where one does, and 0xFF
        // where neither does.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                std::uint32_t expect = 0;
                if (x < 7 && y < 7) {
                    const int inside = (x <= 4) + (y <= 4);
                    expect = inside == 2 ? 0xFDFDFDFDu : inside == 1 ? 0xFEFEFEFEu : 0xFFFFFFFFu;
                }
                EXPECT_EQ(dst.rows[y][x], expect) << x << "," << y;
            }
        }
    }
}

TEST(CompositingBilinear, TwoTexelsAndNearestCounterpart) {
    const quill::image32 src = Row({0x00000000u, 0xFFFFFFFFu});
    quill::image32 dst = Image(4, 1, 0x12345678u);
    BilinearSampler sampler(src, dst);
    BlitScaledSampled(dst, TRect(0, 0, 4, 1), src, TRect(0, 0, 2, 1), 0, Copy(255), kTag, sampler);
    // The bilinear walk gives the halfway value 0x7F7F7F7F at pixel 1, where nearest repeats texel
    // 0.
    EXPECT_EQ(RowValues(dst), (V{0u, 0x7F7F7F7Fu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    dst.fill(0x12345678u);
    BlitScaled(dst, TRect(0, 0, 4, 1), src, TRect(0, 0, 2, 1), 0, Copy(255), kTag);
    EXPECT_EQ(RowValues(dst), (V{0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu}));
}

TEST(CompositingBilinear, ReadsBeyondTheCellButInsideTheTexture) {
    auto blue = [](std::initializer_list<int> values, const TRect& cell, std::uint8_t flips) {
        std::vector<std::uint32_t> v;
        for (int b : values)
            v.push_back(Px(b, 0, 0, 255));
        const quill::image32 src = Row(v);
        quill::image32 dst = Image(4, 1, 0);
        BilinearSampler sampler(src, dst);
        BlitScaledSampled(dst, TRect(0, 0, 4, 1), src, cell, flips, Copy(255), kTag, sampler);
        return Channel(dst, 0);
    };
    // At pixel 3 the unmirrored cell 0..2 samples at 1.5, blending texel 1 with texel 2 outside
    // the cell. The mirrored cell 2..4 reaches texel 1 on its left, so it also blends a texel
    // outside the cell.
    EXPECT_EQ(blue({0, 0, 255, 255}, TRect(0, 0, 2, 1), 0), (V{0, 0, 0, 127}));
    EXPECT_EQ(blue({255, 255, 0, 0}, TRect(2, 0, 4, 1), 1), (V{0, 0, 0, 127}));
}

TEST(CompositingBilinear, OtherDrawOpsWriteAlphaZero) {
    const quill::image32 src = Image(2, 2, Px(0, 0, 0, 255));
    quill::image32 dst = Image(3, 3, Px(9, 9, 9, 99));
    BilinearSampler sampler(src, dst);
    // The black source adds nothing, so the colour stays 9, but alpha is still written as 0.
    BlitScaledSampled(dst, TRect(0, 0, 3, 3), src, TRect(0, 0, 2, 2), 0,
                      PixelOp<HT::Opaque, BR::Full, DrawOp::Add>(255), kTag, sampler);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(RowValues(dst, y), (V{Px(9, 9, 9, 0), Px(9, 9, 9, 0), Px(9, 9, 9, 0)}));
}

TEST(CompositingBilinear, MaskMembers) {
    const quill::image32 src = Row({Px(5, 5, 5, 0), Px(5, 5, 5, 255)});
    quill::image32 dst = Image(4, 1, Px(1, 2, 3, 44));
    BilinearSampler sampler(src, dst);
    BlitScaledSampled(dst, TRect(0, 0, 4, 1), src, TRect(0, 0, 2, 1), 0, PixelOp<HT::Mask, BR::Full>(255), kTag,
                      sampler);
    // Full rate turns the source alphas 0 and 255 into 0 127 255 255, and the blue byte stays 1.
    // The partial pass at rate 128 below roughly halves these.
    EXPECT_EQ(Channel(dst, 24), (V{0, 127, 255, 255}));
    EXPECT_EQ(Channel(dst, 0), (V{1, 1, 1, 1}));
    BlitScaledSampled(dst, TRect(0, 0, 4, 1), src, TRect(0, 0, 2, 1), 0, PixelOp<HT::Mask, BR::Partial>(128), kTag,
                      sampler);
    EXPECT_EQ(Channel(dst, 24), (V{0, 63, 127, 127}));

    const quill::image32 full = Image(3, 3, 0xFFFFFFFFu);
    quill::image32 six = Image(6, 6, 0);
    BilinearSampler s6(full, six);
    BlitScaledSampled(six, TRect(0, 0, 6, 6), full, TRect(0, 0, 3, 3), 0, PixelOp<HT::Mask, BR::Full>(255), kTag, s6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const int edges = (x >= 4) + (y >= 4);
            EXPECT_EQ(int(six.rows[y][x] >> 24), edges == 0 ? 253 : edges == 1 ? 254 : 255) << x << "," << y;
            EXPECT_EQ(six.rows[y][x] & 0xFFFFFFu, 0u);
        }
    }
}

// ---- displacement ----

namespace {

quill::image32 BlueRow(std::initializer_list<int> values) {
    std::vector<std::uint32_t> v;
    for (int b : values)
        v.push_back(Px(b, 0, 0, 255));
    return Row(v);
}

}  // namespace

TEST(CompositingDisplacement, ReadsInPlace) {
    quill::image32 dst = BlueRow({16, 32, 48, 64, 80, 96, 112});
    const quill::image32 right = Image(6, 1, Px(0x11, 128, 129, 255));
    DisplacementSampler s(right, dst);
    // The row is both read and written. With red 129 each of the six written pixels takes its
    // right neighbour's old blue less one (32 gives 31), and its alpha becomes 0; pixel 6 lies
    // outside.
    BlitUnscaledSampled(dst, TRect(0, 0, 6, 1), right, TRect(0, 0, 6, 1), 0,
                        PixelOp<HT::Displacement, BR::Full>(255), kTag, s);
    EXPECT_EQ(Channel(dst, 0), (V{31, 47, 63, 79, 95, 111, 112}));
    EXPECT_EQ(Channel(dst, 24), (V{0, 0, 0, 0, 0, 0, 255}));

    dst = BlueRow({16, 32, 48, 64, 80, 96, 112});
    const quill::image32 left = Image(6, 1, Px(0x11, 128, 127, 255));
    DisplacementSampler sl(left, dst);
    BlitUnscaledSampled(dst, TRect(0, 0, 6, 1), left, TRect(0, 0, 6, 1), 0,
                        PixelOp<HT::Displacement, BR::Full>(255), kTag, sl);
    // With red 127 the reads go left, into pixels the walk has already rewritten, so every written
    // pixel ends at 16.
    EXPECT_EQ(Channel(dst, 0), (V{16, 16, 16, 16, 16, 16, 112}));
}

TEST(CompositingDisplacement, ScaledMirroredAndClipped) {
    // texel 0 moves the read one column right, texel 1 not at all
    const quill::image32 map = Row({Px(0x11, 128, 129, 255), Px(0x00, 128, 128, 255)});
    quill::image32 dst = BlueRow({0, 100, 200, 50, 77});
    DisplacementSampler16 s16(map, dst);
    BlitScaledSampled(dst, TRect(0, 0, 4, 1), map, TRect(0, 0, 2, 1), 0,
                      PixelOp<HT::Displacement, BR::Full>(255), kTag, s16);
    // Pixels 0 and 1 come from texel 0 and read their right neighbour (100 gives 99, 200 gives
    // 199). Pixels 2 and 3 come from texel 1 and keep 200 and 50.
    EXPECT_EQ(Channel(dst, 0), (V{99, 199, 200, 50, 77}));
    EXPECT_EQ(Channel(dst, 24), (V{0, 0, 0, 0, 255}));

    // mirrored: the map is read from its right end, the row still left to right
    dst = BlueRow({0, 100, 200});
    DisplacementSampler s(map, dst);
    BlitUnscaledSampled(dst, TRect(0, 0, 2, 1), map, TRect(0, 0, 2, 1), 1,
                        PixelOp<HT::Displacement, BR::Full>(255), kTag, s);
    EXPECT_EQ(Channel(dst, 0), (V{0, 199, 200}));

    // partly outside: only the inside part is rewritten
    dst = BlueRow({1, 2, 3, 4, 5});
    const quill::image32 still = Image(4, 1, Px(0, 128, 128, 255));
    DisplacementSampler ss(still, dst);
    // Only destination columns 3 and 4 exist. A map with no displacement keeps their blue but
    // still writes alpha 0.
    BlitUnscaledSampled(dst, TRect(3, 0, 7, 1), still, TRect(0, 0, 4, 1), 0,
                        PixelOp<HT::Displacement, BR::Partial>(128), kTag, ss);
    EXPECT_EQ(Channel(dst, 0), (V{1, 2, 3, 4, 5}));
    EXPECT_EQ(Channel(dst, 24), (V{255, 255, 255, 0, 0}));
}

// ---- mirrored blits crossing an edge draw what the unclipped draw shows there ----

namespace {

enum class Geometry { Unscaled, Nearest, Bilinear };

void Draw(Geometry g, quill::image32& dst, const TRect& d, const quill::image32& src, const TRect& s,
          std::uint8_t flips) {
    // One op for all three geometries; partial-rate overlay makes every result depend on the
    // destination pixel too.
    const PixelOp<HT::Alpha, BR::Partial, DrawOp::Overlay> op(201);
    switch (g) {
    case Geometry::Unscaled:
        BlitUnscaled(dst, d, src, s, flips, op, kTag);
        break;
    case Geometry::Nearest:
        BlitScaled(dst, d, src, s, flips, op, kTag);
        break;
    case Geometry::Bilinear: {
        BilinearSampler sampler(src, dst);
        BlitScaledSampled(dst, d, src, s, flips, op, kTag, sampler);
        break;
    }
    }
}

// Rounds of xor-shift and multiply scatter each index into an unrelated 32-bit value, so any
// misplaced pixel almost surely differs.
std::uint32_t Noise(std::uint32_t i) {
    i ^= i >> 16;
    i *= 0x7feb352du;
    i ^= i >> 15;
    i *= 0x846ca68bu;
    return i ^ (i >> 16);
}

}  // namespace

TEST(CompositingMirrored, CrossingAnEdgeShowsTheUnclippedPicture) {
    quill::image32 src = Image(6, 5, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            src.rows[y][x] = Noise(std::uint32_t(y * 6 + x));
    constexpr int W = 11, H = 9, P = 40;
    for (Geometry g : {Geometry::Unscaled, Geometry::Nearest, Geometry::Bilinear}) {
        // Unscaled draws keep the 6 x 5 size; the scaled walks magnify to 15 x 7.
        const int dw = g == Geometry::Unscaled ? 6 : 15, dh = g == Geometry::Unscaled ? 5 : 7;
        for (std::uint8_t flips : {1, 2, 3}) {
            // offsets cross only the edges of mirrored axes (and every edge unscaled)
            const bool crossX = (flips & 1) || g == Geometry::Unscaled;
            const bool crossY = (flips & 2) || g == Geometry::Unscaled;
            // A crossing axis moves from wholly before the image (-dw-1) to wholly past it (W+1).
            // Other axes stay fully inside at 0..W-dw.
            for (int ox = crossX ? -dw - 1 : 0; ox <= (crossX ? W + 1 : W - dw); ++ox) {
                for (int oy = crossY ? -dh - 1 : 0; oy <= (crossY ? H + 1 : H - dh); ++oy) {
                    quill::image32 small = Image(W, H, 0);
                    // With a 40-pixel margin the big image holds every tested rectangle whole, so
                    // its centre shows the unclipped picture. The small image starts as a copy of
                    // that centre.
                    quill::image32 big = Image(W + 2 * P, H + 2 * P, 0);
                    for (int y = 0; y < H + 2 * P; ++y)
                        for (int x = 0; x < W + 2 * P; ++x)
                            big.rows[y][x] = Noise(std::uint32_t(1000 + y * 977 + x));
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x)
                            small.rows[y][x] = big.rows[y + P][x + P];
                    Draw(g, small, TRect(ox, oy, ox + dw, oy + dh), src, TRect(0, 0, 6, 5), flips);
                    Draw(g, big, TRect(ox + P, oy + P, ox + P + dw, oy + P + dh), src, TRect(0, 0, 6, 5), flips);
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x)
                            ASSERT_EQ(small.rows[y][x], big.rows[y + P][x + P])
                                << int(g) << " flips " << int(flips) << " at " << ox << "," << oy << " pixel "
                                << x << "," << y;
                }
            }
        }
    }
}

// ---- rows wider than one strip of the scaled walks ----

TEST(CompositingWideRows, StripsContinueTheWalk) {
    const quill::image32 src = Row({Px(0, 0, 0, 255), Px(90, 10, 200, 255), Px(255, 255, 255, 255)});
    // Each row is 9001 pixels wide, plus one guard pixel at index W that must survive.
    constexpr int W = 9001;
    for (std::uint8_t flips : {0, 1}) {
        quill::image32 dst = Image(W + 1, 1, kGuard);
        BlitScaled(dst, TRect(0, 0, W, 1), src, TRect(0, 0, 3, 1), flips, Copy(255), kTag);
        for (int k = 0; k < W; ++k) {
            const int col = int(std::int64_t(k) * 3 / W);
            ASSERT_EQ(dst.rows[0][k], src.rows[0][flips ? 2 - col : col]) << k;
        }
        EXPECT_EQ(dst.rows[0][W], kGuard);

        dst.fill(kGuard);
        BilinearSampler sampler(src, dst);
        BlitScaledSampled(dst, TRect(0, 0, W, 1), src, TRect(0, 0, 3, 1), flips, Copy(255), kTag, sampler);
        // The truncated 16.16 step, 196608/9001 = 21. Every pixel must equal the sampler at k*step
        // (mirrored, 2*65536 - k*step), so the walk keeps one accumulator across the row; at k =
        // 9000 it reaches 189000, about 2.88 texels.
        const std::int64_t step = (std::int64_t(3) << 16) / W;
        for (int k = 0; k < W; ++k) {
            const std::int64_t U = flips ? 2 * 65536 - k * step : k * step;
            ASSERT_EQ(dst.rows[0][k], sampler.Sample(U, 0)) << k;
        }
        EXPECT_EQ(dst.rows[0][W], kGuard);
    }
}
