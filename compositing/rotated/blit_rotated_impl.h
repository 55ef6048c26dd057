// Definitions of the rotated blit templates; included only by the files that instantiate
// them, so that each instance is compiled once.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compositing/pixel_rows.h"
#include "compositing/rotated/blit_rotated.h"
#include "compositing/rotated/quad_scan.h"

namespace rotated_detail {

using row_detail::WeightedPair;

// floor(a / b) for b > 0.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Narrows [first, last) to the steps i at which 0 <= start + i * step < limit.
inline void KeepInside(std::int64_t start, std::int64_t step, std::int64_t limit, std::int64_t& first,
                       std::int64_t& last) {
    if (step == 0) {
        if (start < 0 || start >= limit)
            last = first;
        return;
    }
    std::int64_t lo, hi;  // lo <= i < hi
    if (step > 0) {
        lo = -FloorDiv(start, step);             // ceil(-start / step)
        hi = FloorDiv(limit - 1 - start, step) + 1;
    } else {
        lo = -FloorDiv(limit - 1 - start, -step);  // ceil((start - (limit - 1)) / -step)
        hi = FloorDiv(start, -step) + 1;
    }
    if (lo > first)
        first = lo;
    if (hi < last)
        last = hi;
    if (last < first)
        last = first;
}

// The inside region of the bilinear sample, without the region tests: the same four
// texels and the same truncating passes as BilinearSampler::Sample there.
inline std::uint32_t BilinearInside(const std::uint32_t* const* rows, std::int32_t U, std::int32_t V) {
    const std::uint32_t* r0 = rows[std::size_t(V >> 16)] + (U >> 16);
    const std::uint32_t* r1 = rows[std::size_t(V >> 16) + 1] + (U >> 16);
    const std::uint32_t fx = std::uint32_t(U) & 0xFFFFu, fy = std::uint32_t(V) & 0xFFFFu;
#if defined(__SSE2__)
    // Each byte times a 16-bit weight as a 32-bit product (low and high halves), summed
    // and shifted per pass exactly like the scalar passes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i wx = _mm_set_epi16(short(fx), short(fx), short(fx), short(fx), short(0xFFFFu - fx),
                                     short(0xFFFFu - fx), short(0xFFFFu - fx), short(0xFFFFu - fx));
    const __m128i row0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
    const __m128i row1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1)), zero);
    const __m128i lo0 = _mm_mullo_epi16(row0, wx), hi0 = _mm_mulhi_epu16(row0, wx);
    const __m128i lo1 = _mm_mullo_epi16(row1, wx), hi1 = _mm_mulhi_epu16(row1, wx);
    const __m128i top = _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo0, hi0), _mm_unpackhi_epi16(lo0, hi0)), 16);
    const __m128i bottom =
        _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo1, hi1), _mm_unpackhi_epi16(lo1, hi1)), 16);
    const __m128i wy = _mm_set_epi16(short(fy), short(fy), short(fy), short(fy), short(0xFFFFu - fy),
                                     short(0xFFFFu - fy), short(0xFFFFu - fy), short(0xFFFFu - fy));
    const __m128i tb = _mm_packs_epi32(top, bottom);  // every value is at most 255
    const __m128i lo = _mm_mullo_epi16(tb, wy), hi = _mm_mulhi_epu16(tb, wy);
    __m128i out = _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)), 16);
    out = _mm_packs_epi32(out, out);
    out = _mm_packus_epi16(out, out);
    return std::uint32_t(_mm_cvtsi128_si32(out));
#else
    return sampler_detail::Blend4(r0[0], r0[1], r1[0], r1[1], fx, fy);
#endif
}

#if defined(__SSE2__)
inline __m128i Spread(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0), 0); }

