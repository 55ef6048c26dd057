// Feeds arbitrary bytes to the BMP reader through a file, as textures arrive.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "imagelib/image_file.h"
#include "platform/message_text.h"

namespace {

// One file per process, so that parallel fuzzing jobs do not share it.
const std::string& InputPath() {
    // Never destroyed, so the exit handler can still use it.
    static const std::string& path = *new std::string([] {
        const char* base = std::getenv("TMPDIR");
        std::string p = std::string(base && *base ? base : "/tmp") + "/quill-fuzz-bmp-" +
                        std::to_string(::getpid()) + ".bmp";
        std::atexit([] { std::remove(InputPath().c_str()); });
        return p;
    }());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new file each time: ext4 flushes a truncated file when it is closed.
    std::remove(InputPath().c_str());
    std::FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written)
        return 0;
    try {
        std::unique_ptr<quill::CImage> image(quill::LoadBmp(InputPath(), 1));
        if (image && image->image) {
            // Touch every pixel, so that a short row would show.
            std::uint32_t sum = 0;
            for (int y = 0; y < image->image->height; ++y)
                for (int x = 0; x < image->image->width; ++x)
                    sum += image->image->rows[std::size_t(y)][x];
            static volatile std::uint32_t sink;
            sink = sum;
        }
    } catch (const quill::CErrCodeException&) {
    }
    return 0;
}
