// Applies a pixel operator along a row of samples: op(d[i], s[i]) for i in 0 .. n - 1.
// With SSE2 the alpha, opaque and mask operators (all draw ops but the three table ones)
// run four pixels at a time in 16-bit lanes; every lane formula gives the same bits as the
// scalar operator (k * B + (256 - k) * d <= 65280 for B <= 255, and screen, whose B
// reaches 256, never lies below d, so (B - d) * k <= 65280).
#pragma once

#include <cstdint>
#include <cstring>

#include "compositing/isa.h"
#include "compositing/pixel_ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace row_detail {

template <class Op>
constexpr bool IsColourOp() {
    if constexpr (Op::handling == HandlingType::Alpha || Op::handling == HandlingType::Opaque)
        return Op::draw_op != DrawOp::SoftLight && Op::draw_op != DrawOp::ColorDodge &&
               Op::draw_op != DrawOp::ColorBurn;
    return false;
}

#if defined(__SSE2__)

inline __m128i Lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

inline __m128i AlphaLanes(__m128i p16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// The draw op's blend value of two pixels in 16-bit lanes (d, s: 0..255).
template <DrawOp Op>
inline __m128i Blend16(__m128i d, __m128i s) {
    if constexpr (Op == DrawOp::Alpha) {
        return s;
    } else if constexpr (Op == DrawOp::Mul) {
        return _mm_srli_epi16(_mm_mullo_epi16(d, s), 8);
    } else if constexpr (Op == DrawOp::Screen) {
        return _mm_sub_epi16(_mm_add_epi16(d, s), _mm_srli_epi16(_mm_mullo_epi16(d, s), 8));
    } else if constexpr (Op == DrawOp::Exclusion) {
        return _mm_sub_epi16(_mm_add_epi16(d, s), _mm_srli_epi16(_mm_mullo_epi16(d, s), 7));
    } else if constexpr (Op == DrawOp::Overlay || Op == DrawOp::HardLight) {
        // overlay keys on d; hardlight is overlay with d and s exchanged
        const __m128i key = Op == DrawOp::Overlay ? d : s;
        const __m128i other = Op == DrawOp::Overlay ? s : d;
        const __m128i p = _mm_srli_epi16(_mm_mullo_epi16(key, _mm_or_si128(other, _mm_set1_epi16(1))), 7);
        const __m128i high = _mm_sub_epi16(
            _mm_sub_epi16(_mm_slli_epi16(_mm_add_epi16(_mm_and_si128(other, _mm_set1_epi16(0xFE)), key), 1),
                          _mm_set1_epi16(255)),
            p);
        const __m128i low = _mm_cmplt_epi16(key, _mm_set1_epi16(128));
        return _mm_or_si128(_mm_and_si128(low, p), _mm_andnot_si128(low, high));
    } else {
        static_assert(Op == DrawOp::Alpha, "byte-wise draw ops are formed before unpacking");
        return s;
    }
}

// Byte-wise blend values, formed on the packed pixels.
template <DrawOp Op>
constexpr bool IsByteOp() {
    return Op == DrawOp::Add || Op == DrawOp::Sub || Op == DrawOp::Lighten || Op == DrawOp::Darken ||
           Op == DrawOp::Diff;
}

template <DrawOp Op>
inline __m128i Blend8(__m128i d, __m128i s) {
    if constexpr (Op == DrawOp::Add) {
        return _mm_adds_epu8(d, s);
    } else if constexpr (Op == DrawOp::Sub) {
        // max(0, d + s - 255) = d - (255 - s), saturated at 0
        return _mm_subs_epu8(d, _mm_xor_si128(s, _mm_set1_epi8(-1)));
    } else if constexpr (Op == DrawOp::Lighten) {
        return _mm_max_epu8(d, s);
    } else if constexpr (Op == DrawOp::Darken) {
        return _mm_min_epu8(d, s);
    } else {
        static_assert(Op == DrawOp::Diff);
        return _mm_or_si128(_mm_subs_epu8(d, s), _mm_subs_epu8(s, d));
    }
}

// Sprites are mostly fully transparent or fully opaque, and such blocks have short forms
// with the same bits. A zero weight keeps the colour bytes and takes the sample's alpha
// byte, 0. Weight 255 toward the sample itself gives floor((255 s + d) / 256), which is
// s - 1 where d < s and s elsewhere.
inline bool AllTransparent(__m128i s) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, _mm_set1_epi32(int(0xFF000000u))),
                                             _mm_setzero_si128())) == 0xFFFF;
}
inline bool AllOpaque(__m128i s) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(s, _mm_set1_epi32(0x00FFFFFF)),
                                             _mm_set1_epi32(-1))) == 0xFFFF;
}
inline __m128i ClearAlpha(__m128i d) { return _mm_and_si128(d, _mm_set1_epi32(0x00FFFFFF)); }
inline __m128i TowardOpaque(__m128i d, __m128i s) {
    const __m128i below = _mm_min_epu8(_mm_subs_epu8(s, d), _mm_set1_epi32(0x00010101));
    return _mm_sub_epi8(s, below);
}

