/*
 * Checks four rectangle routines of the image library with fixed tables, seeded random inputs and
 * reference models written here. ClipBlitRects trims a destination and source rectangle pair to
 * their image sizes and keeps the two proportional. FlipRect mirrors a rectangle about the axes,
 * OpaqueBounds finds the bounds of visible pixels, and CopyRectFlipped copies with optional
 * mirroring. The random tests compare the library against Model32 and an inline bounds model, and
 * they assert that any accepted clip lies inside both images. Images are built through image32 and
 * read back through its rows table.
 */
#include "imagelib/rects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

// Used by gtest when it prints a TRect in failure messages and in PrintToString, as (Left, Top,
// Right, Bottom).
void PrintTo(const TRect& r, std::ostream* os) {
    *os << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
}

namespace {

using quill::ClipBlitRects;
using quill::CopyRectFlipped;
using quill::FlipRect;
using quill::image32;
using quill::image_size;
using quill::OpaqueBounds;

// Limits used for overflow cases; kMin has no positive counterpart in 32 bits, so negating it
// overflows.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// ---- ClipBlitRects ----

struct ClipCase {
    // Label streamed with every failure so the failing row can be found.
    const char* what;
    image_size dsize, ssize;
    TRect d, s;
    bool result;
    TRect d_out, s_out;  // for false results from the first test: the inputs, unchanged
};

// Each row follows the formulas of Model32. In the first row dw is 50 and sw is 100, so cutting 10
// destination columns on the left moves the source left edge by 10 * 100 / 50 = 20. In the second
// row the shift is 3 * 5 / 10 = 1.5, which truncates to 1.
TEST(ClipBlitRects, Table) {
    // In "both sides, unscaled" the destination is clipped first: Left -2 to 0 moves the source
    // Left from -1 to 1, and Bottom 13 to 10 moves the source Bottom from 9 to 6. The source Top
    // -1 to 0 then moves the destination Top from 3 to 4. The touching cases expect false for
    // rectangles that share only an edge with the image.
    const ClipCase cases[] = {
        {"scaled, destination clipped on the left", {50, 50}, {100, 100},
         {-10, 0, 40, 50}, {0, 0, 100, 100}, true, {0, 0, 40, 50}, {20, 0, 100, 100}},
        {"proportion truncates", {20, 20}, {5, 5},
         {-3, 0, 7, 10}, {0, 0, 5, 5}, true, {0, 0, 7, 10}, {1, 0, 5, 5}},
        {"source clipped moves the destination", {100, 100}, {8, 8},
         {0, 0, 16, 16}, {-4, 0, 4, 8}, true, {8, 0, 16, 16}, {0, 0, 4, 8}},
        {"all four destination edges", {10, 10}, {40, 40},
         {-5, -5, 15, 15}, {0, 0, 40, 40}, true, {0, 0, 10, 10}, {10, 10, 30, 30}},
        {"both sides, unscaled", {10, 10}, {10, 10},
         {-2, 3, 8, 13}, {-1, -1, 9, 9}, true, {0, 4, 8, 10}, {1, 0, 9, 6}},
        {"already inside", {10, 10}, {10, 10},
         {1, 2, 3, 4}, {5, 6, 7, 8}, true, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"destination right edge at 0", {10, 10}, {10, 10},
         {-5, 0, 0, 5}, {0, 0, 5, 5}, false, {-5, 0, 0, 5}, {0, 0, 5, 5}},
        {"destination left edge at the width", {10, 10}, {10, 10},
         {10, 0, 15, 5}, {0, 0, 5, 5}, false, {10, 0, 15, 5}, {0, 0, 5, 5}},
        {"destination top edge at the height", {10, 10}, {10, 10},
         {0, 10, 5, 15}, {0, 0, 5, 5}, false, {0, 10, 5, 15}, {0, 0, 5, 5}},
        {"destination bottom edge at 0", {10, 10}, {10, 10},
         {0, -5, 5, 0}, {0, 0, 5, 5}, false, {0, -5, 5, 0}, {0, 0, 5, 5}},
        {"source touches from the left", {10, 10}, {10, 10},
         {0, 0, 5, 5}, {-5, 0, 0, 5}, false, {0, 0, 5, 5}, {-5, 0, 0, 5}},
        {"source touches from the right", {10, 10}, {10, 10},
         {0, 0, 5, 5}, {10, 0, 15, 5}, false, {0, 0, 5, 5}, {10, 0, 15, 5}},
        {"source touches from below", {10, 10}, {10, 10},
         {0, 0, 5, 5}, {0, 10, 5, 15}, false, {0, 0, 5, 5}, {0, 10, 5, 15}},
        {"source touches from above", {10, 10}, {10, 10},
         {0, 0, 5, 5}, {0, -5, 5, 0}, false, {0, 0, 5, 5}, {0, -5, 5, 0}},
        {"empty destination image", {0, 0}, {10, 10},
         {0, 0, 5, 5}, {0, 0, 5, 5}, false, {0, 0, 5, 5}, {0, 0, 5, 5}},
        {"negative image size", {-10, 10}, {10, 10},
         {-20, 0, 5, 5}, {0, 0, 5, 5}, false, {-20, 0, 5, 5}, {0, 0, 5, 5}},
    };
    for (const auto& c : cases) {
        // Copies are needed because the call rewrites both rectangles in place.
        TRect d = c.d, s = c.s;
        EXPECT_EQ(ClipBlitRects(c.dsize, c.ssize, d, s), c.result) << c.what;
        EXPECT_EQ(d, c.d_out) << c.what;
        EXPECT_EQ(s, c.s_out) << c.what;
    }
}

// Rectangles that pass the first test but clip to nothing.
TEST(ClipBlitRects, EmptyInsideRectanglesAreRefusedAfterClipping) {
    // Each pair lies inside the 10x10 images, so no edge is moved; a width or height of zero or
    // below on one side is what makes the call refuse.
    const struct {
        TRect d, s;
    } cases[] = {
        {{3, 0, 3, 5}, {0, 0, 5, 5}},    // left = right
        {{0, 4, 5, 4}, {0, 0, 5, 5}},    // top = bottom
        {{0, 0, 5, 5}, {2, 0, 2, 5}},    // empty source
        {{6, 0, 2, 5}, {0, 0, 5, 5}},    // inverted destination
        {{0, 0, 5, 5}, {4, 4, 1, 1}},    // inverted source
    };
    for (const auto& c : cases) {
        TRect d = c.d, s = c.s;
        // Only the result is checked here; the rectangles are not compared afterwards.
        EXPECT_FALSE(ClipBlitRects({10, 10}, {10, 10}, d, s));
    }
}

// The clipping written from the formulas with 32-bit arithmetic; nullopt when any
// step overflows 32 bits (those inputs have no defined answer there).
struct ModelResult {
    // The rectangles as left after clipping, including when the result is false only after
    // clipping.
    bool result;
    TRect d, s;
};

// Computes widths and heights once from the inputs and uses those original extents for all eight
// edge corrections, destination edges first and source edges second. Each correction multiplies
// the cut distance by the other rectangle's extent and divides by its own, truncating toward zero
// as C++ integer division does.
std::optional<ModelResult> Model32(image_size ds, image_size ss, TRect d, TRect s) {
    // Sticky flag that every helper can set and that is checked only at the end; later steps still
    // run on wrapped values, but their answer is discarded.
    bool overflow = false;
    const auto sub = [&](std::int32_t a, std::int32_t b) {
        std::int32_t r;
        overflow |= __builtin_sub_overflow(a, b, &r);
        return r;
    };
    const auto add = [&](std::int32_t a, std::int32_t b) {
        std::int32_t r;
        overflow |= __builtin_add_overflow(a, b, &r);
        return r;
    };
    // Division by zero and kMin / -1 are undefined, so both are counted as overflow and return 0.
    const auto muldiv = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        std::int32_t p;
        overflow |= __builtin_mul_overflow(a, b, &p);
        if (overflow || c == 0 || (p == kMin && c == -1)) {
            overflow = true;
            return 0;
        }
        return p / c;
    };
    // Negation is written as 0 - a, so negating kMin sets the overflow flag.
    const auto neg = [&](std::int32_t a) { return sub(0, a); };
    // First refusal uses the unmodified inputs. A rectangle wholly beyond its image, or only
    // touching an edge, is refused, and both rectangles come back unchanged.
    if (s.Left >= ss.width || s.Top >= ss.height || s.Right <= 0 || s.Bottom <= 0)
        return ModelResult{false, d, s};
    if (d.Left >= ds.width || d.Top >= ds.height || d.Right <= 0 || d.Bottom <= 0)
        return ModelResult{false, d, s};
    // These may be zero or negative for empty or inverted rectangles, and they are taken before
    // any clipping.
    const std::int32_t dw = sub(d.Right, d.Left), dh = sub(d.Bottom, d.Top);
    const std::int32_t sw = sub(s.Right, s.Left), sh = sub(s.Bottom, s.Top);
    // Destination pass: each destination edge outside its image moves the matching source edge by
    // cut * sw / dw. The source pass below then sees the already moved source edges.
    if (d.Left < 0) { s.Left = add(s.Left, muldiv(neg(d.Left), sw, dw)); d.Left = 0; }
    if (d.Top < 0) { s.Top = add(s.Top, muldiv(neg(d.Top), sh, dh)); d.Top = 0; }
    if (d.Right > ds.width) { s.Right = sub(s.Right, muldiv(sub(d.Right, ds.width), sw, dw)); d.Right = ds.width; }
    if (d.Bottom > ds.height) { s.Bottom = sub(s.Bottom, muldiv(sub(d.Bottom, ds.height), sh, dh)); d.Bottom = ds.height; }
    // Source pass: each source edge still outside its image moves the matching destination edge by
    // cut * dw / sw, on top of any destination clipping above.
    if (s.Left < 0) { d.Left = add(d.Left, muldiv(neg(s.Left), dw, sw)); s.Left = 0; }
    if (s.Top < 0) { d.Top = add(d.Top, muldiv(neg(s.Top), dh, sh)); s.Top = 0; }
    if (s.Right > ss.width) { d.Right = sub(d.Right, muldiv(sub(s.Right, ss.width), dw, sw)); s.Right = ss.width; }
    if (s.Bottom > ss.height) { d.Bottom = sub(d.Bottom, muldiv(sub(s.Bottom, ss.height), dh, sh)); s.Bottom = ss.height; }
    // Emptiness is tested after clipping, so rectangles that become empty or inverted here give
    // the second kind of refusal, with clipped values.
    const bool d_empty = sub(d.Right, d.Left) <= 0 || sub(d.Bottom, d.Top) <= 0;
    const bool s_empty = sub(s.Right, s.Left) <= 0 || sub(s.Bottom, s.Top) <= 0;
    // Overflow anywhere, including in the emptiness tests, withdraws the answer rather than giving
    // a wrapped one.
    if (overflow)
        return std::nullopt;
    return ModelResult{!d_empty && !s_empty, d, s};
}