inline std::uint64_t Pair(const std::uint32_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Two inside samples at (u0, v0) and (u1, v1): each texel pair of a row is one 64-bit
// load, the passes are the scalar passes in 16-bit lanes.
inline __m128i BilinearInside2(const std::uint32_t* const* rows, std::uint32_t u0, std::uint32_t v0,
                               std::uint32_t u1, std::uint32_t v1) {
    const std::uint32_t* a0 = rows[std::size_t(std::int32_t(v0) >> 16)] + (std::int32_t(u0) >> 16);
    const std::uint32_t* b0 = rows[std::size_t(std::int32_t(v0) >> 16) + 1] + (std::int32_t(u0) >> 16);
    const std::uint32_t* a1 = rows[std::size_t(std::int32_t(v1) >> 16)] + (std::int32_t(u1) >> 16);
    const std::uint32_t* b1 = rows[std::size_t(std::int32_t(v1) >> 16) + 1] + (std::int32_t(u1) >> 16);
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set_epi64x(std::int64_t(Pair(a1)), std::int64_t(Pair(a0)));
    const __m128i bot = _mm_set_epi64x(std::int64_t(Pair(b1)), std::int64_t(Pair(b0)));
    const __m128i tl = _mm_unpacklo_epi8(top, zero), th = _mm_unpackhi_epi8(top, zero);
    const __m128i bl = _mm_unpacklo_epi8(bot, zero), bh = _mm_unpackhi_epi8(bot, zero);
    // the fractions (low 16 bits) spread over each sample's four lanes; 0xFFFF - f = ~f
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i wr = Spread(_mm_set_epi64x(std::int64_t(u1), std::int64_t(u0)));
    const __m128i wb = Spread(_mm_set_epi64x(std::int64_t(v1), std::int64_t(v0)));
    // left texels of both samples against the right ones
    const __m128i t = WeightedPair(_mm_unpacklo_epi64(tl, th), _mm_xor_si128(wr, ones), _mm_unpackhi_epi64(tl, th), wr);
    const __m128i b = WeightedPair(_mm_unpacklo_epi64(bl, bh), _mm_xor_si128(wr, ones), _mm_unpackhi_epi64(bl, bh), wr);
    return WeightedPair(t, _mm_xor_si128(wb, ones), b, wb);
}

#if defined(QUILL_HAVE_AVX2_PATH)
// Four inside samples: lanes [s0 s1 | s2 s3] in 16 bits.
QUILL_AVX2 inline __m256i BilinearInside4(const std::uint32_t* const* rows, const std::uint32_t (&u)[4],
                                          const std::uint32_t (&v)[4]) {
    std::uint64_t top[4], bot[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t r = std::size_t(std::int32_t(v[i]) >> 16);
        const std::int32_t c = std::int32_t(u[i]) >> 16;
        top[i] = Pair(rows[r] + c);
        bot[i] = Pair(rows[r + 1] + c);
    }
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
    const __m256i tv = _mm256_setr_epi64x(std::int64_t(top[0]), std::int64_t(top[1]), std::int64_t(top[2]),
                                          std::int64_t(top[3]));
    const __m256i bv = _mm256_setr_epi64x(std::int64_t(bot[0]), std::int64_t(bot[1]), std::int64_t(bot[2]),
                                          std::int64_t(bot[3]));
    const __m256i tl = _mm256_unpacklo_epi8(tv, zero), th = _mm256_unpackhi_epi8(tv, zero);
    const __m256i bl = _mm256_unpacklo_epi8(bv, zero), bh = _mm256_unpackhi_epi8(bv, zero);
    const __m256i wr = _mm256_shufflehi_epi16(
        _mm256_shufflelo_epi16(_mm256_setr_epi64x(std::int64_t(u[0]), std::int64_t(u[1]), std::int64_t(u[2]),
                                                  std::int64_t(u[3])),
                               0),
        0);
    const __m256i wb = _mm256_shufflehi_epi16(
        _mm256_shufflelo_epi16(_mm256_setr_epi64x(std::int64_t(v[0]), std::int64_t(v[1]), std::int64_t(v[2]),
                                                  std::int64_t(v[3])),
                               0),
        0);
    const __m256i wl = _mm256_xor_si256(wr, ones);
    const __m256i t = WeightedPair(_mm256_unpacklo_epi64(tl, th), wl, _mm256_unpackhi_epi64(tl, th), wr);
    const __m256i b = WeightedPair(_mm256_unpacklo_epi64(bl, bh), wl, _mm256_unpackhi_epi64(bl, bh), wr);
    return WeightedPair(t, _mm256_xor_si256(wb, ones), b, wb);
}

// Eight samples a step; returns how many it has done.
QUILL_AVX2 inline std::int64_t BilinearInsideRunAvx2(const std::uint32_t* const* rows, std::uint32_t& u,
                                                     std::uint32_t& v, std::uint32_t dU, std::uint32_t dV,
                                                     std::uint32_t* out, std::int64_t m) {
    std::int64_t k = 0;
    for (; k + 8 <= m; k += 8) {
        std::uint32_t ua[4], va[4], ub[4], vb[4];
        for (int i = 0; i < 4; ++i) {
            ua[i] = u;
            va[i] = v;
            ub[i] = u + 4 * dU;
            vb[i] = v + 4 * dV;
            u += dU;
            v += dV;
        }
        u += 4 * dU;
        v += 4 * dV;
        const __m256i x = BilinearInside4(rows, ua, va), y = BilinearInside4(rows, ub, vb);
        // packing interleaves the halves: s0 s1 s4 s5 | s2 s3 s6 s7
        const __m256i p = _mm256_permute4x64_epi64(_mm256_packus_epi16(x, y), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), p);
    }
    return k;
}
#endif

