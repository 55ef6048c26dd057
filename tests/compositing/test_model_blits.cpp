// Every axis-aligned blit against the scalar model: tables of sizes, offsets (inside,
// crossing each edge, outside), flips, rates and draw ops, on guarded sub-view images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "test_model_harness.h"

namespace {

using mtest::BlitCase;
using mtest::Geo;
using model::Handling;
using model::OpKind;

// Positions of a rectangle of extent e on an axis of extent E: wholly before, touching from
// before, crossing the near edge, inside, flush with the far edge, crossing it, touching
// from after, wholly after, and spanning both edges.
std::vector<int> positions(int E, int e) {
    std::set<int> p = {-e - 2, -e, -e + 1, -(e / 2) - 1, 0, (E - e) / 2, E - e, E - e + 1, E - 1, E, E + 3, -1};
    return {p.begin(), p.end()};
}

struct SourceSetup {
    int w, h;
    TRect rect;
};

std::vector<SourceSetup> source_setups(bool with_crossing) {
    std::vector<SourceSetup> v;
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 4}, std::pair{5, 1}, std::pair{4, 3}, std::pair{7, 5}}) {
        v.push_back({w, h, TRect(0, 0, w, h)});
        if (w >= 3 && h >= 3)
            v.push_back({w, h, TRect(1, 1, w - 1, h - 1)});
        if (w >= 3)
            v.push_back({w, h, TRect(2, 0, w, h)});
        if (with_crossing) {
            v.push_back({w, h, TRect(-1, -2, w, h + 1)});
            v.push_back({w, h, TRect(-2, 0, w - 1, h)});
            v.push_back({w, h, TRect(w, 0, w + 3, h)});  // outside
        }
    }
    return v;
}

std::vector<std::pair<int, int>> dest_sizes(Geo g, int sw, int sh) {
    if (g == Geo::Unscaled)
        return {{sw, sh}};
    std::vector<std::pair<int, int>> v = {{2 * sw, 2 * sh}, {sw + 3, std::max(1, sh - 1)}, {std::max(1, sw / 2), 3 * sh},
                                          {1, 1}, {14, 11}, {sw, sh + 2}, {3 * sw + 1, sh}};
    return v;
}

// The table of cases for one geometry and operator.
std::vector<BlitCase> table(Geo g, const OpKind& op, bool full_table, int only_flips = -1) {
    const int TW = 11, TH = 9;
    std::vector<BlitCase> out;
    for (const SourceSetup& s : source_setups(full_table)) {
        const int rw = s.rect.Right - s.rect.Left, rh = s.rect.Bottom - s.rect.Top;
        for (auto [dw, dh] : dest_sizes(g, rw, rh)) {
            const std::vector<int> xs = positions(TW, dw), ys = positions(TH, dh);
            std::vector<std::pair<int, int>> at;
            const int cx = (TW - dw) / 2, cy = (TH - dh) / 2;
            for (int x : xs)
                at.push_back({x, cy});
            for (int y : ys)
                at.push_back({cx, y});
            for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
                at.push_back({xs[i], ys[i]});
                at.push_back({xs[i], ys[ys.size() - 1 - i]});
            }
            if (!full_table)
                at.resize(std::min<std::size_t>(at.size(), 6));
            for (auto [x, y] : at)
                for (int flips = 0; flips < 4; ++flips)
                    if (only_flips < 0 || flips == only_flips)
                        out.push_back({g, op, TW, TH, TRect(x, y, x + dw, y + dh), s.w, s.h, s.rect, flips,
                                   ((x + y + flips) & 1) != 0});
        }
    }
    return out;
}

void run_table(const std::vector<BlitCase>& cases, int max_failures = 5) {
    int failures = 0;
    std::uint64_t seed = 1;
    for (const BlitCase& c : cases) {
        const std::string err = mtest::run_case(c, seed++);
        if (!err.empty()) {
            ADD_FAILURE() << err;
            if (++failures >= max_failures)
                return;
        }
    }
}

