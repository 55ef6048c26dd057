// Small files that declare huge images, budgets shared by several images, and named pipes
// where images belong. The hostile files are made here, not stored.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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
// bytes may declare hundreds of megapixels of one colour.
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

        // Cut short, it still loads, its missing rows filled, as a Huffman file does.
        Bytes cut = MakeJpeg(64, 64, progressive, true, true);
        cut.resize(cut.size() * 3 / 4);
        WriteFileBytes(dir.file(tag + "cut.jpg"), cut);
        EXPECT_EQ(LoadError(dir.file(tag + "cut.jpg")), "") << tag;
    }
    // About 120 bytes declaring 191 M pixels, within the per-image limit. Progressive, it
    // would fill 1.15 GB of coefficients from nothing and is refused before anything is
    // decoded; in one scan it costs no more than its pixels, which the budget bounds.
    Bytes bomb = MakeJpeg(16, 16, true, false, true);
    DeclareJpegSize(bomb, 3840, 49919);
    ASSERT_LT(bomb.size(), 1000u);
    WriteFileBytes(dir.file("pbomb.jpg"), bomb);
    EXPECT_EQ(LoadError(dir.file("pbomb.jpg")), "Jpeg read error");

    bomb = MakeJpeg(16, 16, false, false, true);
    DeclareJpegSize(bomb, 3840, 49919);
    ASSERT_LT(bomb.size(), 1000u);
    WriteFileBytes(dir.file("sbomb.jpg"), bomb);
    quill::CPixelBudgetScope budget(std::int64_t(3840) * 49919 - 1);
    EXPECT_NE(LoadError(dir.file("sbomb.jpg")).find(NotLoaded(dir.file("sbomb.jpg"))), std::string::npos);
}

// Valid files of one colour: arithmetic coding spends next to nothing on them, a few
// hundred bytes in one scan whatever the size. They decode as the library alone decodes them.
TEST(HostileImages, FlatArithmeticJpegsLoad) {
    TempDir dir;
    for (int side : {2200, 4096})
        for (bool progressive : {false, true}) {
            const std::string tag = std::to_string(side) + (progressive ? "p" : "s");
            const Bytes file = MakeJpeg(side, side, progressive, false, true);
            if (!progressive) {
                ASSERT_LT(file.size(), 400u) << tag;
            }
            const std::string path = dir.file(tag + ".jpg");
            WriteFileBytes(path, file);
            std::unique_ptr<quill::CImage> image(quill::LoadImageFile(path, 1));
            ASSERT_TRUE(image && image->image) << tag;
            ASSERT_EQ(image->image->width, side);
            ASSERT_EQ(image->image->height, side);
            int differing_rows = 0;
            DecodeJpegRows(file, [&](int y, const std::uint8_t* rgb) {
                const std::uint32_t* row = image->image->rows[y];
                for (int x = 0; x < side; ++x, rgb += 3)
                    if (row[x] != (0xFF000000u | std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2])) {
                        ++differing_rows;
                        break;
                    }
            });
            EXPECT_EQ(differing_rows, 0) << tag;
        }
}

// The bounds count the entropy-coded bytes after each start of scan: comment segments of
// padding add nothing, and a valid file with them still loads whole.
TEST(HostileImages, JpegPaddingIsNotScanData) {
    TempDir dir;
    struct Case {
        bool progressive, arithmetic;
        int side;  // declared; the scan data is for 16 x 16
    };
    // Huffman blocks take a bit each; an arithmetic file whose coefficients would take
    // 1.6 GB takes a bit for every 64 blocks. Each is padded past what the bound asks.
    for (const Case c : {Case{false, false, 2048}, Case{true, false, 2048}, Case{true, true, 16384}}) {
        const std::size_t blocks = std::size_t(c.side / 8) * (c.side / 8) * 3;
        const std::size_t needed = blocks / (c.arithmetic ? 64 : 1) / 8;
        Bytes bomb = MakeJpeg(16, 16, c.progressive, false, c.arithmetic);
        DeclareJpegSize(bomb, c.side, c.side);
        PadJpeg(bomb, needed + needed / 4);
        const std::string path = dir.file("bomb.jpg");
        WriteFileBytes(path, bomb);
        EXPECT_EQ(LoadError(path), "Jpeg read error") << c.progressive << c.arithmetic;
    }
    for (bool progressive : {false, true})
        for (bool arithmetic : {false, true}) {
            const Bytes plain = MakeJpeg(64, 48, progressive, true, arithmetic);
            Bytes padded = plain;
            PadJpeg(padded, plain.size() + 200000);
            WriteFileBytes(dir.file("plain.jpg"), plain);
            WriteFileBytes(dir.file("padded.jpg"), padded);
            std::unique_ptr<quill::CImage> a(quill::LoadImageFile(dir.file("plain.jpg"), 1));
            std::unique_ptr<quill::CImage> b(quill::LoadImageFile(dir.file("padded.jpg"), 1));
            ASSERT_TRUE(a && b);
            for (int y = 0; y < 48; ++y)
                ASSERT_EQ(0, std::memcmp(a->image->rows[y], b->image->rows[y], 64 * 4)) << progressive << arithmetic;
        }
}

// A file decoded through a whole-image coefficient buffer (64 coefficients of 2 bytes per
// block) charges it to the budget with the image, as pixels of 4 bytes, while it lives.
TEST(HostileImages, JpegCoefficientBuffersCountAgainstTheBudget) {
    TempDir dir;
    const std::int64_t side = 1024, pixels = side * side;
    for (bool progressive : {false, true}) {
        const std::string path = dir.file(progressive ? "p.jpg" : "s.jpg");
        WriteFileBytes(path, MakeJpeg(int(side), int(side), progressive));
        const std::int64_t coefficients = progressive ? (side / 8) * (side / 8) * 3 * 64 * 2 / 4 : 0;
        {
            quill::CPixelBudgetScope budget(pixels + coefficients - 1);
            EXPECT_NE(LoadError(path).find(NotLoaded(path)), std::string::npos) << progressive;
        }
        quill::CPixelBudgetScope budget(pixels + coefficients);
        EXPECT_EQ(LoadError(path), "") << progressive;
        // The buffer is given back once the image is decoded; the image stays charged.
        EXPECT_EQ(budget.Used(), pixels) << progressive;
    }
}

// Each scan walks the whole coefficient buffer again; no encoder writes more than a few
// dozen, and past 1000 a file is refused before it is decoded.
TEST(HostileImages, JpegScansAreLimited) {
    TempDir dir;
    struct Case {
        bool arithmetic;
        int declared;  // 0: as made, 16 x 16
        std::size_t scans;
        const char* outcome;
    };
    for (const Case c : {Case{false, 0, 1000, ""}, Case{true, 0, 1000, ""},
                         Case{false, 0, 1001, "Jpeg read error"}, Case{true, 0, 1001, "Jpeg read error"},
                         Case{true, 4096, 2000, "Jpeg read error"}}) {
        Bytes file = MakeJpeg(16, 16, true, true, c.arithmetic);
        if (c.declared)
            DeclareJpegSize(file, c.declared, c.declared);
        RepeatLastJpegScan(file, c.scans);
        ASSERT_EQ(FindJpegScans(file).size(), c.scans);
        const std::string path = dir.file("scans.jpg");
        WriteFileBytes(path, file);
        EXPECT_EQ(LoadError(path), c.outcome) << c.arithmetic << " " << c.scans;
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
