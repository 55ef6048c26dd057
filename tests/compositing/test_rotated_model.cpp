// Every rotated instance against the scalar model: tables of rectangles, angles, pivots,
// flips, samplers, operators and rates, drawn into images with an untouched guard border.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "compositing/rotmodel/harness.h"
#include "compositing/rotmodel/rot_model.h"

namespace {

using rotharness::Guarded;
using rotmodel::Img;

// One operator setting under test: handling mode, draw operator index and rate. The same three
// values feed both the model's Op and the harness call.
struct OpCase {
    int handling, drawop, rate;
};

// Yields 146 cases: 5 rates × 2 handlings × 14 draw operators gives 140, and 3 rates × 2 give 6
// more. Mask and displacement are tried only with draw operator 0.
std::vector<OpCase> AllOps() {
    std::vector<OpCase> ops;
    // The rates are full, the lowest nonzero, one below full and two middle values.
    for (int rate : {255, 128, 1, 254, 37})
        for (int h : {rotmodel::kAlpha, rotmodel::kOpaque})
            for (int d = 0; d < 14; ++d) ops.push_back({h, d, rate});
    // Mask and displacement are paired under each of their own three rates.
    for (int rate : {255, 100, 1}) {
        ops.push_back({rotmodel::kMask, 0, rate});
        ops.push_back({rotmodel::kDisplacement, 0, rate});
    }
    return ops;
}

const double kPi = std::numbers::pi;

// Right and half turns of both signs, diagonals, two near-zero angles, angles beyond a full half
// turn and exact zero, so both the exact-angle and the general cases are reached.
std::vector<double> Angles() {
    return {kPi / 2, kPi, 3 * kPi / 2, -kPi / 2, kPi / 4, 3 * kPi / 4, -kPi / 4, 1e-6, 0.01, 0.5235987755982988,
            -2.1, 5.87, 0.0};
}

// Crosses 4 source rects × 6 destinations × 13 angles × 4 pivot/flip pairs, 1248 cases. Operators
// are cycled rather than crossed: opIndex starts at seedBase, so the two sampler runs pair each
// geometry with a different operator.
void RunTable(rotmodel::Sampling sampling, unsigned seedBase) {
    const std::vector<OpCase> ops = AllOps();
    quill::image32 src;
    src.create(11, 9);
    rotharness::FillRandom(src, seedBase);
    const Img srcModel = rotharness::ToModel(src);
    // Whole source, an interior block, a single pixel and a one-pixel-wide full-height column.
    const std::vector<TRect> srcRects = {{0, 0, 11, 9}, {2, 1, 7, 6}, {4, 4, 5, 5}, {3, 0, 4, 9}};
    // Destinations that stretch, cross the top-left edge, run past the 32×24 target's right and
    // bottom, shrink, and cover a single pixel.
    const std::vector<TRect> dests = {{5, 6, 16, 15}, {3, 4, 25, 14}, {-6, -3, 10, 8},
                                      {20, 15, 45, 30}, {2, 3, 8, 7},  {7, 7, 8, 8}};
    // Each flip value 0..3 appears once, with zero, negative and positive pivots.
    const std::vector<std::pair<TPoint, int>> pivotFlips = {{{0, 0}, 0}, {{3, -2}, 1}, {{-9, 4}, 2}, {{1, 1}, 3}};
    std::size_t opIndex = seedBase;
    int drawn = 0;
    for (const TRect& s : srcRects)
        for (const TRect& d : dests)
            for (double angle : Angles())
                for (const auto& [pivot, flips] : pivotFlips) {
                    // With 146 operators each one is visited about eight times across the table.
                    const OpCase& oc = ops[opIndex++ % ops.size()];
                    // Each case gets a differently seeded background from opIndex; the product is
                    // taken in unsigned arithmetic and wraps rather than failing.
                    Guarded dst(32, 24, std::uint32_t(opIndex * 7919u));
                    Img expect = dst.Model();
                    // The untouched copy lets the count below tell whether the model drew
                    // anything.
                    const Img before = expect;
                    const rotmodel::Op op{oc.handling, oc.drawop, oc.rate};
                    const bool want = rotmodel::RotatedBlit(expect, rotharness::R(d), srcModel, rotharness::R(s), flips,
                                                            {pivot.X, pivot.Y}, angle, op, sampling);
                    // Flips and rate are narrowed to bytes for the real call; all table values
                    // fit.
                    const rotharness::RotArgs args{dst.image, d, src, s, std::uint8_t(flips), pivot, angle,
                                                   std::uint8_t(oc.rate)};
                    const bool got = rotharness::CallRotated(args, oc.handling, oc.drawop, sampling);
                    const Img result = dst.Model();
                    // Every assertion below reports the whole case, so a failure can be reproduced
                    // from the log alone.
                    SCOPED_TRACE("src (" + std::to_string(s.Left) + "," + std::to_string(s.Top) + "," +
                                 std::to_string(s.Right) + "," + std::to_string(s.Bottom) + ") dest (" +
                                 std::to_string(d.Left) + "," + std::to_string(d.Top) + "," + std::to_string(d.Right) +
                                 "," + std::to_string(d.Bottom) + ") angle " + std::to_string(angle) + " pivot " +
                                 std::to_string(pivot.X) + "," + std::to_string(pivot.Y) + " flips " +
                                 std::to_string(flips) + " handling " + std::to_string(oc.handling) + " op " +
                                 std::to_string(oc.drawop) + " rate " + std::to_string(oc.rate));
                    // ASSERT_ returns from RunTable, so the first disagreement ends the table.
                    ASSERT_EQ(got, want);
                    ASSERT_TRUE(dst.GuardIntact());
                    // Pixels are compared one by one so the failure names the first differing
                    // coordinate.
                    for (int y = 0; y < 24; ++y)
                        for (int x = 0; x < 32; ++x)
                            ASSERT_EQ(result.at(x, y), expect.at(x, y)) << "pixel " << x << "," << y;
                    // Counts cases whose model output differs from the starting background.
                    drawn += result == before ? 0 : 1;
                }
    // Most cases must actually draw, or the agreement says little.
    EXPECT_GT(drawn, 900) << drawn;
}

// Seed 1 fixes the source pixels and starts the operator cycle at index 1.
TEST(RotatedModel, NearestEveryOperatorAgreesWithModel) { RunTable(rotmodel::kNearest, 1); }

// Seed 2 gives a different source and shifts every operator one case along.
TEST(RotatedModel, BilinearEveryOperatorAgreesWithModel) { RunTable(rotmodel::kBilinear, 2); }

// Random angles and rectangles, both samplers, on a larger target.
TEST(RotatedModel, RandomGeometryAgreesWithModel) {
    // A fixed seed makes the 300 cases the same on every run.
    std::mt19937 rng(99);
    const std::vector<OpCase> ops = AllOps();
    quill::image32 src;
    src.create(17, 12);
    rotharness::FillRandom(src, 5);
    const Img srcModel = rotharness::ToModel(src);
    for (int i = 0; i < 300; ++i) {
        // Positions from -20 to 60 against a 48×40 target, with sizes down to zero, so empty,
        // off-target and partly clipped destinations all occur.
        std::uniform_int_distribution<int> pos(-20, 60), size(0, 40);
        std::uniform_real_distribution<double> ang(-7.0, 7.0);
        const int l = pos(rng), t = pos(rng);
        const TRect d(l, t, l + size(rng), t + size(rng));
        // Width is 1 plus a remainder below 17-sl, so the source rect is never empty and never
        // passes the 17×12 image: sl=16 gives width 1 and Right 17.
        const int sl = rng() % 17, st = rng() % 12;
        const TRect s(sl, st, sl + 1 + int(rng() % (17 - sl)), st + 1 + int(rng() % (12 - st)));
        const TPoint pivot(int(rng() % 21) - 10, int(rng() % 21) - 10);
        const int flips = int(rng() % 4);
        const double angle = ang(rng);
        const OpCase& oc = ops[rng() % ops.size()];
        // Even cases use nearest sampling, odd ones bilinear.
        const auto sampling = (i & 1) ? rotmodel::kBilinear : rotmodel::kNearest;
        Guarded dst(48, 40, std::uint32_t(i));
        Img expect = dst.Model();
        const bool want = rotmodel::RotatedBlit(expect, rotharness::R(d), srcModel, rotharness::R(s), flips,
                                                {pivot.X, pivot.Y}, angle, {oc.handling, oc.drawop, oc.rate}, sampling);
        const rotharness::RotArgs args{dst.image, d, src, s, std::uint8_t(flips), pivot, angle, std::uint8_t(oc.rate)};
        ASSERT_EQ(rotharness::CallRotated(args, oc.handling, oc.drawop, sampling), want) << i;
        ASSERT_TRUE(dst.GuardIntact()) << i;
        // The whole image is compared at once; the case index and angle locate a failure.
        ASSERT_TRUE(dst.Model() == expect) << "case " << i << " angle " << angle;
    }
}

}  // namespace

