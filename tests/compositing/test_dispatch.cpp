// The image-cell dispatch: which blit draws for each handling type, rate, angle, size
// change and filter, shown with a texture whose texels encode their own coordinates so
// that every candidate geometry leaves a different picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "compositing/dispatch.h"
#include "compositing/isa.h"
#include "compositing/rotmodel/harness.h"
#include "compositing/rotmodel/rot_model.h"

namespace {

using rotharness::Guarded;
using rotmodel::Img;

// The five geometries the dispatch can choose between; kNames is indexed by these values in the
// trace messages, so both lists must keep the same order.
enum Candidate { kUnscaled, kScaledNearest, kScaledSampled, kRotNearest, kRotBilinear };
const char* const kNames[] = {"unscaled", "scaled nearest", "scaled sampled", "rotated nearest", "rotated bilinear"};

// Builds a 6 x 5 texture in which the first packed value depends only on x and the second only on
// y, so no two texels are equal. All four values stay within 0..255: the largest are 40*5+3 = 203
// and 50*4+7 = 207, and the smallest is 255-45-52 = 158.
quill::image32 CoordinateTexture() {
    quill::image32 t;
    t.create(6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            t.rows[y][x] = rotmodel::pack(40 * x + 3, 50 * y + 7, 11 * (x + y) + 100, 255 - 9 * x - 13 * y);
    return t;
}

// Runs the reference model of candidate c on a copy of start, so several candidates can be
// compared against the same starting destination. Pivot and angle reach only the two rotated
// models.
Img Expected(Candidate c, const Img& start, const TRect& d, const Img& src, const TRect& s, int flips,
             const TPoint& pivot, double angle, const rotmodel::Op& op) {
    Img out = start;
    const rotmodel::Rect D = rotharness::R(d), S = rotharness::R(s);
    switch (c) {
    case kUnscaled: rotmodel::AxisBlit(out, D, src, S, flips, op, rotmodel::kUnscaled); break;
    case kScaledNearest: rotmodel::AxisBlit(out, D, src, S, flips, op, rotmodel::kScaledNearest); break;
    case kScaledSampled: rotmodel::AxisBlit(out, D, src, S, flips, op, rotmodel::kScaledSampled); break;
    case kRotNearest:
        rotmodel::RotatedBlit(out, D, src, S, flips, {pivot.X, pivot.Y}, angle, op, rotmodel::kNearest);
        break;
    case kRotBilinear:
        rotmodel::RotatedBlit(out, D, src, S, flips, {pivot.X, pivot.Y}, angle, op, rotmodel::kBilinear);
        break;
    }
    return out;
}

// Covers every combination of handling, rate, angle, size change, filter, draw op and flips, 864
// cases in all. The angle -0.0 compares equal to 0.0, so it must take the axis-aligned path
// exactly as 0.0 does.
TEST(Dispatch, OneBlitPerHandlingRateAngleSizeAndFilter) {
    const quill::image32 tex = CoordinateTexture();
    const Img texModel = rotharness::ToModel(tex);
    const TRect src(0, 0, 6, 5);
    // Besides the column change, larger also grows the 5 source rows to 9, so both axes are
    // stretched.
    const TRect same(4, 3, 10, 8), larger(3, 2, 12, 11);  // 6 -> 9 columns: the two scaled walks differ
    const TPoint pivot(1, -1);
    int cases = 0;
    for (int handling = 0; handling < 4; ++handling)
        for (int rate : {128, 255})
            for (double angle : {0.0, -0.0, 0.4})
                for (bool grow : {false, true})
                    for (int filter : {0, 1, 2})
                        for (int drawop : {0, 6, 13})
                            for (int flips : {0, 3}) {
                                const TRect& d = grow ? larger : same;
                                Candidate want;
                                // These are the rules the dispatch must follow. A nonzero angle
                                // always rotates, and it filters only when a filter is set and
                                // handling is not 3. A zero angle at the same size is always
                                // unscaled. A grown cell is sampled when filtered or when handling
                                // is 3. For example, handling 3 with filter 0 and grow gives
                                // kScaledSampled.
                                if (angle != 0.0)
                                    want = (filter != 0 && handling != 3) ? kRotBilinear : kRotNearest;
                                else if (!grow)
                                    want = kUnscaled;
                                else
                                    want = (filter != 0 || handling == 3) ? kScaledSampled : kScaledNearest;
                                // Each case is seeded with its own counter, so destinations differ
                                // from case to case.
                                Guarded dst(18, 14, std::uint32_t(cases));
                                const Img start = dst.Model();
                                // The model receives the draw op only for handlings 0 and 1. The
                                // dispatch is still handed drawop, so it must ignore the draw op
                                // for handlings 2 and 3.
                                const rotmodel::Op op{handling, handling < 2 ? drawop : 0, rate};
                                BlitImageCell(dst.image, d, tex, src, std::uint8_t(rate), angle,
                                              std::uint8_t(flips), pivot, handling, drawop, filter);
                                const Img expect = Expected(want, start, d, texModel, src, flips, pivot, angle, op);
                                SCOPED_TRACE(std::string("handling ") + std::to_string(handling) + " rate " +
                                             std::to_string(rate) + " angle " + std::to_string(angle) + " grow " +
                                             std::to_string(grow) + " filter " + std::to_string(filter) + " op " +
                                             std::to_string(drawop) + " flips " + std::to_string(flips) +
                                             ", expected " + kNames[want]);
                                ASSERT_TRUE(dst.GuardIntact());
                                ASSERT_TRUE(dst.Model() == expect);
                                // Every other geometry would have left another picture (the
                                // scaled walks of an equal size without filtering are the unscaled one).
                                for (Candidate other : {kUnscaled, kScaledNearest, kScaledSampled, kRotNearest,
                                                        kRotBilinear}) {
                                    // A grown destination cannot match the unscaled model because
                                    // the sizes differ. At equal size the nearest walk reproduces
                                    // the unscaled picture, and so does the sampled walk under
                                    // handling 3. Handling 3 never filters a rotation, so rotated
                                    // bilinear is left out for it.
                                    if (other == want || (grow && other == kUnscaled)) continue;
                                    if (!grow && want == kUnscaled &&
                                        (other == kScaledNearest || (handling == 3 && other == kScaledSampled)))
                                        continue;
                                    if (handling == 3 && (other == kRotBilinear || want == kRotBilinear)) continue;
                                    // Axis-aligned cases still test the rotated candidates at a
                                    // real angle of 0.4 rather than at 0.
                                    const double a = angle != 0.0 ? angle : 0.4;
                                    EXPECT_FALSE(Expected(other, start, d, texModel, src, flips, pivot, a, op) == expect)
                                        << kNames[other];
                                }
                                ++cases;
                            }
    // 4 handlings x 2 rates x 3 angles x 2 sizes x 3 filters x 3 ops x 2 flips.
    EXPECT_EQ(cases, 4 * 2 * 3 * 2 * 3 * 3 * 2);
}

// Each stored draw-op number reaches its own operator, through the axis-aligned and the
// rotated tables alike; the destination is dark and light so that every blend differs.
TEST(Dispatch, EveryDrawOpNumberDrawsItsOwnOperator) {
    const quill::image32 tex = CoordinateTexture();
    const Img texModel = rotharness::ToModel(tex);
    const TRect src(0, 0, 6, 5), dest(4, 3, 10, 8);
    const TPoint pivot(0, 0);
    // Only handlings 0 and 1 carry a draw op. Draw ops run 0..13, since 14 is rejected in the next
    // test. The filter is 0 and the size is unchanged, so the expected geometry is unscaled at
    // angle 0 and rotated nearest at 0.3.
    for (int handling : {0, 1})
        for (int rate : {128, 255})
            for (double angle : {0.0, 0.3})
                for (int drawop = 0; drawop < 14; ++drawop) {
                    Guarded dst(18, 14, 0);
                    // Alternating by the parity of x + y puts both colours under every part of the
                    // texture.
                    for (int y = 0; y < 14; ++y)
                        for (int x = 0; x < 18; ++x)
                            dst.image.rows[y][x] = (x + y) % 2 ? 0x40C0E020u : 0xB0301808u;
                    const Img start = dst.Model();
                    BlitImageCell(dst.image, dest, tex, src, std::uint8_t(rate), angle, 0, pivot, handling, drawop, 0);
                    const Img expect = Expected(angle != 0.0 ? kRotNearest : kUnscaled, start, dest, texModel, src, 0,
                                                pivot, angle, rotmodel::Op{handling, drawop, rate});
                    SCOPED_TRACE("handling " + std::to_string(handling) + " rate " + std::to_string(rate) +
                                 " angle " + std::to_string(angle) + " op " + std::to_string(drawop));
                    ASSERT_TRUE(dst.GuardIntact());
                    EXPECT_TRUE(dst.Model() == expect);
                }
}

// A handling outside 0..3, a draw op outside 0..13 for handlings 0 and 1, or a rate of 0 must
// leave the destination untouched. Handlings 2 and 3 still draw with draw op 14 or 99 because they
// ignore the draw op, and a rate of 1 still draws.
TEST(Dispatch, OutOfRangeSettingsAndZeroRateDrawNothing) {
    const quill::image32 tex = CoordinateTexture();
    struct Case { int handling, drawop; std::uint8_t rate; bool draws; };
    const Case cases[] = {
        {4, 0, 255, false}, {-1, 0, 255, false}, {0, 14, 255, false}, {1, -1, 128, false},
        {0, 0, 0, false},   {2, 14, 255, true},  {3, 99, 128, true},  {0, 13, 1, true},
    };
    for (const Case& c : cases)
        for (double angle : {0.0, 0.5}) {
            Guarded dst(16, 12, 7);
            const Img before = dst.Model();
            BlitImageCell(dst.image, {2, 2, 9, 8}, tex, {0, 0, 6, 5}, c.rate, angle, 0, {0, 0}, c.handling, c.drawop, 0);
            // A draw counts as having happened when any pixel changed.
            EXPECT_EQ(!(dst.Model() == before), c.draws) << c.handling << " " << c.drawop << " " << int(c.rate);
            EXPECT_TRUE(dst.GuardIntact());
        }
}

TEST(Dispatch, RateAndRectangleHelpers) {
    // The result behaves as a product scaled by 255: 128*128/255 = 64.25 gives 64, and 254*255/255
    // gives 254.
    EXPECT_EQ(EffectiveRate(128, 128), 64);
    EXPECT_EQ(EffectiveRate(255, 255), 255);
    EXPECT_EQ(EffectiveRate(254, 255), 254);
    // The first rate is clamped into 0..255, so 300 acts as 255.
    EXPECT_EQ(EffectiveRate(300, 255), 255);
    EXPECT_EQ(EffectiveRate(300, 128), 128);  // clamped before the product
    EXPECT_EQ(EffectiveRate(-5, 200), 0);     // negative rates draw nothing
    EXPECT_EQ(EffectiveRate(std::numeric_limits<std::int32_t>::min(), 255), 0);
    EXPECT_EQ(EffectiveRate(200, 0), 0);
    // Zoom 2, origin (5, 0), key (10, 10, 30, 20): a 40 x 20 destination for a 20 x 10 cell.
    EXPECT_EQ(LayerDestRect({10, 10, 30, 20}, 0, {5, 0}, 2), TRect(30, 20, 70, 40));
    EXPECT_EQ(LayerDestRect({10, 10, 20, 15}, 0, {0, 0}, 2).Width(), 20);
    // Flag 1 negates and swaps the x edges, so 10..30 becomes -30..-10. Flag 3 does the same on y,
    // and then the origin (1, 1) is added: -30+1 = -29 and -40+1 = -39.
    EXPECT_EQ(LayerDestRect({10, 20, 30, 40}, 1, {0, 0}, 1), TRect(-30, 20, -10, 40));
    EXPECT_EQ(LayerDestRect({10, 20, 30, 40}, 3, {1, 1}, 1), TRect(-29, -39, -9, -19));
    EXPECT_EQ(PolygonDestRect({10, 10, 20, 20}, {5, 0}, 2), TRect(30, 20, 50, 40));
    EXPECT_EQ(ZoomPoint({3, -1}, 2), TPoint(6, -2));
}

}  // namespace

// The packed loops take the widest instruction set the processor has unless the
// environment holds them to SSE2 (the suite runs once each way).
TEST(InstructionSet, FollowsTheProcessorAndTheLimit) {
    // Setting QUILL_ISA to sse2 must force SSE2. Otherwise the test expects AVX2 exactly when the
    // compiler builtin reports the processor supports it.
    const char* limit = std::getenv("QUILL_ISA");
    if (limit != nullptr && std::string(limit) == "sse2") {
        EXPECT_EQ(ActiveIsa(), Isa::Sse2);
    } else if (__builtin_cpu_supports("avx2")) {
        EXPECT_EQ(ActiveIsa(), Isa::Avx2);
    } else {
        EXPECT_EQ(ActiveIsa(), Isa::Sse2);
    }
}
