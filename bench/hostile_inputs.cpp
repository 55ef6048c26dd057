// Hostile and oversized inputs: small files that declare huge images, named pipes where
// files belong, and files whose readers could turn quadratic.
//
//   bench_hostile_inputs make <folder>          writes every case into the folder
//   bench_hostile_inputs run <case> <folder>    opens one case the way the program does
//   bench_hostile_inputs [benchmark options]    times the large-but-valid loads
//
// scripts/hostile_bench.sh runs each case in a process of its own under /usr/bin/time, so
// every case reports its own time and peak memory.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "document/project_reader.h"
#include "document/sprite_data_module.h"
#include "imagelib/image_file.h"
#include "imagelib/pixel_budget.h"
#include "imagelib/psd_image.h"
#include "platform/file_save.h"
#include "platform/ini_file.h"
#include "support/make_jpeg.h"

namespace {

void Put32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char((v >> shift) & 0xFF));
}
void Put16(std::string& s, std::uint16_t v) {
    s.push_back(char(v >> 8));
    s.push_back(char(v & 0xFF));
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, std::uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string PngHeader(std::uint32_t w, std::uint32_t h, int depth, int colour) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.push_back(char(depth));
    ihdr.push_back(char(colour));
    ihdr.append(3, '\0');
    PngChunk(out, "IHDR", ihdr);
    return out;
}

// Deflates count zero bytes without holding them.
std::string DeflateZeros(std::uint64_t count) {
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<unsigned char> in(1 << 20, 0), out(1 << 20);
    std::string result;
    std::uint64_t left = count;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t n = left < in.size() ? std::size_t(left) : in.size();
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in.data();
        z.avail_in = uInt(n);
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            result.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return result;
}

// A 1-bit gray PNG, 16384 x 16384, every row filter 0 and zero: about 33 KB.
std::string PngBomb() {
    std::string out = PngHeader(16384, 16384, 1, 0);
    // Rows are 1 filter byte and 2048 data bytes, all zero.
    PngChunk(out, "IDAT", DeflateZeros(std::uint64_t(16384) * 2049));
    PngChunk(out, "IEND", "");
    return out;
}

// A flat grey JPEG; with declare set, its frame header then claims 16384 x 16384 while
// the scan data stays 16 x 16.
std::string Jpeg(int w, int h, bool progressive, bool declare, bool arithmetic = false) {
    std::vector<std::uint8_t> bytes = quill_test::MakeJpeg(w, h, progressive, false, arithmetic);
    if (declare && arithmetic)
        quill_test::DeclareJpegSize(bytes, 3840, 49919);  // 191 M pixels, within the budget
    else if (declare)
        quill_test::DeclareJpegSize(bytes, 16384, 16384);
    return std::string(bytes.begin(), bytes.end());
}

// ---- JPEG: valid flat arithmetic files, padding, many scans ----------------------------

// Valid one-colour arithmetic-coded files: the sequential ones are a few hundred bytes
// whatever their size.
std::string JpegFlatArithmetic(int side, bool progressive) {
    return Jpeg(side, side, progressive, false, true);
}

// A 16 x 16 arithmetic file declaring 16384 x 16384, padded with comments to 12.6 KB.
std::string JpegPaddedArithmetic(bool progressive) {
    std::vector<std::uint8_t> bytes = quill_test::MakeJpeg(16, 16, progressive, false, true);
    quill_test::DeclareJpegSize(bytes, 16384, 16384);
    quill_test::PadJpeg(bytes, 12600);
    return std::string(bytes.begin(), bytes.end());
}

// A 16 x 16 progressive arithmetic file declaring 4096 x 4096 whose last scan is repeated
// until it has scans scans.
std::string JpegManyScans(std::size_t scans) {
    std::vector<std::uint8_t> bytes = quill_test::MakeJpeg(16, 16, true, false, true);
    quill_test::DeclareJpegSize(bytes, 4096, 4096);
    quill_test::RepeatLastJpegScan(bytes, scans);
    return std::string(bytes.begin(), bytes.end());
}

