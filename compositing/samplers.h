// Samplers: what colour the source offers at a texture coordinate. Each is a template
// argument of a blit, so its read is inlined into the pixel loop.
//
// 16.16 coordinates: integer part = value >> 16 (sign kept), fraction = low 16 bits, and
// k * 65536 addresses texel k itself. They are taken as 64-bit values so that textures
// wider than 32767 texels address correctly; 32-bit callers convert implicitly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagelib/image.h"

namespace sampler_detail {

inline std::uint32_t Texel(const quill::image32& img, std::int64_t x, std::int64_t y) {
    return img.rows[std::size_t(y)][std::size_t(x)];
}

// Spreads the bytes 0 and 2 (or 1 and 3) of a pixel into the low and high 32-bit lanes.
inline std::uint64_t Lanes02(std::uint32_t p) {
    return std::uint64_t(p & 0xFFu) | (std::uint64_t((p >> 16) & 0xFFu) << 32);
}
inline std::uint64_t Lanes13(std::uint32_t p) {
    return std::uint64_t((p >> 8) & 0xFFu) | (std::uint64_t(p >> 24) << 32);
}
constexpr std::uint64_t kLaneMask = 0x000000FF000000FFull;

// (a * wa + b * wb) >> 16 in both lanes; byte times a weight of at most 65536 stays
// below 2^25, so neither lane spills into the other.
inline std::uint64_t Pass(std::uint64_t a, std::uint64_t b, std::uint64_t wa, std::uint64_t wb) {
    return ((a * wa + b * wb) >> 16) & kLaneMask;
}

inline std::uint32_t Join(std::uint64_t l02, std::uint64_t l13) {
    return std::uint32_t(l02 & 0xFFu) | (std::uint32_t(l13 & 0xFFu) << 8) |
           (std::uint32_t((l02 >> 32) & 0xFFu) << 16) | (std::uint32_t((l13 >> 32) & 0xFFu) << 24);
}

// Two texels, weights 0xFFFF - f for a and f for b, per byte.
inline std::uint32_t Blend2(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    const std::uint64_t wa = 0xFFFFu - f, wb = f;
    return Join(Pass(Lanes02(a), Lanes02(b), wa, wb), Pass(Lanes13(a), Lanes13(b), wa, wb));
}

// Four texels: horizontal passes in both rows (truncated), then the vertical pass.
inline std::uint32_t Blend4(std::uint32_t t00, std::uint32_t t10, std::uint32_t t01,
                            std::uint32_t t11, std::uint32_t fx, std::uint32_t fy) {
    const std::uint64_t wx0 = 0xFFFFu - fx, wx1 = fx;
    const std::uint64_t wy0 = 0xFFFFu - fy, wy1 = fy;
    const std::uint64_t top02 = Pass(Lanes02(t00), Lanes02(t10), wx0, wx1);
    const std::uint64_t top13 = Pass(Lanes13(t00), Lanes13(t10), wx0, wx1);
    const std::uint64_t bot02 = Pass(Lanes02(t01), Lanes02(t11), wx0, wx1);
    const std::uint64_t bot13 = Pass(Lanes13(t01), Lanes13(t11), wx0, wx1);
    return Join(Pass(top02, bot02, wy0, wy1), Pass(top13, bot13, wy0, wy1));
}

}  // namespace sampler_detail

// One texel at the integer part of the coordinate, clamped to the image.
struct NearestSampler {
    const quill::image32& source;
    const quill::image32& destination;  // never read

    NearestSampler(const quill::image32& src, const quill::image32& dst) : source(src), destination(dst) {}

    std::uint32_t Sample(std::int64_t U, std::int64_t V) const {
        std::int64_t c = U < 0 ? 0 : (U >> 16);
        if (c > source.width - 1)
            c = source.width - 1;
        std::int64_t r = V < 0 ? 0 : (V >> 16);
        if (r > source.height - 1)
            r = source.height - 1;
        return sampler_detail::Texel(source, c, r);
    }
};

// One, two or four texels blended with 16-bit weights that add up to 0xFFFF; a
// coordinate below 0 or at or beyond the last texel takes that edge texel unblended.
struct BilinearSampler {
    const quill::image32& source;
    const quill::image32& destination;  // never read

    BilinearSampler(const quill::image32& src, const quill::image32& dst) : source(src), destination(dst) {}