// (k * b + (256 - k) * d) >> 8 per lane.
inline __m128i Mix16(__m128i d, __m128i b, __m128i k) {
    const __m128i ik = _mm_sub_epi16(_mm_set1_epi16(256), k);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b, k), _mm_mullo_epi16(d, ik)), 8);
}

template <class Op>
struct Kernel {
    static constexpr HandlingType H = Op::handling;
    static constexpr BlendRate R = Op::blend_rate;
    __m128i rate16;

    explicit Kernel(const Op& op) {
        if constexpr (R == BlendRate::Partial)
            rate16 = _mm_set1_epi16(short(op.rate));
        else
            rate16 = _mm_set1_epi16(255);
    }

    __m128i Weights(__m128i s16) const {
        if constexpr (H == HandlingType::Alpha) {
            const __m128i a = AlphaLanes(s16);
            if constexpr (R == BlendRate::Partial)
                return _mm_srli_epi16(_mm_mullo_epi16(a, rate16), 8);
            else
                return a;
        } else {
            return rate16;
        }
    }

    template <DrawOp O>
    __m128i Half(__m128i d16, __m128i s16, __m128i b16) const {
        const __m128i k = Weights(s16);
        if constexpr (O == DrawOp::Screen)
            return _mm_add_epi16(d16, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(b16, d16), k), 8));
        else
            return Mix16(d16, b16, k);
    }

    __m128i operator()(__m128i d, __m128i s) const {
        constexpr DrawOp O = Op::draw_op;
        const __m128i dl = Lo16(d), dh = Hi16(d), sl = Lo16(s), sh = Hi16(s);
        __m128i bl, bh;
        if constexpr (IsByteOp<O>()) {
            const __m128i b = Blend8<O>(d, s);
            bl = Lo16(b);
            bh = Hi16(b);
        } else {
            bl = Blend16<O>(dl, sl);
            bh = Blend16<O>(dh, sh);
        }
        const __m128i r = _mm_packus_epi16(Half<O>(dl, sl, bl), Half<O>(dh, sh, bh));
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        if constexpr (H == HandlingType::Alpha)
            return _mm_or_si128(_mm_and_si128(r, colour), _mm_andnot_si128(colour, s));
        else
            return _mm_and_si128(r, colour);
    }
};

#endif  // __SSE2__

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUILL_HAVE_AVX2_PATH 1
#define QUILL_AVX2 __attribute__((target("avx2")))

// The same lane formulas eight pixels at a time, chosen per row when the processor has
// AVX2 (the 128-bit halves unpack and pack alike, so the pixel order is kept).
inline bool HasAvx2() { return ActiveIsa() == Isa::Avx2; }