// What a one-colour image costs when its encoder writes next to no scan data: 6784 x 6784
// progressive (as cjpeg -arithmetic -progressive -sample 1x1,1x1,1x1 writes it), and
// 10000 x 10000 in a script of spectral selection alone, with no refinement scans.
std::string JpegFlatProgressive6784() {
    quill_test::JpegOptions o;
    o.progressive = o.arithmetic = true;
    const std::vector<std::uint8_t> bytes = quill_test::MakeJpeg(6784, 6784, o);
    return std::string(bytes.begin(), bytes.end());
}

std::string JpegFlatSpectral10000() {
    quill_test::JpegOptions o;
    o.arithmetic = true;
    o.scans = quill_test::SpectralSelectionScans();
    const std::vector<std::uint8_t> bytes = quill_test::MakeJpeg(10000, 10000, o);
    return std::string(bytes.begin(), bytes.end());
}

// A 16 x 16 progressive 4:2:0 arithmetic file of noise declaring side x side whose last
// scan is repeated until it has scans scans. At 9456 its coefficients take just under 256 MiB.
std::string JpegManyScansOver(int side, std::size_t scans) {
    quill_test::JpegOptions o;
    o.progressive = o.arithmetic = o.noise = true;
    o.luma_h = o.luma_v = 2;
    std::vector<std::uint8_t> bytes = quill_test::MakeJpeg(16, 16, o);
    quill_test::DeclareJpegSize(bytes, side, side);
    quill_test::RepeatLastJpegScan(bytes, scans);
    return std::string(bytes.begin(), bytes.end());
}

// A 16 x 16 progressive 4:2:0 arithmetic file declaring 16384 x 16384, its first scan
// holding 12.6 KB of zeros that the decoder reads as data.
std::string JpegZerosInFirstScan() {
    quill_test::JpegOptions o;
    o.progressive = o.arithmetic = true;
    o.luma_h = o.luma_v = 2;
    std::vector<std::uint8_t> bytes = quill_test::MakeJpeg(16, 16, o);
    quill_test::DeclareJpegSize(bytes, 16384, 16384);
    quill_test::PadFirstJpegScan(bytes, 12600);
    return std::string(bytes.begin(), bytes.end());
}

void MakeJpegCases(const std::string& dir) {
    WriteFile(dir + "/jpeg_arith_flat_6784_progressive.jpg", JpegFlatProgressive6784());
    WriteFile(dir + "/jpeg_arith_flat_10000_spectral.jpg", JpegFlatSpectral10000());
    WriteFile(dir + "/jpeg_arith_scans_1000_9456.jpg", JpegManyScansOver(9456, 1000));
    WriteFile(dir + "/jpeg_arith_scans_500_16384.jpg", JpegManyScansOver(16384, 500));
    WriteFile(dir + "/jpeg_arith_zeros_16384_progressive.jpg", JpegZerosInFirstScan());
    for (int side : {2200, 4096})
        for (bool progressive : {false, true})
            WriteFile(dir + "/jpeg_arith_flat_" + std::to_string(side) + (progressive ? "_progressive" : "") + ".jpg",
                      JpegFlatArithmetic(side, progressive));
    WriteFile(dir + "/jpeg_arith_padded.jpg", JpegPaddedArithmetic(false));
    WriteFile(dir + "/jpeg_arith_padded_progressive.jpg", JpegPaddedArithmetic(true));
    WriteFile(dir + "/jpeg_scans_1000.jpg", JpegManyScans(1000));
    WriteFile(dir + "/jpeg_scans_2000.jpg", JpegManyScans(2000));
}

// ---- end of the JPEG group --------------------------------------------------------------

