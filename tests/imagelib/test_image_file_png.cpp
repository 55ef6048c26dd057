// The PNG reader and writer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "imagelib/image_file.h"
#include "test_image_file_util.h"

using namespace quill_test;

namespace {

// Takes ownership of what LoadPng returns. Format 1 is the one the reader fills in;
// FormatOtherThanOneIsNotRead shows that other values give null.
std::unique_ptr<quill::CImage> Load(const std::string& path, int format = 1) {
    return std::unique_ptr<quill::CImage>(quill::LoadPng(path, format));
}

// Gives the code of a CErrCodeException, or 0 when LoadPng returns without throwing, with or
// without an image. The loaded image is freed at once along with the temporary, and any other
// exception type escapes and fails the test.
int LoadError(const std::string& path) {
    try {
        Load(path);
    } catch (const quill::CErrCodeException& e) {
        return e.code;
    }
    return 0;
}

// Each call writes into its own fresh folder, which is removed with everything in it when dir goes
// out of scope.
int ErrorFor(const Bytes& file) {
    TempDir dir;
    WriteFileBytes(dir.file("x.png"), file);
    return LoadError(dir.file("x.png"));
}

// Lists the names in the folder without . and .., and gives an empty list for a folder that cannot
// be opened. The order is whatever readdir yields, so callers compare only against lists of at
// most one name.
std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

// An image whose every pixel differs in every byte.
std::unique_ptr<quill::image32> Pattern(int w, int h) {
    // Pixel (0,0) is 0x00000300, fully transparent yet with green 3, so the round trips also
    // require colour under zero alpha to survive. Pixel (1,0) is 0x2505030D.
    auto img = std::make_unique<quill::image32>();
    img->create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->rows[std::size_t(y)][x] = std::uint32_t((x * 37 + y * 11) & 255) << 24 |
                                           std::uint32_t((x * 5) & 255) << 16 |
                                           std::uint32_t((y * 9 + 3) & 255) << 8 |
                                           std::uint32_t((x ^ y) * 13 & 255);
    return img;
}

}  // namespace

// Every colour type and depth, with and without transparency chunks, plain and
// interlaced, against ImageMagick's decoding, or netpbm's for 16-bit files, whose
// channels are rounded to 8 bits (v * 255 / 65535 to the nearest) as netpbm does.
TEST(PngReader, FilesOfOtherProgramsMatchTheirDecoder) {
    const char* names[] = {
        "gray1", "gray2", "gray2_il", "gray2_trns", "gray4", "gray8", "gray8_il", "gray8_trns",
        "gray16", "gray16_trns", "graya8", "graya16", "rgb8", "rgb8_il", "rgb8_trns", "rgb16",
        "rgb16_trns", "rgba8", "rgba8_il", "rgba16", "rgba16_il", "pal1", "pal2", "pal4",
        "pal4_il", "pal4_trns", "pal4_alpha", "pal8",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto img = Load(FixturePath(std::string(name) + ".png"));
        ASSERT_TRUE(img && img->image);
        EXPECT_EQ(img->format, 1);
        EXPECT_EQ(img->image->width, 13);
        EXPECT_EQ(img->image->height, 7);
        // The .rgba fixture holds r, g, b, a bytes per pixel in row order, which are turned into
        // 0xAARRGGBB values for the comparison.
        const auto expected = FromRgbaBytes(ReadFileBytes(FixturePath(std::string(name) + ".rgba")));
        EXPECT_TRUE(SamePixels(expected, *img->image));
        // The transparency chunks really key something out.
        if (std::string(name).find("trns") != std::string::npos) {
            // Counts fully transparent pixels in the reference. A trns fixture that keyed out
            // nothing would fail here instead of passing SamePixels without testing transparency
            // at all.
            std::size_t clear = 0;
            for (auto p : expected)
                clear += (p >> 24) == 0;
            EXPECT_GT(clear, 0u);
        }
    }
}

// Every 16-bit value once: rounded to the nearest of 255 steps.
TEST(PngReader, SixteenBitChannelsAreRounded) {
    // The image is 256 × 256 = 65536 pixels, one for each 16-bit gray value in row order.
    auto img = Load(FixturePath("ramp16.png"));
    ASSERT_TRUE(img && img->image);
    ASSERT_EQ(img->image->width, 256);
    ASSERT_EQ(img->image->height, 256);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t v = 0; v < 65536; ++v) {
        // Adding 32767 before dividing rounds to the nearest step: v = 128 gives 65407 / 65535 =
        // 0, v = 129 gives 65662 / 65535 = 1, and 65535 gives 255. Since v * 255 stays below 2^24,
        // nothing overflows.
        const std::uint32_t g = (v * 255 + 32767) / 65535;
        expected.push_back(0xFF000000u | g << 16 | g << 8 | g);
    }
    EXPECT_TRUE(SamePixels(expected, *img->image));
}

