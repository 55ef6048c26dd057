// Importing a large layered PSD file (made at benchmark time: 2048 x 2048, four 1024 x 1024
// RGBA layers, raw channels) through the program's decoder module, with the peak memory
// of the import beside the size of the decoded layers; and a file whose header claims an
// oversized canvas, which must be refused before any pixel data is read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/sprite_data_module.h"
#include "platform/message_text.h"

namespace {

namespace fs = std::filesystem;

struct Writer {
    std::vector<unsigned char> b;
    void u8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
    void u16(unsigned v) { u8(v >> 8); u8(v); }
    void u32(std::uint32_t v) { u16(v >> 16); u16(v & 0xFFFF); }
    void text(const char* s) { while (*s) u8(static_cast<unsigned char>(*s++)); }
    void patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
    }
};

constexpr int kCanvas = 2048, kLayer = 1024, kLayers = 4;

// A layered RGB file with raw channel data; the canvas size in the header may lie.
std::vector<unsigned char> MakePsd(std::uint32_t headerSide) {
    Writer w;
    w.text("8BPS");
    w.u16(1);
    for (int i = 0; i < 6; ++i) w.u8(0);
    w.u16(4);
    w.u32(headerSide);
    w.u32(headerSide);
    w.u16(8);
    w.u16(3);
    w.u32(0);  // colour mode data
    w.u32(0);  // image resources
    const std::size_t lmStart = w.b.size();
    w.u32(0);  // layer and mask information, patched
    const std::size_t liStart = w.b.size();
    w.u32(0);  // layer information, patched
    w.u16(kLayers);
    const std::uint32_t channelBytes = 2 + std::uint32_t(kLayer) * kLayer;
    for (int l = 0; l < kLayers; ++l) {
        const int top = (l / 2) * kLayer, left = (l % 2) * kLayer;
        w.u32(std::uint32_t(top));
        w.u32(std::uint32_t(left));
        w.u32(std::uint32_t(top + kLayer));
        w.u32(std::uint32_t(left + kLayer));
        w.u16(4);
        for (int c : {-1, 0, 1, 2}) {
            w.u16(std::uint16_t(std::int16_t(c)));
            w.u32(channelBytes);
        }
        w.text("8BIMnorm");
        w.u8(255);
        w.u8(0);
        w.u8(0);
        w.u8(0);
        w.u32(4 + 4 + 8);  // extra data: no mask, no blending ranges, the name
        w.u32(0);
        w.u32(0);
        char name[8];
        std::snprintf(name, sizeof name, "part%d", l);
        w.u8(5);
        w.text(name);
        w.u8(0);
        w.u8(0);  // the name padded to 8 bytes
    }
    for (int l = 0; l < kLayers; ++l)
        for (int c = 0; c < 4; ++c) {
            w.u16(0);
            for (int y = 0; y < kLayer; ++y)
                for (int x = 0; x < kLayer; ++x) {
                    if (c == 0) {  // alpha: a disc
                        const int dx = x - kLayer / 2, dy = y - kLayer / 2;
                        w.u8(dx * dx + dy * dy < kLayer * kLayer / 5 ? 255 : 0);
                    } else {
                        w.u8(unsigned(x * (c + 1) + y * 3 + l * 40));
                    }
                }
        }
    if ((w.b.size() - liStart) % 2)
        w.u8(0);
    w.patch32(liStart, std::uint32_t(w.b.size() - liStart - 4));
    w.u32(0);  // global layer mask information
    w.patch32(lmStart, std::uint32_t(w.b.size() - lmStart - 4));
    // merged image, raw
    w.u16(0);
    const std::size_t merged = std::size_t(kCanvas) * kCanvas * 4;
    w.b.resize(w.b.size() + merged, 0x80);
    return w.b;
}

const fs::path& Folder() {
    static const fs::path dir = [] {
        char pattern[] = "/tmp/quill-psd-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        return fs::path(made ? made : "/tmp");
    }();
    return dir;
}

std::string WriteFile(const char* name, const std::vector<unsigned char>& bytes) {
    const fs::path p = Folder() / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
}

// Peak resident memory since the last reset, in bytes.
std::int64_t ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return 0;
}
std::int64_t StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::string(key).size());
    return 0;
}

void Import(benchmark::State& state, bool oversized) {
    const std::string path =
        WriteFile(oversized ? "oversized.psd" : "large.psd", MakePsd(oversized ? 300000u : std::uint32_t(kCanvas)));
    double peakMb = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = Folder() / "layers";
        fs::remove_all(out);
        fs::create_directories(out);
        ResetPeak();
        const std::int64_t before = StatusKb("VmRSS:");
        state.ResumeTiming();
        TSpriteDataModule doc;
        try {
            doc.ImportPsd(path, out.string());
            if (oversized)
                state.SkipWithError("the oversized file was imported");
        } catch (const MessageText&) {
            if (!oversized)
                state.SkipWithError("the import failed");
        }
        state.PauseTiming();
        const double mb = double(StatusKb("VmHWM:") - before) / 1024.0;
        peakMb = mb > peakMb ? mb : peakMb;
        state.ResumeTiming();
    }
    const double layersMb = oversized ? 0.0 : double(kLayers) * kLayer * kLayer * 4 / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMb;
    state.counters["layers_MB"] = layersMb;
    if (layersMb > 0)
        state.counters["peak_over_layers"] = peakMb / layersMb;
    state.counters["file_MB"] = double(fs::file_size(path)) / (1024.0 * 1024.0);
}

void LargeFile(benchmark::State& state) { Import(state, false); }
void OversizedHeader(benchmark::State& state) { Import(state, true); }
BENCHMARK(LargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OversizedHeader)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
