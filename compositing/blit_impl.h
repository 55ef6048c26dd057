// Geometry templates behind compositing/blit.h. Included only by the .cpp files that
// instantiate the blits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "compositing/blit.h"
#include "compositing/pixel_rows.h"
#include "compositing/sprite_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blit_detail {

#if defined(QUILL_HAVE_AVX2_PATH)
using row_detail::HasAvx2;
using row_detail::WeightedPair;
#endif

// Pixels gathered per pass of a mirrored unscaled row.
constexpr std::int64_t kChunk = 1024;
// Columns per pass of the scaled walks: wider rows are drawn in strips, which bounds the
// per-call tables (nearest 8, bilinear 36 bytes a column).
constexpr std::int64_t kScaledChunk = 4096;

// The width of the next strip of a row with `left` >= 8 columns still to draw, at most
// `most`: no strip, the last included, is narrower than a block of eight.
inline std::int64_t StripWidth(std::int64_t left, std::int64_t most) {
    const std::int64_t m = std::min(most, left);
    return left - m > 0 && left - m < 8 ? m - 8 : m;
}

// Per-call tables of the scaled walks: on the stack up to 32 KB, else one heap block.
// Take rounds every block up to a multiple of 16 bytes, so a scratch is made kTakeSlack
// bytes larger than its blocks for each block taken from it.
constexpr std::size_t kTakeSlack = 16;
// A block aligned for 32-byte vector loads (Align32) is taken kAlignSlack bytes larger.
constexpr std::size_t kAlignSlack = 32;

class Scratch {
public:
    explicit Scratch(std::size_t bytes) {
        if (bytes > sizeof(local_)) {
            heap_.reset(new std::uint64_t[(bytes + 7) / 8]);
            next_ = reinterpret_cast<unsigned char*>(heap_.get());
        } else {
            next_ = reinterpret_cast<unsigned char*>(local_);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    template <class T>
    T* Take(std::int64_t count) {
        T* p = reinterpret_cast<T*>(next_);
        next_ += (std::size_t(count) * sizeof(T) + 15) & ~std::size_t(15);
        return p;
    }

private:
    alignas(16) std::uint64_t local_[4096];
    std::unique_ptr<std::uint64_t[]> heap_;
    unsigned char* next_ = nullptr;
};

// Opaque "alpha" at full rate stores the samples unchanged: the walks write them straight
// into the destination row.
template <class Op>
constexpr bool IsCopy() {
    return Op::handling == HandlingType::Opaque && Op::blend_rate == BlendRate::Full && Op::draw_op == DrawOp::Alpha;
}

// One axis of a blit after clipping.
struct Axis {
    std::int64_t d0 = 0, d1 = 0;    // destination range drawn
    std::int64_t sLo = 0, sHi = 0;  // source range every read stays in
    std::int64_t first = 0;         // source index at d0 (unscaled, nearest)
    std::int64_t step = 1;          // +1, or -1 on a mirrored axis
    std::int64_t dW = 0, sW = 0;    // unclipped extents
    std::int64_t acc0 = 0;          // nearest accumulator at d0
    std::int64_t fix0 = 0;          // 16.16 source coordinate at d0
    std::int64_t fixStep = 0;       // 16.16 step per destination pixel
    std::int64_t nearestFirst = 0;  // source index at d0 (nearest)
};

// Clips one axis. An unmirrored axis follows the blit-rectangle clip exactly (64-bit
// arithmetic, so no product overflows). A mirrored axis clips in a mirrored source space,
// so the columns cut away are the ones the mirrored draw puts outside the image, and the
// scaled walks start with the phase the unclipped draw has at the first visible pixel.
inline bool ClipAxis(std::int64_t DW, std::int64_t SW, std::int64_t Dl, std::int64_t Dr, std::int64_t Sl,
                     std::int64_t Sr, bool flip, Axis& a) {
    if (Sl >= SW || Sr <= 0 || Dl >= DW || Dr <= 0)
        return false;
    const std::int64_t dw = Dr - Dl, sw = Sr - Sl;
    if (dw <= 0 || sw <= 0)
        return false;
    std::int64_t dl = Dl, dr = Dr;
    std::int64_t sl = flip ? SW - Sr : Sl;
    std::int64_t sr = flip ? SW - Sl : Sr;
    if (dl < 0) {
        sl += (-dl) * sw / dw;
        dl = 0;
    }
    if (dr > DW) {
        sr -= (dr - DW) * sw / dw;
        dr = DW;
    }
    if (sl < 0) {
        dl += (-sl) * dw / sw;
        sl = 0;
    }
    if (sr > SW) {
        dr -= (sr - SW) * dw / sw;
        sr = SW;
    }
    if (dr <= dl || sr <= sl)
        return false;
    a.d0 = dl;
    a.d1 = dr;
    a.dW = dw;
    a.sW = sw;
    const std::int64_t fixStep = (sw * 65536) / dw;
    if (!flip) {
        a.sLo = sl;
        a.sHi = sr;
        a.first = sl;
        a.step = 1;
        a.acc0 = 0;
        a.fix0 = sl * 65536;
        a.fixStep = fixStep;
    } else {
        a.sLo = SW - sr;
        a.sHi = SW - sl;
        a.step = -1;
        // Unscaled: the mirrored clip keeps equal sizes equal, so this is Sr - 1 - k0.
        const std::uint64_t k0 = std::uint64_t(dl - Dl);  // 0 <= k0 < dw
        const std::uint64_t q = k0 * std::uint64_t(sw);   // below 2^64
        a.first = SW - 1 - sl;
        a.acc0 = std::int64_t(q % std::uint64_t(dw));
        a.nearestFirst = Sr - 1 - std::int64_t(q / std::uint64_t(dw));
        a.fix0 = (Sr - 1) * 65536 - std::int64_t(k0) * fixStep;  // |k0 * fixStep| <= sw * 65536
        a.fixStep = -fixStep;
        return true;
    }
    a.nearestFirst = a.first;
    return true;
}

inline bool ClipBoth(const quill::image32& target, const TRect& destRect, const quill::image32& source,
                     const TRect& srcRect, std::uint8_t flips, Axis& x, Axis& y) {
    // Both axes are tested before anything is drawn, as one rectangle clip would.
    const bool okX = ClipAxis(target.width, source.width, destRect.Left, destRect.Right, srcRect.Left,
                              srcRect.Right, (flips & 1) != 0, x);
    const bool okY = ClipAxis(target.height, source.height, destRect.Top, destRect.Bottom, srcRect.Top,
                              srcRect.Bottom, (flips & 2) != 0, y);
    return okX && okY;
}

// Walks the nearest-texel positions of one axis: index = first + step * floor(k * sW / dW),
// kept inside [sLo, sHi - 1].
struct NearestWalk {
    std::int64_t pos, acc, q, r, dW, step, lo, hi;

    explicit NearestWalk(const Axis& a)
        : pos(a.nearestFirst), acc(a.acc0), q(a.sW / a.dW), r(a.sW % a.dW), dW(a.dW), step(a.step),
          lo(a.sLo), hi(a.sHi - 1) {}
    std::int64_t Current() const { return std::clamp(pos, lo, hi); }
    void Advance() {
        pos += step * q;
        acc += r;
        if (acc >= dW) {
            acc -= dW;
            pos += step;
        }
    }
};

// Under alpha handling a sample of alpha 0 only clears the destination's alpha byte,
// whatever the draw op. Sprites are mostly transparent around their content, so the scaled
// walks find where a source row's non-transparent texels lie and draw only the columns
// that read them.
template <class Op>
constexpr bool SkipsTransparent() {
    return Op::handling == HandlingType::Alpha;
}

// Inclusive range of texels; empty when first > last.
struct Span {
    std::int64_t first = 1, last = 0;
};

// The first and last texel of row[a..b] whose alpha is not 0.
inline Span OpaqueSpan(const std::uint32_t* row, std::int64_t a, std::int64_t b) {
    std::int64_t f = a;
#if defined(__SSE2__)
    while (f + 3 <= b && row_detail::AllTransparent(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + f))))
        f += 4;
#endif
    while (f <= b && row[f] < 0x01000000u)
        ++f;
    if (f > b)
        return {};
    std::int64_t l = b;
#if defined(__SSE2__)
    while (l - 3 >= f && row_detail::AllTransparent(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + l - 3))))
        l -= 4;
#endif
    while (row[l] < 0x01000000u)  // row[f] stops it
        --l;
    return {f, l};
}

// What a transparent sample does under alpha handling.
inline void ClearAlphaRow(std::uint32_t* d, std::int64_t n) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        if (!row_detail::AllTransparent(v))
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), row_detail::ClearAlpha(v));
    }
#endif
    for (; i < n; ++i)
        d[i] &= 0x00FFFFFFu;
}

