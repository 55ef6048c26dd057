/*
 * Copies a rectangle of a picture into a new zero-filled image of the rectangle's size and the
 * source's format. The copy is clipped to the source row by row. The loader variant first converts
 * the loaded image to a QImage and then uses the same copy.
 */
#include "editor/bitmap_rect.h"

#include "editor/image_bitmap.h"

#include <algorithm>
#include <cstring>

QImage CopyBitmapRect(const TRect& rect, const QImage& source) {
    const std::int64_t w = rect.Width(), h = rect.Height();
    // The same pixel cap as the image readers.
    if (w <= 0 || h <= 0 || w * h > (std::int64_t(1) << 28) || source.isNull())
        return QImage();
    QImage out(int(w), int(h), source.format());
    if (out.isNull())
        return QImage();
    out.setColorTable(source.colorTable());
    out.fill(0);
    // Formats under 8 bits per pixel give 0 here, and the zero-filled image is returned uncopied.
    const int bytesPerPixel = source.depth() / 8;
    if (bytesPerPixel <= 0)
        return out;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t sy = std::int64_t(rect.Top) + y;
        if (sy < 0 || sy >= source.height())
            continue;
        // Clips columns to the source. For example, Left -2 and Right 5 on a source 4 pixels wide
        // give sx0 0 and sx1 4, so 4 pixels land at column 2 of the output.
        const std::int64_t sx0 = std::max<std::int64_t>(rect.Left, 0);
        const std::int64_t sx1 = std::min<std::int64_t>(std::int64_t(rect.Right), source.width());
        if (sx1 <= sx0)
            continue;
        std::memcpy(out.scanLine(int(y)) + (sx0 - rect.Left) * bytesPerPixel,
                    source.constScanLine(int(sy)) + sx0 * bytesPerPixel, std::size_t((sx1 - sx0) * bytesPerPixel));
    }
    return out;
}

QImage CopyImageRectToBitmap(const TRect& rect, const quill::CImage& image) {
    QImage temporary;
    if (!CopyImageToBitmap(image, temporary))
        return QImage();
    return CopyBitmapRect(rect, temporary);
}
