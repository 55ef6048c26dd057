// The image-cell dispatch: one blit per layer and frame, chosen by handling type, rate,
// angle (zero or not), size change and filter, with the operator and sampler it needs.
//
// CSpriteImageCell::Render(target, origin, frame, state) wires up as:
//   const int bits = GetStateAt(frame);
//   if (!(bits & 1) || !(bits & 2) || !texture || !IsVisible()) return;
//   const CCellRect* cell = <cell of number `cell` in texture's list>;   // none: return
//   if (!cell || cell->rect.Right == cell->rect.Left || cell->rect.Bottom == cell->rect.Top) return;
//   const std::uint8_t rate = EffectiveRate(GetAlphaAt(frame), state.alpha);
//   if (rate == 0) return;
//   const TRect dest = LayerDestRect(GetRectAt(frame), state.flips, origin, state.zoom);
//   const std::uint8_t flips = ((IsHFlipAt(frame) ? 1 : 0) | (IsVFlipAt(frame) ? 2 : 0)) ^ state.flips;
//   const TPoint pivot = ZoomPoint(GetPivotAt(frame), state.zoom);  // not mirrored
//   Blit(target, dest, *texture->image.image, cell->rect, rate, GetAngleAt(frame), flips, pivot);
// and CSpriteImageCell::Blit(target, dest, source, srcRect, rate, angle, flips, pivot) is
//   BlitImageCell(target, dest, source, srcRect, rate, angle, flips, pivot,
//                 handling_type, draw_op, interpolation_filter);
#pragma once

#include <cstdint>

#include "imagelib/image.h"
#include "platform/types.h"

// The layer's rate under the opacity handed down: the key rate clamped to 0..255 first
// (rates from files may be negative or above 255), then times opacity / 255. 0 draws nothing.
std::uint8_t EffectiveRate(std::int32_t keyRate, std::uint8_t opacity);

// The key rectangle mirrored about the origin by the inherited flips, moved by the origin
// and multiplied by the zoom, in 64 bits and saturated to 32 bits.
TRect LayerDestRect(const TRect& keyRect, std::uint8_t inheritedFlips, const TPoint& origin, std::int8_t zoom);

// A polygon's rectangle: moved by the origin and zoomed, never mirrored.
TRect PolygonDestRect(const TRect& keyRect, const TPoint& origin, std::int8_t zoom);

// A pivot offset times the zoom, saturated.
TPoint ZoomPoint(const TPoint& p, std::int8_t zoom);

// Draws the source rectangle into the destination rectangle by exactly one blit:
//   angle 0 (or -0): unscaled when the sizes agree, else scaled (filter 0) or bilinear;
//   any other finite angle: rotated, nearest (filter 0) or bilinear;
//   displacement: the map sampled nearest whatever the filter.
// handlingType 0 alpha, 1 opaque, 2 mask, 3 displacement; drawOp 0..13 (alpha and opaque
// only); filter 0 nearest, any other bilinear. Draws nothing for rate 0, a non-finite
// angle, an empty source, or a handling type or draw op out of range.
void BlitImageCell(quill::image32& target, const TRect& destRect, const quill::image32& source, const TRect& srcRect,
                   std::uint8_t rate, double angle, std::uint8_t flips, const TPoint& pivot,
                   std::int32_t handlingType, std::int32_t drawOp, std::int32_t filter);
