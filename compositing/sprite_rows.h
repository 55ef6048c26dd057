// Whole-blit AVX2 loops of the straight-alpha draw op (alpha handling, draw op alpha),
// unscaled and nearest-scaled. Sprites are mostly fully transparent or fully opaque, so
// each eight-pixel block takes the short form of its kind; the blits are small, so the
// instruction-set choice, the aliasing checks and the column tables are made once per
// blit rather than once per row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "compositing/pixel_rows.h"

namespace sprite_rows {

template <class Op>
constexpr bool Handles() {
    return Op::handling == HandlingType::Alpha && Op::draw_op == DrawOp::Alpha;
}

// Columns of one strip of a nearest walk.
constexpr std::int64_t kStrip = 4096;

// Whether the byte ranges [a, aEnd) and [b, bEnd) share no byte.
inline bool Apart(const void* a, const void* aEnd, const void* b, const void* bEnd) {
    return reinterpret_cast<std::uintptr_t>(aEnd) <= reinterpret_cast<std::uintptr_t>(b) ||
           reinterpret_cast<std::uintptr_t>(bEnd) <= reinterpret_cast<std::uintptr_t>(a);
}

#if defined(QUILL_HAVE_AVX2_PATH)

// One block of eight: d + floor((s - d) * k / 256) per colour byte, alpha byte = S's.
template <class Op>
struct Mixer {
    __m256i rate16;

    QUILL_AVX2 explicit Mixer(const Op& op) {
        rate16 = _mm256_set1_epi16(short(row_detail::RateOf(op)));
    }

    // k * 128 of each pixel in the 16-bit lanes of its colour bytes, from the alpha byte
    // (lanes of a 16-bit half: pixels 0, 1 or 2, 3 of each 128-bit lane).
    template <int First>
    QUILL_AVX2 __m256i Weight128(__m256i s) const {
        constexpr char a = char(First * 4 + 3), b = char(First * 4 + 7), z = char(0x80);
        const __m256i pick = _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z,
                                              a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z);
        __m256i k = _mm256_shuffle_epi8(s, pick);
        if constexpr (Op::blend_rate == BlendRate::Partial)
            k = _mm256_srli_epi16(_mm256_mullo_epi16(k, rate16), 8);
        return _mm256_slli_epi16(k, 7);
    }

    // mulhi((s - d) * 2, k * 128) = floor((s - d) * k / 256), exactly, for |s - d| <= 255.
    QUILL_AVX2 static __m256i Half(__m256i d16, __m256i s16, __m256i k128) {
        const __m256i diff = _mm256_sub_epi16(s16, d16);
        return _mm256_add_epi16(d16, _mm256_mulhi_epi16(_mm256_add_epi16(diff, diff), k128));
    }

    QUILL_AVX2 __m256i operator()(__m256i d, __m256i s) const {
        const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
        if (_mm256_testz_si256(s, alpha))  // weight 0: the colour stays, alpha becomes 0
            return _mm256_andnot_si256(alpha, d);
        if constexpr (Op::blend_rate == BlendRate::Full) {
            if (_mm256_testc_si256(s, alpha))
                return row_detail::TowardOpaque(d, s);
        }
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lo = Half(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), Weight128<0>(s));
        const __m256i hi = Half(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), Weight128<2>(s));
        return _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), s, alpha);
    }
};

// Draws n >= 8 pixels of one row; fetch(i) gives the samples of pixels i .. i + 7. The
// last, partial block is redone whole at n - 8 from the row as it was, which writes the
// pixels it shares with the block before it with the same values.
template <class Op, class Fetch>
QUILL_AVX2 inline void MixRow(const Mixer<Op>& mix, std::uint32_t* d, std::int64_t n, Fetch fetch) {
    const bool ragged = (n & 7) != 0;
    __m256i lastD = _mm256_setzero_si256(), lastS = _mm256_setzero_si256();
    if (ragged) {
        lastD = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + n - 8));
        lastS = fetch(n - 8);
    }
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), mix(dv, fetch(i)));
    }
    if (ragged)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 8), mix(lastD, lastS));
}

// Samples of pixels i .. i + 7 of a row.
struct Ahead {
    const std::uint32_t* s;
    QUILL_AVX2 __m256i operator()(std::int64_t i) const {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    }
};

// Mirrored: pixel i reads s[-i].
struct Behind {
    const std::uint32_t* s;
    QUILL_AVX2 __m256i operator()(std::int64_t i) const {
        return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s - i - 7)),
                                           _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
};