struct GeoOp {
    Geo geo;
    OpKind op;
    int flips = -1;
};

std::string Describe(const GeoOp& c) {
    std::string n = mtest::describe(c.geo) + "_" + mtest::describe(c.op);
    if (c.flips >= 0)
        n += "_flips" + std::to_string(c.flips);
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

std::string Name(const testing::TestParamInfo<GeoOp>& i) { return Describe(i.param); }

// Without it the test list shows the case's raw bytes, padding included.
void PrintTo(const GeoOp& c, std::ostream* out) { *out << Describe(c); }

// The full table, for operators that show the geometry from different sides: the stored
// sample itself, the sample's alpha as weight, a draw op that mixes, the mask, the
// displacement.
class ModelBlitGeometry : public testing::TestWithParam<GeoOp> {};

TEST_P(ModelBlitGeometry, FullTableAgainstTheModel) {
    run_table(table(GetParam().geo, GetParam().op, true, GetParam().flips));
}

std::vector<GeoOp> geometry_cases() {
    std::vector<GeoOp> v;
    for (Geo g : {Geo::Unscaled, Geo::Nearest, Geo::Bilinear}) {
        for (int flips = 0; flips < 4; ++flips) {
            v.push_back({g, {Handling::Opaque, true, 255, 0}, flips});
            v.push_back({g, {Handling::Alpha, false, 200, 4}, flips});
            v.push_back({g, {Handling::Opaque, false, 77, 6}, flips});
            v.push_back({g, {Handling::Mask, false, 130, 0}, flips});
            v.push_back({g, {Handling::Mask, true, 255, 0}, flips});
            if (g != Geo::Nearest) {
                v.push_back({g, {Handling::Displacement, true, 255, 0}, flips});
                v.push_back({g, {Handling::Displacement, false, 180, 0}, flips});
            }
        }
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Geometries, ModelBlitGeometry, testing::ValuesIn(geometry_cases()), Name);

// Every instance (handling, rate, draw op, geometry) over a shorter table.
class ModelBlitInstances : public testing::TestWithParam<GeoOp> {};

// Long rows as well, so that vectorised and chunked inner loops meet their tails and seams.
std::vector<BlitCase> long_rows(Geo g, const OpKind& op) {
    std::vector<BlitCase> v;
    for (int flips = 0; flips < 4; ++flips) {
        if (g == Geo::Unscaled) {
            v.push_back({g, op, 331, 3, TRect(-5, 0, 320, 2), 325, 2, TRect(0, 0, 325, 2), flips});
            v.push_back({g, op, 331, 3, TRect(17, 1, 331 + 9, 3), 314, 2, TRect(0, 0, 314, 2), flips, true});
        } else {
            v.push_back({g, op, 1100, 2, TRect(-7, 0, 1093, 2), 203, 3, TRect(0, 0, 203, 3), flips});
            v.push_back({g, op, 331, 3, TRect(3, -1, 301, 3), 517, 2, TRect(0, 0, 517, 2), flips, true});
        }
    }
    return v;
}

// One test per geometry, handling type and rate, running all its draw ops; the partial
// rates 1, 128 and 254 take turns over the draw ops.
TEST_P(ModelBlitInstances, ShortTableAgainstTheModel) {
    const OpKind base = GetParam().op;
    const int ops = base.handling == Handling::Mask ? 1 : 14;
    for (int o = 0; o < ops; ++o) {
        OpKind op = base;
        op.op = o;
        op.rate = op.full ? 255 : (o % 3 == 0 ? 1 : o % 3 == 1 ? 128 : 254);
        run_table(table(GetParam().geo, op, false), 2);
        run_table(long_rows(GetParam().geo, op), 2);
    }
}

std::vector<GeoOp> instance_cases() {
    std::vector<GeoOp> v;
    for (Geo g : {Geo::Unscaled, Geo::Nearest, Geo::Bilinear})
        for (Handling h : {Handling::Alpha, Handling::Opaque, Handling::Mask})
            for (bool full : {false, true})
                v.push_back({g, {h, full, full ? 255 : 128, 0}});
    return v;
}

std::string InstanceName(const testing::TestParamInfo<GeoOp>& i) {
    static const char* const hn[] = {"alpha", "opaque", "mask", "displacement"};
    return mtest::describe(i.param.geo) + "_" + hn[int(i.param.op.handling)] + (i.param.op.full ? "_full" : "_partial");
}

INSTANTIATE_TEST_SUITE_P(Instances, ModelBlitInstances, testing::ValuesIn(instance_cases()), InstanceName);

TEST(ModelBlitDisplacement, EveryRateOverAShortTable) {
    for (Geo g : {Geo::Unscaled, Geo::Bilinear})
        for (int rate : {1, 2, 127, 128, 254, 255}) {
            const OpKind op{Handling::Displacement, rate == 255, rate, 0};
            run_table(table(g, op, false), 2);
            if (rate == 128 || rate == 255)
                run_table(long_rows(g, op), 2);
        }
}

// Maps that send every pixel the same way along its row, so that reads of pixels the
// same blit has just drawn come in long chains, across the row's passes (rows of 600) and
// with alphas 0, 255 and between mixed. Up and down the rows as well.
TEST(ModelBlitDisplacement, ChainedReadsAlongARow) {
    const struct {
        int dx, dy, num, den;
    } moves[] = {{-1, 0, 1, 1}, {-3, 0, 1, 1}, {-5, 0, 2, 3}, {2, 0, 1, 1}, {-1, -1, 1, 1}, {0, 1, 1, 1}, {-7, 0, 15, 15}};
    for (Geo g : {Geo::Unscaled, Geo::Bilinear})
        for (const auto& mv : moves)
            for (const OpKind& op : {OpKind{Handling::Displacement, true, 255, 0}, OpKind{Handling::Displacement, false, 150, 0}})
                for (int flips : {0, 1}) {
                    const int W = 600, H = 3;
                    mtest::Rng rng(std::uint64_t(mv.dx * 31 + mv.dy * 7 + flips));
                    model::Img t0(W, H), map(W, H);
                    for (auto& p : t0.px)
                        p = rng.next();
                    for (int i = 0; i < W * H; ++i) {
                        const int a = i % 7 == 0 ? 0 : i % 5 == 0 ? 77 : 255;
                        map.px[std::size_t(i)] = model::pack((mv.num << 4) | mv.den, 128 + mv.dy, 128 + mv.dx, a);
                    }
                    mtest::GuardedImage target(W, H), source(W, H);
                    target.load(t0);
                    source.load(map);
                    // the scaled walk reads the map at half rate
                    const TRect dr(-2, 0, W - 5, H), sr = g == Geo::Unscaled ? TRect(0, 0, W - 3, H) : TRect(0, 0, W / 2, H);
                    mtest::blit_fn(op)(g, target.image(), dr, source.image(), sr, std::uint8_t(flips), std::uint8_t(op.rate));
                    model::Img want = t0;
                    ASSERT_EQ(model::blit(want, {dr.Left, dr.Top, dr.Right, dr.Bottom}, map,
                                          {sr.Left, sr.Top, sr.Right, sr.Bottom}, flips, mtest::to_model(g), op),
                              model::Outcome::Drawn);
                    int wrong = 0;
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x)
                            if (target.image().rows[std::size_t(y)][x] != want.at(x, y) && ++wrong <= 3)
                                ADD_FAILURE() << mtest::describe(g) << " " << mtest::describe(op) << " move (" << mv.dx
                                              << ", " << mv.dy << ") flips " << flips << " at (" << x << ", " << y << ")";
                }
}

// A destination larger than the caches (the displaced reads are then fetched ahead), with
// offsets large and small in every direction, reads of pixels drawn just before included,
// bottom-up rows, a mirrored map and a rectangle hanging over the image's corner.
TEST(ModelBlitDisplacement, LargeDestination) {
    const int W = 700, H = 200;
    mtest::Rng rng(91);
    const model::Img t0 = mtest::random_img(W, H, rng);
    model::Img map(W, H);
    for (auto& p : map.px) {
        const std::uint32_t r = rng.next();
        const int a = r % 3 == 0 ? 0 : r % 3 == 1 ? 255 : int(r >> 24);
        // a third of the texels step one pixel left along the row
        p = r % 7 < 2 ? model::pack(0x11, 128, 127, a) : (r & 0x00FFFFFFu) | (std::uint32_t(a) << 24);
    }
    for (Geo g : {Geo::Unscaled, Geo::Bilinear})
        for (const OpKind& op : {OpKind{Handling::Displacement, true, 255, 0}, OpKind{Handling::Displacement, false, 99, 0}}) {
            const int flips = op.full ? 1 : 2;
            mtest::GuardedImage target(W, H, true), source(W, H);
            target.load(t0);
            source.load(map);
            const TRect dr(-3, 5, W + 4, H + 2);
            const TRect sr = g == Geo::Unscaled ? TRect(0, 0, W + 7, H - 3) : TRect(10, 0, W / 2, H / 2);
            mtest::blit_fn(op)(g, target.image(), dr, source.image(), sr, std::uint8_t(flips), std::uint8_t(op.rate));
            model::Img want = t0;
            ASSERT_EQ(model::blit(want, {dr.Left, dr.Top, dr.Right, dr.Bottom}, map,
                                  {sr.Left, sr.Top, sr.Right, sr.Bottom}, flips, mtest::to_model(g), op),
                      model::Outcome::Drawn);
            EXPECT_EQ(target.guard_damage(), 0);
            int wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (target.image().rows[std::size_t(y)][x] != want.at(x, y) && ++wrong <= 3)
                        ADD_FAILURE() << mtest::describe(g) << " " << mtest::describe(op) << " at (" << x << ", " << y
                                      << ")";
        }
}

// A map that shares pixels with the target: the target itself, or a second image whose
// rows lie over the target's from column ox of row oy on. Each step reads its map texel as
// the steps before it have left it: texels drawn a few steps before, or half a row before
// (mirrored), in the same pass of a row and across passes (rows of 600), scaled, clipped,
// bottom-up; a pass whose texels share only their last one with its pixels; and passes
// whose texels lie in rows apart. The second image's reads stay inside it (a mirrored
// scaled walk may read one texel before its rectangle, which starts one in), so nothing is
// clamped and it reads what the target itself does with the rectangle moved by (ox, oy).
TEST(ModelBlitDisplacement, MapSharingTheTarget) {
    const int W = 600, H = 5;
    const struct {
        Geo g;
        TRect dest, src;
        bool own;    // the map is the target image itself
        int ox, oy;  // else the second image's place in the target
        int mw, mh;  // and its size
        bool reversed;
    } cases[] = {
        {Geo::Unscaled, TRect(0, 0, W, H), TRect(0, 0, W, H), true, 0, 0, 0, 0, false},
        {Geo::Unscaled, TRect(3, 0, W, H), TRect(0, 0, W - 3, H), true, 0, 0, 0, 0, true},
        // The first pass's map texels end on the first pixel it draws, one texel shared; the
        // scaled walk copies its texels, so only in order does the last pixel read it drawn.
        {Geo::Bilinear, TRect(255, 0, W, H), TRect(0, 0, W - 255, H), true, 0, 0, 0, 0, false},
        {Geo::Unscaled, TRect(-4, -1, W - 2, H + 1), TRect(2, 0, W + 4, H + 2), true, 0, 0, 0, 0, false},
        {Geo::Bilinear, TRect(0, 0, W, H), TRect(0, 0, W / 2, H), true, 0, 0, 0, 0, false},
        {Geo::Bilinear, TRect(-3, 1, W + 2, H), TRect(4, 0, W / 3, H - 2), true, 0, 0, 0, 0, true},
        {Geo::Unscaled, TRect(5, 0, W, H), TRect(0, 0, W - 5, H), false, 0, 0, W - 5, H, false},
        {Geo::Unscaled, TRect(0, 1, W - 7, H), TRect(0, 0, W - 7, H - 1), false, 7, 0, W - 7, H, true},
        {Geo::Bilinear, TRect(8, 0, W, H), TRect(1, 1, W / 2, H - 1), false, 1, 0, W - 1, H - 1, false},
    };
    int turn = 0;
    for (const auto& c : cases)
        for (int flips = 0; flips < 4; ++flips)
            for (const OpKind& op : {OpKind{Handling::Displacement, true, 255, 0}, OpKind{Handling::Displacement, false, 140, 0}}) {
                mtest::Rng rng(std::uint64_t(++turn));
                const model::Img t0 = mtest::random_map(W, H, rng);
                mtest::GuardedImage target(W, H, c.reversed);
                target.load(t0);
                quill::image32 view;
                if (!c.own) {
                    view.wrap(c.mw, c.mh);
                    for (int y = 0; y < c.mh; ++y)
                        view.set_row(target.image().rows[std::size_t(c.oy + y)] + c.ox, y);
                }
                const quill::image32& map = c.own ? target.image() : view;
                mtest::blit_fn(op)(c.g, target.image(), c.dest, map, c.src, std::uint8_t(flips), std::uint8_t(op.rate));
                model::Img want = t0;
                ASSERT_EQ(model::blit(want, {c.dest.Left, c.dest.Top, c.dest.Right, c.dest.Bottom}, want,
                                      {c.src.Left + c.ox, c.src.Top + c.oy, c.src.Right + c.ox, c.src.Bottom + c.oy},
                                      flips, mtest::to_model(c.g), op),
                          model::Outcome::Drawn);
                EXPECT_EQ(target.guard_damage(), 0);
                const model::Img got = target.to_model();
                int wrong = 0;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x)
                        if (got.at(x, y) != want.at(x, y) && ++wrong <= 3)
                            ADD_FAILURE() << "case " << (&c - cases) << " " << mtest::describe(op) << " flips " << flips
                                          << " at (" << x << ", " << y << ")";
            }
}

