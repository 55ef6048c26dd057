// Axis-aligned blits: each is one geometry template instantiated over one pixel operator
// (compositing/pixel_ops.h) and, where it reads through one, one sampler
// (compositing/samplers.h). Arguments are always, in this order:
//   target image, destination rect, source image, source rect, flip bits (bit 0 mirrors
//   the columns, bit 1 the rows), operator, BlitTag [, sampler built from (source, target)]
// The caller's rectangles are never changed; nothing outside either image is touched.
//
//   BlitUnscaled(target, dst, src, srcRect, flips,
//                PixelOp<HandlingType::Alpha, BlendRate::Partial, DrawOp::Add>(rate), BlitTag());
//       equal-sized rectangles, one source pixel per destination pixel.
//       Instances: Alpha and Opaque x Partial and Full x all 14 DrawOps; Mask x both rates.
//   BlitScaled(target, dst, src, srcRect, flips,
//              PixelOp<HandlingType::Opaque, BlendRate::Full, DrawOp::Mul>(255), BlitTag());
//       nearest texel by integer error accumulators on the unclipped sizes.
//       Instances: as BlitUnscaled.
//   BilinearSampler bs(src, target);
//   BlitScaledSampled(target, dst, src, srcRect, flips,
//                     PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::Screen>(255), BlitTag(), bs);
//       16.16 stepping through the sampler. Instances: as BlitUnscaled with BilinearSampler;
//       Displacement x both rates with DisplacementSampler16.
//   DisplacementSampler ds(src /* the map */, target);
//   BlitUnscaledSampled(target, dst, src, srcRect, flips,
//                       PixelOp<HandlingType::Displacement, BlendRate::Partial>(rate), BlitTag(), ds);
//       Instances: Displacement x both rates.
//
// Displacement rewrites the target in place, pixel by pixel in rows from the top, each
// left to right, and each pixel reads its map texel and its displaced pixel as the pixels
// before it have left them. Precondition for full speed: the map shares no pixels with the
// target (callers pass a texture). The walks read a pass's map texels before the pass
// draws, so a pass whose texels lie in the pixels it draws (the map is the target, or rows
// over its rows) goes a pixel at a time; the result is the same either way.
//
// Clipping: unmirrored axes clip like ClipBlitRects and the scaled walks restart at the
// clipped edge. A mirrored axis draws exactly what the unclipped mirrored draw would put
// on the visible pixels (the part cut away is the part that lies outside the image).
// The nearest walk never steps past the clipped source rectangle (it repeats the edge
// texel there); coordinates and their products are 64-bit, so any rectangles are safe.
// The scaled walks build per-call column tables and run packed lanes (SSE2, and AVX2 when
// the processor has it) whose bits equal the per-pixel operator and sampler.
#pragma once

#include <cstdint>

#include "compositing/pixel_ops.h"
#include "compositing/samplers.h"
#include "imagelib/image.h"
#include "platform/types.h"

template <class Op>
void BlitUnscaled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                  const TRect& srcRect, std::uint8_t flips, const Op& op, const BlitTag& tag);

template <class Op>
void BlitScaled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                const TRect& srcRect, std::uint8_t flips, const Op& op, const BlitTag& tag);

template <class Op, class Sampler>
void BlitScaledSampled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                       const TRect& srcRect, std::uint8_t flips, const Op& op, const BlitTag& tag,
                       const Sampler& sampler);

template <class Op, class Sampler>
void BlitUnscaledSampled(quill::image32& target, const TRect& destRect, const quill::image32& source,
                         const TRect& srcRect, std::uint8_t flips, const Op& op, const BlitTag& tag,
                         const Sampler& sampler);