QUILL_AVX2 inline bool AllTransparent(__m256i s) {
    return _mm256_testz_si256(s, _mm256_set1_epi32(int(0xFF000000u))) != 0;
}
QUILL_AVX2 inline bool AllOpaque(__m256i s) { return _mm256_testc_si256(s, _mm256_set1_epi32(int(0xFF000000u))) != 0; }
QUILL_AVX2 inline __m256i TowardOpaque(__m256i d, __m256i s) {
    const __m256i below = _mm256_min_epu8(_mm256_subs_epu8(s, d), _mm256_set1_epi32(0x00010101));
    return _mm256_sub_epi8(s, below);
}

QUILL_AVX2 inline __m256i Lo16(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
QUILL_AVX2 inline __m256i Hi16(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }

QUILL_AVX2 inline __m256i AlphaLanes(__m256i p16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

template <DrawOp Op>
QUILL_AVX2 inline __m256i Blend16(__m256i d, __m256i s) {
    if constexpr (Op == DrawOp::Mul) {
        return _mm256_srli_epi16(_mm256_mullo_epi16(d, s), 8);
    } else if constexpr (Op == DrawOp::Screen) {
        return _mm256_sub_epi16(_mm256_add_epi16(d, s), _mm256_srli_epi16(_mm256_mullo_epi16(d, s), 8));
    } else if constexpr (Op == DrawOp::Exclusion) {
        return _mm256_sub_epi16(_mm256_add_epi16(d, s), _mm256_srli_epi16(_mm256_mullo_epi16(d, s), 7));
    } else if constexpr (Op == DrawOp::Overlay || Op == DrawOp::HardLight) {
        const __m256i key = Op == DrawOp::Overlay ? d : s;
        const __m256i other = Op == DrawOp::Overlay ? s : d;
        const __m256i p =
            _mm256_srli_epi16(_mm256_mullo_epi16(key, _mm256_or_si256(other, _mm256_set1_epi16(1))), 7);
        const __m256i high = _mm256_sub_epi16(
            _mm256_sub_epi16(
                _mm256_slli_epi16(_mm256_add_epi16(_mm256_and_si256(other, _mm256_set1_epi16(0xFE)), key), 1),
                _mm256_set1_epi16(255)),
            p);
        const __m256i low = _mm256_cmpgt_epi16(_mm256_set1_epi16(128), key);
        return _mm256_blendv_epi8(high, p, low);
    } else {
        return s;
    }
}

template <DrawOp Op>
QUILL_AVX2 inline __m256i Blend8(__m256i d, __m256i s) {
    if constexpr (Op == DrawOp::Add) {
        return _mm256_adds_epu8(d, s);
    } else if constexpr (Op == DrawOp::Sub) {
        return _mm256_subs_epu8(d, _mm256_xor_si256(s, _mm256_set1_epi8(-1)));
    } else if constexpr (Op == DrawOp::Lighten) {
        return _mm256_max_epu8(d, s);
    } else if constexpr (Op == DrawOp::Darken) {
        return _mm256_min_epu8(d, s);
    } else {
        return _mm256_or_si256(_mm256_subs_epu8(d, s), _mm256_subs_epu8(s, d));
    }
}

template <class Op, DrawOp O>
QUILL_AVX2 inline __m256i Half256(__m256i d16, __m256i s16, __m256i b16, __m256i rate16) {
    __m256i k;
    if constexpr (Op::handling == HandlingType::Alpha) {
        k = AlphaLanes(s16);
        if constexpr (Op::blend_rate == BlendRate::Partial)
            k = _mm256_srli_epi16(_mm256_mullo_epi16(k, rate16), 8);
    } else {
        k = rate16;
    }
    if constexpr (O == DrawOp::Screen) {
        return _mm256_add_epi16(d16, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(b16, d16), k), 8));
    } else {
        const __m256i ik = _mm256_sub_epi16(_mm256_set1_epi16(256), k);
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b16, k), _mm256_mullo_epi16(d16, ik)), 8);
    }
}