// Unscaled rows: destination row y0 + i from column x0, source row sy0 + i * syStep read
// from column sx0 on, forward or (mirrored) backward, n >= 8 pixels a row.
template <class Op>
QUILL_AVX2 void Unscaled(const Op& op, std::uint32_t* const* dRows, std::int64_t x0, std::int64_t y0,
                         const std::uint32_t* const* sRows, std::int64_t sx0, std::int64_t sy0, std::int64_t syStep,
                         bool mirrored, std::int64_t n, std::int64_t rows) {
    const Mixer<Op> mix(op);
    for (std::int64_t r = 0; r < rows; ++r) {
        std::uint32_t* d = dRows[y0 + r] + x0;
        const std::uint32_t* s = sRows[sy0 + r * syStep] + sx0;
        const std::uint32_t* sBegin = mirrored ? s - (n - 1) : s;
        if (!Apart(d, d + n, sBegin, sBegin + n) && d != s) {
            // a row drawn over itself, shifted: the pixel order of the plain loop decides
            if (mirrored) {
                constexpr std::int64_t kPass = 1024;
                std::uint32_t buf[kPass];
                for (std::int64_t c = 0; c < n; c += kPass) {
                    const std::int64_t m = std::min(kPass, n - c);
                    for (std::int64_t k = 0; k < m; ++k)
                        buf[k] = s[-(c + k)];
                    ApplyRow(op, d + c, buf, m);
                }
            } else {
                ApplyRow(op, d, s, n);
            }
            continue;
        }
        if (mirrored)
            MixRow(mix, d, n, Behind{s});
        else
            MixRow(mix, d, n, Ahead{s});
    }
}

// The source columns of eight destination pixels as one window of the row (8 texels
// when every block's texels lie that close, as they do scaling up, else 16) and the place
// of each pixel's texel in it.
struct Window {
    std::int32_t base[kStrip / 8 + 1];
    std::uint8_t at[kStrip + 8];
    std::int64_t blocks = 0;
    int span = 0;  // 8 or 16

    // Windows for the m >= 8 columns col[0 .. m - 1] of a row `width` texels wide: one
    // per whole block, and one for the last eight columns when m is not a multiple of 8.
    // False when some block's texels lie 16 or more apart.
    bool Build(const std::int32_t* col, std::int64_t m, std::int64_t width) {
        std::int32_t hiOf[kStrip / 8 + 1];
        std::int32_t widest = 0;
        blocks = 0;
        for (std::int64_t p = 0; p < m; p += 8, ++blocks) {
            const std::int32_t* c = col + std::min(p, m - 8);
            std::int32_t lo = c[0], hi = c[0];
            for (int j = 1; j < 8; ++j) {
                lo = std::min(lo, c[j]);
                hi = std::max(hi, c[j]);
            }
            base[blocks] = lo;
            hiOf[blocks] = hi;
            widest = std::max(widest, hi - lo);
        }
        span = widest < 8 ? 8 : 16;
        if (widest >= 16 || width < span)
            return false;
        for (std::int64_t b = 0; b < blocks; ++b) {
            const std::int32_t lo = base[b];
            // the window stays inside the row: moved left at the row's end
            base[b] = std::int32_t(std::min<std::int64_t>(lo, width - span));
            if (hiOf[b] - base[b] >= span)
                return false;
            const std::int32_t* c = col + std::min(b * 8, m - 8);
            for (int j = 0; j < 8; ++j)
                at[b * 8 + j] = std::uint8_t(c[j] - base[b]);
        }
        return true;
    }

    template <int Span>
    QUILL_AVX2 __m256i Fetch(const std::uint32_t* row, std::int64_t block) const {
        const std::uint32_t* w = row + base[block];
        const __m256i idx = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + block * 8)));
        const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)), idx);
        if constexpr (Span == 8)
            return a;
        const __m256i b =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 8)), idx);
        return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi32(idx, _mm256_set1_epi32(7)));
    }
};

// Samples of pixels i .. i + 7 through the windows; i is a multiple of 8 or the start of
// the last eight columns.
template <int Span>
struct Windowed {
    const Window* win;
    const std::uint32_t* row;
    QUILL_AVX2 __m256i operator()(std::int64_t i) const { return win->Fetch<Span>(row, (i + 7) >> 3); }
};

// One strip of a nearest-scaled blit: destination columns x0 .. x0 + m - 1 (m >= 8) read
// source columns col[0 .. m - 1]; destination row y reads source row rowOf(y).
template <class Op, class RowOf>
QUILL_AVX2 void NearestStrip(const Op& op, std::uint32_t* const* dRows, std::int64_t x0, std::int64_t y0,
                             std::int64_t y1, const std::uint32_t* const* sRows, std::int64_t width,
                             const std::int32_t* col, std::int64_t m, RowOf rowOf) {
    const Mixer<Op> mix(op);
    Window win;
    const bool windowed = win.Build(col, m, width);
    std::unique_ptr<std::uint32_t[]> buf;  // only where the windows do not serve
    std::int64_t gathered = -1;
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::int64_t sy = rowOf(y);
        std::uint32_t* d = dRows[y] + x0;
        const std::uint32_t* s = sRows[sy];
        if (windowed && Apart(d, d + m, s, s + width)) {
            if (win.span == 8)
                MixRow(mix, d, m, Windowed<8>{&win, s});
            else
                MixRow(mix, d, m, Windowed<16>{&win, s});
            gathered = -1;
            continue;
        }
        // the texels gathered first, as they were before the row is drawn
        if (!buf)
            buf.reset(new std::uint32_t[std::size_t(m)]);
        if (sy != gathered) {
            for (std::int64_t k = 0; k < m; ++k)
                buf[k] = s[col[k]];
            gathered = sy;
        }
        MixRow(mix, d, m, Ahead{buf.get()});
    }
}

#endif

}  // namespace sprite_rows
