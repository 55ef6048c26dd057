// Scalar reference of the axis-aligned blits. Each axis is planned on its own (which
// destination coordinates are drawn and which source coordinate each one reads), and the
// blit is the product of the two plans, visited top to bottom, left to right.
//
// Mirrored axes follow the unclipped picture: destination pixel Left + i of a mirrored axis
// shows what an unclipped mirrored draw puts there, whatever part of the rectangle the image
// edges cut away. Unmirrored axes clip both rectangles first and restart the stepping at the
// clipped edges.
#pragma once

#include <cstdint>
#include <vector>

#include "ops.h"
#include "samplers.h"

namespace model {

struct Rect {
    std::int64_t l = 0, t = 0, r = 0, b = 0;
};

enum class Geometry { Unscaled, Nearest, Bilinear };

// a * b / c truncated toward zero, without overflow for any 64-bit operands met here.
inline std::int64_t muldiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    return std::int64_t(static_cast<__int128>(a) * b / c);
}
inline std::int64_t mul(std::int64_t a, std::int64_t b) {
    return std::int64_t(static_cast<__int128>(a) * b);
}

struct AxisStep {
    std::int64_t dest;
    std::int64_t src;  // texel for Unscaled and Nearest, 16.16 for Bilinear
};

struct AxisPlan {
    std::vector<AxisStep> steps;
    // false where the result is the implementer's choice; only safety is checked then
    bool exact = true;
};

// One axis of the rectangle clip: the destination edge cut by its image moves the matching
// source edge in proportion, then the other way round. Products in 64 bits.
inline bool clip_axis(std::int64_t DW, std::int64_t SW, std::int64_t& d0, std::int64_t& d1, std::int64_t& s0,
                      std::int64_t& s1) {
    if (s0 >= SW || s1 <= 0 || d0 >= DW || d1 <= 0)
        return false;
    const std::int64_t dw = d1 - d0, sw = s1 - s0;
    if (dw <= 0 || sw <= 0)
        return false;
    if (d0 < 0) {
        s0 += muldiv(-d0, sw, dw);
        d0 = 0;
    }
    if (d1 > DW) {
        s1 -= muldiv(d1 - DW, sw, dw);
        d1 = DW;
    }
    if (s0 < 0) {
        d0 += muldiv(-s0, dw, sw);
        s0 = 0;
    }
    if (s1 > SW) {
        d1 -= muldiv(s1 - SW, dw, sw);
        s1 = SW;
    }
    return d1 > d0 && s1 > s0;
}

inline AxisPlan plan_axis(Geometry g, std::int64_t d0, std::int64_t d1, std::int64_t s0, std::int64_t s1,
                          std::int64_t DW, std::int64_t SW, bool flip) {
    AxisPlan p;
    const std::int64_t dw = d1 - d0, sw = s1 - s0;
    if (dw <= 0 || sw <= 0)
        return p;
    const std::int64_t x0 = d0 < 0 ? 0 : d0, x1 = d1 > DW ? DW : d1;
    switch (g) {
    case Geometry::Unscaled: {
        if (dw != sw) {
            p.exact = false;
            return p;
        }
        // one to one: a pixel is drawn when both ends lie in their images
        for (std::int64_t x = x0; x < x1; ++x) {
            const std::int64_t i = x - d0;
            const std::int64_t s = flip ? s1 - 1 - i : s0 + i;
            if (s >= 0 && s < SW)
                p.steps.push_back({x, s});
        }
        return p;
    }
    case Geometry::Nearest: {
        if (flip) {
            if (s0 >= SW || s1 <= 0 || x0 >= x1)
                return p;  // nothing to draw, as for the unmirrored clip
            if (s0 < 0 || s1 > SW) {
                p.exact = false;
                return p;
            }
            for (std::int64_t x = x0; x < x1; ++x)
                p.steps.push_back({x, s1 - 1 - muldiv(x - d0, sw, dw)});
            return p;
        }
        std::int64_t cd0 = d0, cd1 = d1, cs0 = s0, cs1 = s1;
        if (!clip_axis(DW, SW, cd0, cd1, cs0, cs1))
            return p;
        for (std::int64_t k = 0; k < cd1 - cd0; ++k) {
            const std::int64_t s = cs0 + muldiv(k, sw, dw);
            if (s >= cs1)
                p.exact = false;  // the stepping would pass the clipped source
            p.steps.push_back({cd0 + k, s});
        }
        if (!p.exact)
            p.steps.clear();
        return p;
    }
    case Geometry::Bilinear: {
        const std::int64_t step = muldiv(sw, 65536, dw);
        if (flip) {
            if (s0 >= SW || s1 <= 0 || x0 >= x1)
                return p;  // nothing to draw, as for the unmirrored clip
            if (s0 < 0 || s1 > SW) {
                p.exact = false;
                return p;
            }
            for (std::int64_t x = x0; x < x1; ++x)
                p.steps.push_back({x, (s1 - 1) * 65536 - mul(x - d0, step)});
            return p;
        }
        std::int64_t cd0 = d0, cd1 = d1, cs0 = s0, cs1 = s1;
        if (!clip_axis(DW, SW, cd0, cd1, cs0, cs1))
            return p;
        for (std::int64_t k = 0; k < cd1 - cd0; ++k)
            p.steps.push_back({cd0 + k, cs0 * 65536 + mul(k, step)});
        return p;
    }
    }
    return p;
}

enum class Outcome { Drawn, Nothing, NotExact };

// Draws into dst as the blit would. Displacement reads its map through the source argument
// and rewrites dst in place, in visiting order.
inline Outcome blit(Img& dst, const Rect& D, const Img& src, const Rect& S, int flips, Geometry g,
                    const OpKind& op) {
    const AxisPlan px = plan_axis(g, D.l, D.r, S.l, S.r, dst.w, src.w, (flips & 1) != 0);
    const AxisPlan py = plan_axis(g, D.t, D.b, S.t, S.b, dst.h, src.h, (flips & 2) != 0);
    if ((px.exact && px.steps.empty()) || (py.exact && py.steps.empty()))
        return Outcome::Nothing;
    if (!px.exact || !py.exact)
        return Outcome::NotExact;
    for (const AxisStep& ry : py.steps) {
        for (const AxisStep& rx : px.steps) {
            std::uint32_t& d = dst.at(rx.dest, ry.dest);
            std::uint32_t sample;
            if (op.handling == Handling::Displacement) {
                sample = g == Geometry::Bilinear
                             ? sample_displacement16(src, dst, rx.dest, ry.dest, rx.src, ry.src)
                             : sample_displacement(src, dst, rx.dest, ry.dest, rx.src, ry.src);
            } else if (g == Geometry::Bilinear) {
                sample = sample_bilinear(src, rx.src, ry.src);
            } else {
                sample = src.at(rx.src, ry.src);
            }
            d = apply(op, d, sample);
        }
    }
    return Outcome::Drawn;
}

}  // namespace model
