// Copies a loader result into a QImage, the bitmap the texture-cell browser draws from.
#pragma once

class QImage;

namespace quill {
class CImage;
}

// The bitmap is freed first. Format 1 becomes Format_ARGB32; format 2 becomes
// Format_Indexed8 without a colour table (the palette is not copied). False, with the
// bitmap left null, for any other format, a missing image, or a copy that cannot be made.
bool CopyImageToBitmap(const quill::CImage& image, QImage& bitmap);