// True only for a non-empty rectangle with Left and Top at least 0 and Right and Bottom at most
// the image width and height.
bool Inside(const TRect& r, image_size size) {
    return r.Left >= 0 && r.Top >= 0 && r.Right <= size.width && r.Bottom <= size.height &&
           r.Left < r.Right && r.Top < r.Bottom;
}

// Wild rectangles, including values near the 32-bit limits: a true result always means
// both rectangles lie inside their images, and wherever the 32-bit formulas are defined
// the results are theirs.
TEST(ClipBlitRects, RandomRectanglesStayInsideAndMatchTheFormulas) {
    // The fixed seed keeps the 200000 cases the same on every run, so a failure reproduces.
    std::mt19937 rng(12345);
    // Kind 0 stays within about twice the image size on either side. Kinds 2 and 3 hit the last
    // four values at each 32-bit limit, kind 1 spans the whole range, and the default gives
    // mid-sized values.
    const auto pick = [&](int kind, std::int32_t size) -> std::int32_t {
        switch (kind) {
        case 0: {
            // The reach is formed in 64 bits and capped at kMax, so a size of kMax cannot overflow
            // and the result always fits an int32.
            const std::int64_t reach = std::min<std::int64_t>(2 * std::int64_t(size) + 2, kMax);
            return std::int32_t(std::uniform_int_distribution<std::int64_t>(-reach, reach)(rng));
        }
        case 1: return std::uniform_int_distribution<std::int32_t>(kMin, kMax)(rng);
        case 2: return kMax - std::uniform_int_distribution<std::int32_t>(0, 3)(rng);
        case 3: return kMin + std::uniform_int_distribution<std::int32_t>(0, 3)(rng);
        default: return std::uniform_int_distribution<std::int32_t>(-70000, 70000)(rng);
        }
    };
    // Image sides are never negative here. They are 0 with chance 1/6, kMax with 1/6, any
    // non-negative value with 1/6, and 1 to 300 for the remaining half.
    const auto size = [&]() -> std::int32_t {
        switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
        case 0: return 0;
        case 1: return kMax;
        case 2: return std::uniform_int_distribution<std::int32_t>(0, kMax)(rng);
        default: return std::uniform_int_distribution<std::int32_t>(1, 300)(rng);
        }
    };
    // Mostly modest edges, so that many inputs reach the proportional steps.
    std::discrete_distribution<int> kind({6, 1, 1, 1, 1});
    // compared counts inputs the model could judge; accepted counts true results.
    int compared = 0, accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        const image_size ds(size(), size()), ss(size(), size());
        // Each edge draws its own kind, so one rectangle can mix near-limit and modest edges.
        TRect d(pick(kind(rng), ds.width), pick(kind(rng), ds.height), pick(kind(rng), ds.width),
                pick(kind(rng), ds.height));
        TRect s(pick(kind(rng), ss.width), pick(kind(rng), ss.height), pick(kind(rng), ss.width),
                pick(kind(rng), ss.height));
        // Mostly well-ordered rectangles; the rest stay inverted or empty.
        for (TRect* r : {&d, &s}) {
            // With chance 8/10 the edges are reordered into Left <= Right and Top <= Bottom.
            if (std::uniform_int_distribution<int>(0, 9)(rng) < 8) {
                if (r->Left > r->Right) std::swap(r->Left, r->Right);
                if (r->Top > r->Bottom) std::swap(r->Top, r->Bottom);
            }
        }
        // Originals are kept for the model and the failure message, since the call rewrites d and
        // s.
        const TRect d0 = d, s0 = s;
        const bool r = ClipBlitRects(ds, ss, d, s);
        if (r) {
            ++accepted;
            // This holds whether or not the model has an answer, and it is the only check for
            // overflowing inputs.
            ASSERT_TRUE(Inside(d, ds) && Inside(s, ss))
                << "sizes " << ds.width << "x" << ds.height << ", " << ss.width << "x" << ss.height
                << " d0 " << testing::PrintToString(d0) << " s0 " << testing::PrintToString(s0);
        }
        // Where the model is defined, the result and both rectangles must match it, also on false
        // results. That pins how far the function clips before refusing.
        if (const auto m = Model32(ds, ss, d0, s0)) {
            ++compared;
            ASSERT_EQ(r, m->result) << testing::PrintToString(d0) << testing::PrintToString(s0);
            ASSERT_EQ(d, m->d) << testing::PrintToString(d0) << testing::PrintToString(s0);
            ASSERT_EQ(s, m->s) << testing::PrintToString(d0) << testing::PrintToString(s0);
        }
    }
    // The generator must reach both kinds of input to mean anything.
    EXPECT_GT(compared, 20000);
    EXPECT_GT(accepted, 2000);
}