// An 8-bit RGB file of side x side around the layer information info, with the merged
// image's compression and stored bytes.
std::string PsdFile(std::uint32_t side, std::string info, std::uint16_t merged_compression,
                    const std::string& merged) {
    if (info.size() & 1)
        info.push_back('\0');
    std::string out = "8BPS";
    Put16(out, 1);
    out.append(6, '\0');
    Put16(out, 3);
    Put32(out, side);
    Put32(out, side);
    Put16(out, 8);
    Put16(out, 3);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, std::uint32_t(4 + info.size() + 4));
    Put32(out, std::uint32_t(info.size()));
    out += info;
    Put32(out, 0);  // global layer mask
    Put16(out, merged_compression);
    out += merged;
    return out;
}

// layers RGBA layers of side x side, every channel ZIP-compressed zeros.
std::string ZipLayers(std::uint32_t side, int layers) {
    const std::string zip = DeflateZeros(std::uint64_t(side) * side);
    std::string layer_info;
    Put16(layer_info, std::uint16_t(layers));
    for (int l = 0; l < layers; ++l) {
        Put32(layer_info, 0);
        Put32(layer_info, 0);
        Put32(layer_info, side);
        Put32(layer_info, side);
        Put16(layer_info, 4);
        for (int id : {-1, 0, 1, 2}) {
            Put16(layer_info, std::uint16_t(std::int16_t(id)));
            Put32(layer_info, std::uint32_t(2 + zip.size()));
        }
        layer_info += "8BIMnorm";
        layer_info += std::string("\xFF\0\0\0", 4);
        Put32(layer_info, 12);  // extra data: no mask, no blending ranges, the name
        Put32(layer_info, 0);
        Put32(layer_info, 0);
        layer_info += std::string("\x03" "abc", 4);
    }
    for (int l = 0; l < layers; ++l)
        for (int ch = 0; ch < 4; ++ch) {
            Put16(layer_info, 2);
            layer_info += zip;
        }
    return PsdFile(side, std::move(layer_info), 2, zip.substr(0, 16));  // merged image left unread
}

// Two 16384 x 16384 RGBA layers of ZIP data, about 2 MB in all.
std::string PsdBomb() { return ZipLayers(16384, 2); }

std::string ProjectHead() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<saml profile=\"1\" version=\"1.0\">\n";
}

std::string ProjectNaming(const std::string& texture, int times) {
    std::string out = ProjectHead() + "<textures>\n";
    for (int i = 0; i < times; ++i)
        out += "<texture src=\"" + texture + "\"/>\n";
    return out + "</textures>\n</saml>\n";
}

std::string ProjectWithMarkers(int count) {
    std::string out = ProjectHead() + "<animations>\n<animation name=\"a\" width=\"64\" height=\"64\">\n<markers>\n";
    for (int i = 0; i < count; ++i)
        out += "<marker frame=\"" + std::to_string(i) + "\" type=\"t\" name=\"m\"/>\n";
    return out + "</markers>\n</animation>\n</animations>\n</saml>\n";
}

std::string ProjectWithDescendingKeys(int count) {
    std::string out = ProjectHead() +
                      "<animations>\n<animation name=\"a\" width=\"64\" height=\"64\">\n<sprites>\n"
                      "<sprite type=\"polygon\">\n";
    for (int i = count; i > 0; --i)
        out += "<keyframe frame=\"" + std::to_string(i) + "\" x=\"1\" y=\"2\"/>\n";
    return out + "</sprite>\n</sprites>\n</animation>\n</animations>\n</saml>\n";
}

// Short names keep these within the settings reader's size cap of 1 MiB.
std::string IniWithKeys(int count) {
    std::string out = "[s]\n";
    for (int i = 0; i < count; ++i) {
        out += 'k';
        out += std::to_string(i);
        out += "=\n";
    }
    return out;
}

std::string IniWithSections(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "[s";
        out += std::to_string(i);
        out += "]\n";
    }
    return out;
}

// ---- project files: many marker blocks, a very long texture path ----

