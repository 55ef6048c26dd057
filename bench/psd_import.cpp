// Importing large layered PSD files (made at benchmark time) through the program's decoder
// module, with the peak memory of the import beside the size of the decoded layers:
// 2048 x 2048 with four 1024 x 1024 RGBA layers of raw channels, and 4000 x 4000 with fifty
// 3200 x 3200 RGBA layers of PackBits channels (about 2 GB decoded, past 2^28 pixels
// together); and a file whose header claims an oversized canvas, which must be refused
// before any pixel data is read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/sprite_data_module.h"
#include "platform/message_text.h"
#include "psd/psd_writer.h"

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

// The header of an 8-bit RGB file of side x side with no colour mode data nor resources.
void PsdHeader(Writer& w, std::uint16_t channels, std::uint32_t side) {
    w.text("8BPS");
    w.u16(1);
    for (int i = 0; i < 6; ++i) w.u8(0);
    w.u16(channels);
    w.u32(side);
    w.u32(side);
    w.u16(8);
    w.u16(3);
    w.u32(0);  // colour mode data
    w.u32(0);  // image resources
}

// A square layer's record: alpha, red, green and blue of the given stored lengths, normal
// blending, opaque, and the name padded to four bytes.
void LayerRecord(Writer& w, int top, int left, int side, const std::uint32_t (&lengths)[4], const char* name) {
    w.u32(std::uint32_t(top));
    w.u32(std::uint32_t(left));
    w.u32(std::uint32_t(top + side));
    w.u32(std::uint32_t(left + side));
    w.u16(4);
    for (int c = 0; c < 4; ++c) {
        w.u16(std::uint16_t(std::int16_t(c - 1)));
        w.u32(lengths[c]);
    }
    w.text("8BIMnorm");
    w.u8(255);
    w.u8(0);
    w.u8(0);
    w.u8(0);
    const std::size_t n = std::strlen(name), padded = (n + 1 + 3) / 4 * 4;
    w.u32(std::uint32_t(4 + 4 + padded));  // extra data: no mask, no blending ranges, the name
    w.u32(0);
    w.u32(0);
    w.u8(unsigned(n));
    w.text(name);
    for (std::size_t i = n + 1; i < padded; ++i)
        w.u8(0);
}

constexpr int kCanvas = 2048, kLayer = 1024, kLayers = 4;

