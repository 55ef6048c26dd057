// Scalar reference for the rotated blits, the polygon fills and the dispatch, written
// straight from the formulas, one channel and one pixel at a time. It shares no code
// with the library: geometry in long double, rounded to double wherever a value is kept.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace rotmodel {

// Edges are half-open: r and b lie one past the last column and row, so r - l is the width.
struct Rect { std::int32_t l, t, r, b; };
struct Pt { std::int32_t x, y; };

// Pixels are stored row-major and at does no bounds check. The defaulted == compares w, h and
// every pixel.
struct Img {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    Img() = default;
    Img(int w_, int h_, std::uint32_t fill = 0) : w(w_), h(h_), px(std::size_t(w_) * h_, fill) {}
    std::uint32_t& at(int x, int y) { return px[std::size_t(y) * w + x]; }
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * w + x]; }
    friend bool operator==(const Img&, const Img&) = default;
};

// Byte i of a pixel, in pack's order: 0 blue, 1 green, 2 red, 3 alpha.
inline int ch(std::uint32_t p, int i) { return int((p >> (8 * i)) & 0xFF); }
inline std::uint32_t pack(int b, int g, int r, int a) {
    return std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16) | (std::uint32_t(a) << 24);
}
// floor(n / 256) for either sign.
inline int floor256(int n) { return n >= 0 ? n / 256 : -((-n + 255) / 256); }

// ---- tables ----------------------------------------------------------------------------
struct Tables {
    // Every table is indexed by s * 256 + d.
    std::array<std::uint8_t, 65536> soft{}, dodge{}, burn{};
    Tables() {
        const long double inv = 1.0L / 255.0L;
        for (int s = 0; s < 256; ++s) {
            double e;
            // For s below 128 the exponent runs from 2 at s = 0 down toward 1; from 128 on it is
            // 128 / s, which is exactly 1 at s = 128 and about 0.502 at s = 255. The exponent is
            // rounded to double before use.
            if (s < 128) e = double(2.0L * (1.0L - (long double)s * inv));
            else e = double(128.0L / (long double)s);
            for (int d = 0; d < 256; ++d) {
                // The base is rounded to double before the power, like every kept value in this
                // model.
                const double x = double((long double)d * inv);
                long double p;
                // d = 0 gives 0 directly. The rows where the exponent is exactly 2 (s = 0) or
                // exactly 1 (s = 128) skip pow and square x or return it unchanged.
                if (d == 0) p = 0;
                else if (e == 2.0) p = (long double)x * x;
                else if (e == 1.0) p = x;
                else p = std::pow((long double)x, (long double)e);
                // p lies in 0..1, so the truncated product fits in 0..255.
                soft[s * 256 + d] = std::uint8_t((long long)(p * 255.0L));
                // Dodge example: s = 55 and d = 100 give 25500 / 200 = 127. Burn example: s = 200
                // and d = 100 give 255 - 39525 / 200 = 255 - 197 = 58.
                dodge[s * 256 + d] = std::uint8_t(d < 255 - s ? (d * 255) / (255 - s) : 255);
                burn[s * 256 + d] = std::uint8_t(s > 255 - d ? 255 - ((255 - d) * 255) / s : 0);
            }
        }
    }
};
// Built once, on the first call.
inline const Tables& tables() { static const Tables t; return t; }

// Draw ops 0 to 13; any other op leaves d unchanged. Example for op 5 with d = 64 and s = 200: 64
// * 201 >> 7 = 100.
inline int Blend(int op, int d, int s) {
    switch (op) {
    case 0: return s;
    case 1: return std::min(255, d + s);
    case 2: return std::max(0, d + s - 255);
    // The operands are non-negative, so >> 8 is the same as / 256.
    case 3: return (d * s) >> 8;
    case 4: return d + s - ((d * s) >> 8);
    case 5: return d < 128 ? (d * (s | 1)) >> 7 : 2 * ((s & 0xFE) + d) - 255 - ((d * (s | 1)) >> 7);
    // Op 6 is op 5 with d and s swapped.
    case 6: return s < 128 ? (s * (d | 1)) >> 7 : 2 * ((d & 0xFE) + s) - 255 - ((s * (d | 1)) >> 7);
    case 7: return tables().soft[s * 256 + d];
    case 8: return tables().dodge[s * 256 + d];
    case 9: return tables().burn[s * 256 + d];
    case 10: return std::max(d, s);
    case 11: return std::min(d, s);
    case 12: return std::abs(d - s);
    // With d = s = 255 this gives 510 - 508 = 2.
    case 13: return d + s - ((d * s) >> 7);
    }
    return d;
}

