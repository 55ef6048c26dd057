// Reading BMP, PNG and JPEG files into 32-bit images, and writing PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "imagelib/image.h"

namespace quill {

// Chooses the reader by the (case-insensitive) extension: .bmp, .png, .jpg, .jpe, .jpeg.
// Returns null for any other name; the caller owns the result.
CImage* LoadImageFile(const std::string& path, int format);

// Throws CErrCodeException (1 to 6).
CImage* LoadBmp(const std::string& path, int format);

// Decodes the stored rows of an uncompressed BMP; block_size is the number of bytes
// really available at block. A negative height means rows stored top row first.
// Throws code 5 for a bit count it does not decode, 3 when the block is too short,
// 1 when the image is too large.
image32* DecodeBmpPixels(const std::uint8_t* block, std::size_t block_size, image_size size,
                         int bit_count, const palette32& palette);

void SetPaletteAlpha(palette32& palette, std::uint8_t alpha);

// Throws CErrCodeException, or MessageText("Jpeg read error") for a file libjpeg refuses.
CImage* LoadJpeg(const std::string& path, int format);

// Null when format is not 1; throws CErrCodeException.
CImage* LoadPng(const std::string& path, int format);

// False when the image holds no 32-bit image. The file is written beside the target
// and renamed over it once complete; throws CErrCodeException (2 cannot create, 1 libpng).
bool SavePng(const std::string& path, const CImage& image);

// What WriteFileReplacing throws: code 2 when the file cannot be created or put in place,
// 1 when writing it failed; the system's error number when there was one.
class CFileWriteError : public CErrCodeException {
public:
    int error_number = 0;
    CFileWriteError(std::int32_t code, int errorNumber) : CErrCodeException(code), error_number(errorNumber) {}
    // The system's text for the error number, else the code's text.
    std::string Reason() const;
};

// The one routine through which files are replaced: write fills a temporary file beside
// path, which is flushed and renamed over path only when write answers true; otherwise,
// and when anything fails, the temporary file is removed and path stays as it was.
// Exceptions of write pass through after that clean-up.
void WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write);

}  // namespace quill