// Textures wider than 32767 texels, and rectangles whose clip products leave 32 bits.
void wide_textures(Geo g) {
    std::vector<BlitCase> cases;
    const int SW = 40000;
    {
        for (const OpKind& op : {OpKind{Handling::Opaque, true, 255, 0}, OpKind{Handling::Displacement, true, 255, 0}}) {
            if (op.handling == Handling::Displacement && g == Geo::Nearest)
                continue;
            for (int flips = 0; flips < 4; ++flips) {
                if (g == Geo::Unscaled) {
                    cases.push_back({g, op, 9, 3, TRect(-39995, 0, 5, 2), SW, 2, TRect(0, 0, SW, 2), flips});
                    cases.push_back({g, op, 9, 3, TRect(3, 1, 40003, 3), SW, 2, TRect(0, 0, SW, 2), flips});
                    cases.push_back({g, op, 9, 3, TRect(-100, 0, 39900, 2), SW, 2, TRect(0, 0, SW, 2), flips});
                } else {
                    cases.push_back({g, op, 9, 3, TRect(-3, 0, 6, 3), SW, 2, TRect(0, 0, SW, 2), flips});
                    cases.push_back({g, op, 9, 3, TRect(2, 0, 7, 3), SW, 2, TRect(39990, 0, SW, 2), flips});
                    cases.push_back({g, op, 9, 3, TRect(-100000, 0, 7, 3), SW, 2, TRect(0, 0, SW, 2), flips});
                    cases.push_back({g, op, 9, 3, TRect(-200000, -1, 200000, 2), SW, 2, TRect(0, 0, SW, 2), flips});
                    cases.push_back({g, op, 9, 3, TRect(-3, 0, 90000, 3), SW, 2, TRect(7, 0, 39999, 2), flips});
                }
            }
        }
    }
    run_table(cases, 8);
}

