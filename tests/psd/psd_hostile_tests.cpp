// PSD files whose layers would take more memory than the operation allows, and named pipes
// where a PSD file belongs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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
