// Extension dispatch and the BMP reader.
#include "imagelib/image_file.h"

#include <cstring>
#include <memory>
#include <vector>

#include "imagelib/pixel_budget.h"
#include "imagelib/stream.h"

namespace quill {

namespace {

// Compares the last strlen(ext) characters of path with ext, lowering only ASCII A to Z in the
// path, so "IMG.BMP" matches ".bmp". An ext holding upper-case letters never matches a letter.
bool EndsWithLower(const std::string& path, const char* ext) {
    const std::size_t n = std::strlen(ext);
    if (path.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = path[path.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

// Little-endian reads from a byte pointer with no alignment needed. The caller makes sure that 4,
// or 2, bytes are present.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Reads exactly count bytes or throws code 3.
void ReadExact(CStream& s, void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        // Read takes an int count, so large requests go in pieces of at most 2^30 bytes. A short
        // read of any piece throws code 3.
        const int chunk = count > (1u << 30) ? (1 << 30) : int(count);
        const int got = s.Read(p, chunk);
        if (got != chunk)
            throw CErrCodeException(3);
        p += got;
        count -= std::size_t(got);
    }
}

// A 5-bit component widened so that 31 becomes 255.
inline std::uint32_t Widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

// Picks the reader by extension, ignoring case; .jpg, .jpe and .jpeg all go to the JPEG reader. An
// unknown extension returns null rather than throwing.
CImage* LoadImageFile(const std::string& path, int format) {
    if (EndsWithLower(path, ".bmp"))
        return LoadBmp(path, format);
    if (EndsWithLower(path, ".png"))
        return LoadPng(path, format);
    if (EndsWithLower(path, ".jpg") || EndsWithLower(path, ".jpe") || EndsWithLower(path, ".jpeg"))
        return LoadJpeg(path, format);
    return nullptr;
}

// Replaces only the top byte of each entry and keeps blue, green and red, so that indexed pixels
// come out with the given alpha.
void SetPaletteAlpha(palette32& palette, std::uint8_t alpha) {
    for (auto& c : palette.colours)
        c = (c & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24);
}

// Turns a stored pixel block into a 32-bit image whose row 0 is the top. A negative height means
// the rows are stored top first, and a positive one means bottom first.
image32* DecodeBmpPixels(const std::uint8_t* block, std::size_t block_size, image_size size,
                         int bit_count, const palette32& palette) {
    switch (bit_count) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: throw CErrCodeException(5);
    }
    // No width leaves nothing to show, and the row table alone could be huge. A height of
    // 0 is a W x 0 image: no rows at all, and no pixels are read.
    if (size.width <= 0)
        throw CErrCodeException(5);
    const bool top_down = size.height < 0;
    const std::int64_t w = size.width;
    const std::int64_t h = top_down ? -std::int64_t(size.height) : std::int64_t(size.height);
    if (w * h > max_image_pixels)
        throw CErrCodeException(1);

    // Each stored row holds ceil(w * bits / 8) bytes, padded to a multiple of 4. Width 5 at 24
    // bits is 15 bytes with a stride of 16, and width 5 at 1 bit is 1 byte with a stride of 4.
    const std::int64_t data_bytes = (w * bit_count + 7) / 8;
    const std::int64_t stride = (data_bytes + 3) / 4 * 4;
    // Checked in 64 bits before any pixel is read. The last row need not be padded. A height of 0
    // skips the check, since (h - 1) * stride would be negative.
    if (h > 0 && std::uint64_t((h - 1) * stride + data_bytes) > block_size)
        throw CErrCodeException(3);

    auto image = std::make_unique<image32>();
    image->create(int(w), int(h));

    const std::uint32_t* pal = palette.colours.data();
    const std::size_t pal_count = palette.colours.size();
    // An index past the end of the table, as when colours_used shortened it, gives opaque black
    // instead of a read past the palette.
    auto entry = [&](std::uint32_t index) -> std::uint32_t {
        return index < pal_count ? pal[index] : kOpaqueBlack;
    };

    for (std::int64_t stored = 0; stored < h; ++stored) {
        const std::uint8_t* src = block + stored * stride;
        // In a bottom-up file, stored row 0 lands in image row h - 1.
        std::uint32_t* dst = image->rows[std::size_t(top_down ? stored : h - 1 - stored)];
        switch (bit_count) {
        case 32:
            for (std::int64_t x = 0; x < w; ++x, src += 4)
                dst[x] = Le32(src);
            break;
        case 24:
            for (std::int64_t x = 0; x < w; ++x, src += 3)
                dst[x] = bgra(src[0], src[1], src[2], 255).value;
            break;
        case 16:
            for (std::int64_t x = 0; x < w; ++x, src += 2) {
                const std::uint32_t v = Le16(src);
                // Takes red, green and blue from bits 14-10, 9-5 and 4-0; bit 15 is ignored and
                // alpha is opaque. For example, 0x7FFF gives 0xFFFFFFFF.
                dst[x] = 0xFF000000u | (Widen5((v >> 10) & 31) << 16) | (Widen5((v >> 5) & 31) << 8) |
                         Widen5(v & 31);
            }
            break;
        case 8:
            for (std::int64_t x = 0; x < w; ++x)
                dst[x] = entry(src[x]);
            break;
        case 4:
            for (std::int64_t x = 0; x < w; ++x) {
                const std::uint8_t b = src[x / 2];
                // The high nibble is the left pixel: byte 0xA3 gives index 10 at x = 0 and index 3
                // at x = 1.
                dst[x] = entry((x & 1) ? (b & 0x0F) : (b >> 4));
            }
            break;
        case 1:
            for (std::int64_t x = 0; x < w; ++x)
                dst[x] = entry((src[x / 8] >> (7 - (x & 7))) & 1);
            break;
        }
    }
    return image.release();
}

// Takes uncompressed files whose info header is 40 bytes or longer and turns them into a 32-bit
// image. Compression and a format other than 1 are refused only after the whole pixel block has
// been read.
CImage* LoadBmp(const std::string& path, int format) {
    std::unique_ptr<CStream> stream(OpenFileStream(path, 1));
    if (!stream)
        throw CErrCodeException(2);
    const std::int64_t real_size = stream->Size();
    if (real_size < 0)
        throw CErrCodeException(3);

    std::uint8_t file_header[14];
    // The file header holds the signature, the total size at byte 2 and the pixel offset at byte
    // 10.
    ReadExact(*stream, file_header, sizeof file_header);
    if (file_header[0] != 'B' || file_header[1] != 'M')
        throw CErrCodeException(5);
    const std::uint32_t file_size = Le32(file_header + 2);
    const std::uint32_t pixel_offset = Le32(file_header + 10);

    std::uint8_t info[40];
    ReadExact(*stream, info, sizeof info);
    // Fixed offsets of the info header: width at 4, height at 8, bits per pixel at 14, compression
    // at 16 and colours used at 32.
    const std::uint32_t header_size = Le32(info + 0);
    const std::int32_t width = std::int32_t(Le32(info + 4));
    const std::int32_t height = std::int32_t(Le32(info + 8));
    const int bit_count = Le16(info + 14);
    const std::uint32_t compression = Le32(info + 16);
    const std::uint32_t colours_used = Le32(info + 32);

    // Older and shorter headers lay their fields out differently.
    if (header_size < 40 || width <= 0)
        throw CErrCodeException(5);
    const std::int64_t abs_height = height < 0 ? -std::int64_t(height) : std::int64_t(height);
    if (std::int64_t(width) * abs_height > max_image_pixels)
        throw CErrCodeException(1);

    // The colour table follows the header, however long the header is.
    auto palette = std::make_unique<palette32>();
    if (bit_count < 16) {
        // A colours_used of 0, or one above 2^bits, means the full table: 256 entries for 8 bits,
        // 16 for 4 and 2 for 1.
        const std::uint32_t max_count = std::uint32_t(1) << bit_count;
        const std::uint32_t count =
            colours_used == 0 || colours_used > max_count ? max_count : colours_used;
        const std::int64_t table_start = 14 + std::int64_t(header_size);
        // The table must fit inside the real file. Seeking to 14 plus header_size skips the unread
        // part of a longer header.
        if (table_start + std::int64_t(count) * 4 > real_size)
            throw CErrCodeException(3);
        if (!stream->Seek(std::int32_t(table_start), 1))
            throw CErrCodeException(4);
        palette->colours.assign(count, 0);
        std::vector<std::uint8_t> raw(std::size_t(count) * 4);
        ReadExact(*stream, raw.data(), raw.size());
        for (std::uint32_t i = 0; i < count; ++i)
            palette->colours[i] = Le32(raw.data() + std::size_t(i) * 4);
    }

    // The pixel block runs from pixel_offset to the claimed file size, which must not exceed the
    // real size. Any bytes past it are ignored.
    if (file_size < pixel_offset || std::int64_t(file_size) > real_size)
        throw CErrCodeException(3);
    if (!stream->Seek(std::int32_t(pixel_offset), 1))
        throw CErrCodeException(4);
    const std::size_t block_size = file_size - pixel_offset;
    // One byte is allocated for an empty block so the pointer is still valid; ReadExact then reads
    // nothing.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[block_size ? block_size : 1]);
    ReadExact(*stream, block.get(), block_size);
    stream.reset();

    if (compression != 0)
        throw CErrCodeException(6);
    if (format != 1)
        throw CErrCodeException(1);
    // Charged against the pixel budget before any image memory is allocated.
    ChargePixels(path, std::int64_t(width) * abs_height);
    if (!palette->colours.empty())
        SetPaletteAlpha(*palette, 255);
    std::unique_ptr<image32> image(
        DecodeBmpPixels(block.get(), block_size, image_size(width, height), bit_count, *palette));
    // Built with a null image and then given the decoded one, so format stays 1 from the
    // constructor.
    auto result = std::make_unique<CImage>(nullptr);
    result->image = std::move(image);
    return result.release();
}

}  // namespace quill
