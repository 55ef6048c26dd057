// The worked examples of the blits, checked on the scalar model and on the library alike,
// so the model is pinned to the listed numbers and not only to the library. Mirrored
// examples show the unclipped mirrored picture on the visible pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_model_harness.h"

namespace {

using model::Handling;
using model::OpKind;
using mtest::Geo;

// Holds the same draw made by the scalar model and by the library, so each test can hold both to
// one expected list.
struct Result {
    model::Img via_model, via_library;
};

// Draws src (rect S) into a target of tw x th filled with 'fill', both ways.
Result draw(Geo g, const OpKind& op, int tw, int th, TRect D, const model::Img& src, TRect S, int flips,
            std::uint32_t fill = 0) {
    // The model target starts as a fresh image of the fill. The library target is a guarded image
    // loaded with an equal fill, and the source goes into its own guarded image, so both sides
    // start from identical pixels.
    Result r;
    r.via_model = model::Img(tw, th, fill);
    model::blit(r.via_model, {D.Left, D.Top, D.Right, D.Bottom}, src, {S.Left, S.Top, S.Right, S.Bottom}, flips,
                mtest::to_model(g), op);
    mtest::GuardedImage t(tw, th), s(src.w, src.h, true);
    t.load(model::Img(tw, th, fill));
    s.load(src);
    // Flips and op.rate are narrowed to bytes for the library call; the values used here stay
    // within 0..255.
    mtest::blit_fn(op)(g, t.image(), D, s.image(), S, std::uint8_t(flips), std::uint8_t(op.rate));
    EXPECT_EQ(t.guard_damage(), 0);
    r.via_library = t.to_model();
    return r;
}

// Source columns numbered in their blue byte, so a copy shows which column was read.
model::Img numbered(int w, int h = 1) {
    // Pixel (x, y) packs x as channel 0 and y as channel 1, with 0xFF as the fourth argument, so
    // the 2 x 2 source's pixel (1, 1) is pack(1, 1, 0, 255). Column numbers fit a byte only up to
    // 255, and the sources here are at most 10 wide.
    model::Img m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at(x, y) = model::pack(x, y, 0, 0xFF);
    return m;
}

const OpKind kCopy{Handling::Opaque, true, 255, 0};  // stores the sample whole

// The blue bytes of row 0, or -1 where the fill (0) is untouched and 'untouched' marks it.
std::vector<int> blues(const model::Img& m, int y = 0) {
    // The 0xDEADBEEF fill is compared as a whole pixel, so only a pixel still equal to it reads
    // -1; every other pixel reports its channel 0.
    std::vector<int> v;
    for (int x = 0; x < m.w; ++x)
        v.push_back(m.at(x, y) == 0xDEADBEEFu ? -1 : model::ch(m.at(x, y), 0));
    return v;
}

void expect_row(Geo g, int tw, TRect D, int sw, TRect S, int flips, std::vector<int> want, const char* what) {
    // Copies one row of a numbered source over the 0xDEADBEEF fill, so each expected entry is the
    // source column read, or -1 for a pixel left alone. Model and library are checked separately,
    // so a failure names the side that differs.
    const Result r = draw(g, kCopy, tw, 1, D, numbered(sw), S, flips, 0xDEADBEEFu);
    EXPECT_EQ(blues(r.via_model), want) << what << " (model)";
    EXPECT_EQ(blues(r.via_library), want) << what << " (library)";
}

TEST(ModelWorked, NearestReads) {
    // Nearest scaling repeats or skips columns: 2 into 4 reads each column twice, 4 into 2 reads
    // columns 0 and 2, and 3 into 10 gives runs of 4, 3 and 3.
    expect_row(Geo::Nearest, 4, {0, 0, 4, 1}, 2, {0, 0, 2, 1}, 0, {0, 0, 1, 1}, "2 into 4");
    expect_row(Geo::Nearest, 2, {0, 0, 2, 1}, 4, {0, 0, 4, 1}, 0, {0, 2}, "4 into 2");
    expect_row(Geo::Nearest, 3, {0, 0, 3, 1}, 2, {0, 0, 2, 1}, 0, {0, 0, 1}, "2 into 3");
    expect_row(Geo::Nearest, 2, {0, 0, 2, 1}, 3, {0, 0, 3, 1}, 0, {0, 1}, "3 into 2");
    expect_row(Geo::Nearest, 4, {0, 0, 4, 1}, 2, {0, 0, 2, 1}, 1, {1, 1, 0, 0}, "2 into 4 mirrored");
    // D runs to 4 but the target is only 3 wide, so the visible pixels match the first three of
    // the uncut 2-into-4 row.
    expect_row(Geo::Nearest, 3, {0, 0, 4, 1}, 2, {0, 0, 2, 1}, 0, {0, 0, 1}, "cut on the right");
    expect_row(Geo::Nearest, 10, {0, 0, 10, 1}, 3, {0, 0, 3, 1}, 0, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2}, "3 into 10");
    expect_row(Geo::Nearest, 6, {0, 0, 6, 1}, 3, {0, 0, 3, 1}, 1, {2, 2, 1, 1, 0, 0}, "3 into 6 mirrored");
}