TEST(ModelBlitLarge, WideTexturesUnscaled) { wide_textures(Geo::Unscaled); }
TEST(ModelBlitLarge, WideTexturesNearest) { wide_textures(Geo::Nearest); }
TEST(ModelBlitLarge, WideTexturesBilinear) { wide_textures(Geo::Bilinear); }

// Bilinear under alpha handling finds each source row's non-transparent columns from a
// per-call table when the blit reads at most 2048 texels of a row, by search beyond: wide
// sprites on both sides of that bound, shrunk and stretched, in every mirroring.
TEST(ModelBlitLarge, WideSpritesBilinearAlpha) {
    std::vector<BlitCase> cases;
    for (int sw : {2048, 2049, 3001})
        for (const OpKind& op : {OpKind{Handling::Alpha, true, 255, 0}, OpKind{Handling::Alpha, false, 160, 0}})
            for (int flips = 0; flips < 4; ++flips) {
                cases.push_back({Geo::Bilinear, op, 45, 9, TRect(-2, -1, 41, 8), sw, 20, TRect(0, 0, sw, 20), flips,
                                 false, true});
                cases.push_back({Geo::Bilinear, op, 2200, 5, TRect(-30, 0, 2190, 5), sw, 20, TRect(0, 6, sw, 14),
                                 flips, false, true});
            }
    run_table(cases, 3);
}

