// Coloured polygons: the four-corner gradient, its operator, the unrotated and rotated
// fills against the scalar model, and the coverage shared with rotated image cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "compositing/polygon.h"
#include "compositing/rotmodel/harness.h"
#include "compositing/rotmodel/rot_model.h"
#include "compositing/rotated/blit_rotated.h"

namespace {

using rotharness::Guarded;
using rotmodel::Img;
constexpr double kPi = std::numbers::pi;
// All four corners are opaque white; used where only coverage or rounding loss matters.
const PolygonColors kWhite(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
// Four distinct corners with different alphas.
const PolygonColors kMixed(0xFF2040E0u, 0xC0F01010u, 0x8010E060u, 0xFFFFFF00u);

// Passes the four corners to the model in the same tl, tr, bl, br order.
rotmodel::Colors M(const PolygonColors& c) { return {c.tl, c.tr, c.bl, c.br}; }

quill::image32 Solid(int w, int h, std::uint32_t v) {
    quill::image32 img;
    img.create(w, h);
    img.fill(v);
    return img;
}

TEST(PolygonGradient, CornersCentreAndOperator) {
    // Even all-white corners lose value: 0xFDFDFDFD at a corner, 0xFCFCFCFC halfway along the top
    // edge and 0xFBFBFBFB at the centre. Here u and v span 0..255.
    EXPECT_EQ(SampleGradient(kWhite, 0, 0), 0xFDFDFDFDu);
    EXPECT_EQ(SampleGradient(kWhite, 255, 255), 0xFDFDFDFDu);
    EXPECT_EQ(SampleGradient(kWhite, 128, 0), 0xFCFCFCFCu);
    EXPECT_EQ(SampleGradient(kWhite, 128, 128), 0xFBFBFBFBu);
    // With only the top-left corner set, the far corners sample to 0.
    const PolygonColors tlOnly(0xFFFFFFFFu, 0, 0, 0);
    EXPECT_EQ(SampleGradient(tlOnly, 0, 0), 0xFDFDFDFDu);
    EXPECT_EQ(SampleGradient(tlOnly, 255, 0), 0u);
    EXPECT_EQ(SampleGradient(tlOnly, 255, 255), 0u);
    // Every 17th u and every 15th v of the mixed gradient must equal the model's value. ASSERT
    // stops at the first mismatch and reports u, v.
    for (std::uint32_t u = 0; u < 256; u += 17)
        for (std::uint32_t v = 0; v < 256; v += 15)
            ASSERT_EQ(SampleGradient(kMixed, u, v), rotmodel::Gradient(M(kMixed), int(u), int(v))) << u << "," << v;

    quill::image32 img = Solid(1, 1, 0xFF000000u);
    // A 1 x 1 fill over opaque black samples the 0xFDFDFDFD corner: full rate gives 0xFDFAFAFA and
    // rate 128 gives 0xFE7C7C7C.
    FillGradientRect(img, {0, 0, 1, 1}, {0, 0, 256, 256}, kWhite, GradientOp<BlendRate::Full>());
    EXPECT_EQ(img.rows[0][0], 0xFDFAFAFAu);
    img.fill(0xFF000000u);
    FillGradientRect(img, {0, 0, 1, 1}, {0, 0, 256, 256}, kWhite, GradientOp<BlendRate::Partial>(128));
    EXPECT_EQ(img.rows[0][0], 0xFE7C7C7Cu);
}

// The u used by each column of a one-row fill, read back through distinct gradient colours.
std::vector<int> UsedColumns(const TRect& rect, int width) {
    // The corners are black on the left and white on the right, so colour varies with u only. Each
    // column's pixel is matched against the modelled colours for u = 0, 1, ..., and the first
    // equal u wins, or -1 if none matches. Where the ramp repeats a colour, the reported u can be
    // lower than the one drawn.
    const PolygonColors ramp(0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu);
    quill::image32 img = Solid(width, 1, 0);
    FillGradientRect(img, rect, {0, 0, 256, 256}, ramp, GradientOp<BlendRate::Full>());
    std::vector<int> us;
    for (int x = 0; x < width; ++x) {
        int found = -1;
        for (int u = 0; u < 256 && found < 0; ++u) {
            const std::uint32_t p = rotmodel::GradientBlend(0, rotmodel::Gradient(M(ramp), u, 0), 255);
            if (p == img.rows[0][x]) found = u;
        }
        us.push_back(found);
    }
    return us;
}

TEST(PolygonGradient, UnrotatedFillStepsByAccumulators) {
    // The ramp's colour rises with u but repeats some values; compare against the model too.
    std::vector<int> u256 = UsedColumns({0, 0, 256, 1}, 256);
    // Only column 0 is checked directly, as u = 0.
    EXPECT_EQ(u256.front(), 0);
    // The rect -128..128 on a 10-wide image makes column x use u = 128 + x. The check compares
    // colours, not u, because a repeated colour reports an earlier u.
    std::vector<int> u10 = UsedColumns({-128, 0, 128, 1}, 10);
    for (int x = 0; x < 10; ++x) {
        const PolygonColors ramp(0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu);
        EXPECT_EQ(rotmodel::GradientBlend(0, rotmodel::Gradient(M(ramp), u10[x], 0), 255),
                  rotmodel::GradientBlend(0, rotmodel::Gradient(M(ramp), 128 + x, 0), 255));
    }
    // Widths 100, 256 and 512 and clipped rectangles against the model.
    const std::vector<TRect> rects = {{0, 0, 100, 3},  {3, 1, 259, 4},   {-40, -2, 472, 6}, {-128, 0, 128, 1},
                                      {5, 5, 6, 6},    {10, -300, 20, 300}, {0, 0, 0, 5},   {600, 0, 700, 5}};
    // Each rect is drawn at rates 255, 254 and 77 and checked against the model's GradientRect.
    // The rects cover several cases: partly off the image, a single pixel, taller than the image,
    // zero width, and wholly to the right.
    for (const TRect& r : rects)
        for (int rate : {255, 254, 77}) {
            // Model() snapshots the target before drawing, so the expectation starts from the same
            // pixels.
            Guarded dst(300, 8, 3);
            Img expect = dst.Model();
            rotmodel::GradientRect(expect, rotharness::R(r), M(kMixed), rate);
            RenderColoredPolygon(dst.image, r, {0, 0}, 0.0, kMixed, std::uint8_t(rate));
            ASSERT_TRUE(dst.GuardIntact());
            ASSERT_TRUE(dst.Model() == expect) << r.Left << "," << r.Top << "," << r.Right << " rate " << rate;
        }
}

TEST(PolygonRotated, WorkedExamples) {
    const PolygonColors c(0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu);
    auto at = [&](int u, int v) { return rotmodel::GradientBlend(0, rotmodel::Gradient(M(c), u, v), 255); };
    quill::image32 img = Solid(12, 12, 0);
    // A quarter turn of the 10 x 10 rect still covers exactly x < 10 and y < 10. Here u runs down
    // the rows (12 at y = 0, 242 at y = 9) and v runs across the columns in reverse (255 at x = 0,
    // 25 at x = 9).
    EXPECT_TRUE(BlitGradientRotated(img, {0, 0, 10, 10}, {0, 0}, kPi / 2, c, GradientOp<BlendRate::Full>()));
    EXPECT_EQ(img.rows[0][0], at(12, 255));
    EXPECT_EQ(img.rows[0][9], at(12, 25));
    EXPECT_EQ(img.rows[9][9], at(242, 25));
    EXPECT_EQ(img.rows[9][0], at(242, 255));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(img.rows[y][x] != 0, x < 10 && y < 10) << x << "," << y;

    img.fill(0);
    // A half turn covers rows 1..10 instead of 0..9, one row lower.
    BlitGradientRotated(img, {0, 0, 10, 10}, {0, 0}, kPi, c, GradientOp<BlendRate::Full>());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(img.rows[y][x] != 0, x < 10 && y >= 1 && y <= 10) << x << "," << y;

    quill::image32 big = Solid(24, 24, 0);
    // A turn of 1e-6 covers x = 9..18 and y = 10..19, one column left of the rect 10..20.
    BlitGradientRotated(big, {10, 10, 20, 20}, {0, 0}, 0.000001, c, GradientOp<BlendRate::Full>());
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(big.rows[y][x] != 0, x >= 9 && x <= 18 && y >= 10 && y <= 19) << x << "," << y;
}

TEST(PolygonRotated, ScanConversionExamples) {
    const PolygonColors c(0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu);
    auto at = [&](int u, int v) { return rotmodel::GradientBlend(0, rotmodel::Gradient(M(c), u, v), 255); };
    // Builds a quad over the row band y0..y1, with u running from ul at xl to ur at xr and v fixed
    // at 0.
    auto rowQuad = [](double xl, double xr, double ul, double ur, double y0, double y1) {
        TexturedQuad q;
        q.AddVertex(xl, y0, ul, 0);
        q.AddVertex(xr, y0, ur, 0);
        q.AddVertex(xr, y1, ur, 0);
        q.AddVertex(xl, y1, ul, 0);
        return q;
    };
    quill::image32 img = Solid(10, 1, 0);
    // The left crossing at -1.5 is cut to column 0, with u moved 1.5 steps of 255 / 6 = 42.5,
    // giving 63. Each column adds 42.5 more (106, 148, 191), and the crossing at 4.5 ends the span
    // before column 4.
    EXPECT_TRUE(FillGradientQuad(img, rowQuad(-1.5, 4.5, 0, 255, -0.5, 0.5), c, GradientOp<BlendRate::Full>()));
    const int us[] = {63, 106, 148, 191};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img.rows[0][x], at(us[x], 0)) << x;
    for (int x = 4; x < 10; ++x) EXPECT_EQ(img.rows[0][x], 0u) << x;

    img.fill(0);
    // Crossings at 2.3 and 7.6 cover columns 2..6; column 7 stays empty even though 7.6 passes it.
    FillGradientQuad(img, rowQuad(2.3, 7.6, 0, 0, -0.5, 0.5), c, GradientOp<BlendRate::Full>());
    for (int x = 0; x < 10; ++x) EXPECT_EQ(img.rows[0][x] != 0, x >= 2 && x <= 6) << x;

    quill::image32 ten = Solid(10, 10, 0);
    // None of these three quads writes a pixel. Even so, the bands 9.8..12 and -3..-0.5 return
    // true, while 10.0..12 returns false.
    EXPECT_TRUE(FillGradientQuad(ten, rowQuad(1, 5, 0, 0, 9.8, 12), c, GradientOp<BlendRate::Full>()));
    EXPECT_FALSE(FillGradientQuad(ten, rowQuad(1, 5, 0, 0, 10.0, 12), c, GradientOp<BlendRate::Full>()));
    EXPECT_TRUE(FillGradientQuad(ten, rowQuad(1, 5, 0, 0, -3, -0.5), c, GradientOp<BlendRate::Full>()));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(ten.rows[y][x], 0u);
}

// A rotated polygon and a rotated image cell of the same rectangle cover the same pixels.
TEST(PolygonRotated, CoversExactlyWhatARotatedImageCellCovers) {
    // Eight fixed and twelve random angles, four rects and two pivots give 160 cases. Only whether
    // a pixel is nonzero is compared.
    std::mt19937 rng(3);
    const quill::image32 tex = Solid(3, 3, 0xFF123456u);
    std::vector<double> angles = {kPi / 2, kPi, -kPi / 2, kPi / 4, 3 * kPi / 4, 1e-6, -1e-6, 0.3};
    for (int i = 0; i < 12; ++i) angles.push_back(std::uniform_real_distribution<double>(-7, 7)(rng));
    int compared = 0;
    for (double a : angles)
        for (const TRect& r : {TRect(2, 3, 8, 7), TRect(0, 0, 10, 10), TRect(-5, 4, 9, 30), TRect(6, 6, 7, 13)})
            for (const TPoint& p : {TPoint(0, 0), TPoint(2, -3)}) {
                quill::image32 poly = Solid(24, 24, 0), cell = Solid(24, 24, 0);
                BlitGradientRotated(poly, r, p, a, kWhite, GradientOp<BlendRate::Full>());
                BlitRotated(cell, r, tex, TRect(0, 0, 3, 3), 0, p, a,
                            PixelOp<HandlingType::Opaque, BlendRate::Full, DrawOp::Alpha>(), BlitTag(),
                            NearestSampler(tex, cell));
                for (int y = 0; y < 24; ++y)
                    for (int x = 0; x < 24; ++x)
                        ASSERT_EQ(poly.rows[y][x] != 0, cell.rows[y][x] != 0) << a << " " << x << "," << y;
                ++compared;
            }
    EXPECT_EQ(compared, 20 * 4 * 2);
}

TEST(PolygonRotated, RandomPolygonsAgreeWithModel) {
    // Every fifth case uses angle 0, which the model draws as GradientRect. Every third case uses
    // rate 255 and the others 1..254. Rects can be empty and can reach past the 40 x 36 target.
    std::mt19937 rng(17);
    for (int i = 0; i < 200; ++i) {
        std::uniform_int_distribution<int> pos(-30, 50), size(0, 45), piv(-8, 8);
        const int l = pos(rng), t = pos(rng);
        const TRect r(l, t, l + size(rng), t + size(rng));
        const TPoint p(piv(rng), piv(rng));
        const double a = (i % 5 == 0) ? 0.0 : std::uniform_real_distribution<double>(-7, 7)(rng);
        const int rate = (i % 3 == 0) ? 255 : int(1 + rng() % 254);
        const PolygonColors c(rng(), rng(), rng(), rng());
        Guarded dst(40, 36, std::uint32_t(i));
        Img expect = dst.Model();
        if (a == 0.0) rotmodel::GradientRect(expect, rotharness::R(r), M(c), rate);
        else rotmodel::GradientQuad(expect, rotharness::R(r), {p.X, p.Y}, a, M(c), rate);
        RenderColoredPolygon(dst.image, r, p, a, c, std::uint8_t(rate));
        ASSERT_TRUE(dst.GuardIntact()) << i;
        ASSERT_TRUE(dst.Model() == expect) << "case " << i << " angle " << a << " rate " << rate;
    }
}

TEST(PolygonRender, NothingForZeroRateNonFiniteAngleAndHugeRectangles) {
    // Rate 0 draws nothing at any angle, and NaN or infinite angles draw nothing at rates 255 and
    // 100 either. The huge rects only need the guard to stay intact.
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    for (double a : {0.0, 0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Guarded dst(12, 12, 1);
        const Img before = dst.Model();
        RenderColoredPolygon(dst.image, {1, 1, 9, 9}, {0, 0}, a, kMixed, 0);
        EXPECT_TRUE(dst.Model() == before);
        if (!std::isfinite(a)) {
            RenderColoredPolygon(dst.image, {1, 1, 9, 9}, {0, 0}, a, kMixed, 255);
            RenderColoredPolygon(dst.image, {1, 1, 9, 9}, {0, 0}, a, kMixed, 100);
            EXPECT_TRUE(dst.Model() == before);
        }
    }
    for (const TRect& r : {TRect(lo, lo, hi, hi), TRect(lo, 2, hi, 5), TRect(hi - 2, hi - 2, hi, hi)})
        for (const TPoint& p : {TPoint(0, 0), TPoint(hi, lo)})
            for (double a : {0.0, 0.4, kPi / 4, 1e-9})
                for (std::uint8_t rate : {std::uint8_t(255), std::uint8_t(90)}) {
                    Guarded dst(20, 16, 2);
                    RenderColoredPolygon(dst.image, r, p, a, kMixed, rate);
                    ASSERT_TRUE(dst.GuardIntact());
                }
}

TEST(PolygonRender, PreviewBlendsByTheGradientsOwnAlpha) {
    // The corner alphas are 0x80, 0x40, 0xFF and 0. Each sampled pixel over white must equal the
    // model's displacement op applied with u = 4x and v = 4y, so the 64-pixel rect steps u and v
    // by 4.
    const PolygonColors c(0x80FF0000u, 0x40FF8000u, 0xFF0000FFu, 0x00000000u);
    quill::image32 img = Solid(64, 64, 0xFFFFFFFFu);
    FillGradientRect(img, {0, 0, 64, 64}, {0, 0, 256, 256}, c, PixelOp<HandlingType::Displacement, BlendRate::Full>());
    const rotmodel::Op preview{rotmodel::kDisplacement, 0, 255};
    for (int y = 0; y < 64; y += 9)
        for (int x = 0; x < 64; x += 7)
            ASSERT_EQ(img.rows[y][x], preview.apply(0xFFFFFFFFu, rotmodel::Gradient(M(c), x * 4, y * 4))) << x << "," << y;
}

}  // namespace