// The inside samples of a stretch, eight or four at a time.
inline void BilinearInsideRun(const std::uint32_t* const* rows, std::uint32_t& u, std::uint32_t& v, std::uint32_t dU,
                              std::uint32_t dV, std::uint32_t* out, std::int64_t m) {
    std::int64_t k = 0;
#if defined(QUILL_HAVE_AVX2_PATH)
    if (m >= 8 && row_detail::HasAvx2())
        k = BilinearInsideRunAvx2(rows, u, v, dU, dV, out, m);
#endif
    for (; k + 4 <= m; k += 4) {
        const std::uint32_t u1 = u + dU, v1 = v + dV, u2 = u1 + dU, v2 = v1 + dV, u3 = u2 + dU, v3 = v2 + dV;
        const __m128i p01 = BilinearInside2(rows, u, v, u1, v1);
        const __m128i p23 = BilinearInside2(rows, u2, v2, u3, v3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(p01, p23));
        u = u3 + dU;
        v = v3 + dV;
    }
    for (; k < m; ++k) {
        out[k] = BilinearInside(rows, std::int32_t(u), std::int32_t(v));
        u += dU;
        v += dV;
    }
}
#endif

// Gathers the samples of a stretch into a buffer a chunk at a time and applies the
// operator along it packed; the buffer never overlaps the destination, so the bits are
// those of one op call per pixel in order.
template <class Gather, class Op>
inline void Chunked(std::uint32_t* d, std::int64_t n, Gather&& gather, const Op& op) {
    constexpr std::int64_t kSpan = 256;
    alignas(32) std::uint32_t buf[kSpan];
    for (std::int64_t c = 0; c < n; c += kSpan) {
        const std::int64_t m = n - c < kSpan ? n - c : kSpan;
        gather(buf, m);
        ApplyRow(op, d + c, buf, m);
    }
}

}  // namespace rotated_detail

