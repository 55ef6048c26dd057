// Worked examples of the tables, the pixel operators, the samplers and the quad records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "compositing/pixel_ops.h"
#include "compositing/quad.h"
#include "compositing/samplers.h"
#include "compositing/tables.h"

namespace {

// Computes a 64-bit FNV-1a hash: each byte is xored in and then the hash is multiplied by the
// prime. It fingerprints a whole 65536-byte table.
std::uint64_t Fnv1a(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Tables are 256 rows of 256 bytes. At(table, s, d) reads entry s * 256 + d, row first.
int At(const std::uint8_t* table, int row, int col) { return table[row * 256 + col]; }

// Packs blue into the low byte, then green and red, with alpha in the top byte.
std::uint32_t Px(int b, int g, int r, int a) {
    return std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16) | (std::uint32_t(a) << 24);
}
int B(std::uint32_t p) { return int(p & 0xFF); }
int R(std::uint32_t p) { return int((p >> 16) & 0xFF); }
int A(std::uint32_t p) { return int(p >> 24); }

quill::image32 Image(int w, int h, std::uint32_t fill) {
    quill::image32 img;
    img.create(w, h);
    img.fill(fill);
    return img;
}

}  // namespace

TEST(CompositingTables, SoftLightReferenceValues) {
    const struct {
        int s, d, v;
    } refs[] = {{0, 64, 16},    {0, 128, 64},  {64, 128, 90},  {127, 128, 127}, {160, 50, 69},
                {200, 100, 140}, {255, 1, 15}, {255, 100, 159}, {32, 240, 229}};
    // The loop over s also pins every row's ends: d = 0 gives 0 and d = 255 gives 255, whatever s
    // is.
    for (const auto& r : refs)
        EXPECT_EQ(At(SoftLightTable, r.s, r.d), r.v) << "s=" << r.s << " d=" << r.d;
    for (int s = 0; s < 256; ++s) {
        EXPECT_EQ(At(SoftLightTable, s, 0), 0) << s;
        EXPECT_EQ(At(SoftLightTable, s, 255), 255) << s;
    }
}

// Row 128 only ever lowers d by one, never raises it. Of the 256 entries, 143 are lowered; for
// example d = 128 gives 127, while d = 255 stays 255.
TEST(CompositingTables, SoftLightRow128IsNotTheIdentity) {
    int lowered = 0;
    for (int d = 0; d < 256; ++d) {
        const int v = At(SoftLightTable, 128, d);
        ASSERT_TRUE(v == d || v == d - 1) << d;
        // d - 1 exactly where the double d * (1/255) lies below d / 255
        const double x = double(static_cast<long double>(d) * (1.0L / 255.0L));
        const bool below = static_cast<long double>(x) * 255.0L < static_cast<long double>(d);
        EXPECT_EQ(v == d - 1, below) << d;
        lowered += v == d - 1;
    }
    EXPECT_EQ(lowered, 143);
    for (int d = 1; d <= 32; ++d)
        EXPECT_EQ(At(SoftLightTable, 128, d), d - 1) << d;
    EXPECT_EQ(At(SoftLightTable, 128, 33), 33);
    EXPECT_EQ(At(SoftLightTable, 128, 34), 33);
    EXPECT_EQ(At(SoftLightTable, 128, 64), 63);
    EXPECT_EQ(At(SoftLightTable, 128, 65), 64);
    EXPECT_EQ(At(SoftLightTable, 128, 68), 67);
    EXPECT_EQ(At(SoftLightTable, 128, 69), 68);
    EXPECT_EQ(At(SoftLightTable, 128, 251), 250);
    EXPECT_EQ(At(SoftLightTable, 128, 128), 127);
    EXPECT_EQ(At(SoftLightTable, 128, 255), 255);
}

