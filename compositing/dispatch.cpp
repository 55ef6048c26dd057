/*
 * Turns one image cell's parameters into exactly one blit. BlitImageCell rejects a zero rate, a
 * non-finite angle or an empty source, packs everything into a CellBlit, and picks the handling
 * type and rate case at run time. DrawWithOp then picks the draw op from a table, and Draw picks
 * the rotated, unscaled or scaled geometry and its sampler. The free helpers compute the rate,
 * destination rectangle and pivot that the caller passes in.
 */
#include "compositing/dispatch.h"

#include <cmath>
#include <iterator>

#include "compositing/blit.h"
#include "compositing/rotated/blit_rotated.h"
#include "platform/narrowing.h"

namespace {

// Holds references to the caller's arguments, so it lives only for one BlitImageCell call; the
// three flags are computed once there so that Draw only branches on them.
struct CellBlit {
    quill::image32& target;
    const TRect& dest;
    const quill::image32& source;
    const TRect& src;
    std::uint8_t rate;
    double angle;
    std::uint8_t flips;
    const TPoint& pivot;
    bool rotated;
    bool sizeChanges;
    bool bilinear;
};

// One operator through the geometry the layer needs.
template <class Op>
void Draw(const CellBlit& a) {
    // The Full operators ignore the rate, so rate 255 adds no per-pixel multiply.
    const Op op(a.rate);
    const BlitTag tag = BlitTag();
    if constexpr (Op::handling == HandlingType::Displacement) {
        if (a.rotated) {
            // Displacement ignores the filter: the rotated and scaled paths use
            // DisplacementSampler16, and the unscaled path uses DisplacementSampler.
            const DisplacementSampler16 sampler(a.source, a.target);
            BlitRotated(a.target, a.dest, a.source, a.src, a.flips, a.pivot, a.angle, op, tag, sampler);
        } else if (!a.sizeChanges) {
            const DisplacementSampler sampler(a.source, a.target);
            BlitUnscaledSampled(a.target, a.dest, a.source, a.src, a.flips, op, tag, sampler);
        } else {
            const DisplacementSampler16 sampler(a.source, a.target);
            BlitScaledSampled(a.target, a.dest, a.source, a.src, a.flips, op, tag, sampler);
        }
    } else {
        if (a.rotated) {
            if (a.bilinear) {
                const BilinearSampler sampler(a.source, a.target);
                BlitRotated(a.target, a.dest, a.source, a.src, a.flips, a.pivot, a.angle, op, tag, sampler);
            } else {
                const NearestSampler sampler(a.source, a.target);
                BlitRotated(a.target, a.dest, a.source, a.src, a.flips, a.pivot, a.angle, op, tag, sampler);
            }
        } else if (!a.sizeChanges) {
            // Equal sizes need no sampling, so the filter does not matter here.
            BlitUnscaled(a.target, a.dest, a.source, a.src, a.flips, op, tag);
        } else if (!a.bilinear) {
            BlitScaled(a.target, a.dest, a.source, a.src, a.flips, op, tag);
        } else {
            const BilinearSampler sampler(a.source, a.target);
            BlitScaledSampled(a.target, a.dest, a.source, a.src, a.flips, op, tag, sampler);
        }
    }
}

using DrawFn = void (*)(const CellBlit&);

template <HandlingType H, BlendRate R>
void DrawWithOp(const CellBlit& a, std::int32_t drawOp) {
#define QUILL_DRAW_ENTRY(O, ...) &Draw<PixelOp<H, R, DrawOp::O>>,
    // The table is built from the same list as the DrawOp enum, so index n calls the operator
    // whose stored number is n.
    static constexpr DrawFn table[] = {QUILL_DRAW_OPS(QUILL_DRAW_ENTRY)};
#undef QUILL_DRAW_ENTRY
    static_assert(std::size(table) == kDrawOpCount);
    // Stored numbers outside 0..13 draw nothing rather than index past the table.
    if (drawOp < 0 || drawOp >= kDrawOpCount)
        return;
    table[drawOp](a);
}

}  // namespace