    std::uint32_t Sample(std::int64_t U, std::int64_t V) const {
        using namespace sampler_detail;
        const std::int64_t w = source.width, h = source.height;
        const std::int64_t bx = (w - 1) * 65536, by = (h - 1) * 65536;
        // column case: -1 left band, 0 inside, 1 right band; rows alike
        const int cu = U < 0 ? -1 : (U < bx ? 0 : 1);
        const int cv = V < 0 ? -1 : (V < by ? 0 : 1);
        if (cu != 0 && cv != 0)
            return Texel(source, cu < 0 ? 0 : w - 1, cv < 0 ? 0 : h - 1);
        if (cu != 0) {
            const std::int64_t c = cu < 0 ? 0 : w - 1;
            const std::int64_t j = V >> 16;
            return Blend2(Texel(source, c, j), Texel(source, c, j + 1), std::uint32_t(V & 0xFFFF));
        }
        const std::int64_t i = U >> 16;
        const std::uint32_t fx = std::uint32_t(U & 0xFFFF);
        if (cv != 0) {
            const std::int64_t r = cv < 0 ? 0 : h - 1;
            return Blend2(Texel(source, i, r), Texel(source, i + 1, r), fx);
        }
        const std::int64_t j = V >> 16;
        const std::uint32_t* row0 = source.rows[std::size_t(j)];
        const std::uint32_t* row1 = source.rows[std::size_t(j + 1)];
        return Blend4(row0[i], row0[i + 1], row1[i], row1[i + 1], fx, std::uint32_t(V & 0xFFFF));
    }
};

// Reads a displacement map texel at integer coordinates (clamped to the map), then the
// destination pixel at the displaced position (clamped to the destination) in its
// current state. Result: that pixel's colour bytes with the map texel's alpha.
struct DisplacementSampler {
    const quill::image32& map;
    const quill::image32& destination;

    DisplacementSampler(const quill::image32& m, const quill::image32& dst) : map(m), destination(dst) {}

    std::uint32_t Sample(std::int32_t x, std::int32_t y, std::int64_t u, std::int64_t v) const {
        if (u < 0)
            u = 0;
        else if (u > map.width - 1)
            u = map.width - 1;
        if (v < 0)
            v = 0;
        else if (v > map.height - 1)
            v = map.height - 1;
        return Displaced(x, y, sampler_detail::Texel(map, u, v));
    }

    // n / den truncated toward zero, for |n| <= 1920 and 1 <= den <= 15: a multiply by
    // ceil(65536 / den) and a shift give the quotient exactly in that range.
    static std::int32_t DivideSmall(std::int32_t n, std::uint32_t den) {
        static constexpr std::uint32_t kReciprocal[16] = {0,    65536, 32768, 21846, 16384, 13108, 10923, 9363,
                                                          8192, 7282,  6554,  5958,  5462,  5042,  4682,  4370};
        const std::uint32_t q = (std::uint32_t(n < 0 ? -n : n) * kReciprocal[den]) >> 16;
        return n < 0 ? -std::int32_t(q) : std::int32_t(q);
    }

    // The destination pixel the map texel m sends (x, y) to, with m's alpha.
    std::uint32_t Displaced(std::int32_t x, std::int32_t y, std::uint32_t m) const {
        std::int64_t xs = x, ys = y;
        const std::uint32_t den = m & 15u;
        if (den != 0) {
            const std::int32_t num = std::int32_t((m & 0xFFu) >> 4);
            const std::int32_t dx = std::int32_t((m >> 16) & 0xFFu) - 128;
            const std::int32_t dy = std::int32_t((m >> 8) & 0xFFu) - 128;
            xs += DivideSmall(dx * num, den);
            ys += DivideSmall(dy * num, den);
        }
        if (xs < 0)
            xs = 0;
        else if (xs > destination.width - 1)
            xs = destination.width - 1;
        if (ys < 0)
            ys = 0;
        else if (ys > destination.height - 1)
            ys = destination.height - 1;
        const std::uint32_t p = sampler_detail::Texel(destination, xs, ys);
        return (p & 0x00FFFFFFu) | (m & 0xFF000000u);
    }
};

// The same with the map addressed in 16.16.
struct DisplacementSampler16 : DisplacementSampler {
    DisplacementSampler16(const quill::image32& m, const quill::image32& dst) : DisplacementSampler(m, dst) {}

    std::uint32_t Sample(std::int32_t x, std::int32_t y, std::int64_t U, std::int64_t V) const {
        return DisplacementSampler::Sample(x, y, U >> 16, V >> 16);
    }
};
