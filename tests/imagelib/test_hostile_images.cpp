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
// bytes may declare hundreds of megapixels of one colour, as a valid one-colour file does.
TEST(HostileImages, ArithmeticJpegDeclaringFarMoreThanItHoldsIsBoundedByTheBudget) {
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
    // A few hundred bytes declaring 191 M pixels, within the per-image limit. It costs what
    // a valid one-colour file of that size costs, in one scan its pixels and, progressive,
    // 1.15 GB of coefficients as well: the budget bounds both.
    for (bool progressive : {false, true}) {
        Bytes bomb = MakeJpeg(16, 16, progressive, false, true);
        DeclareJpegSize(bomb, 3840, 49919);
        ASSERT_LT(bomb.size(), 1000u);
        const std::string path = dir.file("bomb.jpg");
        WriteFileBytes(path, bomb);
        const std::int64_t coefficients = progressive ? std::int64_t(3840 / 8) * (49919 / 8 + 1) * 3 * 64 * 2 / 4 : 0;
        quill::CPixelBudgetScope budget(std::int64_t(3840) * 49919 + coefficients - 1);
        EXPECT_NE(LoadError(path).find(NotLoaded(path)), std::string::npos) << progressive;
    }
}

// Valid files of one colour: arithmetic coding spends next to nothing on them, a few
// hundred bytes whatever the size, progressive or not, with refinement scans or without.
// They decode as the library alone decodes them. At 6784 x 6784 their coefficients pass
// 256 MiB. One test per file: the large ones take seconds each.
struct FlatJpegCase {
    int side;
    bool progressive, spectral_only;
};

class FlatArithmeticJpeg : public ::testing::TestWithParam<FlatJpegCase> {};

TEST_P(FlatArithmeticJpeg, LoadsAsTheLibraryDecodesIt) {
    const FlatJpegCase c = GetParam();
    const int side = c.side;
    TempDir dir;
    JpegOptions options;
    options.arithmetic = true;
    options.progressive = c.progressive;
    if (c.spectral_only)
        options.scans = SpectralSelectionScans();
    const Bytes file = MakeJpeg(side, side, options);
    ASSERT_LT(file.size(), 400u);
    const std::string path = dir.file("flat.jpg");
    WriteFileBytes(path, file);
    std::unique_ptr<quill::CImage> image(quill::LoadImageFile(path, 1));
    ASSERT_TRUE(image && image->image) << LoadError(path);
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
    EXPECT_EQ(differing_rows, 0);
}

INSTANTIATE_TEST_SUITE_P(HostileImages, FlatArithmeticJpeg,
                         ::testing::Values(FlatJpegCase{2200, false, false}, FlatJpegCase{2200, true, false},
                                           FlatJpegCase{4096, false, false}, FlatJpegCase{4096, true, false},
                                           FlatJpegCase{6784, true, false}, FlatJpegCase{6784, false, true}),
                         [](const ::testing::TestParamInfo<FlatJpegCase>& info) {
                             const FlatJpegCase& c = info.param;
                             return std::to_string(c.side) +
                                    (c.spectral_only ? "_spectral_selection" : c.progressive ? "_progressive" : "_sequential");
                         });

