// Shared body of the image-reader fuzz targets: the readers take a path, so each input is
// written to a file of this process first, as textures arrive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "imagelib/image_file.h"
#include "platform/message_text.h"

namespace fuzz {

// One file per process, so that parallel fuzzing jobs do not share it. Never destroyed,
// so the exit handler can still use it.
inline const std::string& InputPath(const char* extension) {
    static const std::string& path = *new std::string([extension] {
        const char* base = std::getenv("TMPDIR");
        std::string p = std::string(base && *base ? base : "/tmp") + "/quill-fuzz-" +
                        std::to_string(::getpid()) + extension;
        std::atexit([] { std::remove(InputPath("").c_str()); });
        return p;
    }());
    return path;
}

// Written so the compiler keeps the pixel reads.
inline volatile std::uint32_t pixel_sink = 0;

using Reader = quill::CImage* (*)(const std::string& path, int format);

inline int ReadImage(const std::uint8_t* data, std::size_t size, const char* extension, Reader reader) {
    const std::string& path = InputPath(extension);
    // A new file each time: ext4 flushes a truncated file when it is closed.
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written)
        return 0;
    try {
        std::unique_ptr<quill::CImage> image(reader(path, 1));
        if (image && image->image) {
            // Touch every pixel, so that a short row would show.
            std::uint32_t sum = 0;
            for (int y = 0; y < image->image->height; ++y)
                for (int x = 0; x < image->image->width; ++x)
                    sum += image->image->rows[std::size_t(y)][x];
            pixel_sink = sum;
        }
    } catch (const quill::CErrCodeException&) {
    } catch (const MessageText&) {
    }
    return 0;
}

}  // namespace fuzz
