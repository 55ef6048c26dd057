// Decoding speed of the PNG and BMP readers (and the PNG writer) on a 1024 x 1024
// image generated at start-up into temporary files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "imagelib/image_file.h"

namespace {

// Side length of the square test image; every benchmark reports throughput against kSide * kSide
// pixels per iteration.
constexpr int kSide = 1024;

// Uses TMPDIR unless it is unset or empty, else /tmp, and adds the process id so that two runs at
// once do not share files.
std::string TempName(const char* ext) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/quill-bench-" +
           std::to_string(::getpid()) + ext;
}

// Smooth gradients with some texture: compresses like a drawn sprite, not like noise.
std::unique_ptr<quill::image32> MakeImage() {
    auto img = std::make_unique<quill::image32>();
    img->create(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Red climbs across x and green down y as x * 255 / 1024, so x = 1023 gives 254; blue
            // is the low byte of x XOR y, and alpha alternates 255 and 128 in 16-pixel checker
            // squares.
            const std::uint32_t r = std::uint32_t(x * 255 / kSide);
            const std::uint32_t g = std::uint32_t(y * 255 / kSide);
            const std::uint32_t b = std::uint32_t((x ^ y) & 0xFF);
            const std::uint32_t a = std::uint32_t(((x / 16 + y / 16) & 1) ? 255 : 128);
            // Packs the channels as ARGB with alpha in the top byte.
            img->rows[std::size_t(y)][x] = a << 24 | r << 16 | g << 8 | b;
        }
    return img;
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// An uncompressed BMP of the given depth (24 or 32 bits) holding the image.
void WriteBmp(const std::string& path, const quill::image32& img, int bits) {
    // BMP rows are padded to a multiple of 4 bytes; at 1024 pixels this is 3072 bytes for 24 bits
    // and 4096 for 32, so no padding is added here.
    const std::size_t row = (std::size_t(img.width) * std::size_t(bits) / 8 + 3) / 4 * 4;
    // 54 bytes are the 14-byte file header plus the 40-byte info header; the vector starts zeroed,
    // so every field not written below, such as compression, stays 0, which means uncompressed.
    std::vector<std::uint8_t> b(54 + row * std::size_t(img.height), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, std::uint32_t(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, std::uint32_t(img.width));
    Put32(b, 22, std::uint32_t(img.height));
    b[26] = 1;
    b[28] = std::uint8_t(bits);
    for (int y = 0; y < img.height; ++y) {
        // A positive height stores rows bottom-up, so image row y goes to file row height - 1 - y.
        std::uint8_t* out = b.data() + 54 + row * std::size_t(img.height - 1 - y);
        for (int x = 0; x < img.width; ++x) {
            const std::uint32_t p = img.rows[std::size_t(y)][x];
            // Writes the low bits / 8 bytes of the pixel, least significant first: B, G, R, and A
            // only at 32 bits, so the 24-bit file drops alpha.
            for (int k = 0; k < bits / 8; ++k)
                *out++ = std::uint8_t(p >> (8 * k));
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

struct Files {
    std::unique_ptr<quill::image32> image = MakeImage();
    std::string png = TempName(".png");
    std::string bmp24 = TempName("-24.bmp");
    std::string bmp32 = TempName("-32.bmp");
    std::string out = TempName("-out.png");
    Files() {
        // The image goes into a CImage for SavePng and is moved back afterwards, so Files keeps
        // owning it for BM_SavePng.
        quill::CImage holder(image.release());
        quill::SavePng(png, holder);
        WriteBmp(bmp24, *holder.image, 24);
        WriteBmp(bmp32, *holder.image, 32);
        image = std::move(holder.image);
    }
    // Removes all four files, including the one BM_SavePng writes.
    ~Files() {
        for (const auto* p : {&png, &bmp24, &bmp32, &out})
            std::remove(p->c_str());
    }
};

// A function-local static, so the image and files are made on the first benchmark's call, before
// its timed loop, and removed at exit.
Files& TheFiles() {
    static Files files;
    return files;
}

void Report(benchmark::State& state) {
    // One iteration counts 1024 * 1024 = 1,048,576 pixels, so 10 iterations report 10,485,760
    // items and four times that in bytes.
    const std::int64_t pixels = std::int64_t(kSide) * kSide * std::int64_t(state.iterations());
    state.SetItemsProcessed(pixels);          // pixels per second
    state.SetBytesProcessed(pixels * 4);      // decoded 32-bit image bytes per second
}

void Load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::unique_ptr<quill::CImage> img(quill::LoadImageFile(path, 1));
        // Reading the first pixel keeps the decode from being optimised away.
        benchmark::DoNotOptimize(img->image->rows[0][0]);
    }
    Report(state);
}

void BM_LoadPng(benchmark::State& state) { Load(state, TheFiles().png); }
void BM_LoadBmp24(benchmark::State& state) { Load(state, TheFiles().bmp24); }
void BM_LoadBmp32(benchmark::State& state) { Load(state, TheFiles().bmp32); }

void BM_SavePng(benchmark::State& state) {
    quill::CImage holder(nullptr);
    // Borrows the shared image for the loop and hands it back afterwards; each iteration
    // overwrites the same output file.
    holder.image = std::move(TheFiles().image);
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::SavePng(TheFiles().out, holder));
    TheFiles().image = std::move(holder.image);
    Report(state);
}

BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