std::uint8_t EffectiveRate(std::int32_t keyRate, std::uint8_t opacity) {
    // For example, key rate 300 clamps to 255, and with opacity 128 gives 255*128/255 = 128; key
    // rate -5 clamps to 0 and draws nothing.
    return std::uint8_t(std::uint32_t(saturate_cast<std::uint8_t>(keyRate)) * opacity / 255u);
}

TRect LayerDestRect(const TRect& keyRect, std::uint8_t inheritedFlips, const TPoint& origin, std::int8_t zoom) {
    // Widened to 64 bits so that adding the origin and multiplying by the zoom cannot overflow
    // before the saturating cast.
    std::int64_t l = keyRect.Left, t = keyRect.Top, r = keyRect.Right, b = keyRect.Bottom;
    // Mirroring negates and swaps the edges so left stays below right: left 2, right 10 becomes
    // left -10, right -2.
    if (inheritedFlips & 1) {
        const std::int64_t nl = -r;
        r = -l;
        l = nl;
    }
    if (inheritedFlips & 2) {
        const std::int64_t nt = -b;
        b = -t;
        t = nt;
    }
    return TRect(saturate_cast<std::int32_t>((l + origin.X) * zoom), saturate_cast<std::int32_t>((t + origin.Y) * zoom),
                 saturate_cast<std::int32_t>((r + origin.X) * zoom),
                 saturate_cast<std::int32_t>((b + origin.Y) * zoom));
}

TRect PolygonDestRect(const TRect& keyRect, const TPoint& origin, std::int8_t zoom) {
    return LayerDestRect(keyRect, 0, origin, zoom);
}

TPoint ZoomPoint(const TPoint& p, std::int8_t zoom) {
    return TPoint(saturate_cast<std::int32_t>(std::int64_t(p.X) * zoom),
                  saturate_cast<std::int32_t>(std::int64_t(p.Y) * zoom));
}

void BlitImageCell(quill::image32& target, const TRect& destRect, const quill::image32& source, const TRect& srcRect,
                   std::uint8_t rate, double angle, std::uint8_t flips, const TPoint& pivot,
                   std::int32_t handlingType, std::int32_t drawOp, std::int32_t filter) {
    if (rate == 0 || !std::isfinite(angle))
        return;
    if (source.width <= 0 || source.height <= 0 || srcRect.IsEmpty())
        return;
    // -0.0 compares equal to 0.0, so it counts as unrotated.
    const CellBlit a{target,
                     destRect,
                     source,
                     srcRect,
                     rate,
                     angle,
                     flips,
                     pivot,
                     angle != 0.0,
                     destRect.Width() != srcRect.Width() || destRect.Height() != srcRect.Height(),
                     filter != 0};
    const bool full = rate == 255;
    switch (handlingType) {
    // Mask and displacement bypass the draw-op table, so drawOp is ignored for them.
    case 0:
        full ? DrawWithOp<HandlingType::Alpha, BlendRate::Full>(a, drawOp)
             : DrawWithOp<HandlingType::Alpha, BlendRate::Partial>(a, drawOp);
        break;
    case 1:
        full ? DrawWithOp<HandlingType::Opaque, BlendRate::Full>(a, drawOp)
             : DrawWithOp<HandlingType::Opaque, BlendRate::Partial>(a, drawOp);
        break;
    case 2:
        full ? Draw<PixelOp<HandlingType::Mask, BlendRate::Full>>(a)
             : Draw<PixelOp<HandlingType::Mask, BlendRate::Partial>>(a);
        break;
    case 3:
        full ? Draw<PixelOp<HandlingType::Displacement, BlendRate::Full>>(a)
             : Draw<PixelOp<HandlingType::Displacement, BlendRate::Partial>>(a);
        break;
    default:
        break;
    }
}