TEST(CompositingTables, IntegerTablesReferenceValuesAndRows) {
    // Dodge (128, 100): 100 < 127, so the result is 25500 / 127 = 200. Burn (128, 200): 128 > 55,
    // so the result is 255 - 14025 / 128 = 255 - 109 = 146.
    EXPECT_EQ(At(ColorDodgeTable, 128, 100), 200);
    EXPECT_EQ(At(ColorDodgeTable, 200, 54), 250);
    EXPECT_EQ(At(ColorDodgeTable, 128, 127), 255);
    EXPECT_EQ(At(ColorBurnTable, 128, 200), 146);
    EXPECT_EQ(At(ColorBurnTable, 200, 100), 58);
    EXPECT_EQ(At(ColorBurnTable, 128, 128), 2);
    EXPECT_EQ(At(ColorBurnTable, 128, 100), 0);
    // Product (255, 255) is 65025 >> 8 = 254, so even full times full loses one.
    EXPECT_EQ(At(ProductTable, 255, 255), 254);
    EXPECT_EQ(At(ProductTable, 128, 128), 64);
    EXPECT_EQ(At(ProductTable, 1, 255), 0);
    for (int d = 0; d < 256; ++d) {
        EXPECT_EQ(At(ColorDodgeTable, 255, d), 255);
        EXPECT_EQ(At(ColorDodgeTable, 0, d), d);
        EXPECT_EQ(At(ColorBurnTable, 0, d), 0);
        EXPECT_EQ(At(ColorBurnTable, 255, d), d);
    }
    // Whole tables against the formulas.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // Dodge saturates to 255 once b >= 255 - a, which also keeps a = 255 from dividing by
            // zero. Burn gives 0 once a <= 255 - b, which covers a = 0.
            const int dodge = b < 255 - a ? (b * 255) / (255 - a) : 255;
            const int burn = a > 255 - b ? 255 - ((255 - b) * 255) / a : 0;
            ASSERT_EQ(At(ColorDodgeTable, a, b), dodge) << a << "," << b;
            ASSERT_EQ(At(ColorBurnTable, a, b), burn) << a << "," << b;
            // The product table is symmetric, so its argument order does not matter. Dodge and
            // burn are not symmetric.
            ASSERT_EQ(At(ProductTable, a, b), (a * b) >> 8) << a << "," << b;
            ASSERT_EQ(At(ProductTable, a, b), At(ProductTable, b, a));
        }
    }
}

// These hashes pin every byte of each table, so any change in how a table is generated fails here,
// even where the spot checks still pass.
TEST(CompositingTables, Checksums) {
    EXPECT_EQ(Fnv1a(SoftLightTable, 65536), 0x979b0d11a28bf76full);
    EXPECT_EQ(Fnv1a(ColorDodgeTable, 65536), 0x01cc0fde7cf723d5ull);
    EXPECT_EQ(Fnv1a(ColorBurnTable, 65536), 0x6957986d39d788d5ull);
    EXPECT_EQ(Fnv1a(ProductTable, 65536), 0x5ad7c3f80d889fbdull);
}

// Calling both initialisers again must leave SoftLightTable byte-identical to its state before the
// calls.
TEST(CompositingTables, InitialisersRunOnce) {
    const std::uint64_t before = Fnv1a(SoftLightTable, 65536);
    InitBlendTables();
    InitProductTable();
    EXPECT_EQ(Fnv1a(SoftLightTable, 65536), before);
}

// ---- pixel operators ----

using namespace std;

// Builds a PixelOp with the given rate, applies it to a copy of d, and returns that copy.
template <HandlingType H, BlendRate Rt, DrawOp Op = DrawOp::Alpha>
std::uint32_t Apply(std::uint32_t d, std::uint32_t s, std::uint8_t rate = 255) {
    PixelOp<H, Rt, Op> op(rate);
    op(d, s);
    return d;
}

TEST(CompositingOperators, AlphaHandling) {
    using HT = HandlingType;
    using BR = BlendRate;
    // opaque white over transparent black
    EXPECT_EQ((Apply<HT::Alpha, BR::Full>(0x00000000u, 0xFFFFFFFFu)), Px(254, 254, 254, 255));
    // S.a = 0: colour unchanged, alpha 0
    EXPECT_EQ((Apply<HT::Alpha, BR::Full, DrawOp::Add>(Px(10, 20, 30, 200), Px(255, 255, 255, 0))),
              Px(10, 20, 30, 0));
    // At partial rate a zero source alpha also leaves the colour and writes alpha 0.
    EXPECT_EQ((Apply<HT::Alpha, BR::Partial>(Px(10, 20, 30, 200), Px(255, 255, 255, 0), 200)), Px(10, 20, 30, 0));
    // rate 128, S.a 255: k = 127; white over black gives floor(255 * 127 / 256) = 126
    EXPECT_EQ((Apply<HT::Alpha, BR::Partial>(Px(0, 0, 0, 9), Px(255, 255, 255, 255), 128)), Px(126, 126, 126, 255));
    // black over white at k = 127: 255 + floor(-255 * 127 / 256) = 128
    EXPECT_EQ((Apply<HT::Alpha, BR::Partial>(Px(255, 255, 255, 0), Px(0, 0, 0, 255), 128)), Px(128, 128, 128, 255));
    // the alpha byte written is S's, not multiplied by the rate
    EXPECT_EQ(A(Apply<HT::Alpha, BR::Partial>(0, Px(0, 0, 0, 77), 3)), 77);
}