// Bilinear blits at least eight columns wide take a single pass per destination row,
// keeping the horizontal results of the last two source rows for the rows after: widths
// on both sides of one vector, vertical ratios that reuse both rows, one row (from above,
// or from below when mirrored) or none, land on texel rows or step exactly one row,
// horizontal ratios with band columns at the edges or every column on a texel, clipped on
// each side, in every mirroring, over sprite-like and random sources. Eight columns read
// their texels from one run of sixteen up to a 2x shrink, which at a row's right end ends
// with the row: ratios just under, at and just over 2x mix both kinds of block.
TEST(ModelBlitLarge, ShrunkRowsBilinear) {
    const std::pair<int, int> columns[] = {{7, 21},    {8, 12},    {9, 4},   {255, 300}, {256, 768},
                                           {256, 80},  {257, 170}, {33, 64}, {40, 80},   {40, 85}};
    const std::pair<int, int> rows[] = {{10, 20}, {10, 15}, {9, 27}, {12, 12}, {6, 7}, {15, 10}, {20, 7}};
    const OpKind ops[] = {{Handling::Alpha, true, 255, 0}, {Handling::Alpha, false, 160, 0},
                          {Handling::Opaque, true, 255, 0}, {Handling::Opaque, false, 99, 0},
                          {Handling::Alpha, true, 255, 4}, {Handling::Opaque, false, 200, 9}};
    std::vector<BlitCase> cases;
    int turn = 0;
    for (auto [dw, sw] : columns)
        for (auto [dh, sh] : rows)
            for (const OpKind& op : ops)
                for (int flips = 0; flips < 4; ++flips) {
                    ++turn;
                    const int x = turn % 3 == 0 ? -3 : turn % 3 == 1 ? 2 : 0, y = turn % 4 == 0 ? -2 : 1;
                    const int tw = dw + (turn % 5 == 0 ? 1 : 4);  // sometimes clipped on the right
                    cases.push_back({Geo::Bilinear, op, tw, dh + 2, TRect(x, y, x + dw, y + dh), sw, sh,
                                     TRect(0, 0, sw, sh), flips, (turn & 1) != 0, (turn & 2) != 0});
                }
    run_table(cases, 5);
}

