// The samplers against the scalar model: every region of the bilinear sample, the clamps of
// the nearest and displacement reads, on guarded sub-view images.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_model_harness.h"

namespace {

using mtest::GuardedImage;
using mtest::Rng;

// Coordinates around every band edge of an extent n (in texels), in 16.16.
std::vector<std::int64_t> coords(int n) {
    // Coordinates are 16.16 fixed point, one texel being 65536. The fixed list probes negatives,
    // the zero and last-texel edges, the end of the extent and beyond, and ±2^40 for values far
    // outside 32 bits. For example, coords(2) yields 16 + 10 = 26 values.
    std::vector<std::int64_t> v;
    const std::int64_t last = std::int64_t(n - 1) * 65536;
    for (std::int64_t c : {std::int64_t(-65536 * 3), std::int64_t(-65537), std::int64_t(-1), std::int64_t(0),
                           std::int64_t(1), std::int64_t(0x8000), std::int64_t(0xFFFF), std::int64_t(65536),
                           last - 1, last, last + 1, last + 0x8000, std::int64_t(n) * 65536,
                           std::int64_t(n) * 65536 + 5, std::int64_t(1) << 40, -(std::int64_t(1) << 40)})
        v.push_back(c);
    // Within each texel, the fractions cover the exact texel, one step past it, a quarter, just
    // past half and the last step.
    for (int i = 0; i < n; ++i)
        for (std::int64_t f : {0, 1, 0x4000, 0x8001, 0xFFFF})
            v.push_back(std::int64_t(i) * 65536 + f);
    return v;
}

TEST(ModelSamplers, BilinearAndNearestEveryRegion) {
    Rng rng(5);
    // The 1-wide and 1-tall sizes force neighbour clamping on one axis. Rows are reversed when w +
    // h is even (1x1, 1x3 and 2x2).
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{4, 1}, std::pair{2, 2}, std::pair{5, 4}}) {
        const model::Img m = mtest::random_img(w, h, rng);
        GuardedImage img(w, h, (w + h) % 2 == 0);
        img.load(m);
        quill::image32 dummy;
        const BilinearSampler bs(img.image(), dummy);
        const NearestSampler ns(img.image(), dummy);
        for (std::int64_t U : coords(w))
            for (std::int64_t V : coords(h)) {
                // Every U against every V: for 5x4 that is 41 × 36 pairs.
                ASSERT_EQ(bs.Sample(U, V), model::sample_bilinear(m, U, V))
                    << w << "x" << h << " bilinear at U " << U << " V " << V;
                ASSERT_EQ(ns.Sample(U, V), model::sample_nearest(m, U, V))
                    << w << "x" << h << " nearest at U " << U << " V " << V;
            }
    }
}

TEST(ModelSamplers, ListedBilinearValues) {
    // all bytes 255: corners 255, edge bands 254, inside 253
    model::Img white(3, 3, 0xFFFFFFFFu);
    EXPECT_EQ(model::sample_bilinear(white, -1, -1), 0xFFFFFFFFu);
    EXPECT_EQ(model::sample_bilinear(white, 0x8000, -1), 0xFEFEFEFEu);
    EXPECT_EQ(model::sample_bilinear(white, 0x8000, 0x8000), 0xFDFDFDFDu);
    EXPECT_EQ(model::sample_bilinear(white, 2 * 65536, 2 * 65536), 0xFFFFFFFFu);
    // red 0 | 255 across a 2 x 2 image at U = 0x8000, V = 0: 127 twice, then 126
    model::Img two(2, 2, 0);
    two.at(1, 0) = two.at(1, 1) = 0x00FF0000u;
    // Channel 2 halfway between 0 and 255 gives 126, not 127.
    EXPECT_EQ(model::ch(model::sample_bilinear(two, 0x8000, 0), 2), 126);
    GuardedImage g(2, 2);
    g.load(two);
    quill::image32 dummy;
    // The library sampler must give the same 126 on a guarded sub-view.
    EXPECT_EQ(model::ch(BilinearSampler(g.image(), dummy).Sample(0x8000, 0), 2), 126);
}

TEST(ModelSamplers, DisplacementReadsTheDestinationInPlace) {
    Rng rng(8);
    // The sizes cover a map equal to, smaller than and larger than the destination.
    for (auto [mw, mh, dw, dh] : {std::array{1, 1, 1, 1}, std::array{3, 2, 7, 5}, std::array{6, 6, 4, 3}}) {
        const model::Img map = mtest::random_map(mw, mh, rng);
        model::Img dst = mtest::random_img(dw, dh, rng);
        // Replaces one byte of about a quarter of the texels with any value, keeping the other
        // three bytes.
        for (auto& p : const_cast<model::Img&>(map).px)
            if (rng.range(0, 3) == 0)
                p = (p & 0xFF00FFFFu) | (std::uint32_t(rng.range(0, 255)) << 16);  // far reaches
        // The map has reversed rows and the destination does not, so the two are laid out
        // differently.
        GuardedImage gm(mw, mh, true), gd(dw, dh, false);
        gm.load(map);
        gd.load(dst);
        const DisplacementSampler ds(gm.image(), gd.image());
        const DisplacementSampler16 ds16(gm.image(), gd.image());
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                for (std::int64_t u : {-3, -1, 0, 1, 2, 5, 9})
                    for (std::int64_t v : {-2, 0, 1, 4}) {
                        ASSERT_EQ(ds.Sample(x, y, u, v), model::sample_displacement(map, dst, x, y, u, v))
                            << x << "," << y << " map " << u << "," << v;
                        // Adds sub-texel parts for the 16.16 sampler. For x = 3, U gains 23757;
                        // for y = 2 and v = 1, V is 65536 - 62 = 65474.
                        const std::int64_t U = u * 65536 + (x * 7919 % 65536), V = v * 65536 - (y * 31);
                        ASSERT_EQ(ds16.Sample(x, y, U, V), model::sample_displacement16(map, dst, x, y, U, V))
                            << x << "," << y << " map16 " << U << "," << V;
                    }
    }
}

TEST(ModelSamplers, ListedDisplacementOffsets) {
    // Pixel x holds the value x, so the masked low 24 bits of a sample tell which column was read.
    model::Img dst(4000, 1);
    for (int x = 0; x < 4000; ++x)
        dst.at(x, 0) = std::uint32_t(x);
    auto read = [&](std::uint32_t texel, int x) {
        model::Img map(1, 1, texel);
        return int(model::sample_displacement(map, dst, x, 0, 0, 0) & 0xFFFFFFu);
    };
    EXPECT_EQ(read(model::pack(0x10, 128, 255, 0), 2000), 2000);        // den 0
    EXPECT_EQ(read(model::pack(0xF1, 128, 0, 0), 2000), 80);            // 1920 to the left
    EXPECT_EQ(read(model::pack(0xF1, 128, 0, 0), 1000), 0);             // clamped
    EXPECT_EQ(read(model::pack(0x12, 128, 255, 0), 100), 163);          // (127 * 1) / 2
    // Here the read lands the full 127 columns to the right, where 0x12 above gave 63.
    EXPECT_EQ(read(model::pack(0x11, 128, 255, 0), 100), 227);
    EXPECT_EQ(read(model::pack(0x12, 128, 127, 0), 100), 100);          // -1 / 2 -> 0
    EXPECT_EQ(read(model::pack(0x12, 128, 125, 0), 100), 99);           // -3 / 2 -> -1
}

}  // namespace