TEST(PngReader, FormatOtherThanOneIsNotRead) {
    // Format 2 yields null without an exception. Format 0 with a missing file also yields null
    // rather than code 2, so the format is checked before the file is opened.
    EXPECT_EQ(Load(FixturePath("rgb8.png"), 2), nullptr);
    EXPECT_EQ(Load(FixturePath("no-such-file.png"), 0), nullptr);  // not even opened
}

TEST(PngReader, RefusalsGiveTheirCodes) {
    const Bytes good = ReadFileBytes(FixturePath("rgb8.png"));
    const auto chunks = PngChunks(good);
    ASSERT_EQ(chunks[0].type, "IHDR");
    const PngChunk ihdr = chunks[0];

    // IHDR data starts 8 bytes after the chunk's length field: width at +8, height at +12, bit
    // depth at +16 and colour type at +17. The CRC is recomputed, so only the changed field can
    // cause the refusal.
    auto with_ihdr = [&](std::uint32_t w, std::uint32_t h, int depth, int colour) {
        Bytes b = good;
        PutBe32(b, ihdr.at + 8, w);
        PutBe32(b, ihdr.at + 12, h);
        b[ihdr.at + 16] = std::uint8_t(depth);
        b[ihdr.at + 17] = std::uint8_t(colour);
        FixPngCrc(b, ihdr);
        return b;
    };
    // A single dimension of 65536 is refused even when the other one is small.
    EXPECT_EQ(ErrorFor(with_ihdr(65536, 7, 8, 2)), 1);
    EXPECT_EQ(ErrorFor(with_ihdr(13, 65536, 8, 2)), 1);
    // 16384 × 16384 is exactly 2^28, so one more row puts the image 16384 pixels over.
    EXPECT_EQ(ErrorFor(with_ihdr(16384, 16385, 8, 2)), 1);  // over 2^28 pixels
    // Each side fits in 31 bits, but their product does not fit in 32.
    EXPECT_EQ(ErrorFor(with_ihdr(0x7FFFFFFF, 0x7FFFFFFF, 8, 2)), 1);
    EXPECT_EQ(ErrorFor(with_ihdr(13, 7, 8, 5)), 1);   // no such colour type
    EXPECT_EQ(ErrorFor(with_ihdr(13, 7, 3, 2)), 1);   // no such depth
    EXPECT_EQ(ErrorFor(with_ihdr(14, 7, 8, 2)), 1);   // rows shorter than declared

    // Flips a bit in the second width byte without refreshing the CRC, so only the checksum
    // disagrees.
    Bytes bad_crc = good;
    bad_crc[ihdr.at + 9] ^= 1;
    EXPECT_EQ(ErrorFor(bad_crc), 1);

    // Every third data byte of each IDAT is scrambled and the CRC refreshed. Each chunk therefore
    // passes its checksum while its compressed content is damaged.
    for (const auto& c : chunks)
        if (c.type == "IDAT") {
            Bytes bad_data = good;
            for (std::size_t i = 0; i < c.length; i += 3)
                bad_data[c.at + 8 + i] ^= 0x5A;
            FixPngCrc(bad_data, c);
            EXPECT_EQ(ErrorFor(bad_data), 1);
        }

    Bytes bad_sig = good;
    // This is byte 1 of the 8-byte signature; the 5-byte cut below also ends inside the signature.
    bad_sig[1] = 'Q';
    EXPECT_EQ(ErrorFor(bad_sig), 1);
    EXPECT_EQ(ErrorFor(Bytes(good.begin(), good.begin() + 5)), 1);
    EXPECT_EQ(ErrorFor({}), 1);
    // A missing file is the only case here that gives code 2.
    EXPECT_EQ(LoadError(FixturePath("no-such-file.png")), 2);
}