enum Handling { kAlpha = 0, kOpaque = 1, kMask = 2, kDisplacement = 3 };

// One pixel operator; full means the rate is 255.
struct Op {
    int handling = kAlpha;
    int drawop = 0;
    int rate = 255;
    bool full() const { return rate == 255; }
    std::uint32_t apply(std::uint32_t D, std::uint32_t S) const {
        const int sa = ch(S, 3);
        // Mask keeps D's colour and takes its alpha from S, scaled by the rate when partial: sa =
        // 200 at rate 128 gives 100.
        if (handling == kMask) {
            const int a = full() ? sa : (sa * rate) >> 8;
            return (D & 0x00FFFFFFu) | (std::uint32_t(a) << 24);
        }
        // A full-rate opaque copy returns S whole, its alpha included, unlike the other opaque
        // paths, which return alpha 0.
        if (handling == kOpaque && full() && drawop == 0) return S;
        int k;
        // Alpha and displacement weigh by the source alpha (times rate / 256 when partial); opaque
        // weighs by the rate alone, 255 when full.
        if (handling == kAlpha) k = full() ? sa : (sa * rate) >> 8;
        else if (handling == kOpaque) k = full() ? 255 : rate;
        else k = full() ? sa : (sa * rate) >> 8;  // displacement: S is the displaced sample
        int out[3];
        for (int i = 0; i < 3; ++i) {
            const int d = ch(D, i), s = ch(S, i);
            const int b = handling == kDisplacement ? s : Blend(drawop, d, s);
            // floor256 floors negative differences: d = 100, b = 0, k = 255 gives floor(-99.6) =
            // -100, so 0. Upward, d = 0, b = 100, k = 255 gives only 99.
            out[i] = d + floor256((b - d) * k);
        }
        // Only alpha handling keeps the source alpha; opaque and displacement write alpha 0.
        const int a = handling == kAlpha ? sa : 0;
        return pack(out[0], out[1], out[2], a);
    }
};

// ---- samplers ----------------------------------------------------------------------------
inline std::uint32_t Nearest(const Img& s, std::int32_t U, std::int32_t V) {
    // Negative coordinates clamp to texel 0 before the shift; the others take the integer part and
    // clamp to the last texel.
    int c = U < 0 ? 0 : (U >> 16), r = V < 0 ? 0 : (V >> 16);
    c = std::min(c, s.w - 1);
    r = std::min(r, s.h - 1);
    return s.at(c, r);
}

// The weights add up to 65535 before the shift, so blending two 255s gives 254, not 255.
inline std::uint32_t Lerp(std::uint32_t lower, std::uint32_t upper, int f) {
    int o[4];
    for (int i = 0; i < 4; ++i)
        o[i] = int((std::int64_t(ch(upper, i)) * f + std::int64_t(ch(lower, i)) * (0xFFFF - f)) >> 16);
    return pack(o[0], o[1], o[2], o[3]);
}

inline std::uint32_t Bilinear(const Img& s, std::int32_t U, std::int32_t V) {
    // These are the last texel's 16.16 positions, computed in 64 bits so that wide images do not
    // overflow.
    const std::int64_t bx = std::int64_t(s.w - 1) << 16, by = std::int64_t(s.h - 1) << 16;
    // 0 means before the image, 1 inside, and 2 at or past the last texel.
    const int ru = U < 0 ? 0 : (U < bx ? 1 : 2);
    const int rv = V < 0 ? 0 : (V < by ? 1 : 2);
    // The clamped column and row used on an axis that is outside: 0 before, the last one after.
    const int cu = ru == 0 ? 0 : s.w - 1, cv = rv == 0 ? 0 : s.h - 1;
    // i, j and the fractions are read only on an inside axis, where U < bx keeps i + 1 within the
    // image.
    const int i = U >> 16, fx = U & 0xFFFF, j = V >> 16, fy = V & 0xFFFF;
    // Outside on both axes, the single corner texel is returned without blending.
    if (ru != 1 && rv != 1) return s.at(cu, cv);
    // Outside only horizontally: a vertical pass in the clamped column. Outside only vertically: a
    // horizontal pass in the clamped row.
    if (ru != 1) return Lerp(s.at(cu, j), s.at(cu, j + 1), fy);
    if (rv != 1) return Lerp(s.at(i, cv), s.at(i + 1, cv), fx);
    const std::uint32_t top = Lerp(s.at(i, j), s.at(i + 1, j), fx);
    const std::uint32_t bottom = Lerp(s.at(i, j + 1), s.at(i + 1, j + 1), fx);
    return Lerp(top, bottom, fy);
}