// Inputs whose 32-bit products overflow: the answer must still be a safe blit.
TEST(ClipBlitRects, HugeRectanglesGiveSafeResults) {
    // In each case a width, height or product exceeds 32 bits, so only the inside-both-images
    // property is asserted, and only when the call returns true.
    const struct {
        image_size ds, ss;
        TRect d, s;
    } cases[] = {
        {{640, 480}, {100, 100}, {kMin, kMin, kMax, kMax}, {0, 0, 100, 100}},
        {{640, 480}, {100, 100}, {0, 0, 640, 480}, {kMin, kMin, kMax, kMax}},
        {{640, 480}, {100, 100}, {kMin, -10, 5, 20}, {-1, 0, kMax, 50}},
        {{kMax, kMax}, {kMax, kMax}, {kMin, kMin, kMax, kMax}, {-1, -1, kMax, kMax}},
        {{10, 10}, {kMax, 3}, {-kMax, 0, 2, 3}, {kMin, 0, kMax, 3}},
    };
    for (const auto& c : cases) {
        TRect d = c.d, s = c.s;
        if (ClipBlitRects(c.ds, c.ss, d, s)) {
            EXPECT_TRUE(Inside(d, c.ds)) << testing::PrintToString(d);
            EXPECT_TRUE(Inside(s, c.ss)) << testing::PrintToString(s);
        }
    }
    // The whole 32-bit plane onto a small image maps its centre proportionally.
    TRect d(kMin, kMin, kMax, kMax), s(0, 0, 100, 100);
    // The expected values are the formulas worked in 64-bit arithmetic, where dw is 2^32 - 1. The
    // left cut of 2^31 gives 2^31 * 100 / (2^32 - 1), truncated to 50; the right cut of 2^31 - 641
    // gives 49, so the source spans 50 to 51, and the vertical direction works out the same.
    ASSERT_TRUE(ClipBlitRects({640, 480}, {100, 100}, d, s));
    EXPECT_EQ(d, TRect(0, 0, 640, 480));
    EXPECT_EQ(s, TRect(50, 50, 50 + 1, 50 + 1));
}

