// PNG reading and writing through libpng. libpng reports errors by a long jump, so every
// call into it runs in a frame that owns nothing with a destructor; the resources live
// in the caller's frame and are released there.
#include <png.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "imagelib/image_file.h"
#include "imagelib/pixel_budget.h"
#include "platform/file_open.h"
#include "platform/file_save.h"

namespace quill {

namespace {

// Palettes, transparency and headers are small; image data comes in chunks of any size
// but is streamed, never held whole.
constexpr png_alloc_size_t kMaxChunkBytes = 8 << 20;

// libpng needs an error function that never returns; png_longjmp jumps back to the setjmp of
// whichever helper below made the call, and the message is ignored because every caller reports
// its own error code.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped so libpng does not print them.
void PngWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Frees both read structs on every exit from LoadPng, thrown or not; info is null when
// png_create_info_struct failed, and then only the png struct is destroyed.
struct PngReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadStructs() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct PngWriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteStructs() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// Reads the header and sets up the transformations; 0 when the image is to be read,
// else the error code.
int ReadPngHeader(png_structp png, png_infop info, std::FILE* file, png_uint_32* out_width,
                  png_uint_32* out_height) {
    // Any libpng error while reading the header lands here, and the header is refused with code 1;
    // this frame holds nothing with a destructor, so the jump skips no cleanup.
    if (setjmp(png_jmpbuf(png)))
        return 1;
    png_init_io(png, file);
    // LoadPng has already read and checked the 8 signature bytes, so libpng must not expect them
    // again.
    png_set_sig_bytes(png, 8);
    // No chunk is ever held whole beyond this, and chunks the reader has no use for are
    // skipped unread, so a chunk declaring gigabytes is refused at once.
    png_set_user_limits(png, 65535, 65535);
    // At most 64 ancillary chunks are stored, and no single chunk is allocated above
    // kMaxChunkBytes.
    png_set_chunk_cache_max(png, 64);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // Five bytes an entry, a four-letter chunk name and its terminating zero, so the count passed
    // below is sizeof / 5.
    static const png_byte unused_chunks[] = {
        'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'e', 'X', 'I', 'f', '\0', 'g', 'A', 'M', 'A', '\0',
        'h', 'I', 'S', 'T', '\0', 'i', 'C', 'C', 'P', '\0', 'i', 'T', 'X', 't', '\0', 'o', 'F', 'F', 's', '\0',
        'p', 'C', 'A', 'L', '\0', 'p', 'H', 'Y', 's', '\0', 's', 'B', 'I', 'T', '\0', 's', 'C', 'A', 'L', '\0',
        's', 'P', 'L', 'T', '\0', 's', 'R', 'G', 'B', '\0', 't', 'E', 'X', 't', '\0', 't', 'I', 'M', 'E', '\0',
        'z', 'T', 'X', 't', '\0'};
    // The first call makes every unknown chunk discarded; the second adds the known ancillary
    // chunks listed above, which the reader never uses.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused_chunks,
                                int(sizeof unused_chunks / 5));
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr,
                 nullptr);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    // A palette becomes RGB, or RGBA when tRNS is present; colour_type is replaced so that the
    // switch below treats it as the expanded type.
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        if (has_trns) {
            png_set_tRNS_to_alpha(png);
            colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
        } else {
            colour_type = PNG_COLOR_TYPE_RGB;
        }
    }
    switch (colour_type) {
    // Low bit depths are widened to 8 bits, and the gray value is copied into three channels;
    // png_set_bgr is not needed because all three channels are equal.
    case PNG_COLOR_TYPE_GRAY:
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case PNG_COLOR_TYPE_RGB:
        // A colour key must show transparent, as it does for palette and gray images.
        if (has_trns)
            png_set_tRNS_to_alpha(png);
        // Each pixel then comes out as blue, green, red, then a 0xFF alpha byte.
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(png);
        break;
    default:
        return 1;
    }
    // 16-bit channels become 8-bit ones, rounded to the nearest value.
    if (bit_depth == 16)
        png_set_scale_16(png);

    // Checked before png_read_update_info so that an oversized image costs no further set-up; for
    // example, 40000 by 40000 passes the per-side limit, but its 1.6e9 pixels may still exceed
    // max_image_pixels.
    if (width > 65535 || height > 65535 ||
        std::uint64_t(width) * height > std::uint64_t(max_image_pixels))
        return 1;
    // For an interlaced image, png_read_image then makes every pass itself over the full set of
    // rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transformations every row must be 4 bytes a pixel at 8 bits (width 100 gives 400
    // bytes); any combination that does not end up that way is refused.
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4 || png_get_bit_depth(png, info) != 8)
        return 1;
    *out_width = width;
    *out_height = height;
    return 0;
}

