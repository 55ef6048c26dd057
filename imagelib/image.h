// Images, pixels, palettes, the loader result and the library's error-code exception.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quill {

// Readers refuse anything larger before allocating.
constexpr std::int64_t max_image_pixels = std::int64_t(1) << 28;

template <typename T>
class basic_image {
public:
    using pixel_type = T;

    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    T* pixels = nullptr;   // owned block, or null when empty or wrapping
    std::vector<T*> rows;  // rows[y] is the first pixel of row y; row 0 is the top

    basic_image() = default;
    basic_image(const basic_image&) = delete;
    basic_image& operator=(const basic_image&) = delete;
    basic_image(basic_image&& o) noexcept { swap(o); }
    basic_image& operator=(basic_image&& o) noexcept {
        if (this != &o) {
            release();
            swap(o);
        }
        return *this;
    }
    ~basic_image() { release(); }

    // Refuses negative and overflowing sizes; the new pixels are not initialised. The old
    // block is freed first; when the allocation fails the image is left empty.
    void create(int w, int h) {
        if (w < 0 || h < 0)
            throw std::length_error("negative image size");
        const std::uint64_t count = std::uint64_t(w) * std::uint64_t(h);
        if (count > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T))
            throw std::length_error("image size overflows");
        free_block();
        rows.clear();
        width = height = 0;
        std::unique_ptr<T[]> block(new T[std::size_t(count)]);
        build_rows(block.get(), w, h);
        pixels = block.release();
        width = w;
        height = h;
    }

    void build_rows(T* block, int w, int h) {
        rows.resize(std::size_t(h < 0 ? 0 : h));
        for (int y = 0; y < h; ++y)
            rows[std::size_t(y)] = block + std::ptrdiff_t(y) * w;
    }

    // Takes ownership of a block allocated with new T[]; an owned block is freed first.
    void attach(T* block, int w, int h) {
        if (w < 0 || h < 0) {
            if (block != pixels)
                delete[] block;
            throw std::length_error("negative image size");
        }
        if (block != pixels)
            free_block();
        pixels = nullptr;
        rows.clear();
        width = w;
        height = h;
        try {
            build_rows(block, w, h);
        } catch (...) {
            delete[] block;
            width = height = 0;
            throw;
        }
        pixels = block;
    }

    // Forgets the block without freeing it; the size stays.
    void detach() {
        pixels = nullptr;
        rows.clear();
    }

    // A view of rows held elsewhere; every row is then supplied with set_row.
    void wrap(int w, int h) {
        if (w < 0 || h < 0)
            throw std::length_error("negative image size");
        free_block();
        rows.clear();
        width = height = 0;
        rows.assign(std::size_t(h), nullptr);
        width = w;
        height = h;
    }

    // A row index outside the image is refused rather than written past the table.
    void set_row(T* row, int y) { rows.at(std::size_t(y)) = row; }

    // Through the row table; rows not supplied (null, or missing after detach) are skipped.
    void fill(T value) {
        const std::size_t h = std::min(std::size_t(height < 0 ? 0 : height), rows.size());
        for (std::size_t y = 0; y < h; ++y) {
            T* r = rows[y];
            if (!r)
                continue;
            for (int x = 0; x < width; ++x)
                r[x] = value;
        }
    }

    void release() {
        free_block();
        rows.clear();
        width = height = 0;
        name.clear();
    }

private:
    void free_block() {
        delete[] pixels;
        pixels = nullptr;
    }
    void swap(basic_image& o) noexcept {
        name.swap(o.name);
        std::swap(width, o.width);
        std::swap(height, o.height);
        std::swap(pixels, o.pixels);
        rows.swap(o.rows);
    }
};

using image32 = basic_image<std::uint32_t>;
using image8 = basic_image<std::uint8_t>;

template <typename T>
struct palette {
    std::string name;
    std::vector<T> colours;  // each entry in pixel byte order blue, green, red, alpha
};
using palette32 = palette<std::uint32_t>;

// Memory order red, green, blue, alpha.
struct rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr rgba() = default;
    constexpr rgba(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}
};

// Memory order blue, green, red, alpha: reads as 0xAARRGGBB.
struct bgra {
    std::uint32_t value = 0;

    constexpr bgra() = default;
    constexpr bgra(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a)
        : value(std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16) |
                (std::uint32_t(a) << 24)) {}
    constexpr explicit bgra(std::uint32_t v) : value(v) {}
    constexpr bgra(const rgba& c) : bgra(c.b, c.g, c.r, c.a) {}

    constexpr std::uint8_t b() const { return std::uint8_t(value); }
    constexpr std::uint8_t g() const { return std::uint8_t(value >> 8); }
    constexpr std::uint8_t r() const { return std::uint8_t(value >> 16); }
    constexpr std::uint8_t a() const { return std::uint8_t(value >> 24); }
    constexpr operator std::uint32_t() const { return value; }
};

struct image_size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    constexpr image_size() = default;
    constexpr image_size(std::int32_t w, std::int32_t h) : width(w), height(h) {}
    template <typename T>
    explicit image_size(const basic_image<T>& img) : width(img.width), height(img.height) {}
};

// What every image reader returns: format 1 holds a 32-bit image, format 2 an 8-bit
// image with its palette.
class CImage {
public:
    std::unique_ptr<image32> image;
    std::unique_ptr<image8> indexed_image;
    std::unique_ptr<palette32> palette;
    std::int32_t format = 0;

    explicit CImage(image32* img) : image(img), format(1) {}
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    void Release() {
        image.reset();
        indexed_image.reset();
        palette.reset();
        format = 0;
    }
};

class CErrCodeException {
public:
    std::int32_t code = 0;

    explicit CErrCodeException(std::int32_t c) : code(c) {}
    CErrCodeException(const CErrCodeException&) = default;
    CErrCodeException& operator=(const CErrCodeException&) = default;
    virtual ~CErrCodeException() = default;

    virtual const char* GetText() const {
        switch (code) {
        case 0: return "Success.";
        case 1: return "No support.";
        case 2: return "Cannot open files.";
        case 3: return "File read error.";
        case 4: return "File seek error.";
        case 5: return "No support BMP format.";
        case 6: return "No support compression BMP format.";
        default: return "Unknow error.";
        }
    }
};

}  // namespace quill