// Rows wider than one strip of the bilinear walk (4096 columns) are drawn in strips, the
// last never narrower than a block of eight: widths just over one strip and a whole
// second one, stretched and shrunk.
TEST(ModelBlitLarge, BilinearStrips) {
    std::vector<BlitCase> cases;
    for (int dw : {4097, 4100, 4103, 4104, 8192})
        for (int sw : {dw / 2 + 1, dw + 9})
            for (int flips : {0, 1})
                cases.push_back({Geo::Bilinear, OpKind{Handling::Alpha, true, 255, 0}, dw + 2, 4,
                                 TRect(1, 0, 1 + dw, 3), sw, 5, TRect(0, 0, sw, 5), flips, false, true});
    run_table(cases, 3);
}

// Whatever rectangles it is given, no blit touches anything outside its images or outside
// the destination rectangle; where the result is defined it is the model's.
TEST(ModelBlitLarge, ExtremeRectangles) {
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    const std::vector<std::int32_t> v = {lo, lo + 1, -70000, -1, 0, 1, 3, 70000, hi - 1, hi};
    std::vector<BlitCase> cases;
    mtest::Rng rng(99);
    for (Geo g : {Geo::Unscaled, Geo::Nearest, Geo::Bilinear}) {
        for (const OpKind& op : {OpKind{Handling::Opaque, true, 255, 0}, OpKind{Handling::Displacement, false, 99, 0},
                                 OpKind{Handling::Alpha, false, 99, 8}}) {
            if (op.handling == Handling::Displacement && g == Geo::Nearest)
                continue;
            for (int n = 0; n < 150; ++n) {
                auto pick = [&] { return v[rng.next() % v.size()]; };
                TRect d(pick(), pick(), pick(), pick()), s(pick(), pick(), pick(), pick());
                if (n % 3 == 0) {  // a sensible axis beside an extreme one
                    d.Top = -1;
                    d.Bottom = 4;
                    s.Top = 0;
                    s.Bottom = 3;
                }
                if (g == Geo::Unscaled && n % 2 == 0) {  // the unscaled blit is given equal sizes
                    s.Right = std::int32_t(std::int64_t(s.Left) + std::clamp<std::int64_t>(d.Width(), -5, 5));
                    s.Bottom = std::int32_t(std::int64_t(s.Top) + std::clamp<std::int64_t>(d.Height(), -5, 5));
                }
                cases.push_back({g, op, 6, 5, d, 4, 3, s, int(rng.next() & 3)});
            }
        }
    }
    run_table(cases, 8);
}