// Length of the prefix of [0, n) where pred holds (pred holds on a prefix). The steps
// depend on n alone and the choice is a conditional move: no branch to mispredict.
template <class Pred>
std::int64_t PrefixLength(std::int64_t n, Pred pred) {
    if (n <= 0)
        return 0;
    std::int64_t base = 0, len = n;
    while (len > 1) {
        const std::int64_t half = len / 2;
        base = pred(base + half - 1) ? base + half : base;
        len -= half;
    }
    return base + (pred(base) ? 1 : 0);
}

// Columns [k0, k1) of m whose taps [lo[k], hi[k]] meet span s; the taps run monotonically,
// up or down, so these columns are contiguous.
struct Columns {
    std::int64_t k0 = 0, k1 = 0;
    bool Empty() const { return k1 <= k0; }
};

inline Columns LiveColumns(const std::int32_t* lo, const std::int32_t* hi, std::int64_t m, bool up, Span s) {
    if (s.first > s.last || m <= 0)
        return {};
    Columns c;
    if (up) {
        c.k0 = PrefixLength(m, [&](std::int64_t k) { return hi[k] < s.first; });
        c.k1 = PrefixLength(m, [&](std::int64_t k) { return lo[k] <= s.last; });
    } else {
        c.k0 = PrefixLength(m, [&](std::int64_t k) { return lo[k] > s.last; });
        c.k1 = PrefixLength(m, [&](std::int64_t k) { return hi[k] >= s.first; });
    }
    if (c.k1 < c.k0)
        c.k1 = c.k0;
    return c;
}

inline Columns Hull(Columns a, Columns b) {
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.k0, b.k0), std::max(a.k1, b.k1)};
}

// out[k] = row[column[k]], four at a time (the loop overhead would match the loads).
inline void GatherRow(const std::uint32_t* row, const std::int32_t* column, std::int64_t m, std::uint32_t* out) {
    std::int64_t k = 0;
    for (; k + 4 <= m; k += 4) {
        const std::uint32_t a = row[column[k]], b = row[column[k + 1]];
        const std::uint32_t c = row[column[k + 2]], e = row[column[k + 3]];
        out[k] = a;
        out[k + 1] = b;
        out[k + 2] = c;
        out[k + 3] = e;
    }
    for (; k < m; ++k)
        out[k] = row[column[k]];
}

template <class Op>
void Unscaled(quill::image32& target, const TRect& destRect, const quill::image32& source, const TRect& srcRect,
              std::uint8_t flips, const Op& op) {
    Axis ax, ay;
    if (!ClipBoth(target, destRect, source, srcRect, flips, ax, ay))
        return;
    // Unequal sizes are outside the contract; the walk still stays inside both clips.
    const std::int64_t n = std::min(ax.d1 - ax.d0, ax.sHi - ax.sLo);
    const std::int64_t rows = std::min(ay.d1 - ay.d0, ay.sHi - ay.sLo);
#if defined(QUILL_HAVE_AVX2_PATH)
    if constexpr (sprite_rows::Handles<Op>()) {
        if (n >= 8 && row_detail::HasAvx2()) {
            sprite_rows::Unscaled(op, target.rows.data(), ax.d0, ay.d0, source.rows.data(), ax.first, ay.first,
                                  ay.step, ax.step < 0, n, rows);
            return;
        }
    }
#endif
    std::int64_t sy = ay.first;
    for (std::int64_t i = 0; i < rows; ++i, sy += ay.step) {
        std::uint32_t* d = target.rows[std::size_t(ay.d0 + i)] + ax.d0;
        const std::uint32_t* s = source.rows[std::size_t(sy)] + ax.first;
        if (ax.step > 0) {
            ApplyRow(op, d, s, n);
        } else {
            std::uint32_t buf[kChunk];
            for (std::int64_t c = 0; c < n; c += kChunk) {
                const std::int64_t m = std::min(kChunk, n - c);
                const std::uint32_t* sc = s - c;
                for (std::int64_t k = 0; k < m; ++k)
                    buf[k] = sc[-k];
                ApplyRow(op, d + c, buf, m);
            }
        }
    }
}

// Pixels of a displacement row drawn per pass.
constexpr std::int64_t kDisplaceChunk = 256;
// Destination size (pixels, 512 KB) above which a chunk's displaced reads are prefetched.
constexpr std::int64_t kDisplacePrefetchPixels = std::int64_t(1) << 17;

// Where the pixels of a chunk read: pixel k at (x0 + k, y) reads (xs[k], ys[k]). A pixel
// that reads one the chunk draws before it (same row, from x0 up to the left of the
// reader) goes on the late list, in order.
struct DisplacedReads {
    std::int32_t xs[kDisplaceChunk], ys[kDisplaceChunk];
    std::int32_t late[kDisplaceChunk];
    std::int64_t lateCount = 0;
};

#if defined(__SSE2__)
inline __m128i ClampLanes(__m128i v, __m128i hi) {
    v = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), v), v);
    const __m128i over = _mm_cmpgt_epi32(v, hi);
    return _mm_or_si128(_mm_and_si128(over, hi), _mm_andnot_si128(over, v));
}

// trunc(a * b / den) per lane, |a * b| <= 1920, 1 <= den <= 15: a non-integer quotient
// lies at least 1/15 from every integer, far beyond the rounding of one float division.
inline __m128i DivideLanes(__m128i a, __m128 b, __m128 den) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(a), b), den));
}

// Positions from pixel k on, four at a time; returns where it stopped.
inline std::int64_t DisplacedReads4(const std::uint32_t* texels, std::int64_t k, std::int64_t m, std::int32_t x0,
                                    std::int32_t y, std::int32_t wMax, std::int32_t hMax, DisplacedReads& r) {
    const __m128i byte = _mm_set1_epi32(0xFF), bias = _mm_set1_epi32(128), zero = _mm_setzero_si128();
    const __m128i vy = _mm_set1_epi32(y), vx0 = _mm_set1_epi32(x0);
    const __m128i wm = _mm_set1_epi32(wMax), hm = _mm_set1_epi32(hMax);
    __m128i vx = _mm_add_epi32(vx0, _mm_setr_epi32(std::int32_t(k), std::int32_t(k) + 1, std::int32_t(k) + 2,
                                                   std::int32_t(k) + 3));
    for (; k + 4 <= m; k += 4, vx = _mm_add_epi32(vx, _mm_set1_epi32(4))) {
        const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + k));
        const __m128i blue = _mm_and_si128(mv, byte);
        const __m128i den = _mm_and_si128(blue, _mm_set1_epi32(15));
        const __m128i still = _mm_cmpeq_epi32(den, zero);  // fraction 0/0: no displacement
        const __m128 num = _mm_cvtepi32_ps(_mm_andnot_si128(still, _mm_srli_epi32(blue, 4)));
        const __m128 fden = _mm_cvtepi32_ps(_mm_or_si128(den, _mm_and_si128(still, _mm_set1_epi32(1))));
        const __m128i dx = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(mv, 16), byte), bias);
        const __m128i dy = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(mv, 8), byte), bias);
        const __m128i sx = ClampLanes(_mm_add_epi32(vx, DivideLanes(dx, num, fden)), wm);
        const __m128i sy = ClampLanes(_mm_add_epi32(vy, DivideLanes(dy, num, fden)), hm);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r.xs + k), sx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r.ys + k), sy);
        const __m128i back = _mm_and_si128(_mm_cmpeq_epi32(sy, vy),
                                           _mm_andnot_si128(_mm_cmplt_epi32(sx, vx0), _mm_cmplt_epi32(sx, vx)));
        for (int bits = _mm_movemask_ps(_mm_castsi128_ps(back)); bits != 0; bits &= bits - 1)
            r.late[r.lateCount++] = std::int32_t(k + __builtin_ctz(unsigned(bits)));
    }
    return k;
}

// The displacement operator is the alpha one with the alpha byte written 0.
template <BlendRate R>
using DisplaceMix = PixelOp<HandlingType::Alpha, R, DrawOp::Alpha>;

// Draws pixels k.. of the chunk, four at a time, from the read colours p and the texels'
// alphas. Returns where it stopped.
template <BlendRate R>
inline std::int64_t DisplaceMix4(std::uint32_t* d, const std::uint32_t* p, const std::uint32_t* texels,
                                 std::int64_t k, std::int64_t m, std::uint8_t rate) {
    const row_detail::Kernel<DisplaceMix<R>> mix{DisplaceMix<R>(rate)};
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; k + 4 <= m; k += 4) {
        const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + k));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        const __m128i sv = _mm_or_si128(_mm_and_si128(pv, colour), _mm_andnot_si128(colour, tv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_and_si128(mix(dv, sv), colour));
    }
    return k;
}
#endif