// count blocks of one marker each, frames in a scattered order with repeats, so that the
// reader has to sort and keep the last marker of each frame.
std::string ProjectWithMarkerBlocks(int count) {
    std::string out = ProjectHead() + "<animations>\n<animation name=\"a\" width=\"64\" height=\"64\">\n";
    for (int i = 0; i < count; ++i) {
        out += "<markers>\n<marker frame=\"";
        out += std::to_string((std::int64_t(i) * 7919) % (count / 2 + 1));
        out += "\" type=\"t\" name=\"m\"/>\n</markers>\n";
    }
    return out + "</animation>\n</animations>\n</saml>\n";
}

// A texture whose path is about 50 MB of short folders, and a layer that uses it.
std::string ProjectWithLongTexturePath() {
    std::string src;
    src.reserve(50u << 20);
    while (src.size() < (50u << 20))
        src += "a/";
    src += "t.png";
    return ProjectHead() + "<textures>\n<texture src=\"" + src +
           "\"/>\n</textures>\n<animations>\n<animation name=\"a\" width=\"64\" height=\"64\">\n<sprites>\n"
           "<sprite type=\"cell\" src_image=\"t.png\">\n<keyframes>\n<keyframe frame=\"0\"/>\n</keyframes>\n"
           "</sprite>\n</sprites>\n</animation>\n</animations>\n</saml>\n";
}

const char* const kProjectCases[] = {"project_marker_blocks_1e4.saml", "project_marker_blocks_1e5.saml",
                                     "project_marker_blocks_1e6.saml", "project_long_src.saml"};

void MakeProjectCases(const std::string& dir) {
    WriteFile(dir + "/project_marker_blocks_1e4.saml", ProjectWithMarkerBlocks(10000));
    WriteFile(dir + "/project_marker_blocks_1e5.saml", ProjectWithMarkerBlocks(100000));
    WriteFile(dir + "/project_marker_blocks_1e6.saml", ProjectWithMarkerBlocks(1000000));
    WriteFile(dir + "/project_long_src.saml", ProjectWithLongTexturePath());
}

// ---- end of the project files ----

int Make(const std::string& dir) {
    ::mkdir(dir.c_str(), 0777);
    std::string text = PngHeader(1, 1, 8, 6);
    Put32(text, 0x7FFFFFFFu);
    text += "tEXt";
    WriteFile(dir + "/png_text_chunk.png", text);
    WriteFile(dir + "/png_bomb.png", PngBomb());
    WriteFile(dir + "/jpeg_bomb.jpg", Jpeg(16, 16, false, true));
    WriteFile(dir + "/jpeg_bomb_progressive.jpg", Jpeg(16, 16, true, true));
    WriteFile(dir + "/jpeg_large_progressive.jpg", Jpeg(10000, 10000, true, false));
    WriteFile(dir + "/jpeg_arithmetic_bomb.jpg", Jpeg(16, 16, false, true, true));
    WriteFile(dir + "/jpeg_arithmetic_bomb_progressive.jpg", Jpeg(16, 16, true, true, true));
    MakeJpegCases(dir);
    WriteFile(dir + "/psd_bomb.psd", PsdBomb());
    WriteFile(dir + "/project_six_bombs.saml", ProjectNaming("png_bomb.png", 6));
    WriteFile(dir + "/project_markers.saml", ProjectWithMarkers(100000));
    WriteFile(dir + "/project_keys_descending.saml", ProjectWithDescendingKeys(300000));
    WriteFile(dir + "/ini_keys.ini", IniWithKeys(100000));
    WriteFile(dir + "/ini_sections.ini", IniWithSections(100000));
    for (const char* fifo : {"fifo.png", "fifo.psd", "fifo.saml", "fifo.ini"}) {
        const std::string p = dir + "/" + fifo;
        ::unlink(p.c_str());
        ::mkfifo(p.c_str(), 0666);
    }
    ::mkdir((dir + "/psd_out").c_str(), 0777);
    MakeProjectCases(dir);
    return 0;
}