// The displaced sample: the destination's colour at the offset position, the map's alpha.
inline std::uint32_t Displaced(const Img& map, const Img& dst, int x, int y, std::int32_t U, std::int32_t V) {
    // The map is read at the nearest texel, clamped into it; the 16.16 fraction is dropped.
    int u = U >> 16, v = V >> 16;
    u = std::clamp(u, 0, map.w - 1);
    v = std::clamp(v, 0, map.h - 1);
    const std::uint32_t m = map.at(u, v);
    // Red and green give offsets -128..127, and blue's high nibble over its low nibble scales
    // them; a zero denominator means no offset. For red 160, green 96 and blue 0x21 the offset is
    // (64, -64).
    const int dx = ch(m, 2) - 128, dy = ch(m, 1) - 128, n = ch(m, 0) >> 4, q = ch(m, 0) & 15;
    int xx = x, yy = y;
    if (q != 0) {
        xx = x + (dx * n) / q;
        yy = y + (dy * n) / q;
    }
    // The position is clamped into dst, and the read sees dst as already rewritten by this blit.
    xx = std::clamp(xx, 0, dst.w - 1);
    yy = std::clamp(yy, 0, dst.h - 1);
    // The colour comes from the destination, the alpha from the map.
    return (dst.at(xx, yy) & 0x00FFFFFFu) | (m & 0xFF000000u);
}

// ---- geometry ------------------------------------------------------------------------------
struct Vtx { double x, y, u, v; };

// The corners are the rectangle's pixel edges shifted by -0.5, taken in the order top-left,
// top-right, bottom-right, bottom-left, so that integer coordinates are pixel centres. us and vs
// give each corner's source position.
inline std::array<Vtx, 4> Corners(Rect d, Pt pivot, double angle, std::array<double, 4> us,
                                  std::array<double, 4> vs) {
    std::array<double, 4> xs = {d.l - 0.5, d.r - 0.5, d.r - 0.5, d.l - 0.5};
    std::array<double, 4> ys = {d.t - 0.5, d.t - 0.5, d.b - 0.5, d.b - 0.5};
    // An angle of exactly zero leaves the corners unrotated and exact.
    if (!(angle == 0.0)) {
        // The centre is the rectangle's midpoint, summed in 64 bits, moved by the pivot.
        const double cx = double((long double)(double(std::int64_t(d.l) + d.r) * 0.5) + pivot.x);
        const double cy = double((long double)(double(std::int64_t(d.t) + d.b) * 0.5) + pivot.y);
        // Sine and cosine are taken in long double and kept as doubles; each rotated coordinate is
        // computed in long double and rounded once.
        const double sn = double(std::sin((long double)angle));
        const double cs = double(std::cos((long double)angle));
        for (int i = 0; i < 4; ++i) {
            const double dx = double((long double)xs[i] - cx);
            const double dy = double((long double)ys[i] - cy);
            xs[i] = double((long double)dx * cs - (long double)dy * sn + cx);
            ys[i] = double((long double)dx * sn + (long double)dy * cs + cy);
        }
    }
    std::array<Vtx, 4> q;
    for (int i = 0; i < 4; ++i) q[i] = {xs[i], ys[i], us[i], vs[i]};
    return q;
}

// Corner source positions are texel centres, so the far ones are r - 1 and b - 1. Flip bit 1 swaps
// them horizontally, bit 2 vertically: s = {0, 0, 4, 2} with flips 1 runs u from 3 at the left to
// 0 at the right.
inline std::array<Vtx, 4> TexQuad(Rect d, Rect s, int flips, Pt pivot, double angle) {
    double ul = s.l, ur = s.r - 1, vt = s.t, vb = s.b - 1;
    if (flips & 2) std::swap(vt, vb);
    if (flips & 1) std::swap(ul, ur);
    return Corners(d, pivot, angle, {ul, ur, ur, ul}, {vt, vt, vb, vb});
}

