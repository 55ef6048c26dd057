// Copies of a rectangle of a picture, for the texture-cell browser's cell images.
#pragma once

#include <QImage>

#include "platform/types.h"

namespace quill {
class CImage;
}

// The source's pixels inside rect, at (0, 0) of a new image of the rect's size and the
// source's format; parts of rect outside the source read as 0. A null image for an empty
// rect or one too large to hold.
QImage CopyBitmapRect(const TRect& rect, const QImage& source);

// The same from a loader result; a null image when it holds no image.
QImage CopyImageRectToBitmap(const TRect& rect, const quill::CImage& image);
