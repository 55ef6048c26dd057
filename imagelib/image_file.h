// Reading BMP, PNG and JPEG files into 32-bit images, and writing PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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

// A file that could not be written: code 2, with a text naming the file and the reason
// ("disk full", "permission denied", ...).
class CFileWriteException : public CErrCodeException {
public:
    explicit CFileWriteException(std::string text) : CErrCodeException(2), text_(std::move(text)) {}
    const char* GetText() const override { return text_.c_str(); }

private:
    std::string text_;
};

// False when the image holds no 32-bit image. The file is saved through TFileSave (a
// temporary file renamed over the target once complete); throws CFileWriteException when
// it cannot be written, CErrCodeException(1) when libpng refuses the image.
bool SavePng(const std::string& path, const CImage& image);

}  // namespace quill