#if defined(QUILL_HAVE_AVX2_PATH)
QUILL_AVX2 inline __m256i ClampLanes(__m256i v, __m256i hi) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), hi);
}

QUILL_AVX2 inline __m256i DivideLanes(__m256i a, __m256 b, __m256 den) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(a), b), den));
}

// The same eight at a time, from pixel 0.
QUILL_AVX2 inline std::int64_t DisplacedReads8(const std::uint32_t* texels, std::int64_t m, std::int32_t x0,
                                               std::int32_t y, std::int32_t wMax, std::int32_t hMax,
                                               DisplacedReads& r) {
    const __m256i byte = _mm256_set1_epi32(0xFF), bias = _mm256_set1_epi32(128), zero = _mm256_setzero_si256();
    const __m256i vy = _mm256_set1_epi32(y), vx0 = _mm256_set1_epi32(x0);
    const __m256i wm = _mm256_set1_epi32(wMax), hm = _mm256_set1_epi32(hMax);
    __m256i vx = _mm256_add_epi32(vx0, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    std::int64_t k = 0;
    for (; k + 8 <= m; k += 8, vx = _mm256_add_epi32(vx, _mm256_set1_epi32(8))) {
        const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + k));
        const __m256i blue = _mm256_and_si256(mv, byte);
        const __m256i den = _mm256_and_si256(blue, _mm256_set1_epi32(15));
        const __m256i still = _mm256_cmpeq_epi32(den, zero);  // fraction 0/0: no displacement
        const __m256 num = _mm256_cvtepi32_ps(_mm256_andnot_si256(still, _mm256_srli_epi32(blue, 4)));
        const __m256 fden = _mm256_cvtepi32_ps(_mm256_or_si256(den, _mm256_and_si256(still, _mm256_set1_epi32(1))));
        const __m256i dx = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(mv, 16), byte), bias);
        const __m256i dy = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(mv, 8), byte), bias);
        const __m256i sx = ClampLanes(_mm256_add_epi32(vx, DivideLanes(dx, num, fden)), wm);
        const __m256i sy = ClampLanes(_mm256_add_epi32(vy, DivideLanes(dy, num, fden)), hm);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.xs + k), sx);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.ys + k), sy);
        const __m256i back = _mm256_and_si256(
            _mm256_cmpeq_epi32(sy, vy), _mm256_andnot_si256(_mm256_cmpgt_epi32(vx0, sx), _mm256_cmpgt_epi32(vx, sx)));
        for (int bits = _mm256_movemask_ps(_mm256_castsi256_ps(back)); bits != 0; bits &= bits - 1)
            r.late[r.lateCount++] = std::int32_t(k + __builtin_ctz(unsigned(bits)));
    }
    return k;
}

template <BlendRate R>
QUILL_AVX2 inline std::int64_t DisplaceMix8(std::uint32_t* d, const std::uint32_t* p, const std::uint32_t* texels,
                                            std::int64_t m, std::uint8_t rate) {
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF), rate16 = _mm256_set1_epi16(rate);
    std::int64_t k = 0;
    for (; k + 8 <= m; k += 8) {
        const __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
        const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + k));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + k));
        const __m256i sv = _mm256_or_si256(_mm256_and_si256(pv, colour), _mm256_andnot_si256(colour, tv));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k),
                            _mm256_and_si256(row_detail::ColourBlend8Avx2<DisplaceMix<R>>(dv, sv, rate16), colour));
    }
    return k;
}
#endif

// Draws m pixels of row y from column x0 on (d points at x0), given each pixel's map
// texel. The displaced reads are all made first and the chunk drawn packed; a read of a
// pixel the chunk draws before it is made again once that pixel is drawn, so the result
// is the one-at-a-time one.
template <class Op>
void DisplaceChunk(const Op& op, const DisplacementSampler& sampler, std::uint32_t* d, std::int32_t y,
                   std::int64_t x0, std::int64_t m, const std::uint32_t* texels) {
    const quill::image32& dst = sampler.destination;
    const std::int32_t wMax = dst.width - 1, hMax = dst.height - 1;
    DisplacedReads r;
    std::uint32_t p[kDisplaceChunk], before[kDisplaceChunk];
    std::int64_t k = 0;
#if defined(QUILL_HAVE_AVX2_PATH)
    const bool avx2 = row_detail::HasAvx2();
    if (avx2)
        k = DisplacedReads8(texels, m, std::int32_t(x0), y, wMax, hMax, r);
#endif
#if defined(__SSE2__)
    k = DisplacedReads4(texels, k, m, std::int32_t(x0), y, wMax, hMax, r);
#endif
    for (; k < m; ++k) {
        const std::uint32_t t = texels[k];
        std::int64_t px = x0 + k, py = y;
        const std::uint32_t den = t & 15u;
        if (den != 0) {
            const std::int32_t num = std::int32_t((t & 0xFFu) >> 4);
            px += DisplacementSampler::DivideSmall((std::int32_t((t >> 16) & 0xFFu) - 128) * num, den);
            py += DisplacementSampler::DivideSmall((std::int32_t((t >> 8) & 0xFFu) - 128) * num, den);
        }
        px = std::clamp<std::int64_t>(px, 0, wMax);
        py = std::clamp<std::int64_t>(py, 0, hMax);
        r.xs[k] = std::int32_t(px);
        r.ys[k] = std::int32_t(py);
        if (py == y && px >= x0 && px < x0 + k)
            r.late[r.lateCount++] = std::int32_t(k);
    }
    std::uint32_t* const* rows = dst.rows.data();
    // On a destination larger than a core's cache the displaced reads miss; asking for
    // them all first lets them overlap. A small destination stays cached and only loses.
    if (std::int64_t(dst.width) * dst.height > kDisplacePrefetchPixels)
        for (k = 0; k < m; ++k)
            __builtin_prefetch(rows[r.ys[k]] + r.xs[k]);
    for (k = 0; k < m; ++k)
        p[k] = rows[r.ys[k]][r.xs[k]];
    for (std::int64_t i = 0; i < r.lateCount; ++i)
        before[i] = d[r.late[i]];
    constexpr BlendRate R = Op::blend_rate;
    const std::uint8_t rate = row_detail::RateOf(op);
    k = 0;
#if defined(QUILL_HAVE_AVX2_PATH)
    if (avx2)
        k = DisplaceMix8<R>(d, p, texels, m, rate);
#endif
#if defined(__SSE2__)
    k = DisplaceMix4<R>(d, p, texels, k, m, rate);
#endif
    for (; k < m; ++k)
        op(d[k], (p[k] & 0x00FFFFFFu) | (texels[k] & 0xFF000000u));
    for (std::int64_t i = 0; i < r.lateCount; ++i) {
        const std::int32_t j = r.late[i];
        std::uint32_t v = before[i];
        op(v, (rows[r.ys[j]][r.xs[j]] & 0x00FFFFFFu) | (texels[j] & 0xFF000000u));
        d[j] = v;
    }
}

// Whether a pass that reads the map row's texels lo .. hi shares pixels with the m
// pixels it draws from d on. The pass reads its texels before it draws, so it then goes a
// pixel at a time instead, as the unscaled alpha rows do over their source.
inline bool ReadsWhatItDraws(const std::uint32_t* mrow, std::int64_t lo, std::int64_t hi, const std::uint32_t* d,
                             std::int64_t m) {
    return !sprite_rows::Apart(mrow + lo, mrow + hi + 1, d, d + m);
}

// Draws m pixels of row y from column x0 on (d points at x0) one at a time: pixel k reads
// its map texel, mrow[texel(k)], just before it is drawn.
template <class Op, class Texel>
void DisplaceInOrder(const Op& op, const DisplacementSampler& sampler, std::uint32_t* d, std::int32_t y,
                     std::int64_t x0, std::int64_t m, const std::uint32_t* mrow, Texel texel) {
    for (std::int64_t k = 0; k < m; ++k)
        op(d[k], sampler.Displaced(std::int32_t(x0 + k), y, mrow[texel(k)]));
}

