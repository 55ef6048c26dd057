// Scalar reference of the samplers over a plain pixel grid. Coordinates are 64-bit so that
// textures wider than 32767 texels address correctly.
#pragma once

#include <cstdint>
#include <vector>

#include "ops.h"

namespace model {

struct Img {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    Img() = default;
    Img(int w_, int h_, std::uint32_t fill = 0) : w(w_), h(h_), px(std::size_t(w_) * std::size_t(h_), fill) {}
    std::uint32_t& at(std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            std::abort();  // the model itself never leaves its images
        return px[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    }
    std::uint32_t at(std::int64_t x, std::int64_t y) const { return const_cast<Img*>(this)->at(x, y); }
};

// Integer part of a 16.16 value, rounded toward minus infinity.
inline std::int64_t int_part(std::int64_t v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); }
inline std::int64_t frac_part(std::int64_t v) { return v - int_part(v) * 65536; }

inline std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

inline std::uint32_t sample_nearest(const Img& s, std::int64_t U, std::int64_t V) {
    std::int64_t c = U < 0 ? 0 : int_part(U);
    std::int64_t r = V < 0 ? 0 : int_part(V);
    if (c > s.w - 1) c = s.w - 1;
    if (r > s.h - 1) r = s.h - 1;
    return s.at(c, r);
}

// Two-texel pass, each byte separately; the weights add up to 65535.
inline std::uint32_t lerp2(std::uint32_t lo, std::uint32_t hi, std::int64_t f) {
    int out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = int((std::int64_t(ch(hi, i)) * f + std::int64_t(ch(lo, i)) * (65535 - f)) / 65536);
    return pack(out[0], out[1], out[2], out[3]);
}

inline std::uint32_t sample_bilinear(const Img& s, std::int64_t U, std::int64_t V) {
    const std::int64_t bx = std::int64_t(s.w - 1) * 65536;
    const std::int64_t by = std::int64_t(s.h - 1) * 65536;
    // -1: before the image, 0: inside, 1: at or past the last texel
    const int cu = U < 0 ? -1 : (U < bx ? 0 : 1);
    const int cv = V < 0 ? -1 : (V < by ? 0 : 1);
    const std::int64_t col = cu < 0 ? 0 : (cu > 0 ? s.w - 1 : int_part(U));
    const std::int64_t row = cv < 0 ? 0 : (cv > 0 ? s.h - 1 : int_part(V));
    const std::int64_t fu = frac_part(U), fv = frac_part(V);
    if (cu != 0 && cv != 0)
        return s.at(col, row);
    if (cu != 0)
        return lerp2(s.at(col, row), s.at(col, row + 1), fv);
    if (cv != 0)
        return lerp2(s.at(col, row), s.at(col + 1, row), fu);
    const std::uint32_t top = lerp2(s.at(col, row), s.at(col + 1, row), fu);
    const std::uint32_t bottom = lerp2(s.at(col, row + 1), s.at(col + 1, row + 1), fu);
    // the vertical pass weighs bottom by fv
    return lerp2(top, bottom, fv);
}

// Displaced read of the destination itself, in its current state; map coordinates integer.
inline std::uint32_t sample_displacement(const Img& map, const Img& dst, std::int64_t x, std::int64_t y,
                                         std::int64_t u, std::int64_t v) {
    u = clamp64(u, 0, map.w - 1);
    v = clamp64(v, 0, map.h - 1);
    const std::uint32_t m = map.at(u, v);
    const int dx = ch(m, 2) - 128, dy = ch(m, 1) - 128;
    const int num = ch(m, 0) >> 4, den = ch(m, 0) & 15;
    std::int64_t xs = x, ys = y;
    if (den != 0) {
        xs = x + (dx * num) / den;  // C++ division truncates toward zero
        ys = y + (dy * num) / den;
    }
    xs = clamp64(xs, 0, dst.w - 1);
    ys = clamp64(ys, 0, dst.h - 1);
    const std::uint32_t p = dst.at(xs, ys);
    return (p & 0x00FFFFFFu) | (m & 0xFF000000u);
}

inline std::uint32_t sample_displacement16(const Img& map, const Img& dst, std::int64_t x, std::int64_t y,
                                           std::int64_t U, std::int64_t V) {
    return sample_displacement(map, dst, x, y, int_part(U), int_part(V));
}

}  // namespace model