// u and v run 0..255 across the quad.
inline std::array<Vtx, 4> GradQuad(Rect d, Pt pivot, double angle) {
    return Corners(d, pivot, angle, {0, 255, 255, 0}, {0, 0, 255, 255});
}

// Visits every covered pixel in drawing order with its 16.16 source position. A row that
// meets a vertex takes it once and looks on for the second crossing.
using PixelFn = std::function<void(int x, int y, std::int32_t U, std::int32_t V)>;

inline bool Scan(int W, int H, const std::array<Vtx, 4>& q, const PixelFn& fn) {
    double lo = q[0].y, hi = q[0].y;
    for (const Vtx& v : q) { lo = std::min(lo, v.y); hi = std::max(hi, v.y); }
    // Rows run from trunc(lowest y) through trunc(highest y), each sampled at exactly y = Y. The
    // result is false only when all rows miss the target; a true result does not mean a pixel was
    // drawn.
    long long y0 = (long long)std::trunc(lo), y1 = (long long)std::trunc(hi);
    if (y0 >= H || y1 < 0) return false;
    y0 = std::max(y0, 0LL);
    y1 = std::min(y1, (long long)H - 1);
    // The u and v gradients are taken once, from the first row with a span, and reused for every
    // row.
    bool have = false;
    double dudx = 0, dvdx = 0;
    for (long long Y = y0; Y <= y1; ++Y) {
        const double yd = double(Y);
        struct Hit { double x, u, v; int vertex; };
        std::vector<Hit> hits;
        // Edges are tried in order, and the search stops at two crossings.
        for (int e = 0; e < 4 && hits.size() < 2; ++e) {
            const Vtx& a = q[e];
            const Vtx& b = q[(e + 1) % 4];
            // Horizontal edges are skipped; their endpoints are met through the neighbouring
            // edges.
            if (a.y == b.y) continue;
            if (yd < std::min(a.y, b.y) || yd > std::max(a.y, b.y)) continue;
            Hit h;
            // A row passing exactly through a vertex takes that vertex's values and remembers its
            // index.
            if (yd == a.y) h = {a.x, a.u, a.v, e};
            else if (yd == b.y) h = {b.x, b.u, b.v, (e + 1) % 4};
            else {
                const Vtx& l = a.y < b.y ? a : b;
                const Vtx& g = a.y < b.y ? b : a;
                const double t = double(((long double)yd - l.y) / ((long double)g.y - l.y));
                h = {double(((long double)g.x - l.x) * t + l.x), double(((long double)g.u - l.u) * t + l.u),
                     double(((long double)g.v - l.v) * t + l.v), -1};
            }
            // The vertex shared with the previous edge is not counted a second time, so the search
            // goes on for the other crossing.
            if (!hits.empty() && h.vertex >= 0 && h.vertex == hits[0].vertex) continue;
            hits.push_back(h);
        }
        // A row with fewer than two crossings, or with a span of zero width, draws nothing.
        if (hits.size() < 2 || hits[0].x == hits[1].x) continue;
        Hit L = hits[0], R = hits[1];
        if (L.x > R.x) std::swap(L, R);
        if (!have) {
            dudx = double(((long double)R.u - L.u) / ((long double)R.x - L.x));
            dvdx = double(((long double)R.v - L.v) / ((long double)R.x - L.x));
            have = true;
        }
        // A left crossing before column 0 has its u and v advanced by the gradients to x = 0.
        if (L.x < 0) {
            L.u = double(-(long double)L.x * dudx + L.u);
            L.v = double(-(long double)L.x * dvdx + L.v);
            L.x = 0;
        }
        if (R.x >= W) R.x = W;
        // Columns from trunc(L.x) up to but not including trunc(R.x): L.x = 2.7 and R.x = 6.2 draw
        // columns 2 to 5.
        const long long xs = (long long)std::trunc(std::min(L.x, double(W)));
        const long long xe = (long long)std::trunc(R.x);
        // Positions start from the left crossing's values, truncated to 16.16, and grow by a fixed
        // truncated step per pixel rather than being recomputed for each pixel.
        std::int64_t U = (std::int64_t)std::trunc(L.u * 65536.0), V = (std::int64_t)std::trunc(L.v * 65536.0);
        const std::int64_t dU = (std::int64_t)std::trunc(dudx * 65536.0), dV = (std::int64_t)std::trunc(dvdx * 65536.0);
        for (long long x = xs; x < xe; ++x) {
            // The 64-bit positions are narrowed to 32 bits here.
            fn(int(x), int(Y), std::int32_t(U), std::int32_t(V));
            U += dU;
            V += dV;
        }
    }
    return true;
}

