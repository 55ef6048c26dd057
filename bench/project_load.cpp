// Opening a project: 1000 and 10000 image-cell layers with a few keys each, written by
// the program's own writer, read by LoadFile beside a bare expat parse (empty handlers)
// of the same file. Both read the file from disk in each iteration, the same way: one
// open, its size, then reads of 1 MiB into a string reserved to that size.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/project_reader.h"
#include "document/project_writer.h"
#include "document/sprite_data_module.h"
#include "document/sprite_image_cell.h"

namespace {

namespace fs = std::filesystem;

// The temporary folder of the project files, removed when the run ends.
const fs::path& BenchFolder() {
    // Runs once; mkdtemp creates the folder and rewrites the XXXXXX of the writable pattern in
    // place, and the benchmark cannot go on without the folder, so a failure ends the process.
    static const fs::path dir = [] {
        char pattern[] = "/tmp/quill-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return fs::path(made);
    }();
    return dir;
}

// One project file per layer count, made once in the temporary folder.
const std::string& ProjectFile(int layers) {
    // Caches one file per layer count, so every run with the same argument reuses the file made
    // the first time.
    static std::map<int, std::string> files;
    auto it = files.find(layers);
    if (it != files.end())
        return it->second;
    const fs::path& dir = BenchFolder();
    // The texture is copied into the project folder, and every layer points at this one texture.
    fs::copy_file(fs::path(QUILL_TEST_DATA) / "images/rgba8.png", dir / "hero.png", fs::copy_options::overwrite_existing);
    TSpriteDataModule doc;
    CImageCell* texture = doc.Textures.AddTexture((dir / "hero.png").string());
    for (int i = 0; i < layers; ++i) {
        // Spreads the layers over the canvas, for example i = 40 gives x = 1480 % 1200 = 280 and y
        // = 2120 % 700 = 20.
        const int x = (i * 37) % 1200, y = (i * 53) % 700;
        auto layer = std::make_unique<CSpriteImageCell>(0, TRect(x, y, x + 40, y + 30), texture, 0);
        layer->name = "layer " + std::to_string(i);
        // Two keyframes per layer; frame 20, for example, sets alpha 235, angle 0.2 and pivot (2,
        // -1).
        for (int frame : {10, 20}) {
            layer->SetRectKey(frame, TRect(x + frame, y, x + frame + 40, y + 30));
            layer->SetAlphaKey(frame, 255 - frame);
            layer->SetAngleKey(frame, frame * 0.01);
            layer->SetPivotKey(frame, TPoint(frame / 10, -1));
        }
        // The layer is converted to a base-class pointer, as AddSpriteToCurrent's parameter
        // requires.
        std::unique_ptr<CSpriteBase> sprite = std::move(layer);
        doc.AddSpriteToCurrent(sprite);
    }
    const std::string path = SaveProject(doc, (dir / ("layers" + std::to_string(layers) + ".saml")).string());
    // The path cached is the one SaveProject returns.
    return files[layers] = path;
}

// As the project reader reads a file.
std::string ReadAll(const std::string& path) {
    // If the open fails, the string comes back empty.
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        const std::size_t size = std::size_t(info.st_size);
        constexpr std::size_t kPiece = std::size_t(1) << 20;
        // Reserving the stat size once keeps the resizes below from reallocating; a 2.5 MiB file
        // is read as pieces of 1, 1 and 0.5 MiB.
        text.reserve(size);
        while (text.size() < size) {
            const std::size_t start = text.size(), want = std::min(kPiece, size - start);
            text.resize(start + want);
            const ssize_t n = ::read(fd, text.data() + start, want);
            // Shrinks back to the bytes actually read, counting an error as 0; a short read loops
            // again, while end of file or an error stops with the text shorter than the stat size.
            text.resize(start + std::size_t(std::max<ssize_t>(n, 0)));
            if (n <= 0)
                break;
        }
    }
    ::close(fd);
    return text;
}

void LoadOurs(benchmark::State& state) {
    const std::string& path = ProjectFile(int(state.range(0)));
    for (auto _ : state) {
        // A fresh document per iteration keeps state from building up; a failed load marks the
        // benchmark with the reader's message.
        TSpriteDataModule doc;
        const ProjectLoadResult r = doc.LoadFile(path);
        if (!r.ok)
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(doc);
    }
    // Throughput is measured against the file's size on disk.
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(path)));
}

// Empty handlers leave expat only tokenising, so this benchmark is the parse baseline that
// LoadFile is compared with.
void StartElement(void*, const XML_Char*, const XML_Char**) {}
void EndElement(void*, const XML_Char*) {}

void LoadExpat(benchmark::State& state) {
    const std::string& path = ProjectFile(int(state.range(0)));
    for (auto _ : state) {
        const std::string text = ReadAll(path);
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetElementHandler(p, StartElement, EndElement);
        // The whole text goes in one call, marked as the final piece.
        if (XML_Parse(p, text.data(), int(text.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("expat refused the file");
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(path)));
}

BENCHMARK(LoadOurs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadExpat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

class TableReporter : public benchmark::ConsoleReporter {
public:
    // Records the CPU time of iteration runs only, keyed by names such as "LoadOurs/1000";
    // aggregate rows are skipped.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times are in milliseconds, the unit set on each benchmark; a ratio above 1 means LoadFile
    // took longer than the bare parse.
    std::printf("\n%-14s %12s %12s %8s\n", "layers", "LoadFile ms", "expat ms", "ratio");
    for (const char* n : {"1000", "10000"}) {
        const std::string o = std::string("LoadOurs/") + n, e = std::string("LoadExpat/") + n;
        // A row is printed only when both benchmarks ran, for example not when a filter left one
        // out.
        if (reporter.cpu.count(o) && reporter.cpu.count(e))
            std::printf("%-14s %12.2f %12.2f %8.2f\n", n, reporter.cpu[o], reporter.cpu[e], reporter.cpu[o] / reporter.cpu[e]);
    }
    benchmark::Shutdown();
    // The error_code overload keeps a failed removal from throwing at exit.
    std::error_code ignored;
    fs::remove_all(BenchFolder(), ignored);
    return 0;
}