// The blend of eight pixels with samples, without the shortcuts for transparent and
// opaque samples, from the samples' sixteen-bit halves sl and sh (as Lo16 and Hi16 leave
// them); sv, the samples packed, is read only by the byte draw ops. Inline, as the
// bilinear walk blends in its own loop.
template <class Op>
QUILL_AVX2 __attribute__((always_inline)) inline __m256i ColourBlendHalvesAvx2(__m256i dv, __m256i sv, __m256i sl,
                                                                               __m256i sh, __m256i rate16) {
    constexpr DrawOp O = Op::draw_op;
    const __m256i dl = Lo16(dv), dh = Hi16(dv);
    __m256i bl, bh;
    if constexpr (IsByteOp<O>()) {
        const __m256i b = Blend8<O>(dv, sv);
        bl = Lo16(b);
        bh = Hi16(b);
    } else {
        bl = Blend16<O>(dl, sl);
        bh = Blend16<O>(dh, sh);
    }
    __m256i rl = Half256<Op, O>(dl, sl, bl, rate16), rh = Half256<Op, O>(dh, sh, bh, rate16);
    if constexpr (Op::handling == HandlingType::Alpha) {
        // the sample's alpha, lanes 3 and 7 of each half
        rl = _mm256_blend_epi16(rl, sl, 0x88);
        rh = _mm256_blend_epi16(rh, sh, 0x88);
        return _mm256_packus_epi16(rl, rh);
    } else {
        return _mm256_and_si256(_mm256_packus_epi16(rl, rh), _mm256_set1_epi32(0x00FFFFFF));
    }
}

// The same from the samples packed.
template <class Op>
QUILL_AVX2 __attribute__((always_inline)) inline __m256i ColourBlend8Avx2(__m256i dv, __m256i sv, __m256i rate16) {
    return ColourBlendHalvesAvx2<Op>(dv, sv, Lo16(sv), Hi16(sv), rate16);
}

// Returns how many leading pixels it has done (a multiple of eight).
template <class Op>
QUILL_AVX2 std::int64_t ColourRowAvx2(const Op& op, std::uint32_t* d, const std::uint32_t* s, std::int64_t n) {
    constexpr DrawOp O = Op::draw_op;
    __m256i rate16;
    if constexpr (Op::blend_rate == BlendRate::Partial)
        rate16 = _mm256_set1_epi16(short(op.rate));
    else
        rate16 = _mm256_set1_epi16(255);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        if constexpr (Op::handling == HandlingType::Alpha) {
            if (AllTransparent(sv)) {
                if (!AllTransparent(dv))
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_and_si256(dv, colour));
                continue;
            }
            if constexpr (Op::blend_rate == BlendRate::Full && O == DrawOp::Alpha) {
                if (AllOpaque(sv)) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), TowardOpaque(dv, sv));
                    continue;
                }
            }
        }
        const __m256i out = ColourBlend8Avx2<Op>(dv, sv, rate16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    return i;
}

// The three table draw ops' blend values of eight pixels, with the sample's alpha byte:
// each lookup gathers the aligned word that holds the table byte (so no read leaves the
// table) and shifts the byte down.
template <DrawOp O>
QUILL_AVX2 std::int64_t TableBlendAvx2(const std::uint32_t* d, const std::uint32_t* s, std::uint32_t* b,
                                       std::int64_t m) {
    const std::uint8_t* table = O == DrawOp::SoftLight ? SoftLightTable : O == DrawOp::ColorDodge ? ColorDodgeTable
                                                                                                  : ColorBurnTable;
    const int* words = reinterpret_cast<const int*>(table);
    const __m256i byte = _mm256_set1_epi32(0xFF), three = _mm256_set1_epi32(3);
    std::int64_t k = 0;
    for (; k + 8 <= m; k += 8) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + k));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k));
        __m256i r = _mm256_and_si256(sv, _mm256_set1_epi32(int(0xFF000000u)));
        for (int c = 0; c < 3; ++c) {
            const __m256i sc = _mm256_and_si256(_mm256_srli_epi32(sv, 8 * c), byte);
            const __m256i dc = _mm256_and_si256(_mm256_srli_epi32(dv, 8 * c), byte);
            const __m256i idx = _mm256_or_si256(_mm256_slli_epi32(sc, 8), dc);
            const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(idx, 2), 4);
            const __m256i v = _mm256_and_si256(
                _mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_and_si256(idx, three), 3)), byte);
            r = _mm256_or_si256(r, _mm256_slli_epi32(v, 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + k), r);
    }
    return k;
}
#endif