TEST(CompositingOperators, OpaqueHandling) {
    using HT = HandlingType;
    using BR = BlendRate;
    // Full-rate Add of white over black gives 254 in every channel, and the Opaque handling writes
    // alpha 0.
    EXPECT_EQ((Apply<HT::Opaque, BR::Full, DrawOp::Add>(Px(0, 0, 0, 255), Px(255, 255, 255, 255))),
              Px(254, 254, 254, 0));
    // Full-rate DrawOp::Alpha under Opaque copies the source pixel whole, alpha byte included,
    // even when that alpha is 0.
    EXPECT_EQ((Apply<HT::Opaque, BR::Full>(Px(1, 2, 3, 4), Px(9, 8, 7, 6))), Px(9, 8, 7, 6));
    EXPECT_EQ((Apply<HT::Opaque, BR::Full>(Px(1, 2, 3, 4), Px(9, 8, 7, 0))), Px(9, 8, 7, 0));
    // At partial rate the Opaque result alpha is 0, whatever the source or destination alpha.
    EXPECT_EQ(A(Apply<HT::Opaque, BR::Partial>(Px(1, 2, 3, 77), Px(9, 8, 7, 255), 100)), 0);
    EXPECT_EQ(A(Apply<HT::Opaque, BR::Partial, DrawOp::Mul>(Px(1, 2, 3, 77), Px(9, 8, 7, 0), 100)), 0);
    // rate 128: white over black and black over white both give 127
    EXPECT_EQ((Apply<HT::Opaque, BR::Partial>(Px(0, 0, 0, 255), Px(255, 255, 255, 255), 128)), Px(127, 127, 127, 0));
    EXPECT_EQ((Apply<HT::Opaque, BR::Partial>(Px(255, 255, 255, 255), Px(0, 0, 0, 255), 128)), Px(127, 127, 127, 0));
    // rate 1 and 254
    EXPECT_EQ((Apply<HT::Opaque, BR::Partial>(Px(255, 255, 255, 0), Px(0, 0, 0, 0), 1)), Px(254, 254, 254, 0));
    EXPECT_EQ((Apply<HT::Opaque, BR::Partial>(Px(0, 0, 0, 0), Px(255, 255, 255, 0), 1)), Px(0, 0, 0, 0));
    EXPECT_EQ((Apply<HT::Opaque, BR::Partial>(Px(0, 0, 0, 0), Px(255, 255, 255, 0), 254)), Px(253, 253, 253, 0));
    // the source alpha plays no part
    EXPECT_EQ((Apply<HT::Opaque, BR::Partial, DrawOp::Screen>(Px(3, 90, 200, 5), Px(40, 50, 60, 0), 77)),
              (Apply<HT::Opaque, BR::Partial, DrawOp::Screen>(Px(3, 90, 200, 5), Px(40, 50, 60, 255), 77)));
    // darken, lighten at full rate
    EXPECT_EQ((Apply<HT::Opaque, BR::Full, DrawOp::Darken>(Px(100, 50, 0, 0), Px(30, 200, 0, 0))), Px(30, 50, 0, 0));
    EXPECT_EQ((Apply<HT::Opaque, BR::Full, DrawOp::Lighten>(Px(0, 10, 0, 0), Px(255, 10, 0, 0))), Px(254, 10, 0, 0));
}