namespace {

// A sprite-like source over a wide target: long spans inside the texture, where the
// rotated walks gather and mix in packed blocks, with transparent and opaque runs; and
// quads wholly beside the target, which must draw nothing.
TEST(RotatedModel, SpriteSourceAgreesWithModel) {
    // A 61×47 source fills long runs inside the texture.
    const std::vector<OpCase> ops = AllOps();
    quill::image32 src;
    src.create(61, 47);
    rotharness::FillSprite(src, 8);
    const Img srcModel = rotharness::ToModel(src);
    // Same size as the source, partly off the left, off the top and bottom, and two wholly left
    // and right of the 96-wide target.
    const std::vector<TRect> dests = {{10, 6, 71, 53}, {-20, 3, 60, 40}, {30, -5, 70, 70}, {-200, 5, -120, 40},
                                      {220, 5, 300, 40}};
    // turn grows by one per case and drives the operator offset, background seed and flips.
    std::size_t turn = 0;
    for (auto sampling : {rotmodel::kNearest, rotmodel::kBilinear})
        for (const TRect& d : dests)
            for (double angle : {0.3, -2.4, 4.0})
                for (std::size_t k = 0; k < ops.size(); k += 3) {
                    // The post-increment reads the old turn here; the background seed and flips
                    // below use the new one.
                    const OpCase& oc = ops[(k + turn++) % ops.size()];
                    Guarded dst(96, 64, std::uint32_t(turn));
                    Img expect = dst.Model();
                    const int flips = int(turn % 4);
                    const rotmodel::Op op{oc.handling, oc.drawop, oc.rate};
                    // The literal source rect and pivot must match s and pivot below, or model and
                    // call see different inputs.
                    const bool want = rotmodel::RotatedBlit(expect, rotharness::R(d), srcModel, {0, 0, 61, 47}, flips,
                                                            {2, -1}, angle, op, sampling);
                    const TRect s(0, 0, 61, 47);
                    const TPoint pivot(2, -1);
                    const rotharness::RotArgs args{dst.image, d, src, s, std::uint8_t(flips), pivot, angle,
                                                   std::uint8_t(oc.rate)};
                    ASSERT_EQ(rotharness::CallRotated(args, oc.handling, oc.drawop, sampling), want);
                    ASSERT_TRUE(dst.GuardIntact());
                    ASSERT_TRUE(dst.Model() == expect)
                        << "dest " << d.Left << "," << d.Top << " angle " << angle << " handling " << oc.handling
                        << " op " << oc.drawop << " rate " << oc.rate << " sampling " << int(sampling);
                }
}

}  // namespace
