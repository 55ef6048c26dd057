/*
 * Fills a destination rectangle of a 32-bit image with the four-colour gradient from
 * SampleGradient, read over a 256 by 256 source space. With no rotation, FillGradientRect clips
 * the rectangles and steps integer source coordinates with error accumulators. With a rotation,
 * BlitGradientRotated builds a textured quad around the pivot, and FillGradientQuad walks its
 * spans with 16.16 fixed-point coordinates. RenderColoredPolygon picks the path and a full-rate or
 * partial-rate operator.
 */
#include "compositing/polygon.h"

#include <cmath>

#include "compositing/rotated/quad_scan.h"
#include "imagelib/rects.h"

template <class Op>
void FillGradientRect(quill::image32& target, const TRect& destRect, const TRect& srcRect,
                      const PolygonColors& colors, const Op& op) {
    const quill::image_size destSize(target);
    const quill::image_size srcSize(srcRect.Right - srcRect.Left, srcRect.Bottom - srcRect.Top);
    TRect d = destRect, s = srcRect;
    // Unclipped sizes, 64-bit: rectangles from files may span more than 2^31.
    const std::int64_t sW = srcRect.Width(), sH = srcRect.Height();
    const std::int64_t dW = destRect.Width(), dH = destRect.Height();
    // ClipBlitRects trims d and s together so each destination pixel keeps its source pixel; false
    // means nothing is left to draw.
    if (!quill::ClipBlitRects(destSize, srcSize, d, s))
        return;
    const PolygonColors c = colors;
    // Error accumulator for rows: each destination row adds sH, and v advances once for each dH
    // collected. For example, sH = 256 and dH = 512 advance v every second row, a 2x stretch.
    std::int64_t rowAcc = 0;
    std::uint32_t v = std::uint32_t(s.Top);
    for (std::int32_t y = d.Top; y < d.Bottom; ++y) {
        std::uint32_t* row = target.rows[std::size_t(y)];
        std::uint32_t u = std::uint32_t(s.Left);
        std::int64_t colAcc = 0;
        // Coordinates are capped at 255, the last gradient sample; v is fixed for the whole row.
        const std::uint32_t vv = v > 255 ? 255 : v;
        for (std::int32_t x = d.Left; x < d.Right; ++x) {
            op(row[x], SampleGradient(c, u > 255 ? 255 : u, vv));
            colAcc += sW;
            // A while rather than an if, because shrinking can need several steps per pixel: sW =
            // 256 and dW = 64 advance u by 4 each pixel.
            while (colAcc >= dW) {
                colAcc -= dW;
                ++u;
            }
        }
        rowAcc += sH;
        while (rowAcc >= dH) {
            rowAcc -= dH;
            ++v;
        }
    }
}

template <class Op>
bool FillGradientQuad(quill::image32& target, const TexturedQuad& quad, const PolygonColors& colors,
                      const Op& op) {
    const PolygonColors c = colors;
    // The callback gets a row y, a span [x0, x1), the start U, V and per-pixel steps dU, dV. The
    // scanner's result is passed back to the caller.
    return ScanTexturedQuad(target.width, target.height, quad,
                            [&](std::int32_t y, std::int32_t x0, std::int32_t x1, std::int32_t U, std::int32_t V,
                                std::int32_t dU, std::int32_t dV) {
                                std::uint32_t* row = target.rows[std::size_t(y)];
                                // Sums are kept unsigned so adding the steps wraps, and each pixel
                                // reads them back as signed values.
                                std::uint32_t uu = std::uint32_t(U), vv = std::uint32_t(V);
                                for (std::int32_t x = x0; x < x1; ++x) {
                                    const std::int32_t Us = std::int32_t(uu), Vs = std::int32_t(vv);
                                    // Negative coordinates clamp to 0, and the shift keeps the
                                    // integer part: Us = 0x00038000 gives u = 3.
                                    std::uint32_t u = Us < 0 ? 0 : std::uint32_t(Us >> 16);
                                    std::uint32_t v = Vs < 0 ? 0 : std::uint32_t(Vs >> 16);
                                    op(row[x], SampleGradient(c, u > 255 ? 255 : u, v > 255 ? 255 : v));
                                    uu += std::uint32_t(dU);
                                    vv += std::uint32_t(dV);
                                }
                            });
}

template <class Op>
bool BlitGradientRotated(quill::image32& target, const TRect& destRect, const TPoint& pivot, double angle,
                         const PolygonColors& colors, const Op& op) {
    TexturedQuad quad;
    // The corners take gradient coordinates (0,0), (255,0), (255,255) and (0,255) in order; a quad
    // that cannot be built draws nothing.
    if (!BuildRotatedQuad(destRect, pivot, angle, {0.0, 255.0, 255.0, 0.0}, {0.0, 0.0, 255.0, 255.0}, quad))
        return false;
    return FillGradientQuad(target, quad, colors, op);
}

template void FillGradientRect<GradientOp<BlendRate::Partial>>(quill::image32&, const TRect&, const TRect&,
                                                               const PolygonColors&,
                                                               const GradientOp<BlendRate::Partial>&);
template void FillGradientRect<GradientOp<BlendRate::Full>>(quill::image32&, const TRect&, const TRect&,
                                                            const PolygonColors&, const GradientOp<BlendRate::Full>&);
template void FillGradientRect<PixelOp<HandlingType::Displacement, BlendRate::Full>>(
    quill::image32&, const TRect&, const TRect&, const PolygonColors&,
    const PixelOp<HandlingType::Displacement, BlendRate::Full>&);
template bool FillGradientQuad<GradientOp<BlendRate::Partial>>(quill::image32&, const TexturedQuad&,
                                                               const PolygonColors&,
                                                               const GradientOp<BlendRate::Partial>&);
template bool FillGradientQuad<GradientOp<BlendRate::Full>>(quill::image32&, const TexturedQuad&,
                                                            const PolygonColors&, const GradientOp<BlendRate::Full>&);
template bool BlitGradientRotated<GradientOp<BlendRate::Partial>>(quill::image32&, const TRect&, const TPoint&,
                                                                  double, const PolygonColors&,
                                                                  const GradientOp<BlendRate::Partial>&);
template bool BlitGradientRotated<GradientOp<BlendRate::Full>>(quill::image32&, const TRect&, const TPoint&, double,
                                                               const PolygonColors&,
                                                               const GradientOp<BlendRate::Full>&);

void RenderColoredPolygon(quill::image32& target, const TRect& destRect, const TPoint& pivot, double angle,
                          const PolygonColors& colors, std::uint8_t rate) {
    // Rate 0 would leave every pixel unchanged, and an angle that is not finite has no quad, so
    // both return early.
    if (rate == 0 || !std::isfinite(angle))
        return;
    static const TRect gradientRect(0, 0, 256, 256);
    // Only an exact zero angle takes the axis-aligned path; any other angle, however small, goes
    // through the quad.
    if (angle == 0.0) {
        if (rate == 255)
            FillGradientRect(target, destRect, gradientRect, colors, GradientOp<BlendRate::Full>());
        else
            FillGradientRect(target, destRect, gradientRect, colors, GradientOp<BlendRate::Partial>(rate));
    } else {
        if (rate == 255)
            BlitGradientRotated(target, destRect, pivot, angle, colors, GradientOp<BlendRate::Full>());
        else
            BlitGradientRotated(target, destRect, pivot, angle, colors, GradientOp<BlendRate::Partial>(rate));
    }
}