// ---- FlipRect ----

TEST(FlipRect, Table) {
    // Bit 0 mirrors across x = 0, so Left and Right become -Right and -Left and their order is
    // kept. Bit 1 does the same across y = 0, so {10, 20, 30, 40} with both bits becomes {-30,
    // -40, -10, -20}.
    const struct {
        std::uint8_t flags;
        TRect in, out;
    } cases[] = {
        {0, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {1, {10, 20, 30, 40}, {-30, 20, -10, 40}},
        {2, {10, 20, 30, 40}, {10, -40, 30, -20}},
        {3, {10, 20, 30, 40}, {-30, -40, -10, -20}},
        {0xFC, {10, 20, 30, 40}, {10, 20, 30, 40}},  // other bits are ignored
        {0xFF, {10, 20, 30, 40}, {-30, -40, -10, -20}},
        {3, {-5, -6, 7, 8}, {-7, -8, 5, 6}},
        {1, {kMin, 0, kMax, 1}, {-kMax, 0, kMax, 1}},  // -(-2^31) saturates
        {2, {0, kMin, 1, 0}, {0, 0, 1, kMax}},
    };
    for (const auto& c : cases) {
        TRect r = c.in;
        FlipRect(r, c.flags);
        EXPECT_EQ(r, c.out) << int(c.flags) << ' ' << testing::PrintToString(c.in);
    }
}

// ---- OpaqueBounds ----

image32 MakeImage(int w, int h, std::uint32_t value) {
    // Every pixel starts at value, so written pixels can be told from untouched ones.
    image32 img;
    img.create(w, h);
    img.fill(value);
    return img;
}

// A pixel counts as opaque when its top byte is nonzero: 0x01000000 counts, 0x00FFFFFF does not.
// In "block" the opaque pixels are at (2,3) and (4,5), giving {2-1, 3-1, 4+1, 5+1} = {1, 2, 5, 6}.
TEST(OpaqueBounds, Table) {
    struct Pixel {
        int x, y;
        std::uint32_t value;
    };
    const struct {
        const char* what;
        int w, h;
        std::vector<Pixel> pixels;
        TRect expected;
    } cases[] = {
        {"block", 10, 10, {{2, 3, 0xFF000000}, {4, 5, 0x80FFFFFF}}, {1, 2, 5, 6}},
        {"block and the corner", 10, 10, {{2, 3, 0xFF000000}, {4, 5, 0x80FFFFFF}, {0, 0, 0x01000000}}, {0, 0, 5, 6}},
        {"fully transparent", 10, 8, {{3, 3, 0x00FFFFFF}}, {9, 7, 0, 0}},
        {"no pixels", 0, 0, {}, {0, 0, 0, 0}},
        {"last pixel only", 10, 10, {{9, 9, 0x01000000}}, {8, 8, 10, 10}},
        {"first pixel only", 10, 10, {{0, 0, 0xFF000000}}, {0, 0, 1, 1}},
        {"one opaque pixel in row 1, column 1", 4, 4, {{1, 1, 0xFF000000}}, {0, 0, 2, 2}},
        {"single column image", 1, 5, {{0, 2, 0xFF000000}}, {0, 1, 1, 3}},
    };
    for (const auto& c : cases) {
        image32 img = MakeImage(c.w, c.h, 0x00ABCDEF);  // colour without alpha is invisible
        for (const auto& p : c.pixels)
            img.rows[p.y][p.x] = p.value;
        // Prefilled with -1 so each case proves all four edges are written. With no opaque pixel a
        // 10x8 image gives the inverted {9, 7, 0, 0}, while a 0x0 image gives all zeros.
        TRect r(-1, -1, -1, -1);
        OpaqueBounds(img, r);
        EXPECT_EQ(r, c.expected) << c.what;
    }
}

// Against a model from the description: one before the first opaque column and row
// (0 at the image edge), one past the last.
TEST(OpaqueBounds, RandomImagesMatchTheModel) {
    // Seeded for reproducible runs, with up to three opaque pixels on images of 1 to 12 pixels a
    // side.
    std::mt19937 rng(99);
    for (int n = 0; n < 300; ++n) {
        const int w = std::uniform_int_distribution<int>(1, 12)(rng);
        const int h = std::uniform_int_distribution<int>(1, 12)(rng);
        image32 img = MakeImage(w, h, 0x00FFFFFF);
        const int count = std::uniform_int_distribution<int>(0, 3)(rng);
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int i = 0; i < count; ++i) {
            const int x = std::uniform_int_distribution<int>(0, w - 1)(rng);
            const int y = std::uniform_int_distribution<int>(0, h - 1)(rng);
            // Sets a single bit somewhere in the top byte, so each alpha bit is exercised on its
            // own.
            img.rows[y][x] = 0x01000000u << std::uniform_int_distribution<int>(0, 7)(rng);
            // Starting at w, h, -1, -1 lets the first opaque pixel set all four extremes.
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        // Without opaque pixels the model expects {w - 1, h - 1, 0, 0}. Otherwise only the left
        // and top are clamped at 0, since x1 + 1 and y1 + 1 never exceed w and h.
        const TRect expected = count == 0 ? TRect(w - 1, h - 1, 0, 0)
                                          : TRect(std::max(x0 - 1, 0), std::max(y0 - 1, 0), x1 + 1, y1 + 1);
        TRect r;
        OpaqueBounds(img, r);
        ASSERT_EQ(r, expected) << w << 'x' << h;
    }
}

// Rows are read through the row table, as a bottom-up bitmap's scan lines are.
TEST(OpaqueBounds, ReadsWrappedRowsThroughTheTable) {
    // One contiguous block whose rows are handed over in reverse, so image row y reads memory row
    // 4 - y.
    std::vector<std::uint32_t> block(6 * 5, 0);
    image32 img;
    img.wrap(6, 5);
    for (int y = 0; y < 5; ++y)
        img.set_row(block.data() + (4 - y) * 6, y);
    block[4 * 6 + 3] = 0xFF000000;  // memory row 4 is image row 0
    TRect r;
    OpaqueBounds(img, r);
    // The pixel at x 3 of image row 0 gives {2, 0, 4, 1}; reading in memory order would have put
    // it in row 4.
    EXPECT_EQ(r, TRect(2, 0, 4, 1));
}

// ---- CopyRectFlipped ----

// Source pixel values tell their own position.
image32 MakeSource(int w, int h) {
    // Each pixel holds 0xFF in the top byte, its row in bits 8 to 15 and its column in bits 0 to
    // 7, which stays unambiguous for sides under 256.
    image32 img;
    img.create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.rows[y][x] = 0xFF000000u | std::uint32_t(y << 8) | std::uint32_t(x);
    return img;
}

// For each of the four flag values and each rectangle pair, every destination pixel is checked
// against a model. Pixels outside the jointly valid offsets must keep kUntouched, and the rest
// must carry the source coordinates the model picks.
TEST(CopyRectFlipped, MatchesTheModelForEveryFlagAndClip) {
    // Every source pixel has 0xFF in its top byte, which this value lacks, so it marks pixels no
    // copy wrote.
    constexpr std::uint32_t kUntouched = 0x12345678;
    const image32 src = MakeSource(9, 7);
    const struct {
        TRect d, s;
    } rects[] = {
        {{0, 0, 9, 7}, {0, 0, 9, 7}},      // whole image
        {{2, 1, 6, 4}, {3, 2, 7, 5}},      // inside both
        {{-2, -1, 3, 3}, {1, 1, 6, 5}},    // destination cut on the left and top
        {{7, 5, 12, 9}, {0, 0, 5, 4}},     // destination cut on the right and bottom
        {{1, 1, 5, 5}, {-2, -3, 2, 1}},    // source cut
        {{4, 2, 8, 7}, {6, 4, 10, 9}},     // source cut on the far sides
        {{20, 0, 24, 3}, {0, 0, 4, 3}},    // destination misses its image
        {{2, 0, 2, 3}, {0, 0, 0, 3}},      // empty
    };
    for (std::uint8_t flags = 0; flags < 4; ++flags) {
        for (const auto& rc : rects) {
            // The destination is 10x8 against a 9x7 source, so the two images clip at different
            // edges.
            image32 dst = MakeImage(10, 8, kUntouched);
            CopyRectFlipped(dst, rc.d, src, rc.s, flags);

            // Offsets into the equal-sized rectangles that both images can hold.
            const int w = rc.d.Right - rc.d.Left, h = rc.d.Bottom - rc.d.Top;
            // i0 to i1 are the offsets where both the destination and the source column fall
            // inside their images. For d {-2, -1, 3, 3} with s {1, 1, 6, 5}, i0 is 2 and i1 is 5.
            const int i0 = std::max({0, -rc.d.Left, -rc.s.Left}), i1 = std::min({w, 10 - rc.d.Left, 9 - rc.s.Left});
            const int j0 = std::max({0, -rc.d.Top, -rc.s.Top}), j1 = std::min({h, 8 - rc.d.Top, 7 - rc.s.Top});
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 10; ++x) {
                    const int i = x - rc.d.Left, j = y - rc.d.Top;
                    std::uint32_t expected = kUntouched;
                    if (i >= i0 && i < i1 && j >= j0 && j < j1) {
                        // The clipped source range is mirrored as a whole.
                        const int sx = (flags & 1) ? rc.s.Left + i1 - 1 - (i - i0) : rc.s.Left + i;
                        const int sy = (flags & 2) ? rc.s.Top + j1 - 1 - (j - j0) : rc.s.Top + j;
                        expected = 0xFF000000u | std::uint32_t(sy << 8) | std::uint32_t(sx);
                    }
                    ASSERT_EQ(dst.rows[y][x], expected)
                        << "flags " << int(flags) << " d " << testing::PrintToString(rc.d) << " at " << x
                        << ',' << y;
                }
            }
        }
    }
}

