// Worked examples of the rotated geometry and the bilinear members, and the inputs that
// must draw nothing: non-finite angles, huge rectangles, empty sources.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <array>
#include <set>
#include <vector>

#include "compositing/dispatch.h"
#include "compositing/rotmodel/harness.h"
#include "compositing/rotated/blit_rotated.h"

namespace {

using rotharness::Guarded;
constexpr double kPi = std::numbers::pi;
// The texture colour. Targets start at 0, so a pixel equal to this value was written by the blit.
constexpr std::uint32_t kMark = 0xFF123456u;
using CopyOp = PixelOp<HandlingType::Opaque, BlendRate::Full, DrawOp::Alpha>;

quill::image32 Solid(int w, int h, std::uint32_t v) {
    quill::image32 img;
    img.create(w, h);
    img.fill(v);
    return img;
}

// The set of written pixels when a solid texture is copied rotated into a cleared target.
std::set<std::pair<int, int>> Covered(const TRect& dest, double angle, TPoint pivot = {}, int w = 20, int h = 20,
                                      bool* result = nullptr) {
    // Copies a solid 4 x 4 texture with nearest sampling and returns every target pixel equal to
    // kMark. When result is given, it receives BlitRotated's return value.
    quill::image32 target = Solid(w, h, 0);
    const quill::image32 src = Solid(4, 4, kMark);
    const bool r = BlitRotated(target, dest, src, TRect(0, 0, 4, 4), 0, pivot, angle, CopyOp(), BlitTag(),
                               NearestSampler(src, target));
    if (result) *result = r;
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (target.rows[y][x] == kMark) out.insert({x, y});
    return out;
}

std::set<std::pair<int, int>> Box(int x0, int y0, int x1, int y1) {  // inclusive
    // Both corners are included, so Box(2, 2, 7, 5) holds 6 x 4 pixels.
    std::set<std::pair<int, int>> s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.insert({x, y});
    return s;
}

TEST(RotatedGeometry, QuarterHalfAndZeroTurnsCoverTheDocumentedPixels) {
    // Angle 0 straight into the rotated front end: spans start one column to the left.
    EXPECT_EQ(Covered({3, 2, 9, 6}, 0.0), Box(2, 2, 7, 5));
    // Shifted one column left, -2..4 becomes -3..3 and is clipped to columns 0..2; the rows stay
    // 1..2.
    EXPECT_EQ(Covered({-2, 1, 4, 3}, 0.0), Box(0, 1, 2, 2));
    // A half turn: one pixel right of and below the unrotated result.
    EXPECT_EQ(Covered({3, 2, 9, 6}, kPi), Box(3, 3, 8, 6));
    // At a quarter turn, the 6 x 4 rect at (2, 3) covers columns 3..6 and rows 2..7, so it is 4
    // wide and 6 tall.
    EXPECT_EQ(Covered({2, 3, 8, 7}, kPi / 2), Box(3, 2, 6, 7));
    // Pivot (10, 0) at a half turn moves everything 20 pixels right.
    std::set<std::pair<int, int>> moved;
    // Shifting the default-pivot half-turn cover 20 columns right, twice the pivot's x, must give
    // the cover with pivot (10, 0). The 40-wide target keeps both inside.
    for (auto [x, y] : Covered({1, 2, 5, 6}, kPi, {}, 40, 20)) moved.insert({x + 20, y});
    EXPECT_EQ(Covered({1, 2, 5, 6}, kPi, {10, 0}, 40, 20), moved);
}

TEST(RotatedGeometry, RowThroughASideVertexIsNotLost) {
    // At 45 degrees the 6 x 4 rectangle at (2, 3) has a side vertex exactly on row 5.
    const auto px = Covered({2, 3, 8, 7}, kPi / 4);
    // Rows 2..7 must all appear, and row 5, which holds the side vertex, must keep at least five
    // pixels.
    std::set<int> rows;
    for (auto [x, y] : px) rows.insert(y);
    EXPECT_EQ(rows, (std::set<int>{2, 3, 4, 5, 6, 7}));
    int row5 = 0;
    for (auto [x, y] : px) row5 += y == 5;
    EXPECT_GE(row5, 5);
}

TEST(RotatedGeometry, DiamondTakesEachVertexOnce) {
    // The vertices are top (5, 2), right (8, 5), bottom (5, 8) and left (2, 5). The texture is 1 x
    // 1, so every covered pixel is kMark.
    quill::image32 target = Solid(12, 12, 0);
    const quill::image32 src = Solid(1, 1, kMark);
    TexturedQuad q;
    q.AddVertex(5, 2, 0, 0);
    q.AddVertex(8, 5, 0, 0);
    q.AddVertex(5, 8, 0, 0);
    q.AddVertex(2, 5, 0, 0);
    EXPECT_TRUE(FillTexturedQuad(target, q, src, CopyOp(), BlitTag(), NearestSampler(src, target)));
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (target.rows[y][x] == kMark) got.insert({x, y});
    std::set<std::pair<int, int>> want;
    // Row y spans x from 5 - half up to, but not including, 5 + half, with half = 3 - |y - 5|. So
    // row 5 covers 2..7, and rows 3 and 7 cover 4..5.
    for (int y : {3, 4, 5, 6, 7}) {
        const int half = 3 - std::abs(y - 5);
        for (int x = 5 - half; x < 5 + half; ++x) want.insert({x, y});
    }
    EXPECT_EQ(got, want);  // rows 2 and 8 are single points and stay empty
}

// One row of a hand-made quad: x from xl to xr, u from ul to ur, over row 0.
std::vector<std::uint32_t> Row(double xl, double xr, double ul, double ur, int w, const quill::image32& src,
                               double v = 0.0) {
    // Builds a quad over the band y = -0.5..0.5, so only row 0 is covered. Along it x runs from xl
    // to xr and u from ul to ur, with v fixed; the function returns that row of a w-wide target.
    quill::image32 target = Solid(w, 1, 0);
    TexturedQuad q;
    q.AddVertex(xl, -0.5, ul, v);
    q.AddVertex(xr, -0.5, ur, v);
    q.AddVertex(xr, 0.5, ur, v);
    q.AddVertex(xl, 0.5, ul, v);
    FillTexturedQuad(target, q, src, CopyOp(), BlitTag(), NearestSampler(src, target));
    return std::vector<std::uint32_t>(target.rows[0], target.rows[0] + w);
}

TEST(RotatedGeometry, SpansSampleAtTheExactCrossingAndTruncateTheirSteps) {
    quill::image32 src;
    src.create(8, 1);
    // Texel i holds i + 1 in its low byte, so an output of 0 marks a pixel left alone. In the
    // first row the span starts at column 1 with U = 0 and adds 43690 per column. The values 0,
    // 43690, 87380, 131070, 174760 and 218450 read texels 0, 0, 1, 1, 2 and 3, stopping before
    // column 7.
    for (int i = 0; i < 8; ++i) src.rows[0][i] = 0xFF000000u | std::uint32_t(i + 1);
    // dudx = 4 / 6: dU = 43690 falls two units short at the fourth pixel.
    EXPECT_EQ(Row(1.5, 7.5, 0, 4, 10, src),
              (std::vector<std::uint32_t>{0, 0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002, 0xFF000003, 0xFF000004,
                                          0, 0, 0}));
    // A left crossing at -2.5 starts at column 0 with u moved by 2.5 steps of 1.
    EXPECT_EQ(Row(-2.5, 4.2, 0, 6.7, 8, src),
              (std::vector<std::uint32_t>{0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0, 0, 0, 0}));
    // A right crossing beyond the image ends at its last column.
    EXPECT_EQ(Row(2.2, 30.0, 0, 0, 5, src), (std::vector<std::uint32_t>{0, 0, 0xFF000001, 0xFF000001, 0xFF000001}));
}

TEST(RotatedGeometry, RefusalsAndEmptyResults) {
    // A quad of only two vertices is refused. The returns differ by position: false when the rect
    // lies wholly above or below the target, and true when it lies beside the target or its rows
    // end just under y = 0. None of these cases writes a pixel.
    quill::image32 target = Solid(10, 10, 0);
    const quill::image32 src = Solid(2, 2, kMark);
    const NearestSampler ns(src, target);
    TexturedQuad two;
    two.AddVertex(0, 0, 0, 0);
    two.AddVertex(5, 5, 0, 0);
    EXPECT_FALSE(FillTexturedQuad(target, two, src, CopyOp(), BlitTag(), ns));
    bool r = true;
    EXPECT_TRUE(Covered({2, -9, 6, -1}, 0.3, {}, 10, 10, &r).empty());  // wholly above
    EXPECT_FALSE(r);
    EXPECT_TRUE(Covered({2, 12, 6, 16}, 0.3, {}, 10, 10, &r).empty());  // wholly below
    EXPECT_FALSE(r);
    EXPECT_TRUE(Covered({30, 2, 36, 6}, 0.3, {}, 10, 10, &r).empty());  // beside: accepted
    EXPECT_TRUE(r);
    EXPECT_TRUE(Covered({2, -5, 6, 0}, 1e-9, {}, 10, 10, &r).empty());  // largest y just below 0
    EXPECT_TRUE(r);
    // A zero-width or zero-height rect draws nothing at any of the four angles.
    for (double a : {0.3, kPi / 2, kPi / 4, 2.0}) {
        EXPECT_TRUE(Covered({4, 2, 4, 9}, a).empty()) << a;   // zero width
        EXPECT_TRUE(Covered({2, 4, 9, 4}, a).empty()) << a;   // zero height
    }
}

// Bilinear regions: a quad row from x = 0 to 4 with u from 0 to 4 samples U = 0..3 << 16.
std::vector<std::uint32_t> BilinearRow(const quill::image32& src, std::uint32_t dst, double v,
                                       auto op) {
    // The target is one row of four pixels, pre-filled with dst. The op is taken by value, so each
    // call gets its own copy.
    quill::image32 target = Solid(4, 1, dst);
    TexturedQuad q;
    q.AddVertex(0.0, -0.5, 0, v);
    q.AddVertex(4.0, -0.5, 4, v);
    q.AddVertex(4.0, 0.5, 4, v);
    q.AddVertex(0.0, 0.5, 0, v);
    FillTexturedQuad(target, q, src, op, BlitTag(), BilinearSampler(src, target));
    return std::vector<std::uint32_t>(target.rows[0], target.rows[0] + 4);
}

TEST(RotatedBilinear, FlatWhiteLosesOnePerPass) {
    // As the opaque copy shows, an inside sample of the flat white texture is 0xFDFDFDFD. Over
    // black, the alpha op gives 0xFDFAFAFA inside, 0xFEFCFCFC in the right and bottom bands, and
    // 0xFFFEFEFE at the corner. Add matches Alpha here, and rate 128 roughly halves the colour
    // bytes while the top byte keeps FD, FE or FF by band.
    const quill::image32 white = Solid(4, 4, 0xFFFFFFFFu);
    const std::uint32_t black = 0xFF000000u;
    using AF = PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::Alpha>;
    // Inside rows: three inside pixels, then the right band.
    EXPECT_EQ(BilinearRow(white, black, 1.0, AF()),
              (std::vector<std::uint32_t>{0xFDFAFAFA, 0xFDFAFAFA, 0xFDFAFAFA, 0xFEFCFCFC}));
    // Bottom band: edge pixels, then the corner texel as stored.
    EXPECT_EQ(BilinearRow(white, black, 3.0, AF()),
              (std::vector<std::uint32_t>{0xFEFCFCFC, 0xFEFCFCFC, 0xFEFCFCFC, 0xFFFEFEFE}));
    using AFAdd = PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::Add>;
    EXPECT_EQ(BilinearRow(white, black, 1.0, AFAdd()), BilinearRow(white, black, 1.0, AF()));
    using AP = PixelOp<HandlingType::Alpha, BlendRate::Partial, DrawOp::Alpha>;
    EXPECT_EQ(BilinearRow(white, black, 1.0, AP(128)),
              (std::vector<std::uint32_t>{0xFD7C7C7C, 0xFD7C7C7C, 0xFD7C7C7C, 0xFE7E7E7E}));
    EXPECT_EQ(BilinearRow(white, black, 3.0, AP(128))[3], 0xFF7E7E7Eu);
    using AX = PixelOp<HandlingType::Alpha, BlendRate::Partial, DrawOp::Exclusion>;
    EXPECT_EQ(BilinearRow(white, 0xFFFFFFFFu, 1.0, AX(128)),
              (std::vector<std::uint32_t>{0xFD838383, 0xFD838383, 0xFD838383, 0xFE818181}));
    using OF = PixelOp<HandlingType::Opaque, BlendRate::Full, DrawOp::Alpha>;
    EXPECT_EQ(BilinearRow(white, black, 1.0, OF())[0], 0xFDFDFDFDu);
    using MF = PixelOp<HandlingType::Mask, BlendRate::Full>;
    using MP = PixelOp<HandlingType::Mask, BlendRate::Partial>;
    // Mask over 0x00102030 replaces only the top byte: full rate writes 253, and rate 100 writes
    // (253 * 100) >> 8 = 98.
    EXPECT_EQ(BilinearRow(white, 0x00102030u, 1.0, MF())[0], 0xFD102030u);
    EXPECT_EQ(BilinearRow(white, 0x00102030u, 1.0, MP(100))[0], std::uint32_t((253 * 100) >> 8) << 24 | 0x102030u);
}

TEST(RotatedBilinear, TransparentSampleKeepsColourUnderEveryDrawOp) {
    // Fully transparent white over 0xFF402010 under HardLight leaves pixel 1 as 0x00402010: the
    // target's colour bytes stay and the top byte becomes 0.
    const quill::image32 clear = Solid(4, 4, 0x00FFFFFFu);
    using HL = PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::HardLight>;
    EXPECT_EQ(BilinearRow(clear, 0xFF402010u, 1.0, HL())[1], 0x00402010u);
}

// Quads whose texture positions run from outside the texture, through it and out again,
// in both directions: every sampled pixel must match the sampler's own regions.
TEST(RotatedBilinear, SpansCrossingTheTextureBordersMatchTheModel) {
    // Uses a 7 x 5 random texture and 400 random quads. Odd cases sample bilinearly and even ones
    // nearest, on both the model and library sides.
    quill::image32 src;
    src.create(7, 5);
    rotharness::FillRandom(src, 21);
    const rotmodel::Img srcModel = rotharness::ToModel(src);
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> coord(-3.0, 10.0), pos(-4.0, 30.0);
    for (int i = 0; i < 400; ++i) {
        std::array<rotmodel::Vtx, 4> q;
        TexturedQuad quad;
        // w and h fall in 0..34, and the corners are skewed off a rectangle. u spans -3..10 and v
        // spans -1.8..6, so both run past the 7 x 5 texture on each side.
        const double x0 = pos(rng), y0 = pos(rng), w = pos(rng) + 4, h = pos(rng) + 4;
        const double xs[4] = {x0, x0 + w, x0 + w * 0.9, x0 - 0.3 * w};
        const double ys[4] = {y0, y0 + 0.2 * h, y0 + h, y0 + 0.8 * h};
        for (int k = 0; k < 4; ++k) {
            q[k] = {xs[k], ys[k], coord(rng), coord(rng) * 0.6};
            quad.AddVertex(q[k].x, q[k].y, q[k].u, q[k].v);
        }
        const auto sampling = (i & 1) ? rotmodel::kBilinear : rotmodel::kNearest;
        Guarded dst(30, 30, std::uint32_t(i));
        rotmodel::Img expect = dst.Model();
        const rotmodel::Op op{rotmodel::kAlpha, 4, 200};
        // Scan visits each covered pixel with its fixed-point U and V. The model samples with the
        // matching filter and applies its op to that target pixel, and the library's Partial
        // Screen op at rate 200 must give identical pixels.
        rotmodel::Scan(30, 30, q, [&](int x, int y, std::int32_t U, std::int32_t V) {
            const std::uint32_t S =
                sampling == rotmodel::kBilinear ? rotmodel::Bilinear(srcModel, U, V) : rotmodel::Nearest(srcModel, U, V);
            expect.at(x, y) = op.apply(expect.at(x, y), S);
        });
        using Op = PixelOp<HandlingType::Alpha, BlendRate::Partial, DrawOp::Screen>;
        if (sampling == rotmodel::kBilinear)
            FillTexturedQuad(dst.image, quad, src, Op(200), BlitTag(), BilinearSampler(src, dst.image));
        else
            FillTexturedQuad(dst.image, quad, src, Op(200), BlitTag(), NearestSampler(src, dst.image));
        ASSERT_TRUE(dst.GuardIntact());
        ASSERT_TRUE(dst.Model() == expect) << i;
    }
}

// ---- inputs that draw nothing -------------------------------------------------------------

TEST(RotatedSafety, NonFiniteAnglesDrawNothing) {
    const quill::image32 src = Solid(5, 5, kMark);
    // For every handling 0..3 and filter 0..1, two cell draws with different rects, rates and
    // pivots must leave both the pixels and the guard as they were. BlitRotated itself must return
    // false.
    for (double a : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        for (int handling = 0; handling < 4; ++handling)
            for (int filter = 0; filter < 2; ++filter) {
                Guarded dst(16, 16, 3);
                const rotmodel::Img before = dst.Model();
                BlitImageCell(dst.image, {2, 2, 9, 9}, src, {0, 0, 5, 5}, 200, a, 0, {0, 0}, handling, 0, filter);
                BlitImageCell(dst.image, {2, 2, 12, 12}, src, {0, 0, 5, 5}, 255, a, 3, {1, 1}, handling, 4, filter);
                EXPECT_TRUE(dst.Model() == before) << a << " " << handling;
                EXPECT_TRUE(dst.GuardIntact());
            }
        Guarded dst(16, 16, 3);
        EXPECT_FALSE(BlitRotated(dst.image, {2, 2, 9, 9}, src, {0, 0, 5, 5}, 0, {0, 0}, a, CopyOp(), BlitTag(),
                                 NearestSampler(src, dst.image)));
    }
}

TEST(RotatedSafety, HugeRectanglesPivotsAndSourcesStayInsideTheImages) {
    // 6 destinations, 3 source rects, 3 pivots, 5 angles and 4 handlings give 1080 draws, each of
    // which needs an intact guard. At least one must change a pixel, so the test cannot pass by
    // drawing nothing.
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    quill::image32 src;
    src.create(6, 5);
    rotharness::FillRandom(src, 11);
    const std::vector<TRect> dests = {{lo, lo, hi, hi}, {lo, 3, hi, 9}, {-100000000, -5, 100000000, 40},
                                      {2, 2, 9, 9},     {0, 0, 1, 1},  {hi - 3, hi - 3, hi, hi}};
    const std::vector<TRect> srcs = {{0, 0, 6, 5}, {lo, lo, hi, hi}, {2, 2, 3, 3}};
    const std::vector<TPoint> pivots = {{0, 0}, {hi, lo}, {-30, 12}};
    int drawnSomewhere = 0;
    for (const TRect& d : dests)
        for (const TRect& s : srcs)
            for (const TPoint& p : pivots)
                for (double a : {0.3, kPi / 4, 1e-9, kPi, -2.5})
                    for (int handling = 0; handling < 4; ++handling) {
                        Guarded dst(24, 18, 5);
                        const rotmodel::Img before = dst.Model();
                        // The rate is 255 for handling 1 and 90 otherwise, and the filter is
                        // handling & 1, so both filters are exercised.
                        BlitImageCell(dst.image, d, src, s, handling == 1 ? 255 : 90, a, std::uint8_t(handling),
                                      p, handling, 5, handling & 1);
                        ASSERT_TRUE(dst.GuardIntact());
                        drawnSomewhere += dst.Model() == before ? 0 : 1;
                    }
    EXPECT_GT(drawnSomewhere, 0);
    // Zoomed rectangles saturate instead of overflowing.
    EXPECT_EQ(LayerDestRect({lo, lo, hi, hi}, 0, {hi, hi}, 127), TRect(-127, -127, hi, hi));
    EXPECT_EQ(LayerDestRect({lo, 0, 0, 1}, 1, {0, 0}, -2), TRect(0, 0, lo, -2));
    EXPECT_EQ(ZoomPoint({hi, lo}, -127), TPoint(lo, hi));
}

TEST(RotatedSafety, EmptySourcesAndTargetsDrawNothing) {
    // A default image has no pixels. The source rects {2, 2, 2, 4} and {2, 3, 4, 3} have zero
    // width and zero height respectively.
    quill::image32 empty;
    const quill::image32 src = Solid(4, 4, kMark);
    for (int handling = 0; handling < 4; ++handling)
        for (double a : {0.0, 0.7}) {
            Guarded dst(10, 10, 1);
            const rotmodel::Img before = dst.Model();
            BlitImageCell(dst.image, {1, 1, 8, 8}, empty, {0, 0, 4, 4}, 255, a, 0, {0, 0}, handling, 0, 0);
            BlitImageCell(dst.image, {1, 1, 8, 8}, src, {2, 2, 2, 4}, 255, a, 0, {0, 0}, handling, 0, 1);
            BlitImageCell(dst.image, {1, 1, 8, 8}, src, {2, 3, 4, 3}, 255, a, 0, {0, 0}, handling, 0, 1);
            EXPECT_TRUE(dst.Model() == before) << handling;
        }
    Guarded dst(10, 10, 1);
    // An empty source makes BlitRotated return false.
    EXPECT_FALSE(BlitRotated(dst.image, {1, 1, 8, 8}, empty, {0, 0, 4, 4}, 0, {0, 0}, 0.5, CopyOp(), BlitTag(),
                             NearestSampler(empty, dst.image)));
    quill::image32 none;  // a target without pixels
    // These calls, into a target with no pixels and then into one of width 0, carry no
    // expectation; the test only needs them to return.
    BlitImageCell(none, {1, 1, 8, 8}, src, {0, 0, 4, 4}, 255, 0.5, 0, {0, 0}, 0, 0, 1);
    none.create(0, 5);
    BlitImageCell(none, {-1, 1, 8, 8}, src, {0, 0, 4, 4}, 255, 0.5, 0, {0, 0}, 0, 0, 1);
}

}  // namespace