// A layered RGB file with raw channel data; the canvas size in the header may lie.
std::vector<unsigned char> MakePsd(std::uint32_t headerSide) {
    Writer w;
    PsdHeader(w, 4, headerSide);
    const std::size_t lmStart = w.b.size();
    w.u32(0);  // layer and mask information, patched
    const std::size_t liStart = w.b.size();
    w.u32(0);  // layer information, patched
    w.u16(kLayers);
    const std::uint32_t channelBytes = 2 + std::uint32_t(kLayer) * kLayer;
    const std::uint32_t lengths[4] = {channelBytes, channelBytes, channelBytes, channelBytes};
    for (int l = 0; l < kLayers; ++l) {
        char name[8];
        std::snprintf(name, sizeof name, "part%d", l);
        LayerRecord(w, (l / 2) * kLayer, (l % 2) * kLayer, kLayer, lengths, name);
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

// ---- fifty layers of 3200 x 3200 on a 4000 x 4000 canvas ----

constexpr int kBigCanvas = 4000, kBigLayer = 3200, kBigLayers = 50;

// Channel c of layer l at (x, y): colours in steps of 16 pixels, transparency a disc.
std::uint8_t BigSample(int l, int c, int x, int y) {
    if (c < 0) {
        const std::int64_t dx = x - kBigLayer / 2, dy = y - kBigLayer / 2;
        return dx * dx + dy * dy < std::int64_t(kBigLayer) * kBigLayer / 5 ? 255 : 0;
    }
    return std::uint8_t((x / 16) * (c + 3) + (y / 16) * 5 + l * 11);
}

// One channel's stored bytes: compression 1, the rows' byte counts, the packed rows.
std::vector<unsigned char> BigChannel(int l, int c) {
    Writer counts;
    std::vector<unsigned char> rows;
    std::vector<std::uint8_t> row(kBigLayer);
    counts.u16(1);
    for (int y = 0; y < kBigLayer; ++y) {
        for (int x = 0; x < kBigLayer; ++x)
            row[std::size_t(x)] = BigSample(l, c, x, y);
        const std::vector<std::uint8_t> packed = psdtest::PackRow(row.data(), row.size());
        rows.insert(rows.end(), packed.begin(), packed.end());
        counts.u16(unsigned(packed.size()));
    }
    counts.b.insert(counts.b.end(), rows.begin(), rows.end());
    return counts.b;
}

// Written straight to the file, a channel at a time; false when it cannot be.
bool WriteBigPsd(const std::string& path) {
    constexpr int channels[] = {-1, 0, 1, 2};
    // Every layer's channels pack to the same lengths: the steps never repeat a value.
    std::uint32_t lengths[4];
    for (std::size_t c = 0; c < 4; ++c)
        lengths[c] = std::uint32_t(BigChannel(0, channels[c]).size());
    Writer w;
    PsdHeader(w, 3, kBigCanvas);
    const std::size_t lmStart = w.b.size();
    w.u32(0);  // layer and mask information, patched
    const std::size_t liStart = w.b.size();
    w.u32(0);  // layer information, patched
    w.u16(kBigLayers);
    std::uint64_t dataBytes = 0;
    for (int l = 0; l < kBigLayers; ++l) {
        const int top = (l * 7) % (kBigCanvas - kBigLayer), left = (l * 13) % (kBigCanvas - kBigLayer);
        char name[8];
        std::snprintf(name, sizeof name, "L%02d", l);
        LayerRecord(w, top, left, kBigLayer, lengths, name);
        for (std::uint32_t length : lengths)
            dataBytes += length;
    }
    const std::uint64_t layerInfo = w.b.size() - liStart - 4 + dataBytes;
    const bool pad = layerInfo % 2 != 0;
    w.patch32(liStart, std::uint32_t(layerInfo + (pad ? 1 : 0)));
    w.patch32(lmStart, std::uint32_t(layerInfo + (pad ? 1 : 0) + 4 + 4));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(w.b.data(), 1, w.b.size(), f) == w.b.size();
    for (int l = 0; l < kBigLayers && ok; ++l)
        for (std::size_t c = 0; c < 4 && ok; ++c) {
            const std::vector<unsigned char> data = BigChannel(l, channels[c]);
            ok = data.size() == lengths[c] && std::fwrite(data.data(), 1, data.size(), f) == data.size();
        }
    Writer tail;
    if (pad)
        tail.u8(0);
    tail.u32(0);  // global layer mask information
    // The merged image: PackBits rows of zeros.
    tail.u16(1);
    const std::vector<unsigned char> zeros(kBigCanvas, 0);
    const std::vector<unsigned char> row = psdtest::PackRow(zeros.data(), zeros.size());
    for (int i = 0; i < 3 * kBigCanvas; ++i)
        tail.u16(unsigned(row.size()));
    for (int i = 0; i < 3 * kBigCanvas; ++i)
        tail.b.insert(tail.b.end(), row.begin(), row.end());
    ok = ok && std::fwrite(tail.b.data(), 1, tail.b.size(), f) == tail.b.size();
    return std::fclose(f) == 0 && ok;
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

void Import(benchmark::State& state, const std::string& path, bool oversized, double layersMb) {
    double peakMb = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = Folder() / "layers";
        fs::remove_all(out);
        fs::create_directories(out);
        ResetPeak();
        const std::int64_t before = StatusKb("VmRSS:");
        state.ResumeTiming();
        std::string error;
        {
            TSpriteDataModule doc;
            try {
                doc.ImportPsd(path, out.string());
                if (oversized)
                    error = "the oversized file was imported";
            } catch (const MessageText& e) {
                if (!oversized)
                    error = "the import failed: " + e.Text();
            }
        }
        state.PauseTiming();
        const double mb = double(StatusKb("VmHWM:") - before) / 1024.0;
        peakMb = mb > peakMb ? mb : peakMb;
        fs::remove_all(out);
        state.ResumeTiming();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["layers_MB"] = layersMb;
    if (layersMb > 0)
        state.counters["peak_over_layers"] = peakMb / layersMb;
    state.counters["file_MB"] = double(fs::file_size(path)) / (1024.0 * 1024.0);
}

void LargeFile(benchmark::State& state) {
    Import(state, WriteFile("large.psd", MakePsd(std::uint32_t(kCanvas))), false,
           double(kLayers) * kLayer * kLayer * 4 / (1024.0 * 1024.0));
}
void OversizedHeader(benchmark::State& state) {
    Import(state, WriteFile("oversized.psd", MakePsd(300000u)), true, 0.0);
}
// About 2 GB of layers: more than 2^28 pixels together, within the budget of a machine
// with 8 GB of memory or more.
void FiftyLayers(benchmark::State& state) {
    const std::string path = (Folder() / "fifty.psd").string();
    if (!WriteBigPsd(path)) {
        state.SkipWithError("the file cannot be written");
        return;
    }
    Import(state, path, false, double(kBigLayers) * kBigLayer * kBigLayer * 4 / (1024.0 * 1024.0));
    fs::remove(path);
}
BENCHMARK(LargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OversizedHeader)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FiftyLayers)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