TEST(ModelWorked, NearestCutByTheLeftEdge) {
    // unmirrored: the stepping restarts at the clipped edge
    expect_row(Geo::Nearest, 10, {-1, 0, 3, 1}, 2, {0, 0, 2, 1}, 0, {0, 0, 1, -1, -1, -1, -1, -1, -1, -1}, "(-1..3)");
    // Uncut, (-1..3) would read 0, 0, 1, 1 at x = -1..2 and show 0, 1, 1; restarting at x = 0
    // gives 0, 0, 1 instead. For (-4..4) the uncut row 0, 0, 1, 1, 2, 2, 3, 3 shows 2, 2, 3, 3 on
    // x = 0..3, which is also the expected result.
    expect_row(Geo::Nearest, 4, {-4, 0, 4, 1}, 4, {0, 0, 4, 1}, 0, {2, 2, 3, 3}, "(-4..4)");
    expect_row(Geo::Nearest, 10, {-10, 0, 10, 1}, 10, {0, 0, 10, 1}, 0, {5, 5, 6, 6, 7, 7, 8, 8, 9, 9}, "(-10..10)");
    // mirrored: what the unclipped mirrored draw puts on the visible pixels
    expect_row(Geo::Nearest, 10, {-1, 0, 3, 1}, 2, {0, 0, 2, 1}, 1, {1, 0, 0, -1, -1, -1, -1, -1, -1, -1},
               "(-1..3) mirrored");
    // Mirrored and uncut, 4 into 8 at -4..3 reads 3, 3, 2, 2, 1, 1, 0, 0, and x = 0..3 keep its
    // last four: 1, 1, 0, 0. Likewise, 2 into 4 mirrored at -1..2 reads 1, 1, 0, 0, and x = 0..2
    // show 1, 0, 0.
    expect_row(Geo::Nearest, 4, {-4, 0, 4, 1}, 4, {0, 0, 4, 1}, 1, {1, 1, 0, 0}, "(-4..4) mirrored");
    // Ten columns into twenty, mirrored: the uncut row at -10..9 ends with 4, 4, 3, 3, 2, 2, 1, 1,
    // 0, 0, which is exactly the visible half.
    expect_row(Geo::Nearest, 10, {-10, 0, 10, 1}, 10, {0, 0, 10, 1}, 1, {4, 4, 3, 3, 2, 2, 1, 1, 0, 0},
               "(-10..10) mirrored");
}

TEST(ModelWorked, UnscaledCutByAnEdge) {
    // Unscaled reads one column per pixel. D starts at -3, so x = 0..4 read columns 3..7;
    // mirrored, the uncut row at -3..4 runs 7 down to 0, and x = 0..4 keep 4 down to 0.
    expect_row(Geo::Unscaled, 9, {-3, 0, 5, 1}, 8, {0, 0, 8, 1}, 0, {3, 4, 5, 6, 7, -1, -1, -1, -1}, "(-3..5)");
    expect_row(Geo::Unscaled, 9, {-3, 0, 5, 1}, 8, {0, 0, 8, 1}, 1, {4, 3, 2, 1, 0, -1, -1, -1, -1}, "(-3..5) mirrored");
    // D is 5 wide from -2, so x = 0..2 read columns 2..4 and x = 3 lies past D's right edge.
    // Mirrored, the uncut 4, 3, 2, 1, 0 leaves 2, 1, 0.
    expect_row(Geo::Unscaled, 4, {-2, 0, 3, 1}, 5, {0, 0, 5, 1}, 0, {2, 3, 4, -1}, "(-2..3)");
    expect_row(Geo::Unscaled, 4, {-2, 0, 3, 1}, 5, {0, 0, 5, 1}, 1, {2, 1, 0, -1}, "(-2..3) mirrored");
    // D (2..7) runs past the 4-wide target: the uncut mirrored row 4, 3, 2, 1, 0 starts at x = 2,
    // so only 4 and 3 land.
    expect_row(Geo::Unscaled, 4, {2, 0, 7, 1}, 5, {0, 0, 5, 1}, 1, {-1, -1, 4, 3}, "(2..7) mirrored");
    // both flips on an unclipped 2 x 2
    const Result r = draw(Geo::Unscaled, kCopy, 2, 2, {0, 0, 2, 2}, numbered(2, 2), {0, 0, 2, 2}, 3);
    // Flips of 3 mirror the 2 x 2 both ways: pixel (0, 0) reads source (1, 1) and pixel (1, 0)
    // reads source (0, 1).
    for (const model::Img* m : {&r.via_model, &r.via_library}) {
        EXPECT_EQ(m->at(0, 0), model::pack(1, 1, 0, 255));
        EXPECT_EQ(m->at(1, 0), model::pack(0, 1, 0, 255));
    }
}

