// Small files that declare huge images, budgets shared by several images, and named pipes
// where images belong. The hostile files are made here, not stored.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imagelib/image_file.h"
#include "imagelib/pixel_budget.h"
#include "support/make_jpeg.h"
#include "test_image_file_util.h"

namespace {

using namespace quill_test;

void Put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(std::uint8_t(v >> shift));
}

void Chunk(Bytes& out, const char* type, const Bytes& data, std::uint32_t declared) {
    Put32(out, declared);
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

Bytes PngStart(std::uint32_t w, std::uint32_t h) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(out, "IHDR", ihdr, 13);
    return out;
}

// A w x h RGBA PNG of zeros with an ancillary chunk of the given type and size first.
Bytes PngWithChunk(const char* type, std::size_t size, std::uint32_t w = 2, std::uint32_t h = 2) {
    Bytes out = PngStart(w, h);
    Chunk(out, type, Bytes(size, 'a'), std::uint32_t(size));
    Bytes raw(std::size_t(h) * (1 + w * 4), 0);
    uLongf n = compressBound(uLong(raw.size()));
    Bytes z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    Chunk(out, "IDAT", z, std::uint32_t(z.size()));
    Chunk(out, "IEND", {}, 0);
    return out;
}

// The start of the budget's refusal for path.
std::string NotLoaded(const std::string& path) {
    std::string text(1, '"');
    text += path;
    text += "\" is not loaded";
    return text;
}