// Opens one file as the program would; prints what happened.
int Run(const std::string& name, const std::string& dir) {
    const std::string path = dir + "/" + name;
    try {
        const std::string ext = path.substr(path.rfind('.') + 1);
        if (ext == "png" || ext == "jpg") {
            std::unique_ptr<quill::CImage> image(quill::LoadImageFile(path, 1));
            std::cout << "loaded " << (image && image->image ? image->image->width : 0) << "\n";
        } else if (ext == "psd") {
            TSpriteDataModule document;
            document.ImportPsd(path, dir + "/psd_out");
            std::cout << "imported\n";
        } else if (ext == "saml") {
            TSpriteDataModule document;
            CSAMLReader reader(&document);
            const bool ok = reader.Read(path);
            std::cout << (ok ? "read" : "refused: " + reader.ErrorText()) << ", "
                      << reader.TextureFailures().size() << " texture failures\n";
            for (const auto& f : reader.TextureFailures())
                std::cout << "  " << f.error << "\n";
        } else if (ext == "ini") {
            TIniFile ini(path);
            std::cout << "read " << ini.Text().size() << " bytes\n";
        }
    } catch (const quill::CErrCodeException& e) {
        std::cout << "refused: " << e.GetText() << "\n";
    } catch (const std::exception& e) {
        std::cout << "refused: " << e.what() << "\n";
    }
    return 0;
}

// ==== PSD import cases ======================================================================
// A PSD file of about 1 MB holding one layer of 2^28 pixels (the largest a layer may be):
// its decoding must peak within about 1.05 times the decoded layer, and so must the whole
// import (the layer is freed before its image is loaded back as a texture). And an import
// whose disk fills up part way: it must remove the layer images it had created and keep
// the file that was there before. Each case reports its time and, measured in this
// process with the peak reset before each run, its peak resident memory.
namespace psd_cases {

constexpr std::uint32_t kSide = 16384;  // 2^28 pixels

// One RGBA layer of kSide x kSide, every channel ZIP-compressed zeros.
std::string BudgetLayer() { return ZipLayers(kSide, 1); }

// count RGBA layers of side x side with raw channels of varied samples, named L0, L1, ...
std::string RawLayers(int count, std::uint32_t side) {
    std::string records, data;
    for (int l = 0; l < count; ++l) {
        Put32(records, 0);
        Put32(records, 0);
        Put32(records, side);
        Put32(records, side);
        Put16(records, 4);
        for (int id : {-1, 0, 1, 2}) {
            Put16(records, std::uint16_t(std::int16_t(id)));
            Put32(records, 2 + side * side);
        }
        records += "8BIMnorm";
        records += std::string("\xFF\0\0\0", 4);
        Put32(records, 12);
        Put32(records, 0);
        Put32(records, 0);
        records += std::string("\x02L", 2) + char('0' + l) + '\0';
        for (int ch = 0; ch < 4; ++ch) {
            Put16(data, 0);
            for (std::uint32_t i = 0; i < side * side; ++i)
                data.push_back(char((i * (ch + 3) + (i >> 9) * 7 + std::uint32_t(l) * 29) & 0xFF));
        }
    }
    std::string info;
    Put16(info, std::uint16_t(count));
    info += records + data;
    return PsdFile(side, std::move(info), 0, std::string(std::size_t(side) * side * 3, '\0'));
}

std::string& Folder() {
    static std::string folder = [] {
        char tmpl[] = "/tmp/hostile-psd-XXXXXX";
        return std::string(::mkdtemp(tmpl) ? tmpl : "/tmp");
    }();
    return folder;
}

std::int64_t StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(key));
    return 0;
}

// Runs work with the peak resident memory reset first; the rise of the peak in MiB.
template <class Work>
double PeakMiB(Work work) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = StatusKb("VmRSS:");
    work();
    return double(StatusKb("VmHWM:") - before) / 1024.0;
}

std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

void Report(benchmark::State& state, double peak) {
    const double layer = double(kSide) * kSide * 4 / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak;
    state.counters["layer_MiB"] = layer;
    state.counters["peak_over_layer"] = peak / layer;
}