// ---- whole blits ----------------------------------------------------------------------------
enum Sampling { kNearest, kBilinear };

// Pixels are rewritten in Scan's order; displacement reads its map at the nearest texel whatever
// sampling says, and it sees the pixels already written.
inline bool RotatedBlit(Img& dst, Rect d, const Img& src, Rect s, int flips, Pt pivot, double angle, const Op& op,
                        Sampling sampling) {
    const auto q = TexQuad(d, s, flips, pivot, angle);
    return Scan(dst.w, dst.h, q, [&](int x, int y, std::int32_t U, std::int32_t V) {
        std::uint32_t S;
        if (op.handling == kDisplacement) S = Displaced(src, dst, x, y, U, V);
        else S = sampling == kBilinear ? Bilinear(src, U, V) : Nearest(src, U, V);
        dst.at(x, y) = op.apply(dst.at(x, y), S);
    });
}


// ---- axis-aligned blits, for rectangles inside both images (no clipping) ------------------
enum AxisKind { kUnscaled, kScaledNearest, kScaledSampled };

// kScaledSampled samples bilinearly, or through the 16.16 displacement read for that handling.
inline void AxisBlit(Img& dst, Rect d, const Img& src, Rect s, int flips, const Op& op, AxisKind kind) {
    // Both rectangles must be non-empty and lie inside their images; nothing here clips, and dW
    // and dH are divisors.
    const int dW = d.r - d.l, dH = d.b - d.t, sW = s.r - s.l, sH = s.b - s.t;
    const bool fx = flips & 1, fy = flips & 2;
    // Source pixels per destination pixel in 16.16, truncated and negated when mirrored: sW = 3
    // and dW = 4 give 49152, that is 0.75.
    const std::int32_t stepX = std::int32_t((std::int64_t(sW) << 16) / dW) * (fx ? -1 : 1);
    const std::int32_t stepY = std::int32_t((std::int64_t(sH) << 16) / dH) * (fy ? -1 : 1);
    for (int j = 0; j < dH; ++j)
        for (int i = 0; i < dW; ++i) {
            const int x = d.l + i, y = d.t + j;
            std::uint32_t S;
            if (kind == kScaledSampled) {
                // The mirrored start is the last texel, s.r - 1 or s.b - 1, stepping backwards
                // from there.
                const std::int32_t U = ((fx ? s.r - 1 : s.l) << 16) + i * stepX;
                const std::int32_t V = ((fy ? s.b - 1 : s.t) << 16) + j * stepY;
                S = op.handling == kDisplacement ? Displaced(src, dst, x, y, U, V) : Bilinear(src, U, V);
            } else {
                // The nearest index is truncated: sW = 3 and dW = 4 map i = 0..3 to 0, 0, 1, 2.
                const int ci = kind == kUnscaled ? i : int(std::int64_t(i) * sW / dW);
                const int cj = kind == kUnscaled ? j : int(std::int64_t(j) * sH / dH);
                const int sx = fx ? s.r - 1 - ci : s.l + ci, sy = fy ? s.b - 1 - cj : s.t + cj;
                // Displacement reads the texel position as 16.16 with no fraction.
                S = op.handling == kDisplacement ? Displaced(src, dst, x, y, sx << 16, sy << 16) : src.at(sx, sy);
            }
            dst.at(x, y) = op.apply(dst.at(x, y), S);
        }
}

// ---- polygon gradient ------------------------------------------------------------------------
struct Colors { std::uint32_t tl, tr, bl, br; };

// Every product is shifted down by 8, so corners are not reproduced exactly: four corners of 255
// at u = v = 0 give 253.
inline std::uint32_t Gradient(const Colors& c, int u, int v) {
    auto T = [](int a, int b) { return (a * b) >> 8; };
    int o[4];
    for (int i = 0; i < 4; ++i) {
        const int top = T(ch(c.tl, i), 255 - u) + T(ch(c.tr, i), u);
        const int bottom = T(ch(c.bl, i), 255 - u) + T(ch(c.br, i), u);
        o[i] = T(top, 255 - v) + T(bottom, v);
    }
    return pack(o[0], o[1], o[2], o[3]);
}