template <class Op, class Sampler>
void UnscaledSampled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                     const TRect& srcRect, std::uint8_t flips, const Op& op, const Sampler& sampler) {
    static_assert(std::is_same_v<Sampler, DisplacementSampler>, "the unscaled walk reads the map at integer texels");
    Axis ax, ay;
    if (!ClipBoth(target, destRect, source, srcRect, flips, ax, ay))
        return;
    const std::int64_t n = std::min(ax.d1 - ax.d0, ax.sHi - ax.sLo);
    const std::int64_t rows = std::min(ay.d1 - ay.d0, ay.sHi - ay.sLo);
    // The map row once per row; the reads stay in order, as a sample may read a pixel
    // written just before.
    const quill::image32& map = sampler.map;
    const std::int64_t uMax = map.width - 1;
    std::int64_t v = ay.first;
    for (std::int64_t i = 0; i < rows; ++i, v += ay.step) {
        const std::int32_t y = std::int32_t(ay.d0 + i);
        std::uint32_t* d = target.rows[std::size_t(y)];
        const std::uint32_t* mrow = map.rows[std::size_t(std::clamp<std::int64_t>(v, 0, map.height - 1))];
        std::uint32_t texels[kDisplaceChunk];
        for (std::int64_t c = 0; c < n; c += kDisplaceChunk) {
            const std::int64_t m = std::min(kDisplaceChunk, n - c);
            const std::int64_t u = ax.first + c * ax.step, uLast = u + (m - 1) * ax.step;
            auto texel = [u, uMax, step = ax.step](std::int64_t k) {
                return std::clamp<std::int64_t>(u + k * step, 0, uMax);
            };
            if (ReadsWhatItDraws(mrow, std::clamp<std::int64_t>(std::min(u, uLast), 0, uMax),
                                 std::clamp<std::int64_t>(std::max(u, uLast), 0, uMax), d + ax.d0 + c, m)) {
                DisplaceInOrder(op, sampler, d + ax.d0 + c, y, ax.d0 + c, m, mrow, texel);
                continue;
            }
            const std::uint32_t* t = texels;
            if (ax.step > 0 && u >= 0 && uLast <= uMax) {
                t = mrow + u;
            } else {
                for (std::int64_t k = 0; k < m; ++k)
                    texels[k] = mrow[texel(k)];
            }
            DisplaceChunk(op, sampler, d + ax.d0 + c, y, ax.d0 + c, m, t);
        }
    }
}

template <class Op>
void Scaled(quill::image32& target, const TRect& destRect, const quill::image32& source, const TRect& srcRect,
            std::uint8_t flips, const Op& op) {
    Axis ax, ay;
    if (!ClipBoth(target, destRect, source, srcRect, flips, ax, ay))
        return;
    const std::int64_t n = ax.d1 - ax.d0;
#if defined(QUILL_HAVE_AVX2_PATH)
    if constexpr (sprite_rows::Handles<Op>()) {
        if (n >= 8 && row_detail::HasAvx2()) {
            std::int32_t col[sprite_rows::kStrip];
            NearestWalk wx(ax);
            for (std::int64_t c = 0; c < n;) {
                const std::int64_t m = StripWidth(n - c, sprite_rows::kStrip);
                for (std::int64_t k = 0; k < m; ++k, wx.Advance())
                    col[k] = std::int32_t(wx.Current());
                NearestWalk wy(ay);
                sprite_rows::NearestStrip(op, target.rows.data(), ax.d0 + c, ay.d0, ay.d1, source.rows.data(),
                                          source.width, col, m, [&wy](std::int64_t) {
                                              const std::int64_t sy = wy.Current();
                                              wy.Advance();
                                              return sy;
                                          });
                c += m;
            }
            return;
        }
    }
#endif
    const std::int64_t chunk = std::min(n, kScaledChunk);
    Scratch scratch(std::size_t(chunk) * 8 + 2 * kTakeSlack);
    std::int32_t* table = scratch.Take<std::int32_t>(chunk);
    std::uint32_t* buf = scratch.Take<std::uint32_t>(chunk);
    NearestWalk wx(ax);
    for (std::int64_t c = 0; c < n; c += chunk) {
        const std::int64_t m = std::min(chunk, n - c);
        for (std::int64_t k = 0; k < m; ++k) {
            table[k] = std::int32_t(wx.Current());
            wx.Advance();
        }
        NearestWalk wy(ay);
        std::int64_t gathered = -1;  // the source row whose texels buf (or the last row) holds
        const std::uint32_t* last = nullptr;
        for (std::int64_t y = ay.d0; y < ay.d1; ++y, wy.Advance()) {
            const std::int64_t sy = wy.Current();
            std::uint32_t* d = target.rows[std::size_t(y)] + ax.d0 + c;
            if constexpr (IsCopy<Op>()) {
                if (sy == gathered) {
                    std::memmove(d, last, std::size_t(m) * sizeof(std::uint32_t));
                } else {
                    GatherRow(source.rows[std::size_t(sy)], table, m, d);
                    gathered = sy;
                }
                last = d;
            } else {
                if (sy != gathered) {
                    GatherRow(source.rows[std::size_t(sy)], table, m, buf);
                    gathered = sy;
                }
                ApplyRow(op, d, buf, m);
            }
        }
        (void)last;
    }
}

// Bilinear weights of one coordinate: texels lo and hi with weights wLo and wHi. A band
// coordinate reads one texel twice with the weights (65535, 1), which reproduces it
// exactly, so every region of the sampler comes out of the same two passes.
struct BilinearTap {
    std::int64_t lo, hi;
    std::uint32_t wLo, wHi;
};

inline BilinearTap MakeTap(std::int64_t c, std::int64_t size) {
    const std::int64_t band = (size - 1) * 65536;
    if (c < 0)
        return {0, 0, 65535, 1};
    if (c >= band)
        return {size - 1, size - 1, 65535, 1};
    const std::uint32_t f = std::uint32_t(c & 0xFFFF);
    const std::int64_t i = c >> 16;
    return {i, i + 1, 0xFFFFu - f, f};
}

// The column taps laid out for the passes: weights repeated in four 16-bit lanes, one
// 64-bit word per pixel.
struct ColumnTaps {
    std::int32_t* lo;
    std::int32_t* hi;
    std::uint64_t* wLo;
    std::uint64_t* wHi;

    ColumnTaps Shifted(std::int64_t j) const { return {lo + j, hi + j, wLo + j, wHi + j}; }
};

inline std::uint64_t Lanes4(std::uint32_t w) { return std::uint64_t(w) * 0x0001000100010001ull; }

#if defined(__SSE2__)
inline __m128i TwoTexels(const std::uint32_t* row, const std::int32_t* idx) {
    return _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(row[idx[0]])), _mm_cvtsi32_si128(int(row[idx[1]]))),
        _mm_setzero_si128());
}
#endif

#if defined(QUILL_HAVE_AVX2_PATH)
// The fused walk, which draws every bilinear blit at least eight columns wide where AVX2
// is present: each destination row weighs its two source rows' taps and then the two
// results, eight columns at a time, in registers, with the same results as the separate
// passes. The bytes stay unpacked to sixteen bits from the texels to the blend: each
// pass's result is a whole number of at most 255, which the passes between would only
// pack and unpack. The horizontal results of the last two source rows are kept, so an
// upscale weighs each source row once.
//
// The texels of eight columns of one row. The block helpers are forced inline: called
// apart, their vector results go through memory.
struct BlockTexels {
    __m256i p, q;
};

// Eight pixels as the byte unpacks leave them: pixels 0, 1, 4, 5 in lo, 2, 3, 6, 7 in hi.
struct Halves {
    __m256i lo, hi;
};

// 2 when a loaded block has a texel with alpha, else 0.
QUILL_AVX2 __attribute__((always_inline)) inline int AlphaFlag(const BlockTexels& x, __m256i alpha) {
    return _mm256_testz_si256(_mm256_or_si256(x.p, x.q), alpha) ? 0 : 2;
}

// The horizontal results of the last two source rows a destination row used, a pair of
// halves per block, which the next destination rows may take again: a flag per block says
// whether it was weighed (bit 0) and whether its texels have alpha (bit 1).
struct FusedCache {
    __m256i* rows[2];
    std::uint8_t* flags[2];
    std::int64_t id[2] = {-1, -1};  // the source row each slot holds
    int older = 0;                  // the slot the last destination row did not use, if any
};

// A source row's part in a destination row: its texels and its slot of the cache.
struct RowPart {
    const std::uint32_t* texels;
    __m256i* weighed;
    std::uint8_t* flags;
};

#endif

// Each output pixel of a pass depends only on its own inputs, so a row whose width is not
// a multiple of the vector width ends with one more vector over its last pixels, which
// rewrites a few of them with the same values instead of finishing one at a time.

// The horizontal pass of one source row over m columns.
inline void HorizontalPass(const std::uint32_t* row, const ColumnTaps& t, std::int64_t m, std::uint32_t* out) {
    using namespace sampler_detail;
#if defined(__SSE2__)
    if (m >= 4) {
        for (std::int64_t k = 0;; k += 4) {
            if (k + 4 > m)
                k = m - 4;
            __m128i r[2];
            for (int h = 0; h < 2; ++h) {
                const std::int64_t j = k + 2 * h;
                const __m128i a = TwoTexels(row, t.lo + j), b = TwoTexels(row, t.hi + j);
                const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.wLo + j));
                const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.wHi + j));
                r[h] = WeightedPair(a, wa, b, wb);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(r[0], r[1]));
            if (k + 4 >= m)
                return;
        }
    }