// Blend takes (d, s). For example, SoftLight (100, 200) equals table entry (200, 100). Screen can
// return 256, one above a byte, as the two Screen lines show.
TEST(CompositingOperators, DrawOpBlendValues) {
    using namespace pixel_detail;
    EXPECT_EQ(Blend<DrawOp::Overlay>(255, 128), 255u);
    EXPECT_EQ(Blend<DrawOp::Overlay>(127, 255), 253u);
    EXPECT_EQ(Blend<DrawOp::HardLight>(128, 255), 255u);
    EXPECT_EQ(Blend<DrawOp::HardLight>(255, 127), 253u);
    EXPECT_EQ(Blend<DrawOp::HardLight>(128, 129), 129u);
    EXPECT_EQ(Blend<DrawOp::Exclusion>(255, 255), 2u);
    EXPECT_EQ(Blend<DrawOp::Exclusion>(128, 128), 128u);
    EXPECT_EQ(Blend<DrawOp::Screen>(1, 255), 256u);
    EXPECT_EQ(Blend<DrawOp::Screen>(255, 255), 256u);
    EXPECT_EQ(Blend<DrawOp::SoftLight>(100, 200), unsigned(At(SoftLightTable, 200, 100)));
    EXPECT_EQ(Blend<DrawOp::ColorDodge>(54, 200), 250u);
    EXPECT_EQ(Blend<DrawOp::ColorBurn>(100, 200), 58u);
}

TEST(CompositingOperators, DrawOpsThroughTheOperators) {
    using HT = HandlingType;
    using BR = BlendRate;
    // screen: d = 1, s = 255, k = 255 gives 255; at rate 254 254, and over 0 253
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::Screen>(Px(1, 0, 0, 0), Px(255, 0, 0, 0))), 255);
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Partial, DrawOp::Screen>(Px(1, 0, 0, 0), Px(255, 0, 0, 0), 254)), 254);
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Partial, DrawOp::Screen>(Px(0, 0, 0, 0), Px(255, 0, 0, 0), 254)), 253);
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::Screen>(Px(0, 0, 0, 0), Px(255, 0, 0, 0))), 254);
    // hardlight with k = 0 leaves the colour; s = 0 over d = 8 at rate 100 gives 4
    EXPECT_EQ((Apply<HT::Alpha, BR::Full, DrawOp::HardLight>(Px(8, 9, 10, 1), Px(0, 0, 0, 0))), Px(8, 9, 10, 0));
    EXPECT_EQ((Apply<HT::Opaque, BR::Partial, DrawOp::HardLight>(Px(8, 8, 8, 0), Px(0, 0, 0, 0), 100)),
              Px(4, 4, 4, 0));
    // hardlight s = 129 over d = 128 at full rate: B = 129 > d, the channel stays 128
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::HardLight>(Px(128, 0, 0, 0), Px(129, 0, 0, 0))), 128);
    // overlay at rate 254: each channel from its own bytes
    EXPECT_EQ((Apply<HT::Opaque, BR::Partial, DrawOp::Overlay>(Px(200, 10, 0, 0), Px(200, 10, 0, 0), 254)),
              Px(230, 0, 0, 0));
    EXPECT_EQ((Apply<HT::Opaque, BR::Full, DrawOp::Overlay>(Px(255, 64, 0, 0), Px(255, 32, 0, 0))), Px(255, 16, 0, 0));
    EXPECT_EQ((Apply<HT::Opaque, BR::Full, DrawOp::HardLight>(Px(64, 255, 0, 0), Px(32, 255, 0, 0))),
              Px(16, 255, 0, 0));
    // exclusion of 255 over 255, sub, mul and darken store B
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::Exclusion>(Px(255, 0, 0, 0), Px(255, 0, 0, 0))), 2);
    // Mul matches the product rule: 200 * 100 = 20000, and 20000 >> 8 = 78.
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::Sub>(Px(200, 0, 0, 0), Px(100, 0, 0, 0))), 45);
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::Mul>(Px(200, 0, 0, 0), Px(100, 0, 0, 0))), 78);
    // a table entry equal to d or d + 1 leaves the channel, one below d becomes the channel
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::SoftLight>(Px(128, 0, 0, 0), Px(128, 0, 0, 0))), 127);
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::SoftLight>(Px(33, 0, 0, 0), Px(128, 0, 0, 0))), 33);
    // softlight, dodge and burn read entry s * 256 + d: exchanging d and s reads another
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::ColorBurn>(Px(100, 0, 0, 0), Px(200, 0, 0, 0))), 58);
    // Swapped operands read ColorBurnTable(100, 200) = 255 - (55 * 255) / 100 = 255 - 140 = 115.
    // Since 115 is not above d = 200, the expected value is 115.
    EXPECT_EQ(B(Apply<HT::Opaque, BR::Full, DrawOp::ColorBurn>(Px(200, 0, 0, 0), Px(100, 0, 0, 0))),
              At(ColorBurnTable, 100, 200) > 200 ? At(ColorBurnTable, 100, 200) - 1 : At(ColorBurnTable, 100, 200));
}

