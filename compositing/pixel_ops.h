// Pixel operators: one class per handling type, rate case and draw op, applied by the
// blit geometries to one destination pixel and one source sample at a time.
//
//   PixelOp<HandlingType::Alpha,  BlendRate::Partial, DrawOp::Add> op(rate);
//   PixelOp<HandlingType::Opaque, BlendRate::Full,    DrawOp::Mul> op(255);  // rate ignored
//   PixelOp<HandlingType::Mask,   BlendRate::Partial> op(rate);
//   PixelOp<HandlingType::Displacement, BlendRate::Full> op(255);
//   op(destinationPixel, sample);   // std::uint32_t& and std::uint32_t (0xAARRGGBB)
//
// Channel rule (blue, green, red, each alone): d + floor((B(d, s) - d) * k / 256), k <= 255.
// The colour channels are computed packed (blue and red in one word, green in another);
// the masks keep every field to its own channel, so the bits equal the per-channel rule.
#pragma once

#include <cstdint>

#include "compositing/tables.h"

enum class HandlingType : std::int32_t { Alpha = 0, Opaque = 1, Mask = 2, Displacement = 3 };

// Every draw op, in the order of the numbers that projects store (Alpha 0 .. Exclusion 13).
// X(op, args...) is expanded once per op with the arguments handed on; the enum, the
// dispatch table and every list of blit and rotated instances are made from this one list.
#define QUILL_DRAW_OPS(X, ...) \
    X(Alpha, __VA_ARGS__)      \
    X(Add, __VA_ARGS__)        \
    X(Sub, __VA_ARGS__)        \
    X(Mul, __VA_ARGS__)        \
    X(Screen, __VA_ARGS__)     \
    X(Overlay, __VA_ARGS__)    \
    X(HardLight, __VA_ARGS__)  \
    X(SoftLight, __VA_ARGS__)  \
    X(ColorDodge, __VA_ARGS__) \
    X(ColorBurn, __VA_ARGS__)  \
    X(Lighten, __VA_ARGS__)    \
    X(Darken, __VA_ARGS__)     \
    X(Diff, __VA_ARGS__)       \
    X(Exclusion, __VA_ARGS__)

#define QUILL_DRAW_OP_ENUMERATOR(O, ...) O,
enum class DrawOp : std::int32_t { QUILL_DRAW_OPS(QUILL_DRAW_OP_ENUMERATOR) };
#undef QUILL_DRAW_OP_ENUMERATOR

#define QUILL_DRAW_OP_COUNT(O, ...) +1
constexpr std::int32_t kDrawOpCount = 0 QUILL_DRAW_OPS(QUILL_DRAW_OP_COUNT);
#undef QUILL_DRAW_OP_COUNT

// Projects store these numbers.
static_assert(DrawOp::Alpha == DrawOp(0) && DrawOp::Exclusion == DrawOp(13) && kDrawOpCount == 14);

enum class InterpolationFilter : std::int32_t { NearPoint = 0, Bilinear = 1 };

// Partial: the effective rate is below 255 and the operator holds it; Full: exactly 255.
enum class BlendRate { Partial, Full };

// Handed to every blit beside its operator; never read.
struct BlitTag {};