#endif
    for (std::int64_t k = 0; k < m; ++k) {
        const std::uint64_t wa = t.wLo[k] & 0xFFFF, wb = t.wHi[k] & 0xFFFF;
        const std::uint32_t a = row[t.lo[k]], b = row[t.hi[k]];
        out[k] = Join(Pass(Lanes02(a), Lanes02(b), wa, wb), Pass(Lanes13(a), Lanes13(b), wa, wb));
    }
}

// out[k] = in[k] with every byte lowered by one, 0 staying 0.
inline void DecrementBytes(const std::uint32_t* in, std::int64_t m, std::uint32_t* out) {
    std::int64_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= m; k += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)), _mm_set1_epi8(1)));
#endif
    for (; k < m; ++k) {
        std::uint32_t v = 0;
        for (int b = 0; b < 32; b += 8) {
            const std::uint32_t c = (in[k] >> b) & 0xFFu;
            v |= (c != 0 ? c - 1 : 0) << b;
        }
        out[k] = v;
    }
}

// The vertical pass between two horizontally blended rows; out overlaps neither.
inline void VerticalPass(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t wTop,
                         std::uint32_t wBottom, std::int64_t m, std::uint32_t* out) {
    using namespace sampler_detail;
    if (wTop == 0xFFFFu && wBottom == 0) {
        // on a texel row (fraction 0): (v * 0xFFFF) >> 16 is v - 1, or 0 for v = 0
        DecrementBytes(top, m, out);
        return;
    }
#if defined(__SSE2__)
    if (m >= 4) {
        const __m128i wt = _mm_set1_epi16(short(std::uint16_t(wTop)));
        const __m128i wb = _mm_set1_epi16(short(std::uint16_t(wBottom)));
        const __m128i zero = _mm_setzero_si128();
        for (std::int64_t k = 0;; k += 4) {
            if (k + 4 > m)
                k = m - 4;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + k));
            const __m128i lo = WeightedPair(_mm_unpacklo_epi8(a, zero), wt, _mm_unpacklo_epi8(b, zero), wb);
            const __m128i hi = WeightedPair(_mm_unpackhi_epi8(a, zero), wt, _mm_unpackhi_epi8(b, zero), wb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
            if (k + 4 >= m)
                return;
        }
    }
#endif
    for (std::int64_t k = 0; k < m; ++k)
        out[k] = Join(Pass(Lanes02(top[k]), Lanes02(bottom[k]), wTop, wBottom),
                      Pass(Lanes13(top[k]), Lanes13(bottom[k]), wTop, wBottom));
}

#if defined(QUILL_HAVE_AVX2_PATH)
// A block of eight columns of the fused walk, laid out once per chunk. Each column weighs
// texel p, the one of the larger weight, and texel q with weight g < 32768 (Lerp16). Where
// the texels lie within sixteen from base (as at downscales up to 2x), two loads and a
// permute fetch them; otherwise they are read one by one.
struct FusedBlock {
    // texel p - base and q - base, with bit 31 set on those from the second eight
    alignas(32) std::int32_t pp[8];
    alignas(32) std::int32_t pq[8];
    // g and the mask of pe (0 on a band column, which reads one texel) in four lanes a
    // pixel, as the halves hold the pixels
    alignas(32) std::uint64_t g[8];
    alignas(32) std::uint64_t e[8];
    std::int32_t p[8], q[8];
    std::int64_t k;
    std::int32_t base;
    int fresh;
    bool near;
    bool band;  // whether a column reads one texel
};

// Lays out block b from its eight columns' taps, those at coordinates U0 + (k + j) * step.
inline void PlanBlockScalar(std::int64_t U0, std::int64_t step, std::int64_t width, FusedBlock& b) {
    static constexpr int kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    b.band = false;
    std::int64_t lo = width, hi = 0;
    for (int j = 0; j < 8; ++j) {
        const BilinearTap t = MakeTap(U0 + (b.k + j) * step, width);
        const bool band = t.lo == t.hi, swap = !band && t.wHi > 0x7FFFu;
        b.p[j] = std::int32_t(swap ? t.hi : t.lo);
        b.q[j] = std::int32_t(swap ? t.lo : t.hi);
        b.g[kOrder[j]] = band ? 0 : Lanes4(std::min(t.wHi, 0xFFFFu - t.wHi));
        b.e[kOrder[j]] = band ? 0 : ~std::uint64_t(0);
        b.band = b.band || band;
        lo = std::min(lo, t.lo);
        hi = std::max(hi, t.hi);
    }
    // the sixteen texels from base stay in the row: at its right end they end with it
    b.near = hi - lo < 16 && width >= 16;
    b.base = std::int32_t(b.near ? std::min(lo, width - 16) : lo);
    for (int j = 0; j < 8; ++j) {
        const std::int32_t l = b.p[j] - b.base, h = b.q[j] - b.base;
        b.pp[j] = std::int32_t(std::uint32_t(l) | (l >= 8 ? 0x80000000u : 0u));
        b.pq[j] = std::int32_t(std::uint32_t(h) | (h >= 8 ? 0x80000000u : 0u));
    }
}

// The same eight lanes at once, for a block whose coordinates c0 + j * step all lie inside
// the texel pairs (no band column) and below 2^31: texel lo = c >> 16 and fraction f, p
// the texel of the larger weight (lo + 1 when f > 0x7FFF), g = min(f, 0xFFFF - f).
QUILL_AVX2 inline void PlanBlockInside(std::int32_t c0, std::int32_t step, std::int64_t width, FusedBlock& b) {
    const __m256i j = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i c = _mm256_add_epi32(_mm256_set1_epi32(c0), _mm256_mullo_epi32(j, _mm256_set1_epi32(step)));
    const __m256i lo = _mm256_srli_epi32(c, 16);
    const __m256i s = _mm256_and_si256(_mm256_srli_epi32(c, 15), _mm256_set1_epi32(1));
    const __m256i p = _mm256_add_epi32(lo, s);
    const __m256i q = _mm256_sub_epi32(_mm256_add_epi32(lo, _mm256_set1_epi32(1)), s);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.p), p);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.q), q);
    // 0xFFFF - f is f ^ 0xFFFF
    const __m256i f = _mm256_and_si256(c, _mm256_set1_epi32(0xFFFF));
    const __m256i g = _mm256_xor_si256(f, _mm256_mullo_epi32(s, _mm256_set1_epi32(0xFFFF)));
    // four lanes of each: the low unpack holds columns 0, 1, 4, 5, the high one 2, 3, 6, 7
    const __m256i g2 = _mm256_or_si256(g, _mm256_slli_epi32(g, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.g), _mm256_unpacklo_epi32(g2, g2));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.g) + 1, _mm256_unpackhi_epi32(g2, g2));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.e), _mm256_set1_epi32(-1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.e) + 1, _mm256_set1_epi32(-1));
    b.band = false;
    const std::int64_t l0 = std::int64_t(b.p[0]) - (b.p[0] > b.q[0]), l7 = std::int64_t(b.p[7]) - (b.p[7] > b.q[7]);
    const std::int64_t first = std::min(l0, l7), last = std::max(l0, l7) + 1;
    b.near = last - first < 16 && width >= 16;
    b.base = std::int32_t(b.near ? std::min(first, width - 16) : first);
    const __m256i base = _mm256_set1_epi32(b.base), seven = _mm256_set1_epi32(7);
    const __m256i high = _mm256_set1_epi32(int(0x80000000u));
    const __m256i pl = _mm256_sub_epi32(p, base), ql = _mm256_sub_epi32(q, base);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.pp),
                       _mm256_or_si256(pl, _mm256_and_si256(_mm256_cmpgt_epi32(pl, seven), high)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.pq),
                       _mm256_or_si256(ql, _mm256_and_si256(_mm256_cmpgt_epi32(ql, seven), high)));
}

// The blocks of m >= 8 columns, the first at source coordinate U0 (16.16) and each next
// one step on, over texel rows width wide; returns their number.
QUILL_AVX2 inline std::int64_t PlanFusedBlocks(std::int64_t U0, std::int64_t step, std::int64_t m,
                                               std::int64_t width, FusedBlock* plan) {
    const std::int64_t bandAt = std::min<std::int64_t>((width - 1) * 65536, std::int64_t(1) << 31);
    std::int64_t nb = 0;
    for (std::int64_t k = 0;; k += 8) {
        FusedBlock& b = plan[nb++];
        b.fresh = 8;
        if (k + 8 > m) {
            b.fresh = int(m - k);
            k = m - 8;
        }
        b.k = k;
        const std::int64_t c0 = U0 + k * step, c7 = c0 + 7 * step;
        if (std::min(c0, c7) >= 0 && std::max(c0, c7) < bandAt)
            PlanBlockInside(std::int32_t(c0), std::int32_t(step), width, b);
        else
            PlanBlockScalar(U0, step, width, b);
        if (k + 8 >= m)
            return nb;
    }
}