// The weight is P's alpha (times rate / 256 below 255). All four channels, alpha included, mix
// with weights k and 256 - k, so k = 0 leaves D unchanged.
inline std::uint32_t GradientBlend(std::uint32_t D, std::uint32_t P, int rate) {
    const int k = rate >= 255 ? ch(P, 3) : (ch(P, 3) * rate) >> 8;
    int o[4];
    for (int i = 0; i < 4; ++i) o[i] = (ch(P, i) * k + ch(D, i) * (256 - k)) >> 8;
    return pack(o[0], o[1], o[2], o[3]);
}

inline bool GradientQuad(Img& dst, Rect d, Pt pivot, double angle, const Colors& c, int rate) {
    const auto q = GradQuad(d, pivot, angle);
    return Scan(dst.w, dst.h, q, [&](int x, int y, std::int32_t U, std::int32_t V) {
        // Source positions are clamped into 0..255 before the gradient is evaluated.
        const int u = U < 0 ? 0 : std::min(U >> 16, 255);
        const int v = V < 0 ? 0 : std::min(V >> 16, 255);
        dst.at(x, y) = GradientBlend(dst.at(x, y), Gradient(c, u, v), rate);
    });
}

// The axis-aligned clip, 64-bit products.
inline bool Clip(int DW, int DH, int SW, int SH, Rect& D, Rect& S) {
    // Rectangles wholly outside their images are refused first; the proportions below use the
    // widths measured before any edge moves.
    if (S.l >= SW || S.t >= SH || S.r <= 0 || S.b <= 0) return false;
    if (D.l >= DW || D.t >= DH || D.r <= 0 || D.b <= 0) return false;
    const std::int64_t dw = std::int64_t(D.r) - D.l, dh = std::int64_t(D.b) - D.t;
    const std::int64_t sw = std::int64_t(S.r) - S.l, sh = std::int64_t(S.b) - S.t;
    // Destination edges cut by the target move the matching source edges in proportion, truncated;
    // then source edges cut by the source move the destination edges. D.l = -10 with dw = 100 and
    // sw = 256 moves S.l by 25.
    if (D.l < 0) { S.l += std::int32_t(-std::int64_t(D.l) * sw / dw); D.l = 0; }
    if (D.t < 0) { S.t += std::int32_t(-std::int64_t(D.t) * sh / dh); D.t = 0; }
    if (D.r > DW) { S.r -= std::int32_t((std::int64_t(D.r) - DW) * sw / dw); D.r = DW; }
    if (D.b > DH) { S.b -= std::int32_t((std::int64_t(D.b) - DH) * sh / dh); D.b = DH; }
    if (S.l < 0) { D.l += std::int32_t(-std::int64_t(S.l) * dw / sw); S.l = 0; }
    if (S.t < 0) { D.t += std::int32_t(-std::int64_t(S.t) * dh / sh); S.t = 0; }
    if (S.r > SW) { D.r -= std::int32_t((std::int64_t(S.r) - SW) * dw / sw); S.r = SW; }
    if (S.b > SH) { D.b -= std::int32_t((std::int64_t(S.b) - SH) * dh / sh); S.b = SH; }
    // The result is true only when both clipped rectangles are non-empty.
    return D.r > D.l && D.b > D.t && S.r > S.l && S.b > S.t;
}

// Unrotated fill: the 256 x 256 gradient stretched by error accumulators.
inline void GradientRect(Img& dst, Rect d, const Colors& c, int rate) {
    Rect D = d, S{0, 0, 256, 256};
    // The steps come from the unclipped size, so clipping changes the start but not the rate.
    const std::int64_t dW = std::int64_t(d.r) - d.l, dH = std::int64_t(d.b) - d.t;
    if (!Clip(dst.w, dst.h, 256, 256, D, S)) return;
    // v starts at the clipped source edge and its accumulator runs across all rows; u and its
    // accumulator restart on each row.
    for (int y = D.t, v = S.t, ry = 0; y < D.b; ++y) {
        for (int x = D.l, u = S.l, rx = 0; x < D.r; ++x) {
            dst.at(x, y) = GradientBlend(dst.at(x, y), Gradient(c, u, v), rate);
            // Each pixel adds 256, and each whole dW taken off moves u by one texel: dW = 512
            // moves u every second pixel, dW = 128 moves it by two each pixel.
            rx += 256;
            while (rx >= dW) { rx -= int(dW); ++u; }
        }
        ry += 256;
        while (ry >= dH) { ry -= int(dH); ++v; }
    }
}

}  // namespace rotmodel