TEST(CompositingOperators, MaskAndDisplacement) {
    using HT = HandlingType;
    using BR = BlendRate;
    // The Mask colour is kept and the alpha becomes floor(S.a * rate / 256). Here 200 * 100 / 256
    // = 78. The lines below give 255 * 128 / 256 → 127, 1 * 128 / 256 → 0, 255 * 254 / 256 → 253
    // and 255 * 1 / 256 → 0.
    EXPECT_EQ((Apply<HT::Mask, BR::Partial>(Px(1, 2, 3, 4), Px(50, 60, 70, 200), 100)), Px(1, 2, 3, 78));
    EXPECT_EQ((Apply<HT::Mask, BR::Full>(Px(10, 20, 30, 200), Px(90, 90, 90, 0))), Px(10, 20, 30, 0));
    EXPECT_EQ(A(Apply<HT::Mask, BR::Partial>(0, Px(0, 0, 0, 255), 128)), 127);
    EXPECT_EQ(A(Apply<HT::Mask, BR::Partial>(0, Px(0, 0, 0, 1), 128)), 0);
    EXPECT_EQ(A(Apply<HT::Mask, BR::Partial>(0, Px(0, 0, 0, 255), 254)), 253);
    EXPECT_EQ(A(Apply<HT::Mask, BR::Partial>(0xFFFFFFFFu, Px(0, 0, 0, 255), 1)), 0);
    // a sample of the pixel's own colour changes only the alpha byte
    EXPECT_EQ((Apply<HT::Displacement, BR::Full>(Px(5, 6, 7, 8), Px(5, 6, 7, 200))), Px(5, 6, 7, 0));
    EXPECT_EQ((Apply<HT::Displacement, BR::Partial>(Px(5, 6, 7, 8), Px(5, 6, 7, 200), 99)), Px(5, 6, 7, 0));
    // full rate, alpha 255: (255 * P.c + d) >> 8
    EXPECT_EQ((Apply<HT::Displacement, BR::Full>(Px(10, 200, 0, 8), Px(250, 20, 255, 255))),
              Px((255 * 250 + 10) >> 8, (255 * 20 + 200) >> 8, (255 * 255 + 0) >> 8, 0));
    // A source alpha of 0 leaves the destination colour unchanged.
    EXPECT_EQ((Apply<HT::Displacement, BR::Full>(Px(10, 200, 0, 8), Px(250, 20, 255, 0))), Px(10, 200, 0, 0));
    // rate 128, alpha 255: k = 127
    EXPECT_EQ(B(Apply<HT::Displacement, BR::Partial>(Px(0, 0, 0, 0), Px(255, 0, 0, 255), 128)), 126);
}

// ---- samplers ----

TEST(CompositingSamplers, BilinearOfAllOnes) {
    // Coordinates are 16.16 fixed point, so 65536 is one texel. Each axis that is blended lowers a
    // full channel by one: one axis gives 0xFE and both give 0xFD. Negative coordinates, and
    // coordinates at or past the last column or row, are not blended on that axis.
    quill::image32 src = Image(4, 3, 0xFFFFFFFFu);
    quill::image32 dst = Image(1, 1, 0);
    BilinearSampler s(src, dst);
    const std::int64_t bx = 3 * 65536, by = 2 * 65536;
    EXPECT_EQ(s.Sample(-5, -5), 0xFFFFFFFFu);
    EXPECT_EQ(s.Sample(bx, by), 0xFFFFFFFFu);
    EXPECT_EQ(s.Sample(-1, by + 7), 0xFFFFFFFFu);
    EXPECT_EQ(s.Sample(bx + 100, -1), 0xFFFFFFFFu);
    EXPECT_EQ(s.Sample(-1, 65536 + 5), 0xFEFEFEFEu);
    EXPECT_EQ(s.Sample(70000, by), 0xFEFEFEFEu);
    EXPECT_EQ(s.Sample(70000, 70000), 0xFDFDFDFDu);
}

