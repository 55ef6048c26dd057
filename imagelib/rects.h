// Rectangle operations shared by the blits, the polygon fill and the frame export.
#pragma once

#include <cstdint>

#include "imagelib/image.h"
#include "platform/types.h"

namespace quill {

// Clips both rectangles in place; true when a non-empty blit remains, and then both lie
// inside their images.
bool ClipBlitRects(const image_size& destSize, const image_size& srcSize, TRect& dest, TRect& src);

// Mirrors about the origin: bit 0 horizontally, bit 1 vertically.
void FlipRect(TRect& rect, std::uint8_t flags);

// The crop rectangle around the pixels whose alpha is not 0.
void OpaqueBounds(const image32& image, TRect& result);

// Copies equal-sized rectangles pixel for pixel, mirrored by the flags.
void CopyRectFlipped(image32& dest, const TRect& destRect, const image32& src, const TRect& srcRect,
                     std::uint8_t flags);

}  // namespace quill
