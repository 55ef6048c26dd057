// Scalar reference of the pixel operators: one channel at a time, plain integers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tables.h"

namespace model {

enum class Handling { Alpha = 0, Opaque = 1, Mask = 2, Displacement = 3 };

inline int ch(std::uint32_t p, int i) { return int((p >> (8 * i)) & 0xFF); }
inline std::uint32_t pack(int b, int g, int r, int a) {
    return std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16) |
           (std::uint32_t(a) << 24);
}

// Floor of x / 256 for any sign, written as a division so it does not lean on shifts.
inline int floor_div256(int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); }

// Blend value of one channel for draw ops 0 to 13.
inline int blend_value(int op, int d, int s) {
    const Tables& t = tables();
    switch (op) {
    case 0: return s;
    case 1: return std::min(255, d + s);
    case 2: return std::max(0, d + s - 255);
    case 3: return (d * s) / 256;
    case 4: return d + s - (d * s) / 256;
    case 5:
        return d < 128 ? (d * (s | 1)) / 128 : 2 * ((s & 0xFE) + d) - 255 - (d * (s | 1)) / 128;
    case 6:
        return s < 128 ? (s * (d | 1)) / 128 : 2 * ((d & 0xFE) + s) - 255 - (s * (d | 1)) / 128;
    case 7: return t.soft[std::size_t(s * 256 + d)];
    case 8: return t.dodge[std::size_t(s * 256 + d)];
    case 9: return t.burn[std::size_t(s * 256 + d)];
    case 10: return std::max(d, s);
    case 11: return std::min(d, s);
    case 12: return std::abs(d - s);
    case 13: return d + s - (d * s) / 128;
    }
    std::abort();
}

inline int mix(int d, int b, int k) { return d + floor_div256(k * (b - d)); }

struct OpKind {
    Handling handling = Handling::Alpha;
    bool full = true;
    int rate = 255;  // read only when !full
    int op = 0;      // draw op for alpha and opaque
};

// The destination pixel after the operator; for displacement S is the displaced sample.
inline std::uint32_t apply(const OpKind& o, std::uint32_t D, std::uint32_t S) {
    const int sa = ch(S, 3);
    switch (o.handling) {
    case Handling::Alpha: {
        const int k = o.full ? sa : (sa * o.rate) / 256;
        int c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = mix(ch(D, i), blend_value(o.op, ch(D, i), ch(S, i)), k);
        return pack(c[0], c[1], c[2], sa);
    }
    case Handling::Opaque: {
        if (o.full && o.op == 0)
            return S;
        const int k = o.full ? 255 : o.rate;
        int c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = mix(ch(D, i), blend_value(o.op, ch(D, i), ch(S, i)), k);
        return pack(c[0], c[1], c[2], 0);
    }
    case Handling::Mask: {
        const int a = o.full ? sa : (sa * o.rate) / 256;
        return pack(ch(D, 0), ch(D, 1), ch(D, 2), a);
    }
    case Handling::Displacement: {
        const int k = o.full ? sa : (sa * o.rate) / 256;
        int c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = mix(ch(D, i), ch(S, i), k);
        return pack(c[0], c[1], c[2], 0);
    }
    }
    std::abort();
}

}  // namespace model