TEST(CompositingSamplers, BilinearAtExactTexels) {
    quill::image32 src = Image(3, 3, Px(100, 1, 0, 255));
    quill::image32 dst = Image(1, 1, 0);
    BilinearSampler s(src, dst);
    // inside both: t - 2 (at least 0); on an edge band: t - 1; at the corner: unchanged
    EXPECT_EQ(s.Sample(65536, 65536), Px(98, 0, 0, 253));
    EXPECT_EQ(s.Sample(2 * 65536, 65536), Px(99, 0, 0, 254));
    EXPECT_EQ(s.Sample(65536, -3), Px(99, 0, 0, 254));
    EXPECT_EQ(s.Sample(2 * 65536, 2 * 65536), Px(100, 1, 0, 255));
    // right band at U = (w - 1) << 16: blended only vertically
    src.rows[1][2] = Px(200, 0, 0, 255);
    // The row weights 0x8000 and 0x7FFF sum to 0xFFFF, not 0x10000. So 100 and 200 give 9830200 >>
    // 16 = 149, not 150, and this same shortfall is why constant images lose one.
    EXPECT_EQ(B(s.Sample(2 * 65536, 65536 + 0x8000)), (100 * 0x8000 + 200 * 0x7FFF) >> 16);
}

TEST(CompositingSamplers, BilinearTwoByTwoAndNarrowSources) {
    quill::image32 src = Image(2, 2, 0);
    src.rows[0][1] = src.rows[1][1] = Px(0, 0, 255, 0);
    quill::image32 dst = Image(1, 1, 0);
    BilinearSampler s(src, dst);
    // Blending only columns would give 255 * 0x7FFF >> 16 = 127. The expected 126 shows that V = 0
    // is also blended vertically.
    EXPECT_EQ(R(s.Sample(0x8000, 0)), 126);
    EXPECT_EQ(s.Sample(-1, 0), src.rows[0][0]);  // U = -1: column 0 unblended
    // With U = -1, column 0 is read on its own. Both of its rows have red 0, so the result is 0
    // even at V = 0x8000.
    EXPECT_EQ(R(s.Sample(-1, 0x8000)), 0);

    quill::image32 narrow = Image(1, 3, Px(7, 7, 7, 7));
    narrow.rows[1][0] = Px(9, 9, 9, 9);
    BilinearSampler n(narrow, dst);
    // A source one column wide is never blended horizontally. V = 2 * 65536 is the last row, so
    // that axis is not blended either.
    EXPECT_EQ(n.Sample(0, 2 * 65536), Px(7, 7, 7, 7));  // never blended across
    EXPECT_EQ(n.Sample(12345, 65536 * 3), Px(7, 7, 7, 7));
    quill::image32 one = Image(1, 1, 0x12345678u);
    BilinearSampler o(one, dst);
    // For a 1×1 source, every coordinate returns the single texel unchanged.
    EXPECT_EQ(o.Sample(0, 0), 0x12345678u);
    EXPECT_EQ(o.Sample(0x7FFF, 99999), 0x12345678u);
}

TEST(CompositingSamplers, Nearest) {
    quill::image32 src = Image(3, 2, 0);
    for (int x = 0; x < 3; ++x)
        src.rows[0][x] = std::uint32_t(x);
    quill::image32 dst = Image(1, 1, 0);
    NearestSampler s(src, dst);
    // Nearest takes the whole-texel part and clamps it to [0, w - 1]. For example, 0x1FFFF gives
    // 1, while 3 * 65536 and 1 << 40 both clamp to 2.
    EXPECT_EQ(s.Sample(-1, 0), 0u);
    EXPECT_EQ(s.Sample(0x1FFFF, 0), 1u);
    EXPECT_EQ(s.Sample(3 * 65536, 0), 2u);
    EXPECT_EQ(s.Sample(std::int64_t(1) << 40, -5), 2u);
}