std::string LoadError(const std::string& path) {
    try {
        std::unique_ptr<quill::CImage> image(quill::LoadImageFile(path, 1));
        return image ? "" : "no reader";
    } catch (const quill::CErrCodeException& e) {
        return e.GetText();
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(HostileImages, ChunksDeclaringGigabytesAreRefusedAtOnce) {
    TempDir dir;
    // 41 bytes: the signature, the header and a text chunk declaring 2 GiB that is not there.
    Bytes text = PngStart(1, 1);
    Put32(text, 0x7FFFFFFFu);
    text.insert(text.end(), {'t', 'E', 'X', 't'});
    ASSERT_EQ(text.size(), 41u);
    WriteFileBytes(dir.file("text.png"), text);
    EXPECT_EQ(LoadError(dir.file("text.png")), "No support.");

    // Chunks the reader has no use for are skipped, not held: real files with them load.
    for (const char* type : {"tEXt", "zTXt", "iCCP", "eXIf", "prVt"}) {
        const std::string path = dir.file(std::string(type) + ".png");
        WriteFileBytes(path, PngWithChunk(type, 100000));
        EXPECT_EQ(LoadError(path), "") << type;
    }
    // A skipped chunk is read through in small pieces, whatever its size.
    WriteFileBytes(dir.file("big.png"), PngWithChunk("tEXt", 9 << 20));
    EXPECT_EQ(LoadError(dir.file("big.png")), "");
}

TEST(HostileImages, JpegTooShortForItsDeclaredSizeIsRefused) {
    TempDir dir;
    for (bool progressive : {false, true}) {
        Bytes bomb = MakeJpeg(16, 16, progressive);
        DeclareJpegSize(bomb, 16384, 16384);
        ASSERT_LT(bomb.size(), 1000u);
        const std::string path = dir.file(progressive ? "p.jpg" : "b.jpg");
        WriteFileBytes(path, bomb);
        EXPECT_EQ(LoadError(path), "Jpeg read error") << progressive;
    }
    // A real file cut short still loads, its missing rows filled as before.
    Bytes cut = MakeJpeg(64, 64, false, true);
    cut.resize(cut.size() * 3 / 4);
    WriteFileBytes(dir.file("cut.jpg"), cut);
    EXPECT_EQ(LoadError(dir.file("cut.jpg")), "");
}

// Arithmetic coding can spend almost nothing on a flat block: a whole file of a few hundred
// bytes may declare hundreds of megapixels of one colour. It is held to a bit for every 64
// blocks.
TEST(HostileImages, ArithmeticJpegDeclaringFarMoreThanItHoldsIsRefused) {
    TempDir dir;
    for (bool progressive : {false, true}) {
        const std::string tag = progressive ? "p" : "s";
        // A whole arithmetic-coded file decodes to the same pixels as its Huffman twin.
        WriteFileBytes(dir.file(tag + "h.jpg"), MakeJpeg(40, 24, progressive, true, false));
        WriteFileBytes(dir.file(tag + "a.jpg"), MakeJpeg(40, 24, progressive, true, true));
        std::unique_ptr<quill::CImage> huffman(quill::LoadImageFile(dir.file(tag + "h.jpg"), 1));
        std::unique_ptr<quill::CImage> arithmetic(quill::LoadImageFile(dir.file(tag + "a.jpg"), 1));
        ASSERT_TRUE(huffman && arithmetic);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(arithmetic->image->rows[y][x], huffman->image->rows[y][x]) << tag << x << "," << y;

        // A flat texture of a common size is well inside the bound.
        Bytes flat = MakeJpeg(512, 512, progressive, false, true);
        ASSERT_LT(flat.size(), 1000u);
        WriteFileBytes(dir.file(tag + "flat.jpg"), flat);
        EXPECT_EQ(LoadError(dir.file(tag + "flat.jpg")), "") << tag;

        // Cut short, it still loads, its missing rows filled, as a Huffman file does.
        Bytes cut = MakeJpeg(64, 64, progressive, true, true);
        cut.resize(cut.size() * 3 / 4);
        WriteFileBytes(dir.file(tag + "cut.jpg"), cut);
        EXPECT_EQ(LoadError(dir.file(tag + "cut.jpg")), "") << tag;

        // A few hundred bytes declaring 191 M pixels, within the per-image limit and the
        // budget, are refused before anything is decoded.
        Bytes bomb = MakeJpeg(16, 16, progressive, false, true);
        DeclareJpegSize(bomb, 3840, 49919);
        ASSERT_LT(bomb.size(), 1000u);
        WriteFileBytes(dir.file(tag + "bomb.jpg"), bomb);
        EXPECT_EQ(LoadError(dir.file(tag + "bomb.jpg")), "Jpeg read error") << tag;
    }
}

// The coefficient memory follows the declared size: 3000 x 3000 at 4:4:4 needs 54 MB, more
// than the fixed bound that keeps tiny hostile files cheap. (The benchmark of hostile inputs
// decodes 10000 x 10000, 600 MB of coefficients.)
TEST(HostileImages, LargeProgressiveJpegDecodes) {
    TempDir dir;
    const std::string path = dir.file("large.jpg");
    WriteFileBytes(path, MakeJpeg(3000, 3000, true));
    std::unique_ptr<quill::CImage> image(quill::LoadImageFile(path, 1));
    ASSERT_TRUE(image && image->image);
    EXPECT_EQ(image->image->width, 3000);
    EXPECT_EQ(image->image->height, 3000);
    EXPECT_EQ(image->image->rows[2999][2999], 0xFF808080u);
}

TEST(HostileImages, OneBudgetForEveryImageOfAnOperation) {
    TempDir dir;
    const std::string png = dir.file("a.png"), jpg = dir.file("b.jpg"), bmp = FixturePath("bmp24.bmp");
    WriteFileBytes(png, PngWithChunk("tEXt", 1, 10, 10));
    WriteFileBytes(jpg, MakeJpeg(10, 10, false));
    std::unique_ptr<quill::CImage> probe(quill::LoadImageFile(bmp, 1));
    ASSERT_TRUE(probe && probe->image);
    const std::int64_t bmp_pixels = std::int64_t(probe->image->width) * probe->image->height;

    const std::vector<std::string> paths = {png, jpg, bmp};
    for (std::size_t last = 0; last < paths.size(); ++last) {
        // Room for all three but one pixel.
        quill::CPixelBudgetScope budget(100 + 100 + bmp_pixels - 1);
        quill::CPixelBudgetScope nested;  // shares the outer budget
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i != last) {
                EXPECT_EQ(LoadError(paths[i]), "") << paths[i];
            }
        }
        // The last image no longer fits, whatever its kind; the message names it.
        std::string refused;
        try {
            std::unique_ptr<quill::CImage> image(quill::LoadImageFile(paths[last], 1));
        } catch (const quill::PixelBudgetExceeded& e) {
            refused = e.Text();
        }
        EXPECT_NE(refused.find(NotLoaded(paths[last])), std::string::npos) << refused;
    }
    // Without a scope each image stands alone.
    EXPECT_EQ(LoadError(png), "");
    EXPECT_EQ(quill::RemainingPixels(), quill::DefaultPixelBudget());
}

TEST(HostileImages, NamedPipesAreRefusedWithoutBlocking) {
    TempDir dir;
    ::alarm(20);  // a reader that blocks ends the test here
    for (const char* name : {"pipe.png", "pipe.jpg", "pipe.bmp"}) {
        const std::string path = dir.file(name);
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        EXPECT_EQ(LoadError(path), "Cannot open files.") << name;
    }
    ::alarm(0);
}

}  // namespace