namespace pixel_detail {

// The draw op's blend value for one channel; 0..255, screen up to 256.
template <DrawOp Op>
inline std::uint32_t Blend(std::uint32_t d, std::uint32_t s) {
    if constexpr (Op == DrawOp::Alpha) {
        return s;
    } else if constexpr (Op == DrawOp::Add) {
        const std::uint32_t t = d + s;
        return t > 255 ? 255 : t;
    } else if constexpr (Op == DrawOp::Sub) {
        const std::uint32_t t = d + s;
        return t > 255 ? t - 255 : 0;
    } else if constexpr (Op == DrawOp::Mul) {
        return (d * s) >> 8;
    } else if constexpr (Op == DrawOp::Screen) {
        return d + s - ((d * s) >> 8);
    } else if constexpr (Op == DrawOp::Overlay) {
        const std::uint32_t p = (d * (s | 1)) >> 7;
        return d < 128 ? p : 2 * ((s & 0xFE) + d) - 255 - p;
    } else if constexpr (Op == DrawOp::HardLight) {
        const std::uint32_t p = (s * (d | 1)) >> 7;
        return s < 128 ? p : 2 * ((d & 0xFE) + s) - 255 - p;
    } else if constexpr (Op == DrawOp::SoftLight) {
        return SoftLightTable[(s << 8) | d];
    } else if constexpr (Op == DrawOp::ColorDodge) {
        return ColorDodgeTable[(s << 8) | d];
    } else if constexpr (Op == DrawOp::ColorBurn) {
        return ColorBurnTable[(s << 8) | d];
    } else if constexpr (Op == DrawOp::Lighten) {
        return d > s ? d : s;
    } else if constexpr (Op == DrawOp::Darken) {
        return d < s ? d : s;
    } else if constexpr (Op == DrawOp::Diff) {
        return d > s ? d - s : s - d;
    } else {
        static_assert(Op == DrawOp::Exclusion);
        return d + s - ((d * s) >> 7);
    }
}

// Mixes the colour bytes of d toward the packed blend value (bRB = red << 16 | blue,
// bG = green << 8) by k; the alpha byte of the result is 0.
inline std::uint32_t Mix(std::uint32_t d, std::uint32_t bRB, std::uint32_t bG, std::uint32_t k) {
    const std::uint32_t dRB = d & 0x00FF00FFu;
    const std::uint32_t dG = d & 0x0000FF00u;
    const std::uint32_t rb = ((((bRB - dRB) * k) >> 8) + dRB) & 0x00FF00FFu;
    const std::uint32_t g = ((((bG - dG) * k) >> 8) + dG) & 0x0000FF00u;
    return rb | g;
}

// The colour bytes of the blended pixel, alpha byte 0.
template <DrawOp Op>
inline std::uint32_t BlendMix(std::uint32_t d, std::uint32_t s, std::uint32_t k) {
    if constexpr (Op == DrawOp::Alpha) {
        return Mix(d, s & 0x00FF00FFu, s & 0x0000FF00u, k);
    } else {
        const std::uint32_t b0 = Blend<Op>(d & 0xFFu, s & 0xFFu);
        const std::uint32_t b1 = Blend<Op>((d >> 8) & 0xFFu, (s >> 8) & 0xFFu);
        const std::uint32_t b2 = Blend<Op>((d >> 16) & 0xFFu, (s >> 16) & 0xFFu);
        return Mix(d, (b2 << 16) | b0, b1 << 8, k);
    }
}

}  // namespace pixel_detail

template <HandlingType H, BlendRate R, DrawOp Op = DrawOp::Alpha>
struct PixelOp;

// The operator named by its parts, for the instance lists: QUILL_OP(Alpha, Full, Add).
#define QUILL_OP(H, R, O) PixelOp<HandlingType::H, BlendRate::R, DrawOp::O>

// Alpha handling: weight from the sample's alpha (times the rate), alpha byte = S's.
template <DrawOp Op>
struct PixelOp<HandlingType::Alpha, BlendRate::Partial, Op> {
    static constexpr HandlingType handling = HandlingType::Alpha;
    static constexpr BlendRate blend_rate = BlendRate::Partial;
    static constexpr DrawOp draw_op = Op;
    std::uint8_t rate;

    constexpr explicit PixelOp(std::uint8_t r) : rate(r) {}
    std::uint32_t Weight(std::uint32_t s) const { return ((s >> 24) * rate) >> 8; }
    void operator()(std::uint32_t& d, std::uint32_t s) const {
        d = pixel_detail::BlendMix<Op>(d, s, Weight(s)) | (s & 0xFF000000u);
    }
};

template <DrawOp Op>
struct PixelOp<HandlingType::Alpha, BlendRate::Full, Op> {
    static constexpr HandlingType handling = HandlingType::Alpha;
    static constexpr BlendRate blend_rate = BlendRate::Full;
    static constexpr DrawOp draw_op = Op;