// Texels p and q of a block's eight columns read one by one, out of line: only shrinks
// beyond 2x and rows narrower than sixteen texels take it.
QUILL_AVX2 __attribute__((noinline)) inline void LoadFar(const std::uint32_t* row, const FusedBlock& b,
                                                         BlockTexels& t) {
    const int* base = reinterpret_cast<const int*>(row);
    const std::int32_t* ip = b.p;
    const std::int32_t* iq = b.q;
    t = {_mm256_setr_epi32(base[ip[0]], base[ip[1]], base[ip[2]], base[ip[3]], base[ip[4]], base[ip[5]], base[ip[6]],
                           base[ip[7]]),
         _mm256_setr_epi32(base[iq[0]], base[iq[1]], base[iq[2]], base[iq[3]], base[iq[4]], base[iq[5]], base[iq[6]],
                           base[iq[7]])};
}

// Texels p and q of a block's eight columns, in column order.
QUILL_AVX2 __attribute__((always_inline)) inline BlockTexels LoadPlanned(const std::uint32_t* row,
                                                                         const FusedBlock& b) {
    if (b.near) {
        const __m256 v0 = _mm256_loadu_ps(reinterpret_cast<const float*>(row + b.base));
        const __m256 v1 = _mm256_loadu_ps(reinterpret_cast<const float*>(row + b.base + 8));
        const __m256i pp = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.pp));
        const __m256i pq = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.pq));
        const __m256 p = _mm256_blendv_ps(_mm256_permutevar8x32_ps(v0, pp), _mm256_permutevar8x32_ps(v1, pp),
                                          _mm256_castsi256_ps(pp));
        const __m256 q = _mm256_blendv_ps(_mm256_permutevar8x32_ps(v0, pq), _mm256_permutevar8x32_ps(v1, pq),
                                          _mm256_castsi256_ps(pq));
        return {_mm256_castps_si256(p), _mm256_castps_si256(q)};
    }
    BlockTexels t;
    LoadFar(row, b, t);
    return t;
}

// The horizontal pass of a block's texels.
QUILL_AVX2 __attribute__((always_inline)) inline Halves WeighPlanned(BlockTexels x, const FusedBlock& b) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i* g = reinterpret_cast<const __m256i*>(b.g);
    const __m256i* e = reinterpret_cast<const __m256i*>(b.e);
    const __m256i pl = _mm256_unpacklo_epi8(x.p, zero), ph = _mm256_unpackhi_epi8(x.p, zero);
    __m256i el = pl, eh = ph;
    if (b.band) {
        el = _mm256_and_si256(pl, _mm256_load_si256(e));
        eh = _mm256_and_si256(ph, _mm256_load_si256(e + 1));
    }
    return {row_detail::Lerp16(pl, _mm256_unpacklo_epi8(x.q, zero), _mm256_load_si256(g), el),
            row_detail::Lerp16(ph, _mm256_unpackhi_epi8(x.q, zero), _mm256_load_si256(g + 1), eh)};
}

// The horizontal pass of block i of a row, from the cache when it holds it (cached, and
// bit 0 of the block's flags f); else weighed from the texels t (loaded here when cached)
// and kept.
template <bool cached>
QUILL_AVX2 __attribute__((always_inline)) inline Halves WeighedRow(const RowPart& r, BlockTexels t, int f,
                                                                    const FusedBlock& blk, std::int64_t i) {
    if (cached && (f & 1))
        return {_mm256_load_si256(r.weighed + 2 * i), _mm256_load_si256(r.weighed + 2 * i + 1)};
    if constexpr (cached)
        t = LoadPlanned(r.texels, blk);
    const Halves h = WeighPlanned(t, blk);
    _mm256_store_si256(r.weighed + 2 * i, h.lo);
    _mm256_store_si256(r.weighed + 2 * i + 1, h.hi);
    r.flags[i] = std::uint8_t(f | 1);
    return h;
}

// The samples of one destination row, handed to the sink a planned block at a time:
// put.Samples(k, halves, fresh), of which the last fresh columns are new (a row end's
// block overlaps the one before), or with skip, where the block's texels all have alpha
// 0, put.Clear(k, fresh) for samples 0. With two rows, the samples weigh rows x and y,
// the one of the larger weight (y with swap) by 65535 - g and the other by g; the first
// `cached` of them come from the cache. With one, they are row x's (band: a row outside
// the image, which it reproduces), or on a texel row its results lowered by one. The
// row's cases are template arguments, so the block loop tests none of them.
template <int cached, bool two, bool skip, class Put>
QUILL_AVX2 __attribute__((always_inline)) inline void PlannedRowCase(const RowPart& x, const RowPart& y,
                                                                     std::uint32_t g, bool swap, bool band,
                                                                     const FusedBlock* plan, std::int64_t nb,
                                                                     const Put& put) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u)), one = _mm256_set1_epi16(1);
    const __m256i gv = _mm256_set1_epi16(short(std::uint16_t(g)));
    for (std::int64_t i = 0; i < nb; ++i) {
        const FusedBlock& blk = plan[i];
        const std::int64_t k = blk.k;
        BlockTexels tx{}, ty{};
        int fx, fy = 0;
        if constexpr (cached >= 1) {
            fx = x.flags[i];
        } else {
            tx = LoadPlanned(x.texels, blk);
            fx = skip ? AlphaFlag(tx, alpha) : 0;
        }
        if constexpr (two) {
            if constexpr (cached == 2) {
                fy = y.flags[i];
            } else {
                ty = LoadPlanned(y.texels, blk);
                fy = skip ? AlphaFlag(ty, alpha) : 0;
            }
        }
        if (skip && ((fx | fy) & 2) == 0) {
            put.Clear(k, blk.fresh);
            if constexpr (cached < 1)
                x.flags[i] = std::uint8_t(fx);
            if constexpr (two && cached < 2)
                y.flags[i] = std::uint8_t(fy);
            continue;
        }
        const Halves a = WeighedRow<(cached >= 1)>(x, tx, fx, blk, i);
        if constexpr (two) {
            const Halves b = WeighedRow<(cached == 2)>(y, ty, fy, blk, i);
            if (swap)
                put.Samples(k, {row_detail::Lerp16(b.lo, a.lo, gv, b.lo), row_detail::Lerp16(b.hi, a.hi, gv, b.hi)},
                            blk.fresh);
            else
                put.Samples(k, {row_detail::Lerp16(a.lo, b.lo, gv, a.lo), row_detail::Lerp16(a.hi, b.hi, gv, a.hi)},
                            blk.fresh);
        } else if (band) {
            put.Samples(k, a, blk.fresh);
        } else {
            // on a texel row (fraction 0): (v * 0xFFFF) >> 16 is v - 1, or 0 for v = 0
            put.Samples(k, {_mm256_subs_epu16(a.lo, one), _mm256_subs_epu16(a.hi, one)}, blk.fresh);
        }
    }
}

// Picks the cache slots of a destination row's source rows and draws it.
template <bool skip, class Put>
QUILL_AVX2 __attribute__((always_inline)) inline void PlannedRowAvx2(const quill::image32& source,
                                                                     const BilinearTap& ty, const FusedBlock* plan,
                                                                     std::int64_t nb, FusedCache& cache,
                                                                     const Put& put) {
    auto part = [&](int slot, std::int64_t row) {
        cache.id[slot] = row;
        return RowPart{source.rows[std::size_t(row)], cache.rows[slot], cache.flags[slot]};
    };
    auto find = [&](std::int64_t row) { return cache.id[0] == row ? 0 : cache.id[1] == row ? 1 : -1; };
    const int sLo = find(ty.lo);
    // a bottom row of weight 0 plays no part
    if (ty.hi == ty.lo || ty.wHi == 0) {
        const bool band = ty.hi == ty.lo;
        const int s = sLo >= 0 ? sLo : cache.older;
        const RowPart x = part(s, ty.lo);
        if (sLo >= 0)
            PlannedRowCase<1, false, skip>(x, x, 0, false, band, plan, nb, put);
        else
            PlannedRowCase<0, false, skip>(x, x, 0, false, band, plan, nb, put);
        cache.older = 1 - s;
        return;
    }
    const int sHi = find(ty.hi);
    const std::uint32_t g = std::min(ty.wLo, ty.wHi);
    const bool hiHeavier = ty.wHi > 0x7FFFu;
    if (sLo >= 0 && sHi >= 0) {
        PlannedRowCase<2, true, skip>(part(sLo, ty.lo), part(sHi, ty.hi), g, hiHeavier, false, plan, nb, put);
    } else if (sLo >= 0) {
        PlannedRowCase<1, true, skip>(part(sLo, ty.lo), part(1 - sLo, ty.hi), g, hiHeavier, false, plan, nb, put);
    } else if (sHi >= 0) {
        PlannedRowCase<1, true, skip>(part(sHi, ty.hi), part(1 - sHi, ty.lo), g, !hiHeavier, false, plan, nb, put);
    } else {
        PlannedRowCase<0, true, skip>(part(0, ty.lo), part(1, ty.hi), g, hiHeavier, false, plan, nb, put);
    }
}