// Blits into owned images (no guard): the sanitizer sees any access past the block.
TEST(ModelBlitOwned, TightImagesUnderTheSanitizer) {
    for (Geo g : {Geo::Unscaled, Geo::Nearest, Geo::Bilinear}) {
        for (int flips = 0; flips < 4; ++flips) {
            for (const TRect& d : {TRect(-2, -2, 3, 2), TRect(1, 1, 4, 3), TRect(2, 0, 5, 5), TRect(-9, -9, 9, 9)}) {
                quill::image32 target, source;
                target.create(3, 2);
                source.create(2, 3);
                mtest::Rng rng(std::uint64_t(flips * 7 + d.Left));
                model::Img t0(3, 2), s0(2, 3);
                for (auto& p : t0.px) p = rng.next();
                for (auto& p : s0.px) p = rng.next();
                for (int y = 0; y < 2; ++y) for (int x = 0; x < 3; ++x) target.rows[std::size_t(y)][x] = t0.at(x, y);
                for (int y = 0; y < 3; ++y) for (int x = 0; x < 2; ++x) source.rows[std::size_t(y)][x] = s0.at(x, y);
                TRect sr(0, 0, 2, 3);
                TRect dr = g == Geo::Unscaled ? TRect(d.Left, d.Top, d.Left + 2, d.Top + 3) : d;
                const OpKind op{Handling::Alpha, true, 255, 3};
                mtest::blit_fn(op)(g, target, dr, source, sr, std::uint8_t(flips), 255);
                model::Img want = t0;
                model::blit(want, {dr.Left, dr.Top, dr.Right, dr.Bottom}, s0, {0, 0, 2, 3}, flips, mtest::to_model(g), op);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 3; ++x)
                        EXPECT_EQ(target.rows[std::size_t(y)][x], want.at(x, y))
                            << mtest::describe(g) << " flips " << flips << " dest " << mtest::describe(dr);
            }
        }
    }
}

}  // namespace