#if defined(__SSE2__)
// floor((a * wa + b * wb) / 65536) per 16-bit lane, for bytes a, b and wa + wb <= 65536:
// the high halves of both products plus the carry of their low halves. The bilinear
// samplers of the axis-aligned and the rotated blits share it.
inline __m128i WeightedPair(__m128i a, __m128i wa, __m128i b, __m128i wb) {
    const __m128i la = _mm_mullo_epi16(a, wa), lb = _mm_mullo_epi16(b, wb);
    const __m128i sum = _mm_add_epi16(la, lb);
    const __m128i noCarry = _mm_cmpeq_epi16(_mm_adds_epu16(la, lb), sum);
    const __m128i high = _mm_add_epi16(_mm_mulhi_epu16(a, wa), _mm_mulhi_epu16(b, wb));
    return _mm_add_epi16(high, _mm_add_epi16(_mm_set1_epi16(1), noCarry));
}
#endif

#if defined(QUILL_HAVE_AVX2_PATH)
QUILL_AVX2 inline __m256i WeightedPair(__m256i a, __m256i wa, __m256i b, __m256i wb) {
    const __m256i la = _mm256_mullo_epi16(a, wa), lb = _mm256_mullo_epi16(b, wb);
    const __m256i sum = _mm256_add_epi16(la, lb);
    const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_adds_epu16(la, lb), sum);
    const __m256i high = _mm256_add_epi16(_mm256_mulhi_epu16(a, wa), _mm256_mulhi_epu16(b, wb));
    return _mm256_add_epi16(high, _mm256_add_epi16(_mm256_set1_epi16(1), noCarry));
}

// WeightedPair for weights that sum to 65535, with half the products: for bytes p, q and
// g < 32768 (p the texel of the larger weight), p * (65535 - g) + q * g is
// p * 65536 + (q - p) * g - p, so the result is p + floor(((q - p) * g - pe) / 65536) with
// pe = p. The signed product splits into a high word and an unsigned low word, and
// subtracting pe (at most 255) borrows one from the high word when the low word is below
// it. pe = 0 gives p itself, as the weights (65535, 1) on one texel do.
QUILL_AVX2 __attribute__((always_inline)) inline __m256i Lerp16(__m256i p, __m256i q, __m256i g, __m256i pe) {
    const __m256i d = _mm256_sub_epi16(q, p);
    const __m256i low = _mm256_mullo_epi16(d, g), high = _mm256_mulhi_epi16(d, g);
    const __m256i borrow = _mm256_min_epu16(_mm256_subs_epu16(pe, low), _mm256_set1_epi16(1));
    return _mm256_sub_epi16(_mm256_add_epi16(p, high), borrow);
}
#endif

}  // namespace row_detail

namespace row_detail {

template <class Op>
constexpr bool IsTableOp() {
    if constexpr (Op::handling == HandlingType::Alpha || Op::handling == HandlingType::Opaque)
        return Op::draw_op == DrawOp::SoftLight || Op::draw_op == DrawOp::ColorDodge ||
               Op::draw_op == DrawOp::ColorBurn;
    return false;
}

template <class Op>
std::uint8_t RateOf(const Op& op) {
    if constexpr (Op::blend_rate == BlendRate::Partial)
        return op.rate;
    else
        return 255;
}

}  // namespace row_detail