// Sinks of the fused walk's samples. Stores them (to the target or a row buffer):
struct StoreSamples {
    std::uint32_t* out;
    QUILL_AVX2 __attribute__((always_inline)) void Clear(std::int64_t k, int) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_setzero_si256());
    }
    QUILL_AVX2 __attribute__((always_inline)) void Samples(std::int64_t k, Halves s, int) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_packus_epi16(s.lo, s.hi));
    }
};

// Blends them onto the target row with a colour operator, in registers.
template <class Op>
struct BlendSamples {
    std::uint32_t* d;
    __m256i rate16;

    // a row end's block keeps the columns the block before has drawn
    QUILL_AVX2 __attribute__((always_inline)) static void Put(__m256i* p, __m256i dv, __m256i r, int fresh) {
        if (fresh < 8)
            r = _mm256_blendv_epi8(
                dv, r,
                _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(7 - fresh)));
        _mm256_storeu_si256(p, r);
    }
    // samples 0, which only alpha handling skips to: the target keeps its colour, alpha 0
    QUILL_AVX2 __attribute__((always_inline)) void Clear(std::int64_t k, int fresh) const {
        __m256i* p = reinterpret_cast<__m256i*>(d + k);
        const __m256i dv = _mm256_loadu_si256(p);
        if (fresh == 8 && row_detail::AllTransparent(dv))
            return;
        Put(p, dv, _mm256_and_si256(dv, _mm256_set1_epi32(0x00FFFFFF)), fresh);
    }
    QUILL_AVX2 __attribute__((always_inline)) void Samples(std::int64_t k, Halves s, int fresh) const {
        __m256i* p = reinterpret_cast<__m256i*>(d + k);
        const __m256i dv = _mm256_loadu_si256(p);
        __m256i sv = _mm256_setzero_si256();
        if constexpr (row_detail::IsByteOp<Op::draw_op>())
            sv = _mm256_packus_epi16(s.lo, s.hi);
        Put(p, dv, row_detail::ColourBlendHalvesAvx2<Op>(dv, sv, s.lo, s.hi, rate16), fresh);
    }
};

// One destination row d of the fused walk. The colour operators blend each block as it
// comes, in registers; the rest take the row of samples through buf.
template <class Op>
QUILL_AVX2 __attribute__((always_inline)) inline void FusedBlendRow(const Op& op, const quill::image32& source,
                                                                    const BilinearTap& ty, const FusedBlock* plan,
                                                                    std::int64_t nb, std::int64_t m, std::uint32_t* d,
                                                                    std::uint32_t* buf, FusedCache& cache) {
    constexpr bool skip = SkipsTransparent<Op>();
    if constexpr (IsCopy<Op>()) {
        PlannedRowAvx2<skip>(source, ty, plan, nb, cache, StoreSamples{d});
    } else if constexpr (row_detail::IsColourOp<Op>()) {
        const BlendSamples<Op> sink{d, _mm256_set1_epi16(short(row_detail::RateOf(op)))};
        PlannedRowAvx2<skip>(source, ty, plan, nb, cache, sink);
    } else {
        PlannedRowAvx2<skip>(source, ty, plan, nb, cache, StoreSamples{buf});
        ApplyRow(op, d, buf, m);
    }
}

// The fused walk over the columns x0 .. x0 + m - 1 of every destination row.
template <class Op>
QUILL_AVX2 void FusedWalk(const Op& op, quill::image32& target, std::int64_t x0, const Axis& ay,
                          const quill::image32& source, const FusedBlock* plan, std::int64_t nb, std::int64_t m,
                          std::uint32_t* buf, FusedCache& cache) {
    std::int64_t V = ay.fix0;
    for (std::int64_t y = ay.d0; y < ay.d1; ++y, V += ay.fixStep)
        FusedBlendRow(op, source, MakeTap(V, source.height), plan, nb, m, target.rows[std::size_t(y)] + x0, buf,
                      cache);
}

// Aligns a scratch block, taken kAlignSlack bytes larger, for 32-byte vector loads.
inline unsigned char* Align32(unsigned char* p) {
    return p + ((32 - reinterpret_cast<std::uintptr_t>(p) % 32) % 32);
}

// The fused walk of a blit at least eight columns wide, in strips of at most kScaledChunk
// columns, none narrower than a block.
template <class Op>
void FusedBilinear(quill::image32& target, const Axis& ax, const Axis& ay, const quill::image32& source,
                   const Op& op) {
    const std::int64_t n = ax.d1 - ax.d0, chunk = std::min(n, kScaledChunk), blocks = chunk / 8 + 1;
    const std::size_t planBytes = std::size_t(blocks) * sizeof(FusedBlock), rowBytes = std::size_t(blocks) * 64;
    Scratch scratch(planBytes + 2 * rowBytes + 3 * kAlignSlack + 2 * std::size_t(blocks) + std::size_t(chunk) * 4 +
                    6 * kTakeSlack);
    auto* plan =
        reinterpret_cast<FusedBlock*>(Align32(scratch.Take<unsigned char>(std::int64_t(planBytes + kAlignSlack))));
    FusedCache cache{};
    for (int i = 0; i < 2; ++i) {
        cache.rows[i] =
            reinterpret_cast<__m256i*>(Align32(scratch.Take<unsigned char>(std::int64_t(rowBytes + kAlignSlack))));
        cache.flags[i] = scratch.Take<std::uint8_t>(blocks);
    }
    std::uint32_t* buf = scratch.Take<std::uint32_t>(chunk);
    std::int64_t U = ax.fix0;
    for (std::int64_t c = 0; c < n;) {
        const std::int64_t m = StripWidth(n - c, chunk);
        const std::int64_t nb = PlanFusedBlocks(U, ax.fixStep, m, source.width, plan);
        cache.id[0] = cache.id[1] = -1;
        FusedWalk(op, target, ax.d0 + c, ay, source, plan, nb, m, buf, cache);
        U += m * ax.fixStep;
        c += m;
    }
}
#endif

// Two horizontally blended source rows, kept while the destination rows reuse them; each
// slot knows which columns it has blended and which columns read non-transparent texels.
struct PassCache {
    std::uint32_t* rows[2];
    std::int64_t id[2] = {-1, -1};
    Columns held[2];
    Columns live[2];  // the columns that read the row's non-transparent texels

    void Reset() {
        id[0] = id[1] = -1;
    }

    // The slot of a source row, taking the one that does not hold keep; fresh when new.
    int Slot(std::int64_t row, std::int64_t keep, bool& fresh) {
        fresh = false;
        for (int i = 0; i < 2; ++i)
            if (id[i] == row)
                return i;
        const int victim = id[0] == keep ? 1 : 0;
        id[victim] = row;
        held[victim] = {};
        fresh = true;
        return victim;
    }

    // The slot's row with at least the columns want blended.
    const std::uint32_t* Fill(int slot, const quill::image32& source, const ColumnTaps& taps, Columns want) {
        Columns& h = held[slot];
        if (!want.Empty() && (h.Empty() || want.k0 < h.k0 || want.k1 > h.k1)) {
            const Columns c = Hull(want, h);
            const ColumnTaps part = taps.Shifted(c.k0);
            HorizontalPass(source.rows[std::size_t(id[slot])], part, c.k1 - c.k0, rows[slot] + c.k0);
            h = c;
        }
        return rows[slot];
    }
};