// Builds a one-row source with each given value in channel 2 and 255 as the fourth argument; reds
// reads channel 2 back.
model::Img red_row(std::vector<int> reds) {
    model::Img m(int(reds.size()), 1);
    for (int x = 0; x < m.w; ++x)
        m.at(x, 0) = model::pack(0, 0, reds[std::size_t(x)], 255);
    return m;
}
std::vector<int> reds(const model::Img& m, int y = 0) {
    std::vector<int> v;
    for (int x = 0; x < m.w; ++x)
        v.push_back(model::ch(m.at(x, y), 2));
    return v;
}
void expect_reds(const Result& r, std::vector<int> want, const char* what) {
    EXPECT_EQ(reds(r.via_model), want) << what << " (model)";
    EXPECT_EQ(reds(r.via_library), want) << what << " (library)";
}

TEST(ModelWorked, BilinearRows) {
    // At 3 into 7 the last two pixels both hold 200, the last texel's value, and the mirrored draw
    // ends in two zeros.
    const model::Img three = red_row({0, 100, 200});
    expect_reds(draw(Geo::Bilinear, kCopy, 7, 1, {0, 0, 7, 1}, three, {0, 0, 3, 1}, 0), {0, 42, 85, 128, 171, 200, 200},
                "3 into 7");
    expect_reds(draw(Geo::Bilinear, kCopy, 7, 1, {0, 0, 7, 1}, three, {0, 0, 3, 1}, 1), {200, 157, 114, 71, 28, 0, 0},
                "3 into 7 mirrored");
    const model::Img five = red_row({0, 40, 80, 120, 160});
    // At 5 into 10, the uncut draw's pixel 3 is 59. In the draw cut at -3, that same pixel
    // (visible x = 0) is 39, and 59 arrives one column later, so this cut draw differs from a
    // window on the uncut picture. Only the model's uncut value is checked.
    expect_reds(draw(Geo::Bilinear, kCopy, 10, 1, {-3, 0, 7, 1}, five, {0, 0, 5, 1}, 0),
                {39, 59, 79, 99, 119, 139, 160, 0, 0, 0}, "cut at the left");
    EXPECT_EQ(reds(draw(Geo::Bilinear, kCopy, 10, 1, {0, 0, 10, 1}, five, {0, 0, 5, 1}, 0).via_model)[3], 59);
    // mirrored and cut: the unclipped mirrored draw samples 2.5, 2, 1.5, ... on the visible pixels
    expect_reds(draw(Geo::Bilinear, kCopy, 10, 1, {-3, 0, 7, 1}, five, {0, 0, 5, 1}, 1),
                {99, 79, 59, 39, 20, 0, 0, 0, 0, 0}, "cut at the left, mirrored");
    // 4 x 1 mirrored into (-2..2) at the same size: the visible pixels sample texels 1 and 0
    const model::Img four = red_row({10, 60, 110, 160});
    // The two visible pixels come out 59 and 9, each one under its texel's 60 and 10.
    expect_reds(draw(Geo::Bilinear, kCopy, 4, 1, {-2, 0, 2, 1}, four, {0, 0, 4, 1}, 1), {59, 9, 0, 0},
                "same size mirrored, cut");
    // a cell of two texels of a wider image blends in the texel beside it
    const model::Img wide = red_row({0, 100, 200, 255});
    // The source rect holds texels 0 and 1 of a 4-wide image, yet pixel 3 reads 149, between texel
    // 1's 100 and texel 2's 200.
    expect_reds(draw(Geo::Bilinear, kCopy, 4, 1, {0, 0, 4, 1}, wide, {0, 0, 2, 1}, 0), {0, 50, 99, 149},
                "cell of two");
}

TEST(ModelWorked, BilinearAllWhite) {
    // 4 x 4 into 2 x 2 gives 0xFDFDFDFD on every pixel. 3 x 3 into 7 x 7 gives that value where x
    // < 5 and y < 5, 0xFEFEFEFE where exactly one of them is 5 or more, and 0xFFFFFFFF where both
    // are.
    const model::Img w4(4, 4, 0xFFFFFFFFu), w3(3, 3, 0xFFFFFFFFu);
    const Result a = draw(Geo::Bilinear, kCopy, 2, 2, {0, 0, 2, 2}, w4, {0, 0, 4, 4}, 0);
    const Result b = draw(Geo::Bilinear, kCopy, 7, 7, {0, 0, 7, 7}, w3, {0, 0, 3, 3}, 0);
    for (const Result* r : {&a, &b})
        for (const model::Img* m : {&r->via_model, &r->via_library})
            for (int y = 0; y < m->h; ++y)
                for (int x = 0; x < m->w; ++x) {
                    const int inside = (x < 5) + (y < 5);
                    const std::uint32_t want = m->w == 2 ? 0xFDFDFDFDu
                                               : inside == 2 ? 0xFDFDFDFDu
                                               : inside == 1 ? 0xFEFEFEFEu
                                                             : 0xFFFFFFFFu;
                    EXPECT_EQ(m->at(x, y), want) << x << "," << y;
                }
}