namespace {

// Random sizes, ratios and placements beyond the tables, a few thousand per geometry.
void random_cases(Geo g, std::uint64_t seed) {
    mtest::Rng rng(seed);
    std::vector<BlitCase> cases;
    const std::vector<OpKind> ops = mtest::all_ops(1 + int(seed % 250));
    for (int n = 0; n < 1500; ++n) {
        OpKind op = ops[rng.next() % ops.size()];
        if (!op.full)
            op.rate = rng.range(1, 254);
        if (n % 5 == 0 && g != Geo::Nearest)
            op = {Handling::Displacement, n % 10 == 0, n % 10 == 0 ? 255 : rng.range(1, 254), 0};
        const int tw = rng.range(1, 19), th = rng.range(1, 9), sw = rng.range(1, 17), sh = rng.range(1, 7);
        TRect s(0, 0, sw, sh);
        if (rng.range(0, 3) == 0) {  // a cell inside the texture
            s.Left = rng.range(0, sw - 1);
            s.Right = rng.range(s.Left + 1, sw);
            s.Top = rng.range(0, sh - 1);
            s.Bottom = rng.range(s.Top + 1, sh);
        }
        int dw = s.Right - s.Left, dh = s.Bottom - s.Top;
        if (g != Geo::Unscaled) {
            dw = rng.range(1, 40);
            dh = rng.range(1, 12);
        }
        const int x = rng.range(-dw - 3, tw + 2), y = rng.range(-dh - 3, th + 2);
        cases.push_back({g, op, tw, th, TRect(x, y, x + dw, y + dh), sw, sh, s, int(rng.next() & 3), (n & 1) != 0});
    }
    run_table(cases, 5);
}

TEST(ModelBlitRandom, Unscaled) { random_cases(Geo::Unscaled, 11); }
TEST(ModelBlitRandom, Nearest) { random_cases(Geo::Nearest, 12); }
TEST(ModelBlitRandom, Bilinear) { random_cases(Geo::Bilinear, 13); }

}  // namespace

namespace {

// Sprite-like sources (long fully transparent and fully opaque runs, an antialiased rim)
// through every operator, unscaled and scaled up and down, so the short forms the packed
// loops take for uniform runs are checked against the model beside the general form.
class ModelBlitSprite : public testing::TestWithParam<Geo> {};

TEST_P(ModelBlitSprite, EveryOperatorAgainstTheModel) {
    const Geo g = GetParam();
    const int SW = 45, SH = 33;
    std::vector<std::pair<int, int>> sizes = {{SW, SH}};
    // a third puts every coordinate on a texel (fraction 0)
    if (g != Geo::Unscaled)
        sizes = {{SW / 2, SH / 2}, {SW * 2 / 3, SH * 2 / 3}, {SW * 3 / 2, SH * 3 / 2}, {SW / 3, SH / 3}};
    std::vector<BlitCase> cases;
    int turn = 0;
    for (OpKind op : mtest::all_ops(160))
        for (auto [dw, dh] : sizes)
            for (auto [x, y] : {std::pair{3, 2}, std::pair{-9, 5}})
                for (int flips : {0, 3}) {
                    if (!op.full)
                        op.rate = (++turn % 2) ? 160 : 254;
                    cases.push_back({g, op, 71, 53, TRect(x, y, x + dw, y + dh), SW, SH, TRect(0, 0, SW, SH), flips,
                                     flips != 0, true});
                }
    run_table(cases, 5);
}

INSTANTIATE_TEST_SUITE_P(Geometries, ModelBlitSprite, testing::Values(Geo::Unscaled, Geo::Nearest, Geo::Bilinear),
                         [](const testing::TestParamInfo<Geo>& i) { return mtest::describe(i.param); });

}  // namespace
