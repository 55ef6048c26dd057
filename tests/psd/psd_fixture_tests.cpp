// Files written by ImageMagick and by ag-psd, checked against what psd-tools reads from
// them (tests/data/psd/make_fixtures.sh writes both).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/psd_image.h"
#include "psd/psd_decoder.h"
#include "psd/psd_expect.h"

namespace {

// Each name in fixtures stands for a pair of files in this folder: name.psd, which is read, and
// name.expect, which holds the values it is checked against.
const std::string data_dir = std::string(QUILL_TEST_DATA) + "/psd/";
const char* const fixtures[] = {"im_rle", "im_raw_half", "im_gray", "im_cmyk", "ag_rle",
                                "ag_zip", "w16_rgb", "w16_gray"};

using ExpectedLayer = PsdExpectedLayer;

PsdExpected ReadExpected(const std::string& name) { return ReadPsdExpected(data_dir + name + ".expect"); }

// Writes each byte as two lowercase hex digits, so {0x00, 0x41} gives "0041"; buf holds the two
// digits and the terminator. An empty input gives "-", so an empty name is matched against "-" in
// the expect file.
std::string Hex(const std::uint8_t* p, std::size_t n) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        out += buf;
    }
    return out.empty() ? "-" : out;
}

// The pixels hold alpha in the top byte and red, green and blue below it. They are written out as
// R, G, B, A bytes, so 0xFF070707 becomes "070707ff".
std::string RgbaHex(const std::uint32_t* pixels, std::size_t n) {
    std::vector<std::uint8_t> b;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = pixels[i];
        b.push_back(std::uint8_t(p >> 16));
        b.push_back(std::uint8_t(p >> 8));
        b.push_back(std::uint8_t(p));
        b.push_back(std::uint8_t(p >> 24));
    }
    return Hex(b.data(), b.size());
}

// An unknown word fails the test and returns -1, which also makes the type comparison fail.
int KindCode(const std::string& kind) {
    if (kind == "pixel") return PSD_LAYER_PIXEL;
    if (kind == "folder") return PSD_LAYER_FOLDER;
    if (kind == "end") return PSD_LAYER_FOLDER_END;
    if (kind == "adjust") return PSD_LAYER_ADJUSTMENT;
    ADD_FAILURE() << "kind " << kind;
    return -1;
}

// A key's position in keys is the code the layer reports, so the order must follow the decoder's
// numbering. Keys are four characters, which is why "mul " and "div " end in a space.
int BlendCode(const std::string& key) {
    const char* keys[] = {"norm", "diss", "dark", "mul ", "idiv", "lbrn", "lite",
                          "scrn", "div ", "lddg", "over", "sLit", "hLit"};
    for (int i = 0; i < int(std::size(keys)); ++i)
        if (key == keys[i])
            return i;
    ADD_FAILURE() << "blend " << key;
    return -1;
}

// Read through the module, as the program reads them.
TEST(PsdFixtures, MatchIndependentReader) {
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        const PsdExpected e = ReadExpected(name);
        ASSERT_GT(e.count, 0);
        quill::PsdLoadStatus status;
        std::unique_ptr<quill::CPsdImage> doc(quill::LoadPsd(data_dir + name + ".psd", &status));
        ASSERT_NE(doc, nullptr) << quill::DescribePsdFailure(status);
        EXPECT_EQ(doc->Width(), e.width);
        EXPECT_EQ(doc->Height(), e.height);
        ASSERT_EQ(doc->LayerCount(), e.count);
        ASSERT_EQ(int(e.layers.size()), e.count);
        for (const ExpectedLayer& x : e.layers) {
            SCOPED_TRACE(x.index);
            std::unique_ptr<quill::CPsdLayer> layer(doc->GetLayer(x.index));
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->Type(), KindCode(x.kind));
            EXPECT_EQ(layer->Bounds(), TRect(x.left, x.top, x.right, x.bottom));
            EXPECT_EQ(layer->Opacity(), x.opacity);
            EXPECT_EQ(layer->Visible(), x.visible != 0);
            EXPECT_EQ(layer->BlendMode(), BlendCode(x.blend));
            // NameLength counts UTF-16 units, so the hex spans two bytes per unit, taken in memory
            // order.
            EXPECT_EQ(Hex(reinterpret_cast<const std::uint8_t*>(layer->NameUnits()),
                          std::size_t(layer->NameLength()) * 2),
                      x.name);
            // Only pixel layers carry samples to copy; folders, folder ends and adjustments stop
            // after the record checks.
            if (x.kind != "pixel")
                continue;
            quill::image32 image;
            EXPECT_TRUE(quill::CopyLayerToImage(*layer, image));
            EXPECT_EQ(image.width, x.right - x.left);
            EXPECT_EQ(image.height, x.bottom - x.top);
            // The rows are joined into one row-major run, so that a single hex string covers the
            // whole layer.
            std::vector<std::uint32_t> pixels;
            for (int y = 0; y < image.height; ++y)
                pixels.insert(pixels.end(), image.rows[std::size_t(y)],
                              image.rows[std::size_t(y)] + image.width);
            EXPECT_EQ(RgbaHex(pixels.data(), pixels.size()), PsdExpected8BitHex(e, x.pixels));
        }
    }
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which the
// caller's ASSERT_FALSE catches.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(PsdFixtures, EveryTruncationIsRefused) {
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> full = ReadFile(data_dir + name + ".psd");
        ASSERT_FALSE(full.empty());
        // Every prefix from zero bytes up to one byte short of the full file must fail to decode.
        for (std::size_t n = 0; n < full.size(); ++n) {
            psd_document* d = nullptr;
            const std::int32_t rc = psd::DecodeDocument(full.data(), n, &d);
            // The document is freed before the assertion, so a cut that decodes by mistake still
            // releases its document before the test stops.
            psd::FreeDocument(d);
            ASSERT_NE(rc, PSD_OK) << "cut at " << n << " of " << full.size();
        }
    }
}

}  // namespace