TEST(ModelWorked, MaskBlits) {
    // Two texels, with top bytes 0x00 and 0xFF and equal lower bytes, are drawn over a fill whose
    // top byte is 0x80. Channel 3 ramps 0, 127, 255, 255 at full rate and 0, 63, 127, 127 for the
    // op at 128, while the lower 24 bits of every pixel keep the fill's.
    model::Img two(2, 1);
    two.at(0, 0) = 0x00123456u;
    two.at(1, 0) = 0xFF123456u;
    const std::uint32_t fill = 0x800A141Eu;
    for (auto [op, want] : {std::pair{OpKind{Handling::Mask, true, 255, 0}, std::vector<int>{0, 127, 255, 255}},
                            std::pair{OpKind{Handling::Mask, false, 128, 0}, std::vector<int>{0, 63, 127, 127}}}) {
        const Result r = draw(Geo::Bilinear, op, 4, 1, {0, 0, 4, 1}, two, {0, 0, 2, 1}, 0, fill);
        for (const model::Img* m : {&r.via_model, &r.via_library})
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(model::ch(m->at(x, 0), 3), want[std::size_t(x)]) << x;
                EXPECT_EQ(m->at(x, 0) & 0xFFFFFFu, fill & 0xFFFFFFu);
            }
    }
    // A 3 x 3 opaque black source into 6 x 6 gives channel 3 values of 253 inside, 254 where one
    // of x and y is 4 or more, and 255 where both are. This is the same banding as the white
    // bilinear draw.
    const Result r = draw(Geo::Bilinear, {Handling::Mask, true, 255, 0}, 6, 6, {0, 0, 6, 6}, model::Img(3, 3, 0xFF000000u),
                          {0, 0, 3, 3}, 0, fill);
    for (const model::Img* m : {&r.via_model, &r.via_library})
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const int edge = (x >= 4) + (y >= 4);
                EXPECT_EQ(model::ch(m->at(x, y), 3), edge == 0 ? 253 : edge == 1 ? 254 : 255) << x << "," << y;
            }
}

TEST(ModelWorked, DisplacementRow) {
    // Channel 0 of pixels 0..6 holds 16, 32, ..., 112, and pixel 7 is 0xFF000000. The map is six
    // pixels of one value whose channel 2 is 129 or 127.
    model::Img row(8, 1);
    for (int x = 0; x < 7; ++x)
        row.at(x, 0) = model::pack(16 * (x + 1), 0, 0, 255);
    row.at(7, 0) = 0xFF000000u;
    // With 129, each covered pixel takes one less than its right neighbour's value (31, 47, ...,
    // 111). With 127, all six take 16, pixel 0's value. Pixel 6 lies outside D and keeps 112.
    for (auto [red, want] : {std::pair{129, std::vector<int>{31, 47, 63, 79, 95, 111, 112}},
                             std::pair{127, std::vector<int>{16, 16, 16, 16, 16, 16, 112}}}) {
        const model::Img map(6, 1, model::pack(0x11, 128, red, 255));
        model::Img m = row;
        // The model draws into a copy of the row, and the library draws the same op at rate 255
        // into a guarded copy; both use the map as the source.
        model::blit(m, {0, 0, 6, 1}, map, {0, 0, 6, 1}, 0, model::Geometry::Unscaled, {Handling::Displacement, true, 255, 0});
        mtest::GuardedImage t(8, 1), s(6, 1);
        t.load(row);
        s.load(map);
        mtest::blit_fn({Handling::Displacement, true, 255, 0})(Geo::Unscaled, t.image(), {0, 0, 6, 1}, s.image(),
                                                               {0, 0, 6, 1}, 0, 255);
        const model::Img lib = t.to_model();
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(model::ch(m.at(x, 0), 0), want[std::size_t(x)]) << "model " << red << " " << x;
            EXPECT_EQ(model::ch(lib.at(x, 0), 0), want[std::size_t(x)]) << "library " << red << " " << x;
            // The library leaves channel 3 at 0 on the six covered pixels and at 255 on pixel 6;
            // the model's channel 3 is not checked.
            EXPECT_EQ(model::ch(lib.at(x, 0), 3), x < 6 ? 0 : 255);
        }
    }
}

}  // namespace
