#include "editor/image_bitmap.h"

#include <QImage>

#include <cstring>

#include "imagelib/image.h"

namespace {

template <typename T>
bool CopyRows(const quill::basic_image<T>& src, QImage::Format format, QImage& bitmap) {
    if (src.width < 0 || src.height < 0 || src.rows.size() < std::size_t(src.height))
        return false;
    QImage copy(src.width, src.height, format);
    // Qt leaves the image null when the size is zero or the allocation fails; only a
    // zero size is a valid (empty) copy.
    if (copy.isNull()) {
        if (src.width != 0 && src.height != 0)
            return false;
        bitmap = QImage();
        return true;
    }
    const std::size_t bytes = std::size_t(src.width) * sizeof(T);
    for (int y = 0; y < src.height; ++y) {
        const T* row = src.rows[std::size_t(y)];
        if (!row)
            return false;
        std::memcpy(copy.scanLine(y), row, bytes);
    }
    bitmap = std::move(copy);
    return true;
}

}  // namespace

bool CopyImageToBitmap(const quill::CImage& image, QImage& bitmap) {
    bitmap = QImage();
    if (image.format == 1 && image.image)
        return CopyRows(*image.image, QImage::Format_ARGB32, bitmap);
    if (image.format == 2 && image.indexed_image)
        return CopyRows(*image.indexed_image, QImage::Format_Indexed8, bitmap);
    return false;
}
