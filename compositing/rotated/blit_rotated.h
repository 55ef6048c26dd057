// Rotated blits: the front end turns the destination rectangle into a quad (corners on
// pixel edges, turned about the rectangle's centre plus the pivot, each tagged with the
// source texel centre that belongs there under the flips) and the worker scan-converts
// it, sampling the source through the sampler at every covered pixel.
//
//   NearestSampler ns(source, target);          // or BilinearSampler; DisplacementSampler16
//   BlitRotated(target, destRect, source, srcRect, flips, pivot, angle,
//               PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::Add>(255), BlitTag(), ns);
//
// Instances: Alpha and Opaque x Partial and Full x 14 draw ops with NearestSampler and with
// BilinearSampler; Mask x both rates with both samplers; Displacement x both rates with
// DisplacementSampler16 (the map is the source). Nothing is drawn for an angle that is not
// finite or an empty source; the result is false when nothing could be drawn because of
// that or because the quad lies wholly above or below the target.
#pragma once

#include <cstdint>

#include "compositing/pixel_ops.h"
#include "compositing/quad.h"
#include "compositing/samplers.h"
#include "imagelib/image.h"
#include "platform/types.h"

template <class Op, class Sampler>
bool FillTexturedQuad(quill::image32& target, const TexturedQuad& quad, const quill::image32& source,
                      const Op& op, const BlitTag& tag, const Sampler& sampler);

template <class Op, class Sampler>
bool BlitRotated(quill::image32& target, const TRect& destRect, const quill::image32& source,
                 const TRect& srcRect, std::uint8_t flips, const TPoint& pivot, double angle, const Op& op,
                 const BlitTag& tag, const Sampler& sampler);