TEST(CopyRectFlipped, HorizontalFlipReversesEachRow) {
    const image32 src = MakeSource(4, 2);
    image32 dst = MakeImage(4, 2, 0);
    // Flag 1 alone over the whole image, so destination x reads source column 3 - x in every row.
    CopyRectFlipped(dst, TRect(0, 0, 4, 2), src, TRect(0, 0, 4, 2), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.rows[y][x], src.rows[y][3 - x]);
}

// Unequal rectangles are outside the contract; the copy still stays inside both.
TEST(CopyRectFlipped, UnequalRectanglesStayInBounds) {
    const image32 src = MakeSource(8, 8);
    for (std::uint8_t flags = 0; flags < 4; ++flags) {
        image32 dst = MakeImage(8, 8, 0);
        CopyRectFlipped(dst, TRect(6, 6, 8, 8), src, TRect(0, 0, 8, 8), flags);
        CopyRectFlipped(dst, TRect(0, 0, 8, 8), src, TRect(7, 7, 8, 8), flags);
        // Rows 0 to 5 at columns 1 to 7 are asserted, so a write there from either call fails; the
        // bottom two rows and column 0 are not checked.
        for (int y = 0; y < 6; ++y)
            for (int x = 1; x < 8; ++x)
                EXPECT_EQ(dst.rows[y][x], 0u) << x << ',' << y;
    }
}

}  // namespace