// The Huffman bound counts the entropy-coded bytes after each start of scan: comment
// segments of padding add nothing, and a valid file with them still loads whole.
TEST(HostileImages, JpegPaddingIsNotScanData) {
    TempDir dir;
    // Huffman blocks take a bit each; each file is padded past what the bound asks, its scan
    // data made for 16 x 16 and its header declaring 2048 x 2048.
    for (bool progressive : {false, true}) {
        const std::size_t needed = std::size_t(2048 / 8) * (2048 / 8) * 3 / 8;
        Bytes bomb = MakeJpeg(16, 16, progressive);
        DeclareJpegSize(bomb, 2048, 2048);
        PadJpeg(bomb, needed + needed / 4);
        const std::string path = dir.file("bomb.jpg");
        WriteFileBytes(path, bomb);
        EXPECT_EQ(LoadError(path), "Jpeg read error") << progressive;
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

// Each scan walks the blocks of its components again. Together the scans may visit 32 full
// passes over the image's blocks, or 2^24 blocks when that is more; no encoder writes more
// than a few dozen scans, and past 1000 a file is refused before it is decoded.
//
// The files are 16 x 16 progressive, their header declaring a larger side, their last scan
// (the luma's last refinement) repeated. The library's script visits 14 times the luma's
// blocks at 4:4:4 and 8 times at 4:2:0; each repeat adds them once more. A pass is three
// times the luma's blocks at 4:4:4, one and a half at 4:2:0.
TEST(HostileImages, JpegScansAreLimited) {
    TempDir dir;
    struct Case {
        bool arithmetic;
        int luma_sampling;  // 1: 4:4:4, 2: 4:2:0
        int declared;       // 0: as made, 16 x 16
        std::size_t scans;
        const char* outcome;
    };
    for (const Case c : {Case{false, 1, 0, 1000, ""}, Case{true, 1, 0, 1000, ""},
                         Case{false, 1, 0, 1001, "Jpeg read error"}, Case{true, 1, 0, 1001, "Jpeg read error"},
                         Case{true, 1, 4096, 2000, "Jpeg read error"},
                         // 512^2 luma blocks: 32 passes are (92 + 4) of them.
                         Case{true, 1, 4096, 92, ""}, Case{true, 1, 4096, 93, "Jpeg read error"},
                         // 640^2 luma blocks at 4:2:0: 32 passes are (50 - 2) of them.
                         Case{true, 2, 5120, 50, ""}, Case{true, 2, 5120, 51, "Jpeg read error"},
                         // 256^2 luma blocks: 32 passes are less than the floor, 2^24 = (252 + 4) of them.
                         Case{true, 1, 2048, 252, ""}, Case{true, 1, 2048, 253, "Jpeg read error"}}) {
        JpegOptions options;
        options.progressive = true;
        options.noise = true;
        options.arithmetic = c.arithmetic;
        options.luma_h = options.luma_v = c.luma_sampling;
        Bytes file = MakeJpeg(16, 16, options);
        if (c.declared)
            DeclareJpegSize(file, c.declared, c.declared);
        RepeatLastJpegScan(file, c.scans);
        ASSERT_EQ(FindJpegScans(file).size(), c.scans);
        const std::string path = dir.file("scans.jpg");
        WriteFileBytes(path, file);
        EXPECT_EQ(LoadError(path), c.outcome)
            << c.arithmetic << " " << c.luma_sampling << " " << c.declared << " " << c.scans;
    }
}

// The scans' visits are known from their headers: a file of many scans over a large
// declared image is refused before anything is charged or decoded.
// Also behind a segment whose length field says 0 (or 1): the library steps over such a
// segment's two length bytes and reads on, so the count of scans must not stop there.
TEST(HostileImages, JpegOfManyScansOverALargeImageIsRefusedAtOnce) {
    TempDir dir;
    for (const int emptySegmentLength : {-1, 0, 1})
        for (bool arithmetic : {false, true}) {
            Bytes file = MakeJpeg(16, 16, true, true, arithmetic);
            DeclareJpegSize(file, 4096, 4096);
            if (!arithmetic)  // past the Huffman bound: a bit a block
                PadFirstJpegScan(file, 512 * 512 * 3 / 8);
            RepeatLastJpegScan(file, 300);
            if (emptySegmentLength >= 0) {
                const std::uint8_t segment[] = {0xFF, 0xE1, 0x00, std::uint8_t(emptySegmentLength)};
                file.insert(file.begin() + 2, std::begin(segment), std::end(segment));
            }
            const std::string path = dir.file("scans.jpg");
            WriteFileBytes(path, file);
            quill::CPixelBudgetScope budget;
            EXPECT_EQ(LoadError(path), "Jpeg read error") << arithmetic << " " << emptySegmentLength;
            EXPECT_EQ(budget.Used(), 0) << arithmetic << " " << emptySegmentLength;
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