bool ReadPngPixels(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    // Reads the chunks after the image data, so a failure there also fails the whole load.
    png_read_end(png, nullptr);
    return true;
}

// The io pointer is the TFileSave that WritePng registered; png_error sends a failed write through
// PngError back to WritePng, which returns false, and SavePng then tells this case apart through
// file.Failed().
void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<TFileSave*>(png_get_io_ptr(png));
    if (!file->TryWrite(data, length))
        png_error(png, "write failed");
}
// Flushing is left to TFileSave.
void PngFlush(png_structp) {}

bool WritePng(png_structp png, png_infop info, TFileSave* file, const image32& image,
              png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, file, PngWriteData, PngFlush);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // All four channels are declared to carry 8 significant bits; gray is 0 because the image is
    // stored as RGBA.
    png_color_8 sig_bits;
    sig_bits.red = 8;
    sig_bits.green = 8;
    sig_bits.blue = 8;
    sig_bits.gray = 0;
    sig_bits.alpha = 8;
    png_set_sBIT(png, info, &sig_bits);
    png_write_info(png, info);
    // Set after the header is written and before any row: the rows hold blue, green, red, alpha,
    // and libpng swaps them back to RGBA as it writes.
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

CImage* LoadPng(const std::string& path, int format) {
    if (format != 1)
        return nullptr;
    FilePtr file(OpenRegularFileStream(path));
    if (!file)
        throw CErrCodeException(2);
    // A file without the PNG signature is refused with code 1 before any libpng structure exists.
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw CErrCodeException(1);

    PngReadStructs s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!s.png)
        throw CErrCodeException(1);
    s.info = png_create_info_struct(s.png);
    if (!s.info)
        throw CErrCodeException(1);

    png_uint_32 width = 0, height = 0;
    if (const int code = ReadPngHeader(s.png, s.info, file.get(), &width, &height))
        throw CErrCodeException(code);
    // Charged before the pixels are allocated, so an image over the budget is refused without
    // taking its memory.
    ChargePixels(path, std::int64_t(width) * height);

    auto image = std::make_unique<image32>();
    image->create(int(width), int(height));
    std::vector<png_bytep> rows(image->rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<png_bytep>(image->rows[y]);
    if (!ReadPngPixels(s.png, rows.data()))
        throw CErrCodeException(1);

    auto result = std::make_unique<CImage>(nullptr);
    result->image = std::move(image);
    return result.release();
}

bool SavePng(const std::string& path, const CImage& image) {
    if (!image.image)
        return false;
    const image32& img = *image.image;
    // A malformed image is refused before any file is created.
    if (img.width < 0 || img.height < 0 || img.rows.size() != std::size_t(img.height))
        throw CErrCodeException(1);
    for (const auto* row : img.rows)
        if (!row)
            throw CErrCodeException(1);

    std::vector<png_bytep> rows(img.rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<png_bytep>(img.rows[y]);
    try {
        TFileSave file(path);
        bool written = false;
        {
            PngWriteStructs s;
            s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
            if (s.png)
                s.info = png_create_info_struct(s.png);
            if (s.png && s.info)
                written = WritePng(s.png, s.info, &file, img, rows.data());
        }
        // A failed write is reported with its reason by Commit; libpng's own failures are
        // encoder errors.
        if (!written && !file.Failed())
            throw CErrCodeException(1);
        file.Commit();
    } catch (const SaveError& e) {
        throw CFileWriteException(e.Text());
    }
    return true;
}

}  // namespace quill