// The clip uses the blit's source image; the texels come from the sampler's.
template <class Op>
void ScaledBilinear(quill::image32& target, const TRect& destRect, const quill::image32& clipSource,
                    const quill::image32& source, const TRect& srcRect, std::uint8_t flips, const Op& op) {
    Axis ax, ay;
    if (!ClipBoth(target, destRect, clipSource, srcRect, flips, ax, ay))
        return;
    if (source.width <= 0 || source.height <= 0)
        return;
    const std::int64_t n = ax.d1 - ax.d0;
#if defined(QUILL_HAVE_AVX2_PATH)
    if (n >= 8 && HasAvx2()) {
        FusedBilinear(target, ax, ay, source, op);
        return;
    }
#endif
    // Without AVX2, or narrower than a block: the separate passes over cached rows.
    const std::int64_t chunk = std::min(n, kScaledChunk);
    Scratch scratch(std::size_t(chunk) * 36 + 7 * kTakeSlack);
    ColumnTaps taps{scratch.Take<std::int32_t>(chunk), scratch.Take<std::int32_t>(chunk),
                    scratch.Take<std::uint64_t>(chunk), scratch.Take<std::uint64_t>(chunk)};
    PassCache cache;
    cache.rows[0] = scratch.Take<std::uint32_t>(chunk);
    cache.rows[1] = scratch.Take<std::uint32_t>(chunk);
    std::uint32_t* buf = scratch.Take<std::uint32_t>(chunk);
    constexpr std::int64_t kReach = 2048;
    std::int32_t hiAtMost[kReach + 1], loAtMost[kReach + 1];
    std::int64_t U = ax.fix0;
    for (std::int64_t c = 0; c < n; c += chunk) {
        const std::int64_t m = std::min(chunk, n - c);
        for (std::int64_t k = 0; k < m; ++k, U += ax.fixStep) {
            const BilinearTap t = MakeTap(U, source.width);
            taps.lo[k] = std::int32_t(t.lo);
            taps.hi[k] = std::int32_t(t.hi);
            taps.wLo[k] = Lanes4(t.wLo);
            taps.wHi[k] = Lanes4(t.wHi);
        }
        const std::int64_t tMin = std::min(taps.lo[0], taps.lo[m - 1]);
        const std::int64_t tMax = std::max(taps.hi[0], taps.hi[m - 1]);
        const bool up = ax.fixStep >= 0;
        // The live columns of a span, looked up by its ends when the chunk reads few enough
        // texels: up, k0 = #{hi < first} and k1 = #{lo <= last}; down, k0 = #{lo > last}
        // and k1 = #{hi >= first} (the binary search of LiveColumns, tabled once).
        const bool tabled = tMax - tMin < kReach;
        bool built = false;  // on the first span that needs it
        // atMost[i] = #{k : taps[k] <= tMin - 1 + i} for hi, and for lo from tMin on:
        // counted, then summed, with no branch on the data
        auto build = [&] {
            built = true;
            const std::int64_t r = tMax - tMin + 1;
            std::fill(hiAtMost, hiAtMost + r + 1, 0);
            std::fill(loAtMost, loAtMost + r + 1, 0);
            for (std::int64_t k = 0; k < m; ++k) {
                ++hiAtMost[taps.hi[k] - tMin + 1];
                ++loAtMost[taps.lo[k] - tMin];
            }
            for (std::int64_t i = 1; i <= r; ++i) {
                hiAtMost[i] += hiAtMost[i - 1];
                loAtMost[i] += loAtMost[i - 1];
            }
        };
        auto liveOf = [&](std::int64_t row) {
            const std::uint32_t* texels = source.rows[std::size_t(row)];
            const Span s = OpaqueSpan(texels, tMin, tMax);
            if (s.first == tMin && s.last == tMax)
                return Columns{0, m};
            if (!tabled)
                return LiveColumns(taps.lo, taps.hi, m, up, s);
            if (s.first > s.last)
                return Columns{};
            if (!built)
                build();
            // up, k0 = #{hi < first} and k1 = #{lo <= last}; down, k0 = #{lo > last} and
            // k1 = #{hi >= first}
            const std::int64_t hiBelow = hiAtMost[s.first - tMin], loUpTo = loAtMost[s.last - tMin];
            Columns c = up ? Columns{hiBelow, loUpTo} : Columns{m - loUpTo, m - hiBelow};
            if (c.k1 < c.k0)
                c.k1 = c.k0;
            return c;
        };
        cache.Reset();
        std::int64_t V = ay.fix0;
        for (std::int64_t y = ay.d0; y < ay.d1; ++y, V += ay.fixStep) {
            const BilinearTap ty = MakeTap(V, source.height);
            std::uint32_t* d = target.rows[std::size_t(y)] + ax.d0 + c;
            // a bottom row of weight 0 plays no part in the vertical pass
            const bool band = ty.hi == ty.lo, withBottom = !band && ty.wHi != 0;
            bool fresh = false;
            const int st = cache.Slot(ty.lo, ty.hi, fresh);
            Columns live{0, m};
            if constexpr (SkipsTransparent<Op>()) {
                if (fresh)
                    cache.live[st] = liveOf(ty.lo);
                live = cache.live[st];
            }
            int sb = st;
            if (withBottom) {
                sb = cache.Slot(ty.hi, ty.lo, fresh);
                if constexpr (SkipsTransparent<Op>()) {
                    if (fresh)
                        cache.live[sb] = liveOf(ty.hi);
                    live = Hull(live, cache.live[sb]);
                }
            }
            const std::int64_t k0 = live.k0, w = live.Empty() ? 0 : live.k1 - live.k0;
            if (w > 0) {
                const std::uint32_t* top = cache.Fill(st, source, taps, live);
                const std::uint32_t* bottom = withBottom ? cache.Fill(sb, source, taps, live) : top;
                if (band) {
                    ApplyRow(op, d + k0, top + k0, w);
                } else if constexpr (IsCopy<Op>()) {
                    VerticalPass(top + k0, bottom + k0, ty.wLo, ty.wHi, w, d + k0);
                } else {
                    VerticalPass(top + k0, bottom + k0, ty.wLo, ty.wHi, w, buf + k0);
                    ApplyRow(op, d + k0, buf + k0, w);
                }
            }
            if constexpr (SkipsTransparent<Op>()) {
                ClearAlphaRow(d, k0);
                ClearAlphaRow(d + k0 + w, m - k0 - w);
            }
        }
    }
}

template <class Op, class Sampler>
void ScaledSampled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                   const TRect& srcRect, std::uint8_t flips, const Op& op, const Sampler& sampler) {
    if constexpr (std::is_same_v<Sampler, BilinearSampler>) {
        ScaledBilinear(target, destRect, source, sampler.source, srcRect, flips, op);
    } else {
        static_assert(std::is_same_v<Sampler, DisplacementSampler16>, "the scaled walk reads the map in 16.16");
        Axis ax, ay;
        if (!ClipBoth(target, destRect, source, srcRect, flips, ax, ay))
            return;
        const quill::image32& map = sampler.map;
        const std::int64_t uMax = map.width - 1, n = ax.d1 - ax.d0;
        // the map column of every destination column, once
        Scratch scratch(std::size_t(n) * 4 + kTakeSlack);
        std::int32_t* column = scratch.Take<std::int32_t>(n);
        for (std::int64_t k = 0; k < n; ++k)
            column[k] = std::int32_t(std::clamp<std::int64_t>((ax.fix0 + k * ax.fixStep) >> 16, 0, uMax));
        std::int64_t V = ay.fix0;
        for (std::int64_t y = ay.d0; y < ay.d1; ++y, V += ay.fixStep) {
            std::uint32_t* d = target.rows[std::size_t(y)];
            const std::uint32_t* mrow = map.rows[std::size_t(std::clamp<std::int64_t>(V >> 16, 0, map.height - 1))];
            std::uint32_t texels[kDisplaceChunk];
            for (std::int64_t c = 0; c < n; c += kDisplaceChunk) {
                const std::int64_t m = std::min(kDisplaceChunk, n - c);
                const std::int32_t* col = column + c;
                // the columns run one way, so the pass's first and last bound its texels
                if (ReadsWhatItDraws(mrow, std::min(col[0], col[m - 1]), std::max(col[0], col[m - 1]),
                                     d + ax.d0 + c, m)) {
                    DisplaceInOrder(op, sampler, d + ax.d0 + c, std::int32_t(y), ax.d0 + c, m, mrow,
                                    [col](std::int64_t k) { return col[k]; });
                    continue;
                }
                GatherRow(mrow, col, m, texels);
                DisplaceChunk(op, sampler, d + ax.d0 + c, std::int32_t(y), ax.d0 + c, m, texels);
            }
        }
    }
}

}  // namespace blit_detail

template <class Op>
void BlitUnscaled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                  const TRect& srcRect, std::uint8_t flips, const Op& op, const BlitTag&) {
    blit_detail::Unscaled(target, destRect, source, srcRect, flips, op);
}

template <class Op>
void BlitScaled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                const TRect& srcRect, std::uint8_t flips, const Op& op, const BlitTag&) {
    blit_detail::Scaled(target, destRect, source, srcRect, flips, op);
}

template <class Op, class Sampler>
void BlitScaledSampled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                       const TRect& srcRect, std::uint8_t flips, const Op& op, const BlitTag&,
                       const Sampler& sampler) {
    blit_detail::ScaledSampled(target, destRect, source, srcRect, flips, op, sampler);
}

template <class Op, class Sampler>
void BlitUnscaledSampled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                         const TRect& srcRect, std::uint8_t flips, const Op& op, const BlitTag&,
                         const Sampler& sampler) {
    blit_detail::UnscaledSampled(target, destRect, source, srcRect, flips, op, sampler);
}