template <class Op>
inline void ApplyRow(const Op& op, std::uint32_t* d, const std::uint32_t* s, std::int64_t n) {
    std::int64_t i = 0;
    if constexpr (Op::handling == HandlingType::Opaque && Op::blend_rate == BlendRate::Full &&
                  Op::draw_op == DrawOp::Alpha) {
        // A plain copy; ranges that overlap keep the forward pixel order.
        if (d + n <= s || s + n <= d) {
            std::memcpy(d, s, std::size_t(n) * sizeof(std::uint32_t));
            return;
        }
    }
#if defined(__SSE2__)
    else if constexpr (Op::handling == HandlingType::Mask) {
        const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
        for (; (d + n <= s || s + n <= d || d == s) && i + 4 <= n; i += 4) {
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if constexpr (Op::blend_rate == BlendRate::Partial) {
                // (S.a * rate) >> 8 in the top byte: high 16-bit lanes hold S.a << 8
                const __m128i a = _mm_srli_epi32(sv, 24);
                sv = _mm_slli_epi32(_mm_srli_epi32(_mm_mullo_epi16(a, _mm_set1_epi32(op.rate)), 8), 24);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                             _mm_or_si128(_mm_andnot_si128(alpha, dv), _mm_and_si128(alpha, sv)));
        }
    } else if constexpr (row_detail::IsColourOp<Op>()) {
        const row_detail::Kernel<Op> kernel(op);
        if (d + n <= s || s + n <= d || d == s) {
#if defined(QUILL_HAVE_AVX2_PATH)
            if (n >= 8 && row_detail::HasAvx2())
                i = row_detail::ColourRowAvx2(op, d, s, n);
#endif
            for (; i + 4 <= n; i += 4) {
                const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
                const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                if constexpr (Op::handling == HandlingType::Alpha) {
                    if (row_detail::AllTransparent(sv)) {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), row_detail::ClearAlpha(dv));
                        continue;
                    }
                    if constexpr (Op::blend_rate == BlendRate::Full && Op::draw_op == DrawOp::Alpha) {
                        if (row_detail::AllOpaque(sv)) {
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), row_detail::TowardOpaque(dv, sv));
                            continue;
                        }
                    }
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), kernel(dv, sv));
            }
        }
    } else if constexpr (row_detail::IsTableOp<Op>()) {
        // The table lookups stay per channel; the mix runs packed as the alpha draw op on
        // the looked-up colours (with the sample's alpha byte, which sets the weight).
        if (d + n <= s || s + n <= d || d == s) {
            constexpr BlendRate R = Op::handling == HandlingType::Alpha ? Op::blend_rate : BlendRate::Partial;
            const PixelOp<Op::handling, R, DrawOp::Alpha> mix(row_detail::RateOf(op));
            std::uint32_t b[256];
            for (; i < n; i += 256) {
                const std::int64_t m = n - i < 256 ? n - i : 256;
                std::int64_t k = 0;
#if defined(QUILL_HAVE_AVX2_PATH)
                // (a transparent sample's blend value plays no part: its weight is 0)
                if (row_detail::HasAvx2())
                    k = row_detail::TableBlendAvx2<Op::draw_op>(d + i, s + i, b, m);
#endif
                for (; k < m; ++k) {
                    const std::uint32_t sk = s[i + k];
                    if (Op::handling == HandlingType::Alpha && sk < 0x01000000u) {
                        b[k] = 0;  // weight 0: the colour plays no part
                        continue;
                    }
                    const std::uint32_t dk = d[i + k];
                    const std::uint32_t b0 = pixel_detail::Blend<Op::draw_op>(dk & 0xFFu, sk & 0xFFu);
                    const std::uint32_t b1 = pixel_detail::Blend<Op::draw_op>((dk >> 8) & 0xFFu, (sk >> 8) & 0xFFu);
                    const std::uint32_t b2 = pixel_detail::Blend<Op::draw_op>((dk >> 16) & 0xFFu, (sk >> 16) & 0xFFu);
                    b[k] = (sk & 0xFF000000u) | (b2 << 16) | (b1 << 8) | b0;
                }
                ApplyRow(mix, d + i, b, m);
            }
            return;
        }
    }
#endif
    for (; i < n; ++i)
        op(d[i], s[i]);
}
