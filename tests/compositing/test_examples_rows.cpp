// The row appliers (packed SSE2 / AVX2 lanes) give the bits of the per-pixel operator.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "compositing/pixel_rows.h"

namespace {

std::uint32_t Noise(std::uint32_t i) {
    i ^= i >> 16;
    i *= 0x7feb352du;
    i ^= i >> 15;
    i *= 0x846ca68bu;
    return i ^ (i >> 16);
}

// Runs op over rows of every length from 0 to 37, including the empty row, and compares ApplyRow
// with a plain per-pixel loop over the same data. The whole vector is compared, so the pixel
// before and the pixel after the row must come back untouched.
template <class Op>
void CheckRows(const Op& op, std::uint32_t seed) {
    for (int n = 0; n <= 37; ++n) {
        // Each row gets one extra pixel on each side, at index 0 and index n + 1, which ApplyRow
        // is never given.
        std::vector<std::uint32_t> d(std::size_t(n) + 2), s(std::size_t(n) + 2), want;
        for (int i = 0; i < n + 2; ++i) {
            d[std::size_t(i)] = Noise(seed + std::uint32_t(i) * 2);
            s[std::size_t(i)] = Noise(seed + std::uint32_t(i) * 2 + 1);
            // corner bytes: 0 and 255 in every lane now and then
            if (i % 5 == 1)
                s[std::size_t(i)] |= 0xFF00FF00u;
            // Clearing bits 8–15 and 24–31 of some destinations sets those destination bytes to 0,
            // while the source mask above sets the same bytes to 255.
            if (i % 7 == 2)
                d[std::size_t(i)] &= 0x00FF00FFu;
        }
        want = d;
        for (int i = 1; i <= n; ++i)
            op(want[std::size_t(i)], s[std::size_t(i)]);
        // Passing data() + 1 makes ApplyRow start at the second element, so indices 1..n match the
        // loop that built want.
        ApplyRow(op, d.data() + 1, s.data() + 1, n);
        ASSERT_EQ(d, want) << "n " << n;
    }
    // in place: the destination read as its own source
    std::vector<std::uint32_t> d(33), want;
    for (int i = 0; i < 33; ++i)
        d[std::size_t(i)] = Noise(seed * 3 + std::uint32_t(i));
    // In place, want is built with op(p, p), so each pixel is combined with its own value before
    // the write.
    want = d;
    for (auto& p : want)
        op(p, p);
    ApplyRow(op, d.data(), d.data(), 33);
    ASSERT_EQ(d, want);
}

// The fold calls CheckRows once for each DrawOp index 0..N-1. The seed mixes the op index and the
// rate; for example I = 3 at rate 77 gives seed 3077, so each operator sees different pixels.
template <HandlingType H, BlendRate R, std::size_t... I>
void CheckAllOps(std::uint8_t rate, std::index_sequence<I...>) {
    (CheckRows(PixelOp<H, R, DrawOp(I)>(rate), std::uint32_t(I * 1000 + rate)), ...);
}

}  // namespace

TEST(CompositingRows, EveryOperatorMatchesThePixelRule) {
    // Partial rates cover both ends (1, 254) and the midpoint 128; Full is checked only at 255.
    for (std::uint8_t rate : {1, 77, 128, 254}) {
        CheckAllOps<HandlingType::Alpha, BlendRate::Partial>(rate, std::make_index_sequence<14>{});
        CheckAllOps<HandlingType::Opaque, BlendRate::Partial>(rate, std::make_index_sequence<14>{});
        CheckRows(PixelOp<HandlingType::Mask, BlendRate::Partial>(rate), rate);
    }
    CheckAllOps<HandlingType::Alpha, BlendRate::Full>(255, std::make_index_sequence<14>{});
    CheckAllOps<HandlingType::Opaque, BlendRate::Full>(255, std::make_index_sequence<14>{});
    CheckRows(PixelOp<HandlingType::Mask, BlendRate::Full>(255), 9);
}

// When the destination is one pixel past the source, each source pixel is the one just written.
// want is built left to right from its own updated values, so ApplyRow must also read each result
// before computing the next one.
TEST(CompositingRows, OverlappingRowsKeepTheForwardOrder) {
    std::vector<std::uint32_t> d(40), want;
    for (int i = 0; i < 40; ++i)
        d[std::size_t(i)] = Noise(std::uint32_t(i));
    want = d;
    const PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::Screen> op(255);
    for (int i = 0; i < 30; ++i)
        op(want[std::size_t(i) + 1], want[std::size_t(i)]);
    ApplyRow(op, d.data() + 1, d.data(), 30);
    EXPECT_EQ(d, want);
    // This second pass starts from the pixels the Screen pass produced. The offset of two makes
    // each source the pixel written two steps earlier.
    const PixelOp<HandlingType::Opaque, BlendRate::Full, DrawOp::Alpha> copy(255);
    for (int i = 0; i < 30; ++i)
        copy(want[std::size_t(i) + 2], want[std::size_t(i)]);
    ApplyRow(copy, d.data() + 2, d.data(), 30);
    EXPECT_EQ(d, want);
}
