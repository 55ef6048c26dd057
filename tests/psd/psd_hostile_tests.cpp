// PSD files whose layers would take more memory than the operation allows or than their
// stored data can give, and named pipes where a PSD file belongs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imagelib/pixel_budget.h"
#include "imagelib/psd_image.h"
#include "psd/psd_decoder.h"
#include "psd_writer.h"

namespace {

using namespace psdtest;

const std::string bin_module = std::string(QUILL_BIN_DIR) + "/libpsd.so";

class Folder {
public:
    Folder() {
        char tmpl[] = "/tmp/quill-psd-hostile-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The start of the budget's refusal for path.
std::string NotLoaded(const std::string& path) {
    std::string text(1, '"');
    text += path;
    text += "\" is not loaded";
    return text;
}

// Two RGB layers of 20 x 10, with ZIP data (with prediction for the second).
Bytes TwoLayers() {
    Document d;
    d.width = 20;
    d.height = 10;
    for (int i = 0; i < 2; ++i) {
        Layer l;
        l.right = 20;
        l.bottom = 10;
        Bytes samples(200, std::uint8_t(40 * i + 1));
        for (std::int16_t id : {0, 1, 2})
            l.channels.push_back({id, i == 0 ? ZipChannel(samples) : ZipPredictedChannel(samples, 20, 10)});
        d.layers.push_back(l);
    }
    return Build(d);
}

TEST(PsdHostile, LayersPastTheBudgetAreRefusedBeforeDecoding) {
    const Bytes file = TwoLayers();
    struct Case {
        std::uint64_t max_pixels;
        std::int32_t status;
    } cases[] = {{400, PSD_OK}, {399, PSD_ERR_BUDGET}, {0, PSD_ERR_BUDGET}};
    for (const Case& c : cases) {
        psd_document* doc = nullptr;
        EXPECT_EQ(psd::DecodeDocument(file.data(), file.size(), &doc, c.max_pixels), c.status) << c.max_pixels;
        EXPECT_EQ(doc != nullptr, c.status == PSD_OK);
        psd::FreeDocument(doc);
    }
}

// No fixed total caps the layers of a document: the caller's budget does, while the
// per-layer cap and the stored sizes keep out layers that could not be real.
TEST(PsdHostile, OnlyTheBudgetBoundsTheLayersTogether) {
    Layer huge;
    huge.right = 16000;
    huge.bottom = 16000;
    for (std::int16_t id : {0, 1, 2})
        huge.channels.push_back({id, ZipChannel(Bytes(64, 0))});
    Layer past_cap = huge;
    past_cap.right = 16385;
    past_cap.bottom = 16384;
    Document three;
    three.layers = {huge, huge, huge};
    Document beyond;
    beyond.layers = {past_cap};
    const std::uint64_t together = 3ull * 16000 * 16000;  // over 2^29
    const struct {
        const char* what;
        Bytes file;
        std::uint64_t max_pixels;
        std::int32_t status;
    } cases[] = {
        {"three layers, a budget a pixel short", Build(three), together - 1, PSD_ERR_BUDGET},
        {"three layers within a machine's budget", Build(three), together, PSD_ERR_IMPLAUSIBLE},
        {"a layer past 2^28 pixels, any budget", Build(beyond), std::uint64_t(1) << 40, PSD_ERR_TOO_LARGE},
    };
    for (const auto& c : cases) {
        psd_document* doc = nullptr;
        EXPECT_EQ(psd::DecodeDocument(c.file.data(), c.file.size(), &doc, c.max_pixels), c.status) << c.what;
        EXPECT_EQ(doc, nullptr);
    }
}

// Through the module: the layers are charged to the operation's budget while the document
// lives, and a refusal names the file.
TEST(PsdHostile, TheWrapperChargesTheBudget) {
    Folder dir;
    const std::string path = dir / "two.psd";
    const Bytes file = TwoLayers();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    quill::CPsdLibrary library(bin_module);
    {
        quill::CPixelBudgetScope budget(700);
        {
            quill::PsdLoadStatus status;
            std::unique_ptr<quill::CPsdImage> psd(quill::LoadPsd(library, path, &status));
            ASSERT_TRUE(psd) << quill::DescribePsdFailure(status);
            EXPECT_EQ(quill::RemainingPixels(), 300);
            // A second document does not fit beside the first.
            std::unique_ptr<quill::CPsdImage> second(quill::LoadPsd(library, path, &status));
            EXPECT_FALSE(second);
            EXPECT_EQ(status.decoder_status, PSD_ERR_BUDGET);
            EXPECT_NE(quill::DescribePsdFailure(status).find(NotLoaded(path)), std::string::npos)
                << quill::DescribePsdFailure(status);
        }
        EXPECT_EQ(quill::RemainingPixels(), 700);
    }
}

// An RGB layer of width x height whose three channels all hold the same stored bytes.
Layer LayerOf(std::int32_t width, std::int32_t height, const Bytes& channel) {
    Layer l;
    l.right = width;
    l.bottom = height;
    for (std::int16_t id : {0, 1, 2})
        l.channels.push_back({id, channel});
    return l;
}

// PackBits rows of the given stored bytes each (a repeat of the row's first byte, then
// literals), with a count for every row.
Bytes RleRows(std::size_t height, const Bytes& row) {
    Bytes b;
    Put16(b, 1);
    for (std::size_t y = 0; y < height; ++y)
        Put16(b, std::uint32_t(row.size()));
    for (std::size_t y = 0; y < height; ++y)
        Append(b, row);
    return b;
}

Bytes OneLayer(const Layer& l) {
    Document d;
    d.width = 8;
    d.height = 8;
    d.layers.push_back(l);
    return Build(d);
}

// Layers whose stored bytes cannot give the pixels they declare are refused before their
// pixels are allocated; data compressed as far as the methods go still decodes.
TEST(PsdHostile, LayersDeclaringMoreThanTheirDataCanGiveAreRefused) {
    struct Case {
        const char* what;
        Bytes file;
        std::int32_t status;
        std::uint32_t pixel = 0;  // every decoded pixel, when the file is read
    };
    const Bytes run_of_128 = {0x81, 7};  // 2 stored bytes for 128 samples
    std::vector<Case> cases;
    // 16000 x 16000 is under the pixel cap and the default budget: only the stored size
    // can tell these apart from real layers.
    cases.push_back({"RLE rows of 2 bytes for 16000 samples",
                     OneLayer(LayerOf(16000, 16000, RleRows(16000, run_of_128))), PSD_ERR_IMPLAUSIBLE});
    // 257 samples take three runs, six bytes at the least.
    cases.push_back({"RLE a byte short of the fewest runs",
                     OneLayer(LayerOf(257, 4, RleRows(4, {0x81, 7, 0x81, 7, 0x00}))), PSD_ERR_IMPLAUSIBLE});
    cases.push_back({"ZIP of 1 KiB for 256 Mi samples",
                     OneLayer(LayerOf(16000, 16000, ZipChannel(Bytes(1024, 0)))), PSD_ERR_IMPLAUSIBLE});
    {
        Bytes stream = ZipChannel(Bytes(std::size_t(2048) * 1024, 0));
        // The same stream under a layer twice as large as ratio 1100:1 allows.
        const std::size_t stored = stream.size() - 2;
        const std::int32_t side = std::int32_t(std::sqrt(double(stored) * 1100 * 2)) + 1;
        cases.push_back({"ZIP stream past the deflate ratio", OneLayer(LayerOf(side, side, stream)),
                         PSD_ERR_IMPLAUSIBLE});
        cases.push_back({"ZIP as compressed as deflate goes", OneLayer(LayerOf(2048, 1024, stream)), PSD_OK,
                         0xFF000000u});
    }
    cases.push_back({"RLE as compressed as PackBits goes",
                     OneLayer(LayerOf(1280, 300, RleRows(300, Bytes{0x81, 7, 0x81, 7, 0x81, 7, 0x81, 7, 0x81, 7,
                                                                    0x81, 7, 0x81, 7, 0x81, 7, 0x81, 7, 0x81, 7}))),
                     PSD_OK, 0xFF070707u});
    {
        // A later layer's refusal comes before an earlier layer is decoded: the first
        // layer's data is garbled, and still the second one's size is what is reported.
        Document d;
        Bytes garbled = ZipChannel(Bytes(64, 3));
        garbled[4] ^= 0xFF;
        d.layers.push_back(LayerOf(8, 8, garbled));
        d.layers.push_back(LayerOf(16000, 16000, ZipChannel(Bytes(64, 0))));
        cases.push_back({"checked for every layer before any is decoded", Build(d), PSD_ERR_IMPLAUSIBLE});
    }
    Folder dir;
    quill::CPsdLibrary library(bin_module);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        psd_document* doc = nullptr;
        EXPECT_EQ(psd::DecodeDocument(c.file.data(), c.file.size(), &doc), c.status);
        if (c.status == PSD_OK && doc != nullptr) {
            // Every sample decoded, opaque without an alpha channel.
            const psd_layer_record& r = doc->layers[0];
            const std::size_t n = std::size_t(r.width) * std::size_t(r.height);
            std::size_t wrong = 0;
            for (std::size_t p = 0; p < n; ++p)
                wrong += r.pixels[p] != c.pixel;
            EXPECT_EQ(wrong, 0u);
        }
        psd::FreeDocument(doc);
        // Through the module from a file: the refusal names the file.
        const std::string path = dir / "layer.psd";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        quill::PsdLoadStatus status;
        std::unique_ptr<quill::CPsdImage> psd(quill::LoadPsd(library, path, &status));
        EXPECT_EQ(status.decoder_status, c.status);
        if (c.status != PSD_OK) {
            EXPECT_FALSE(psd);
            const std::string text = quill::DescribePsdFailure(status);
            EXPECT_NE(text.find(NotLoaded(path)), std::string::npos) << text;
            EXPECT_NE(text.find("more pixels than its stored data can hold"), std::string::npos) << text;
        }
    }
}

TEST(PsdHostile, NamedPipesAreRefusedWithoutBlocking) {
    Folder dir;
    const std::string path = dir / "pipe.psd";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    ::alarm(20);  // a reader that blocks ends the test here
    psd_document* doc = nullptr;
    EXPECT_EQ(psd::LoadDocumentFile(path.c_str(), &doc), PSD_ERR_READ);
    quill::CPsdLibrary library(bin_module);
    quill::PsdLoadStatus status;
    EXPECT_FALSE(quill::LoadPsd(library, path, &status));
    EXPECT_EQ(status.decoder_status, PSD_ERR_READ);
    ::alarm(0);
}

}  // namespace