    constexpr explicit PixelOp(std::uint8_t = 255) {}
    static std::uint32_t Weight(std::uint32_t s) { return s >> 24; }
    void operator()(std::uint32_t& d, std::uint32_t s) const {
        d = pixel_detail::BlendMix<Op>(d, s, Weight(s)) | (s & 0xFF000000u);
    }
};

// Opaque handling: one weight for the whole blit, alpha byte 0.
template <DrawOp Op>
struct PixelOp<HandlingType::Opaque, BlendRate::Partial, Op> {
    static constexpr HandlingType handling = HandlingType::Opaque;
    static constexpr BlendRate blend_rate = BlendRate::Partial;
    static constexpr DrawOp draw_op = Op;
    std::uint8_t rate;

    constexpr explicit PixelOp(std::uint8_t r) : rate(r) {}
    void operator()(std::uint32_t& d, std::uint32_t s) const {
        d = pixel_detail::BlendMix<Op>(d, s, rate);
    }
};

template <DrawOp Op>
struct PixelOp<HandlingType::Opaque, BlendRate::Full, Op> {
    static constexpr HandlingType handling = HandlingType::Opaque;
    static constexpr BlendRate blend_rate = BlendRate::Full;
    static constexpr DrawOp draw_op = Op;

    constexpr explicit PixelOp(std::uint8_t = 255) {}
    void operator()(std::uint32_t& d, std::uint32_t s) const {
        if constexpr (Op == DrawOp::Alpha)
            d = s;  // stored whole, alpha included
        else
            d = pixel_detail::BlendMix<Op>(d, s, 255);
    }
};

// Mask handling: only the destination's alpha byte changes.
template <>
struct PixelOp<HandlingType::Mask, BlendRate::Partial, DrawOp::Alpha> {
    static constexpr HandlingType handling = HandlingType::Mask;
    static constexpr BlendRate blend_rate = BlendRate::Partial;
    static constexpr DrawOp draw_op = DrawOp::Alpha;
    std::uint8_t rate;

    constexpr explicit PixelOp(std::uint8_t r) : rate(r) {}
    void operator()(std::uint32_t& d, std::uint32_t s) const {
        d = (d & 0x00FFFFFFu) | ((((s >> 24) * rate) >> 8) << 24);
    }
};

template <>
struct PixelOp<HandlingType::Mask, BlendRate::Full, DrawOp::Alpha> {
    static constexpr HandlingType handling = HandlingType::Mask;
    static constexpr BlendRate blend_rate = BlendRate::Full;
    static constexpr DrawOp draw_op = DrawOp::Alpha;

    constexpr explicit PixelOp(std::uint8_t = 255) {}
    void operator()(std::uint32_t& d, std::uint32_t s) const {
        d = (d & 0x00FFFFFFu) | (s & 0xFF000000u);
    }
};

// Displacement handling: the sample is the displaced destination colour with the map
// texel's alpha (see DisplacementSampler); alpha byte written 0.
template <>
struct PixelOp<HandlingType::Displacement, BlendRate::Partial, DrawOp::Alpha> {
    static constexpr HandlingType handling = HandlingType::Displacement;
    static constexpr BlendRate blend_rate = BlendRate::Partial;
    static constexpr DrawOp draw_op = DrawOp::Alpha;
    std::uint8_t rate;

    constexpr explicit PixelOp(std::uint8_t r) : rate(r) {}
    void operator()(std::uint32_t& d, std::uint32_t p) const {
        d = pixel_detail::BlendMix<DrawOp::Alpha>(d, p, ((p >> 24) * rate) >> 8);
    }
};

template <>
struct PixelOp<HandlingType::Displacement, BlendRate::Full, DrawOp::Alpha> {
    static constexpr HandlingType handling = HandlingType::Displacement;
    static constexpr BlendRate blend_rate = BlendRate::Full;
    static constexpr DrawOp draw_op = DrawOp::Alpha;

    constexpr explicit PixelOp(std::uint8_t = 255) {}
    void operator()(std::uint32_t& d, std::uint32_t p) const {
        d = pixel_detail::BlendMix<DrawOp::Alpha>(d, p, p >> 24);
    }
};