TEST(CompositingSamplers, Displacement) {
    quill::image32 dst = Image(3000, 2, 0);
    // Every destination pixel holds its own column number, so the returned value reads off which
    // column was sampled.
    for (int x = 0; x < 3000; ++x)
        dst.rows[0][x] = dst.rows[1][x] = std::uint32_t(x);
    quill::image32 map = Image(1, 1, 0);
    DisplacementSampler s(map, dst);
    auto at = [&](std::uint32_t texel, int x, int y = 0) {
        map.rows[0][0] = texel;
        return s.Sample(x, y, 0, 0);
    };
    // Here the result's top byte is the map texel's alpha, 9.
    EXPECT_EQ(at(Px(0x30, 0, 0, 9), 100), 100u | (9u << 24));             // low nibble 0
    EXPECT_EQ(at(Px(0xF1, 128, 0, 0), 2500), 580u);                        // 1920 to the left
    EXPECT_EQ(at(Px(0xF1, 128, 0, 0), 100), 0u);                           // clamped to column 0
    EXPECT_EQ(at(Px(0x12, 128, 255, 0), 100), 163u);                       // (127 * 1) / 2 = 63
    EXPECT_EQ(at(Px(0x11, 128, 255, 0), 100), 227u);                       // 127 right, none down
    // The offset division truncates toward zero: -1 / 2 gives 0, but -3 / 2 gives -1.
    EXPECT_EQ(at(Px(0x12, 128, 127, 0), 100), 100u);                       // -1 / 2 = 0
    EXPECT_EQ(at(Px(0x12, 128, 125, 0), 100), 99u);                        // -3 / 2 = -1
    // A downward offset past the last row is clamped to row 1, whose pixels also hold x, so the
    // result is still 7.
    EXPECT_EQ(at(Px(0x11, 255, 128, 0), 7, 0), 7u);                        // down, clamped to row 1
    DisplacementSampler16 s16(map, dst);
    map.rows[0][0] = Px(0x11, 128, 129, 0);
    // Map coordinates far outside the 1×1 map still read its one texel. Red 129 moves one column
    // to the right, giving 11.
    EXPECT_EQ(s16.Sample(10, 0, -70000, 99 * 65536), 11u);  // map coordinates clamped
}

// ---- quad records ----

TEST(CompositingQuads, Records) {
    // A new quad has no vertices. With three vertices, MakeQuadEdges closes the loop with an edge
    // from vertex 2 back to vertex 0.
    TexturedQuad q;
    EXPECT_EQ(q.count, 0);
    q.AddVertex(0, 1, 2, 3);
    q.AddVertex(4, 5, 6, 7);
    q.AddVertex(8, 9, 10, 11);
    QuadEdgeList three = MakeQuadEdges(q);
    ASSERT_EQ(three.count, 3);
    EXPECT_EQ(three.edge[2].first, &q.vertex[2]);
    EXPECT_EQ(three.edge[2].second, &q.vertex[0]);
    q.AddVertex(12, 13, 14, 15);
    // A fifth AddVertex is dropped, so count stays 4 and vertex 3 keeps its values.
    q.AddVertex(99, 99, 99, 99);
    EXPECT_EQ(q.count, 4);
    EXPECT_EQ(q.vertex[3].x, 12.0);
    EXPECT_EQ(q.vertex[3].v, 15.0);
    QuadEdgeList four = MakeQuadEdges(q);
    ASSERT_EQ(four.count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(four.edge[i].first, &q.vertex[i]);
        EXPECT_EQ(four.edge[i].second, &q.vertex[(i + 1) % 4]);
    }
    // AddEdge on a full four-edge list changes nothing: count stays 4 and edge 3 still ends at
    // vertex 0.
    four.AddEdge(q.vertex[0], q.vertex[2]);
    EXPECT_EQ(four.count, 4);
    EXPECT_EQ(four.edge[3].second, &q.vertex[0]);
    // DoublePoint converts TPoint's coordinates to double, keeping the sign.
    const DoublePoint p(TPoint(-3, 7));
    EXPECT_EQ(p.x, -3.0);
    EXPECT_EQ(p.y, 7.0);
}