void BudgetLayerDecode(benchmark::State& state) {
    const std::string path = Folder() + "/budget_layer.psd";
    WriteFile(path, BudgetLayer());
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, PeakMiB([&] {
            quill::CPixelBudgetScope budget;
            quill::PsdLoadStatus status;
            std::unique_ptr<quill::CPsdImage> psd(quill::LoadPsd(path, &status));
            if (!psd)
                state.SkipWithError(quill::DescribePsdFailure(status).c_str());
        }));
    }
    Report(state, peak);
    state.counters["file_KiB"] = double(std::filesystem::file_size(path)) / 1024.0;
}

void BudgetLayerImport(benchmark::State& state) {
    const std::string path = Folder() + "/budget_layer.psd", out = Folder() + "/budget_out";
    WriteFile(path, BudgetLayer());
    double peak = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        peak = std::max(peak, PeakMiB([&] {
            TSpriteDataModule document;
            try {
                document.ImportPsd(path, out);
            } catch (const std::exception& e) {
                state.SkipWithError(e.what());
            }
        }));
    }
    std::filesystem::remove_all(out);
    Report(state, peak);
}

// Eight layers of 1024 x 1024; the disk fills up in the fifth layer's image. Reports the
// files left besides the one that was there before (0 when the clean-up works).
void FullDisk(benchmark::State& state) {
    const std::string path = Folder() + "/eight_layers.psd", out = Folder() + "/full_out";
    WriteFile(path, RawLayers(8, 1024));
    // The bytes the layer images take, from an import that succeeds.
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    {
        TSpriteDataModule document;
        document.ImportPsd(path, out);
    }
    std::int64_t before_fifth = 0;
    for (int l = 0; l < 4; ++l)
        before_fifth += std::int64_t(std::filesystem::file_size(out + "/L" + char('0' + l) + ".png"));
    std::size_t left = 0;
    bool reported = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        WriteFile(out + "/notes.txt", "there before");
        quill::SetSaveWriteFailureForTesting(before_fifth + 1000, ENOSPC);
        state.ResumeTiming();
        bool failed = false;
        try {
            TSpriteDataModule document;
            document.ImportPsd(path, out);
        } catch (const quill::CErrCodeException& e) {
            failed = true;
            reported = reported && std::string(e.GetText()).find("were removed") != std::string::npos;
        }
        state.PauseTiming();
        quill::SetSaveWriteFailureForTesting(-1, 0);
        left = FilesIn(out) - 1;
        state.ResumeTiming();
        if (!failed) {
            state.SkipWithError("the import did not fail");
            break;
        }
    }
    std::filesystem::remove_all(out);
    state.counters["files_left"] = double(left);
    state.counters["message_says_removed"] = reported ? 1 : 0;
}

void Register() {
    benchmark::RegisterBenchmark("psd_budget_layer/decode", BudgetLayerDecode)
        ->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("psd_budget_layer/import", BudgetLayerImport)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("psd_full_disk/import", FullDisk)->Unit(benchmark::kMillisecond)->Iterations(3);
}

void CleanUp() { std::filesystem::remove_all(Folder()); }

}  // namespace psd_cases
// ==== end of PSD import cases ===============================================================

std::string& Folder() {
    static std::string folder;
    return folder;
}

void BM_Load(benchmark::State& state, const char* name) {
    for (auto _ : state)
        Run(name, Folder());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0)
        return Make(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "run") == 0)
        return Run(argv[2], argv[3]);
    char tmpl[] = "/tmp/hostile-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    Folder() = tmpl;
    Make(Folder());
    std::cout.setstate(std::ios::failbit);
    for (const char* name : {"project_markers.saml", "project_keys_descending.saml", "ini_keys.ini",
                             "ini_sections.ini", "png_text_chunk.png"})
        benchmark::RegisterBenchmark(name, BM_Load, name)->Unit(benchmark::kMillisecond);
    psd_cases::Register();
    for (const char* name : kProjectCases)
        benchmark::RegisterBenchmark(name, BM_Load, name)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout.clear();
    std::system(("rm -rf " + Folder()).c_str());
    psd_cases::CleanUp();
    return 0;
}
