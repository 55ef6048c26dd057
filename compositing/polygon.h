// Coloured polygons: a four-corner gradient over a virtual 256 x 256 source, drawn
// unrotated by error-accumulator stepping (FillGradientRect) or rotated through the scan
// conversion that the rotated image blits use (BlitGradientRotated), so a rotated polygon
// covers exactly the pixels a rotated image cell of the same rectangle covers.
//
// CSpriteColoredPolygon::Render(target, origin, frame, state) wires up as:
//   if (!(GetStateAt(frame) & 1) || !(GetStateAt(frame) & 2) || !IsVisible()) return;
//   const TRect rect = PolygonDestRect(GetRectAt(frame), origin, state.zoom);   // no flips
//   const std::uint8_t rate = EffectiveRate(GetAlphaAt(frame), state.alpha);    // dispatch.h
//   const TPoint pivot = ZoomPoint(GetPivotAt(frame), state.zoom);              // dispatch.h
//   RenderColoredPolygon(target, rect, pivot, GetAngleAt(frame), colors, rate);
// handling_type, draw_op, interpolation_filter and every flip are ignored.
#pragma once

#include <cstdint>

#include "compositing/pixel_ops.h"
#include "compositing/polygon_colors.h"
#include "compositing/quad.h"
#include "compositing/tables.h"
#include "imagelib/image.h"
#include "platform/types.h"

// The polygon's own operator: all four bytes, alpha included, become
// (P * k + D * (256 - k)) >> 8 with k = P.alpha, times the rate >> 8 when partial.
template <BlendRate R>
struct GradientOp;

template <>
struct GradientOp<BlendRate::Partial> {
    std::uint8_t rate;
    constexpr explicit GradientOp(std::uint8_t r) : rate(r) {}
    std::uint32_t Weight(std::uint32_t p) const { return ((p >> 24) * rate) >> 8; }
    void operator()(std::uint32_t& d, std::uint32_t p) const { d = Mix(d, p, Weight(p)); }
    static std::uint32_t Mix(std::uint32_t d, std::uint32_t p, std::uint32_t k) {
        // Each 16-bit lane holds at most 255 * 256, so the lanes never meet.
        const std::uint32_t rb = ((p & 0x00FF00FFu) * k + (d & 0x00FF00FFu) * (256 - k)) >> 8;
        const std::uint32_t ga = ((p >> 8) & 0x00FF00FFu) * k + ((d >> 8) & 0x00FF00FFu) * (256 - k);
        return (rb & 0x00FF00FFu) | (ga & 0xFF00FF00u);
    }
};

template <>
struct GradientOp<BlendRate::Full> {
    constexpr GradientOp() = default;
    constexpr explicit GradientOp(std::uint8_t) {}
    void operator()(std::uint32_t& d, std::uint32_t p) const {
        d = GradientOp<BlendRate::Partial>::Mix(d, p, p >> 24);
    }
};

// The gradient colour at (u, v), each 0..255: per byte, T(T(tl, 255 - u) + T(tr, u), 255 - v)
// + T(T(bl, 255 - u) + T(br, u), v) with T(a, b) = ProductTable[a * 256 + b].
inline std::uint32_t SampleGradient(const PolygonColors& c, std::uint32_t u, std::uint32_t v) {
    const std::uint8_t* T = ProductTable;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t top = T[((c.tl >> shift) & 0xFFu) * 256 + (255 - u)] + T[((c.tr >> shift) & 0xFFu) * 256 + u];
        const std::uint32_t bottom =
            T[((c.bl >> shift) & 0xFFu) * 256 + (255 - u)] + T[((c.br >> shift) & 0xFFu) * 256 + u];
        out |= std::uint32_t(T[top * 256 + (255 - v)] + T[bottom * 256 + v]) << shift;
    }
    return out;
}

// Stretches the gradient source rectangle (every caller passes (0, 0, 256, 256)) over the
// destination rectangle, clipped with ClipBlitRects. Instances: GradientOp<Partial>,
// GradientOp<Full> and PixelOp<Displacement, Full> (the colour dialog's preview).
template <class Op>
void FillGradientRect(quill::image32& target, const TRect& destRect, const TRect& srcRect,
                      const PolygonColors& colors, const Op& op);

// Scan-converts a quad whose u and v are gradient positions 0..255. False when the quad
// lies wholly above or below the target. Instances: GradientOp<Partial>, GradientOp<Full>.
template <class Op>
bool FillGradientQuad(quill::image32& target, const TexturedQuad& quad, const PolygonColors& colors,
                      const Op& op);

// Turns the rectangle about its centre plus the pivot and fills it; nothing is drawn for
// an angle that is not finite.
template <class Op>
bool BlitGradientRotated(quill::image32& target, const TRect& destRect, const TPoint& pivot, double angle,
                         const PolygonColors& colors, const Op& op);

// The polygon's drawing once its rectangle and pivot are zoomed and its rate is known:
// rate 0 draws nothing, 255 blends at full rate, an angle of exactly 0 (or -0) takes the
// unrotated fill, any other finite angle the rotated one, a non-finite angle nothing.
void RenderColoredPolygon(quill::image32& target, const TRect& destRect, const TPoint& pivot, double angle,
                          const PolygonColors& colors, std::uint8_t rate);