template <class Op, class Sampler>
bool FillTexturedQuad(quill::image32& target, const TexturedQuad& quad, const quill::image32&, const Op& op,
                      const BlitTag&, const Sampler& sampler) {
    return ScanTexturedQuad(target.width, target.height, quad,
                            [&](std::int32_t y, std::int32_t x0, std::int32_t x1, std::int32_t U, std::int32_t V,
                                std::int32_t dU, std::int32_t dV) {
                                std::uint32_t* row = target.rows[std::size_t(y)];
                                // Unsigned steps: the scan guarantees every sampled position
                                // fits; only the step after the last pixel may wrap.
                                std::uint32_t u = std::uint32_t(U), v = std::uint32_t(V);
                                auto generic = [&](std::int32_t from, std::int32_t to) {
                                    for (std::int32_t x = from; x < to; ++x) {
                                        if constexpr (std::is_base_of_v<DisplacementSampler, Sampler>)
                                            op(row[x], sampler.Sample(x, y, std::int32_t(u), std::int32_t(v)));
                                        else
                                            op(row[x], sampler.Sample(std::int32_t(u), std::int32_t(v)));
                                        u += std::uint32_t(dU);
                                        v += std::uint32_t(dV);
                                    }
                                };
                                if constexpr (std::is_same_v<Sampler, BilinearSampler>) {
                                    // Most of a span usually samples inside the texture: walk
                                    // that stretch without the sampler's region tests.
                                    const quill::image32& src = sampler.source;
                                    std::int64_t first = 0, last = std::int64_t(x1) - x0;
                                    rotated_detail::KeepInside(U, dU, (std::int64_t(src.width) - 1) << 16, first, last);
                                    rotated_detail::KeepInside(V, dV, (std::int64_t(src.height) - 1) << 16, first, last);
                                    if (first < last) {
                                        generic(x0, x0 + std::int32_t(first));
                                        const std::uint32_t* const* rows = src.rows.data();
                                        rotated_detail::Chunked(
                                            row + x0 + first, last - first, [&](std::uint32_t* buf, std::int64_t m) {
#if defined(__SSE2__)
                                                rotated_detail::BilinearInsideRun(rows, u, v, std::uint32_t(dU),
                                                                                  std::uint32_t(dV), buf, m);
#else
                                                for (std::int64_t k = 0; k < m; ++k) {
                                                    buf[k] = rotated_detail::BilinearInside(rows, std::int32_t(u),
                                                                                            std::int32_t(v));
                                                    u += std::uint32_t(dU);
                                                    v += std::uint32_t(dV);
                                                }
#endif
                                            }, op);
                                        generic(x0 + std::int32_t(last), x1);
                                        return;
                                    }
                                }
                                if constexpr (std::is_same_v<Sampler, NearestSampler>) {
                                    // Where no clamp can apply, read the texel straight away.
                                    const quill::image32& src = sampler.source;
                                    std::int64_t first = 0, last = std::int64_t(x1) - x0;
                                    rotated_detail::KeepInside(U, dU, std::int64_t(src.width) << 16, first, last);
                                    rotated_detail::KeepInside(V, dV, std::int64_t(src.height) << 16, first, last);
                                    if (first < last) {
                                        generic(x0, x0 + std::int32_t(first));
                                        const std::uint32_t* const* rows = src.rows.data();
                                        rotated_detail::Chunked(
                                            row + x0 + first, last - first, [&](std::uint32_t* buf, std::int64_t m) {
                                                for (std::int64_t k = 0; k < m; ++k) {
                                                    buf[k] = rows[std::int32_t(v) >> 16][std::int32_t(u) >> 16];
                                                    u += std::uint32_t(dU);
                                                    v += std::uint32_t(dV);
                                                }
                                            }, op);
                                        generic(x0 + std::int32_t(last), x1);
                                        return;
                                    }
                                }
                                generic(x0, x1);
                            });
}

template <class Op, class Sampler>
bool BlitRotated(quill::image32& target, const TRect& destRect, const quill::image32& source, const TRect& srcRect,
                 std::uint8_t flips, const TPoint& pivot, double angle, const Op& op, const BlitTag& tag,
                 const Sampler& sampler) {
    if (source.width <= 0 || source.height <= 0 || srcRect.IsEmpty())
        return false;
    // Texel centres of the outermost columns and rows; doubles, so no side can overflow.
    double uLeft = double(srcRect.Left), uRight = double(srcRect.Right) - 1.0;
    double vTop = double(srcRect.Top), vBottom = double(srcRect.Bottom) - 1.0;
    if (flips & 2) {
        const double t = vTop;
        vTop = vBottom;
        vBottom = t;
    }
    if (flips & 1) {
        const double t = uLeft;
        uLeft = uRight;
        uRight = t;
    }
    TexturedQuad quad;
    if (!BuildRotatedQuad(destRect, pivot, angle, {uLeft, uRight, uRight, uLeft}, {vTop, vTop, vBottom, vBottom},
                          quad))
        return false;
    return FillTexturedQuad(target, quad, source, op, tag, sampler);
}

// Explicit instances of one operator, named by its parts, with one sampler.
#define QUILL_ROTATED_INSTANCE(O, H, R, SAMPLER)                                                                 \
    template bool FillTexturedQuad<QUILL_OP(H, R, O), SAMPLER>(quill::image32&, const TexturedQuad&,            \
                                                               const quill::image32&, const QUILL_OP(H, R, O)&, \
                                                               const BlitTag&, const SAMPLER&);                 \
    template bool BlitRotated<QUILL_OP(H, R, O), SAMPLER>(quill::image32&, const TRect&, const quill::image32&,  \
                                                          const TRect&, std::uint8_t, const TPoint&, double,     \
                                                          const QUILL_OP(H, R, O)&, const BlitTag&, const SAMPLER&);

// Every draw op of one handling type and rate case.
#define QUILL_ROTATED_DRAW_OPS(H, R, SAMPLER) QUILL_DRAW_OPS(QUILL_ROTATED_INSTANCE, H, R, SAMPLER)
