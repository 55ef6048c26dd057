// Straight-alpha blits (alpha handling, draw op alpha), unscaled and nearest, against the
// model on sources made of runs of transparent, opaque and partly transparent texels whose
// ends fall on, just before and just after the eight-pixel blocks of the packed loops;
// rows that end inside a block; strips of wide rows; and a row drawn over itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compositing/blit.h"
#include "test_model_harness.h"

namespace {

using mtest::Geo;
using model::Handling;
using model::OpKind;

// Row y repeats runs of one length (1, 7, 8, 9, 16, 3, 24 or 5 texels, by row) through the
// alphas 0, 255, partial, 255, 0, partial, ...; the colours are random.
model::Img RunSource(int w, int h, mtest::Rng& rng) {
    static const int kRun[] = {1, 7, 8, 9, 16, 3, 24, 5};
    model::Img m(w, h);
    for (int y = 0; y < h; ++y) {
        const int run = kRun[y % 8];
        for (int x = 0; x < w; ++x) {
            const int kind = ((x + y) / run) % 3;  // rows start at different phases
            const std::uint32_t a = kind == 0 ? 0u : kind == 1 ? 255u : std::uint32_t(rng.range(1, 254));
            m.at(x, y) = (rng.next() & 0x00FFFFFFu) | (a << 24);
        }
    }
    return m;
}

struct Case {
    Geo geo;
    OpKind op;
    int tw, th;
    TRect dest;
    int sw, sh;
    int flips;
};

// An empty string when the library and the model agree and nothing outside the images'
// pixels changed.
std::string Run(const Case& c, std::uint64_t seed) {
    mtest::Rng rng(seed);
    const model::Img dst0 = mtest::random_img(c.tw, c.th, rng);
    const model::Img src = RunSource(c.sw, c.sh, rng);
    mtest::GuardedImage target(c.tw, c.th, (seed & 1) != 0);
    mtest::GuardedImage source(c.sw, c.sh, (seed & 2) != 0, 0);
    target.load(dst0);
    source.load(src);
    const TRect sr(0, 0, c.sw, c.sh);
    mtest::blit_fn(c.op)(c.geo, target.image(), c.dest, source.image(), sr, std::uint8_t(c.flips),
                         std::uint8_t(c.op.rate));
    const std::string where = mtest::describe(c.geo) + " " + mtest::describe(c.op) + " target " +
                              std::to_string(c.tw) + "x" + std::to_string(c.th) + " dest " +
                              mtest::describe(c.dest) + " source " + std::to_string(c.sw) + "x" +
                              std::to_string(c.sh) + " flips " + std::to_string(c.flips);
    if (target.guard_damage() != 0 || source.guard_damage() != 0)
        return where + ": wrote outside the images";
    model::Img want = dst0;
    model::blit(want, {c.dest.Left, c.dest.Top, c.dest.Right, c.dest.Bottom}, src, {0, 0, c.sw, c.sh}, c.flips,
                mtest::to_model(c.geo), c.op);
    const model::Img got = target.to_model();
    for (int y = 0; y < c.th; ++y)
        for (int x = 0; x < c.tw; ++x)
            if (got.at(x, y) != want.at(x, y))
                return where + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
    return {};
}

void RunAll(const std::vector<Case>& cases) {
    int failures = 0;
    std::uint64_t seed = 1;
    for (const Case& c : cases) {
        const std::string err = Run(c, seed++);
        if (!err.empty()) {
            ADD_FAILURE() << err;
            if (++failures >= 5)
                return;
        }
    }
}

std::vector<OpKind> AlphaOps() {
    return {{Handling::Alpha, true, 255, 0}, {Handling::Alpha, false, 160, 0}, {Handling::Alpha, false, 1, 0},
            {Handling::Alpha, false, 254, 0}};
}

// Source widths around the block size; destination widths from a third to twice them,
// placed inside the target and across either edge, in every mirroring.
TEST(ModelAlphaRuns, BlockEdgesAgainstTheModel) {
    const int TW = 70, TH = 11, SH = 9;
    std::vector<Case> cases;
    for (const OpKind& op : AlphaOps())
        for (int sw : {8, 9, 15, 16, 17, 24, 31, 40, 64}) {
            std::vector<std::pair<Geo, std::pair<int, int>>> shapes = {{Geo::Unscaled, {sw, SH}}};
            for (int dw : {sw / 3, sw / 2, sw * 2 / 3, sw - 1, sw + 1, sw * 3 / 2, sw * 2})
                if (dw > 0)
                    shapes.push_back({Geo::Nearest, {dw, dw % 2 ? SH + 2 : SH / 2}});
            for (auto [g, size] : shapes) {
                const auto [dw, dh] = size;
                for (int x : {0, -3, TW - dw + 2, (TW - dw) / 2})
                    for (int flips = 0; flips < 4; ++flips)
                        cases.push_back({g, op, TW, TH, TRect(x, flips - 1, x + dw, flips - 1 + dh), sw, SH, flips});
            }
        }
    RunAll(cases);
}

// Rows wider than one strip of columns, with last strips of every kind, a source narrower
// than a window, and sources read more than 16 texels apart per eight pixels.
TEST(ModelAlphaRuns, StripsAndWindowsAgainstTheModel) {
    std::vector<Case> cases;
    for (const OpKind& op : {AlphaOps()[0], AlphaOps()[1]})
        for (int flips : {0, 1})
            for (auto [dw, sw] : {std::pair{4101, 3000}, std::pair{4104, 6000}, std::pair{8200, 5000},
                                  std::pair{4098, 9000}, std::pair{1029, 700}, std::pair{12, 9}, std::pair{20, 15},
                                  std::pair{11, 40}, std::pair{40, 200}}) {
                cases.push_back({Geo::Nearest, op, dw + 4, 3, TRect(2, 0, dw + 2, 3), sw, 2, flips});
                if (dw != sw)
                    cases.push_back({Geo::Unscaled, op, sw + 5, 3, TRect(5, 1, sw + 5, 3), sw, 2, flips});
            }
    RunAll(cases);
}

// A row drawn over itself, two pixels on: forward, each pixel reads the source as the
// pixels before it have left it; mirrored and scaled, the row's texels are read first.
TEST(ModelAlphaRuns, RowDrawnOverItself) {
    const int W = 40;
    const PixelOp<HandlingType::Alpha, BlendRate::Full> op;
    for (int mode = 0; mode < 3; ++mode) {
        mtest::Rng rng(std::uint64_t(mode) + 7);
        const model::Img start = RunSource(W, 1, rng);
        quill::image32 im;
        im.create(W, 1);
        std::vector<std::uint32_t> want(start.px.begin(), start.px.end());
        for (int x = 0; x < W; ++x)
            im.rows[0][x] = start.at(x, 0);
        if (mode == 0) {
            BlitUnscaled(im, TRect(2, 0, W, 1), im, TRect(0, 0, W - 2, 1), 0, op, BlitTag());
            for (int x = 2; x < W; ++x)
                op(want[std::size_t(x)], want[std::size_t(x - 2)]);
        } else if (mode == 1) {
            BlitUnscaled(im, TRect(2, 0, W, 1), im, TRect(0, 0, W - 2, 1), 1, op, BlitTag());
            const std::vector<std::uint32_t> s = want;
            for (int x = 2; x < W; ++x)
                op(want[std::size_t(x)], s[std::size_t(W - 3 - (x - 2))]);
        } else {
            BlitScaled(im, TRect(2, 0, W, 1), im, TRect(0, 0, W / 2, 1), 0, op, BlitTag());
            const std::vector<std::uint32_t> s = want;
            for (int x = 2; x < W; ++x)
                op(want[std::size_t(x)], s[std::size_t((x - 2) * (W / 2) / (W - 2))]);
        }
        for (int x = 0; x < W; ++x)
            EXPECT_EQ(im.rows[0][x], want[std::size_t(x)]) << "mode " << mode << " x " << x;
    }
}

}  // namespace