namespace {

// The file with chunk c given new data (length and CRC made to match), or
// removed when data is null.
Bytes ReplaceChunk(const Bytes& file, const PngChunk& c, const Bytes* data) {
    // The new chunk is length, type, data and CRC, which is 12 bytes plus the data, with the CRC
    // taken over type and data. The rest of the file resumes after the old chunk's 12 + length
    // bytes. Replacing the 48-byte PLTE with 3 bytes makes the file 45 bytes shorter.
    Bytes out(file.begin(), file.begin() + std::ptrdiff_t(c.at));
    if (data) {
        Bytes chunk(12 + data->size(), 0);
        PutBe32(chunk, 0, std::uint32_t(data->size()));
        std::copy(c.type.begin(), c.type.end(), chunk.begin() + 4);
        std::copy(data->begin(), data->end(), chunk.begin() + 8);
        PutBe32(chunk, 8 + data->size(), Crc32(chunk.data() + 4, 4 + data->size()));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.insert(out.end(), file.begin() + std::ptrdiff_t(c.at + 12 + c.length), file.end());
    return out;
}

}  // namespace

TEST(PngReader, BadPalettes) {
    const Bytes good = ReadFileBytes(FixturePath("pal4.png"));
    // Left value-initialised, so the type stays empty and the assertion below fails if the file
    // has no PLTE. If there are several, the last PLTE found wins.
    PngChunk plte{};
    for (const auto& c : PngChunks(good))
        if (c.type == "PLTE")
            plte = c;
    ASSERT_EQ(plte.type, "PLTE");
    // 48 bytes are 16 entries of 3, the full palette of a 4-bit image.
    ASSERT_EQ(plte.length, 48u);

    EXPECT_EQ(ErrorFor(ReplaceChunk(good, plte, nullptr)), 1);  // no palette at all
    // 47 bytes are not a multiple of 3.
    const Bytes ragged(47, 0x40);
    EXPECT_EQ(ErrorFor(ReplaceChunk(good, plte, &ragged)), 1);  // not whole entries
    // 257 entries are one more than any palette can hold.
    const Bytes too_long(3 * 257, 0x40);
    EXPECT_EQ(ErrorFor(ReplaceChunk(good, plte, &too_long)), 1);

    // Indices past a short palette read as black, never past the table.
    const Bytes one{0x10, 0x20, 0x30};
    TempDir dir;
    WriteFileBytes(dir.file("short.png"), ReplaceChunk(good, plte, &one));
    auto img = Load(dir.file("short.png"));
    ASSERT_TRUE(img && img->image);
    const Bytes indices = ReadFileBytes(FixturePath("pal4.rgba"));  // only for the size
    // The .rgba fixture has 4 bytes per pixel, so its size divided by 4 is the pixel count.
    ASSERT_EQ(ImagePixels(*img->image).size() * 4, indices.size());
    // Index 0 maps to the single entry, 0x10 0x20 0x30 made opaque; every other index lies past
    // the table.
    for (auto p : ImagePixels(*img->image))
        EXPECT_TRUE(p == 0xFF102030u || p == 0xFF000000u) << std::hex << p;
}

TEST(PngReader, EveryTruncationIsRefused) {
    for (const char* name : {"pal4_trns.png", "rgba8_il.png", "gray16.png"}) {
        SCOPED_TRACE(name);
        const Bytes whole = ReadFileBytes(FixturePath(name));
        // Every cut through the signature and the header chunk, a cut on each side of
        // every chunk boundary, and a spread through the rest.
        std::vector<std::size_t> cuts;
        // The first 41 bytes are the 8-byte signature, the 25-byte IHDR chunk (12 + 13), and the
        // next chunk's length and type.
        for (std::size_t n = 0; n < 8 + 25 + 8; ++n)
            cuts.push_back(n);
        // Cuts fall just before and just after each chunk start, on each side of the end of its
        // type field, and just before its CRC.
        for (const auto& c : PngChunks(whole))
            for (std::size_t n : {c.at - 1, c.at + 1, c.at + 8, c.at + 9, c.at + 8 + c.length})
                cuts.push_back(n);
        // From byte 41 on, a cut at every eleventh byte, so cuts also land inside data and CRCs.
        for (std::size_t n = 41; n < whole.size(); n += 11)
            cuts.push_back(n);
        TempDir dir;
        const std::string path = dir.file("cut.png");
        for (std::size_t n : cuts) {
            // Cut points can reach the file size, and the whole file is not itself a truncation.
            if (n >= whole.size())
                continue;
            WriteFileBytes(path, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
            // Each cut must give code 1; unlike the JPEG reader, no partial image is accepted.
            ASSERT_EQ(LoadError(path), 1) << "cut at " << n;
        }
    }
}

TEST(PngWriter, WritesWhatTheReaderReadsBack) {
    TempDir dir;
    // A single pixel, a wide short image and a tall narrow one.
    for (auto [w, h] : {std::pair{1, 1}, {13, 7}, {64, 3}, {3, 70}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        quill::CImage source(Pattern(w, h).release());
        const std::string path = dir.file("out.png");
        // SavePng reports success by returning true; the failures tested below arrive as
        // CErrCodeException.
        ASSERT_TRUE(quill::SavePng(path, source));
        auto back = Load(path);
        ASSERT_TRUE(back && back->image);
        EXPECT_TRUE(SamePixels(ImagePixels(*source.image), *back->image));

        // 8-bit RGBA, not interlaced, with significant bits 8, 8, 8, 8, the bytes in
        // red, green, blue, alpha order.
        const Bytes file = ReadFileBytes(path);
        const auto chunks = PngChunks(file);
        ASSERT_EQ(chunks[0].type, "IHDR");
        // IHDR data starts at offset 16 (8 signature, 4 length, 4 type). Width is there, height at
        // 20, bit depth at 24, colour type at 25 and interlace method at 28; colour type 6 is
        // RGBA.
        EXPECT_EQ(BigEndian32(file, 16), std::uint32_t(w));
        EXPECT_EQ(BigEndian32(file, 20), std::uint32_t(h));
        EXPECT_EQ(file[24], 8);
        EXPECT_EQ(file[25], 6);
        EXPECT_EQ(file[28], 0);
        // The sBIT chunk must be present and must hold 8 for each of the four channels.
        bool sbit = false;
        for (const auto& c : chunks)
            if (c.type == "sBIT") {
                sbit = true;
                ASSERT_EQ(c.length, 4u);
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(file[c.at + 8 + std::size_t(i)], 8);
            }
        EXPECT_TRUE(sbit);
        EXPECT_EQ(FolderEntries(dir.path()).size(), 1u);  // no temporary file left behind
    }
}

TEST(PngWriter, NoImageWritesNothing) {
    TempDir dir;
    // With no image, SavePng returns false instead of throwing, and it creates no file.
    quill::CImage empty(nullptr);
    EXPECT_FALSE(quill::SavePng(dir.file("none.png"), empty));
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A failed write leaves neither a partial file nor a temporary one, and an existing
// file keeps its content.
TEST(PngWriter, FailureLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("keep.png");
    WriteFileBytes(path, Bytes{1, 2, 3});
    // A 0 × 0 image makes SavePng throw code 1.
    quill::CImage zero(new quill::image32);
    zero.image->create(0, 0);
    int code = 0;
    try {
        quill::SavePng(path, zero);
    } catch (const quill::CErrCodeException& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"keep.png"});

    // The same failure with no file in place must not create one.
    std::remove(path.c_str());
    code = 0;
    try {
        quill::SavePng(path, zero);
    } catch (const quill::CErrCodeException& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(FolderEntries(dir.path()).empty());

    // Replacing succeeds once the image is good.
    quill::CImage good(Pattern(4, 4).release());
    // The same name, now holding three junk bytes, is replaced by a readable PNG.
    WriteFileBytes(path, Bytes{1, 2, 3});
    EXPECT_TRUE(quill::SavePng(path, good));
    auto back = Load(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(SamePixels(ImagePixels(*good.image), *back->image));
}

TEST(PngWriter, TargetThatCannotBeMadeIsCannotOpen) {
    TempDir dir;
    quill::CImage good(Pattern(2, 2).release());
    int code = 0;
    try {
        // The parent folder does not exist, so the result is code 2 and nothing appears in dir.
        quill::SavePng(dir.file("missing/x.png"), good);
    } catch (const quill::CErrCodeException& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(FolderEntries(dir.path()).empty());

    // A folder in the way: the finished file cannot take its place, and goes.
    ASSERT_EQ(::mkdir(dir.file("taken.png").c_str(), 0755), 0);
    code = 0;
    try {
        quill::SavePng(dir.file("taken.png"), good);
    } catch (const quill::CErrCodeException& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 2);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"taken.png"});
}

// Names are UTF-8 bytes handed to the system unchanged.
TEST(PngWriter, Utf8NamesRoundTrip) {
    TempDir dir;
    // The name is made of non-ASCII UTF-8 bytes. The listing must return exactly the same bytes,
    // and LoadImageFile with format 1 must read the file back.
    const std::string path = dir.file("\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.png");
    quill::CImage good(Pattern(3, 2).release());
    ASSERT_TRUE(quill::SavePng(path, good));
    EXPECT_EQ(FolderEntries(dir.path()),
              std::vector<std::string>{"\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.png"});
    std::unique_ptr<quill::CImage> back(quill::LoadImageFile(path, 1));
    ASSERT_TRUE(back);
    EXPECT_TRUE(SamePixels(ImagePixels(*good.image), *back->image));
}
