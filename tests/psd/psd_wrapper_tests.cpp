// Loading the decoder module and reaching documents and layers through it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "imagelib/psd_image.h"
#include "platform/module.h"
#include "psd_writer.h"

namespace fs = std::filesystem;

namespace {

const std::string data_dir = std::string(QUILL_TEST_DATA) + "/psd/";
const std::string bin_module = std::string(QUILL_BIN_DIR) + "/libpsd.so";

// Resolves links and relative parts, so that two spellings of the same file compare equal. On an
// error, such as a missing file, the path comes back unchanged.
std::string Canonical(const std::string& p) {
    std::error_code ec;
    const fs::path c = fs::canonical(p, ec);
    return ec ? p : c.string();
}

class TempDir {
public:
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder. The destructor
    // removes it with everything inside, and ignores errors through the error_code.
    TempDir() {
        char tmpl[] = "/tmp/quill_psd_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// Runs with the working folder changed, restoring it afterwards.
class InFolder {
public:
    // old_ is captured in the initializer list, before the change. The destructor therefore
    // restores the folder even when an ASSERT ends the test early.
    explicit InFolder(const std::string& folder) : old_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

void WriteFile(const std::string& path, const psdtest::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(PsdWrapper, ModuleIsLookedForBesideTheExecutable) {
    // Both paths go through Canonical, because the module path may be spelled differently from
    // QUILL_BIN_DIR yet name the same file.
    EXPECT_EQ(Canonical(quill::PsdModulePath()), Canonical(bin_module));
    ASSERT_TRUE(quill::LoadPsdLibrary());
    // ModuleFileOf maps the address of a loaded entry point back to the file it came from. This
    // shows which copy of the module was actually loaded.
    EXPECT_EQ(Canonical(ModuleFileOf(reinterpret_cast<void*>(quill::PsdLibrary().image_load))),
              Canonical(bin_module));
}

TEST(PsdWrapper, ModulePlantedInTheWorkingFolderIsNotLoaded) {
    TempDir dir;
    // The copy is planted before the working folder changes, so that a lookup relative to the
    // working folder would find it.
    fs::copy_file(bin_module, dir.path + "/libpsd.so");
    InFolder here(dir.path);
    // A fresh loader resolving its path now, with the planted copy in the working folder.
    quill::CPsdLibrary library(quill::PsdModulePath());
    ASSERT_TRUE(library.Load());
    const std::string loaded = Canonical(ModuleFileOf(reinterpret_cast<void*>(library.image_load)));
    EXPECT_EQ(loaded, Canonical(bin_module));
    EXPECT_NE(loaded, Canonical(dir.path + "/libpsd.so"));
    // A bare or relative name is never handed to the system's search.
    for (const char* name : {"libpsd.so", "./libpsd.so"}) {
        quill::CPsdLibrary relative(name);
        quill::PsdLoadStatus status;
        EXPECT_EQ(quill::LoadPsd(relative, data_dir + "ag_rle.psd", &status), nullptr);
        EXPECT_EQ(status.failure, quill::PsdFailure::ModuleMissing) << name;
    }
}

TEST(PsdWrapper, LoadedModuleIsNotLoadedAgain) {
    // One loader is shared by all three loads. It opens the module on the first load and reuses it
    // after that, so OpenCount stays at 1.
    quill::CPsdLibrary library(bin_module);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<quill::CPsdImage> doc(quill::LoadPsd(library, data_dir + "im_rle.psd"));
        EXPECT_NE(doc, nullptr);
    }
    EXPECT_EQ(library.OpenCount(), 1);
    EXPECT_TRUE(library.IsLoaded());
}

TEST(PsdWrapper, MissingModuleIsReportedAndTriedAgain) {
    TempDir dir;
    quill::CPsdLibrary library(dir.path + "/libpsd.so");
    // While the file is absent, each load tries to open it again, so OpenCount goes 1 and then 2.
    // The message names the missing path each time.
    for (int i = 1; i <= 2; ++i) {
        quill::PsdLoadStatus status;
        EXPECT_EQ(quill::LoadPsd(library, data_dir + "im_rle.psd", &status), nullptr);
        EXPECT_EQ(status.failure, quill::PsdFailure::ModuleMissing);
        EXPECT_EQ(library.OpenCount(), i);
        const std::string text = quill::DescribePsdFailure(status);
        EXPECT_NE(text.find("decoder module could not be loaded"), std::string::npos) << text;
        EXPECT_NE(text.find(dir.path + "/libpsd.so"), std::string::npos) << text;
    }
    // Once the module is there, the next attempt succeeds.
    fs::copy_file(bin_module, dir.path + "/libpsd.so");
    std::unique_ptr<quill::CPsdImage> doc(quill::LoadPsd(library, data_dir + "im_rle.psd"));
    EXPECT_NE(doc, nullptr);
    // The third open finds the copied module, so the count reaches 3 and the document loads.
    EXPECT_EQ(library.OpenCount(), 3);
}

TEST(PsdWrapper, ModuleWithoutEntryPointsCountsAsNotLoaded) {
    TempDir dir;
    // zlib is a real shared library that lacks the decoder's entry points. A copy of it under the
    // module's name opens but cannot be used.
    const std::string zlib = ModuleFileOf(reinterpret_cast<void*>(&zlibVersion));
    ASSERT_FALSE(zlib.empty());
    fs::copy_file(zlib, dir.path + "/libpsd.so");
    quill::CPsdLibrary library(dir.path + "/libpsd.so");
    quill::PsdLoadStatus status;
    EXPECT_EQ(quill::LoadPsd(library, data_dir + "im_rle.psd", &status), nullptr);
    EXPECT_EQ(status.failure, quill::PsdFailure::EntryPointsMissing);
    EXPECT_FALSE(library.IsLoaded());
    // After that failure, neither entry-point pointer is left set and the library counts as not
    // loaded.
    EXPECT_EQ(library.image_load, nullptr);
    EXPECT_EQ(library.image_free, nullptr);
}

TEST(PsdWrapper, RefusedFilesAreReported) {
    TempDir dir;
    WriteFile(dir.path + "/bad.psd", {'n', 'o', 't', ' ', 'a', ' ', 'p', 's', 'd'});
    // An empty Document with its last byte dropped is short by one byte of the merged image, and
    // must read as damaged.
    psdtest::Bytes cut = psdtest::Build(psdtest::Document{});
    cut.pop_back();
    WriteFile(dir.path + "/cut.psd", cut);
    // Files of kinds that are not imported: the message names what the file is.
    auto variant = [&](const char* name, auto change) {
        psdtest::Document d;
        change(d);
        WriteFile(dir.path + "/" + name, psdtest::Build(d));
        return dir.path + "/" + name;
    };
    const std::string psb = variant("psb.psd", [](psdtest::Document& d) { d.version = 2; });
    const std::string f32 = variant("f32.psd", [](psdtest::Document& d) { d.depth = 32; });
    const std::string lab = variant("lab.psd", [](psdtest::Document& d) { d.mode = 9; });
    const std::string multi = variant("multi.psd", [](psdtest::Document& d) { d.mode = 7; });
    // Indexed mode is built with one channel, so that the header differs from RGB only in the
    // mode.
    const std::string idx = variant("idx.psd", [](psdtest::Document& d) { d.mode = 2; d.channels = 1; });
    psdtest::Bytes odd = psdtest::Build(psdtest::Document{});
    // Build ends with the two-byte compression field and 4 * 3 * 3 = 36 zero bytes of merged
    // image. So size - 37 is the low byte of that big-endian field, and 9 is written there.
    odd[odd.size() - 4 * 3 * 3 - 1] = 9;  // the merged image's compression field
    WriteFile(dir.path + "/comp.psd", odd);
    const struct {
        std::string path;
        std::int32_t status;
        const char* words;
    } cases[] = {
        {dir.path + "/bad.psd", PSD_ERR_SIGNATURE, "not a PSD file"},
        {dir.path + "/cut.psd", PSD_ERR_CORRUPT, "damaged"},
        {dir.path + "/absent.psd", PSD_ERR_OPEN, "cannot be opened"},
        {psb, PSD_ERR_VERSION + 2, "large document (PSB)"},
        {f32, PSD_ERR_DEPTH + 32, "32 bits per channel (floating point)"},
        {lab, PSD_ERR_COLOR_MODE + 9, "colour mode is Lab"},
        {multi, PSD_ERR_COLOR_MODE + 7, "colour mode is multichannel"},
        {idx, PSD_ERR_COLOR_MODE + 2, "colour mode is indexed"},
        {dir.path + "/comp.psd", PSD_ERR_COMPRESSION + 9, "compression method 9"},
    };
    for (const auto& c : cases) {
        quill::PsdLoadStatus status;
        // This overload takes no loader argument, unlike the calls above that pass one.
        EXPECT_EQ(quill::LoadPsd(c.path, &status), nullptr);
        EXPECT_EQ(status.failure, quill::PsdFailure::FileRefused);
        EXPECT_EQ(status.decoder_status, c.status);
        EXPECT_NE(quill::DescribePsdFailure(status).find(c.words), std::string::npos)
            << quill::DescribePsdFailure(status);
    }
}

TEST(PsdWrapper, LayersOutOfRangeAndEmptyLayers) {
    TempDir dir;
    WriteFile(dir.path + "/none.psd", psdtest::Build(psdtest::Document{}));
    std::unique_ptr<quill::CPsdImage> none(quill::LoadPsd(dir.path + "/none.psd"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->LayerCount(), 0);
    // With zero layers, index 0 is already out of range, and the document name is empty.
    EXPECT_EQ(none->GetLayer(0), nullptr);
    EXPECT_EQ(none->Name(), "");

    std::unique_ptr<quill::CPsdImage> doc(quill::LoadPsd(data_dir + "ag_rle.psd"));
    ASSERT_NE(doc, nullptr);
    const int count = doc->LayerCount();
    EXPECT_EQ(doc->GetLayer(-1), nullptr);
    EXPECT_EQ(doc->GetLayer(count), nullptr);
    // INT_MIN is included, so that a negative index far from zero is also refused.
    EXPECT_EQ(doc->GetLayer(INT_MIN), nullptr);
    std::unique_ptr<quill::CPsdLayer> last(doc->GetLayer(count - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->index, count - 1);

    // The fixture's layer 6 has no pixels: a 0 x 0 image, and still true.
    std::unique_ptr<quill::CPsdLayer> empty(doc->GetLayer(6));
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->NameLength(), 5);
    quill::image32 image;
    // The image starts at 3 x 3, so the zero size afterwards shows that the copy replaced the old
    // size rather than leaving it in place.
    image.create(3, 3);
    EXPECT_TRUE(quill::CopyLayerToImage(*empty, image));
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}

}  // namespace
