// The JPEG reader, against djpeg's output made with the same library settings.
#include <gtest/gtest.h>

#include <memory>

#include "imagelib/image_file.h"
#include "platform/message_text.h"
#include "test_image_file_util.h"

using namespace quill_test;

namespace {

std::unique_ptr<quill::CImage> Load(const std::string& path) {
    return std::unique_ptr<quill::CImage>(quill::LoadJpeg(path, 1));
}

// "ok", "code N" or the message text.
std::string Outcome(const std::string& path) {
    try {
        auto img = Load(path);
        return img && img->image ? "ok" : "null";
    } catch (const quill::CErrCodeException& e) {
        return "code " + std::to_string(e.code);
    } catch (const MessageText& e) {
        return e.what();
    }
}

std::string OutcomeFor(const Bytes& file) {
    TempDir dir;
    WriteFileBytes(dir.file("x.jpg"), file);
    return Outcome(dir.file("x.jpg"));
}

}  // namespace

TEST(JpegReader, MatchesDjpegByteForByte) {
    for (const char* name : {"jpeg_baseline", "jpeg_progressive", "jpeg_444",
                             "jpeg_422_progressive", "jpeg_restart"}) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        const auto expected = ReadPpm(FixturePath(std::string(name) + ".ppm"), &w, &h);
        auto img = Load(FixturePath(std::string(name) + ".jpg"));
        ASSERT_TRUE(img && img->image);
        EXPECT_EQ(img->format, 1);
        EXPECT_EQ(img->image->width, w);
        EXPECT_EQ(img->image->height, h);
        EXPECT_TRUE(SamePixels(expected, *img->image));
    }
}

TEST(JpegReader, RefusalsGiveTheirErrors) {
    EXPECT_EQ(Outcome(FixturePath("jpeg_gray.jpg")), "code 1");
    EXPECT_EQ(Outcome(FixturePath("jpeg_cmyk.jpg")), "code 1");
    EXPECT_EQ(Outcome(FixturePath("no-such-file.jpg")), "code 2");
    EXPECT_EQ(Outcome(FixturePath("bmp24.bmp")), "Jpeg read error");  // not a JPEG file
    EXPECT_EQ(OutcomeFor({}), "Jpeg read error");
    EXPECT_EQ(OutcomeFor({0xFF, 0xD8}), "Jpeg read error");

    // A frame header declaring more than 2^28 pixels is refused before anything is
    // allocated for it.
    Bytes big = ReadFileBytes(FixturePath("jpeg_baseline.jpg"));
    bool patched = false;
    for (std::size_t i = 2; i + 9 < big.size(); ++i)
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {
            big[i + 5] = 0xFF;  // height 65280 + ...
            big[i + 7] = 0xFF;  // width 65280 + ...
            patched = true;
            break;
        }
    ASSERT_TRUE(patched);
    EXPECT_EQ(OutcomeFor(big), "code 1");

    // Under the pixel limit, but a progressive file declaring far more blocks than its scan
    // data could code.
    Bytes prog = ReadFileBytes(FixturePath("jpeg_progressive.jpg"));
    patched = false;
    for (std::size_t i = 2; i + 9 < prog.size(); ++i)
        if (prog[i] == 0xFF && prog[i + 1] == 0xC2) {
            prog[i + 5] = 15000 >> 8;
            prog[i + 6] = 15000 & 255;
            prog[i + 7] = 15000 >> 8;
            prog[i + 8] = 15000 & 255;
            patched = true;
            break;
        }
    ASSERT_TRUE(patched);
    EXPECT_EQ(OutcomeFor(prog), "Jpeg read error");
}

// Cuts inside the headers are errors; later cuts read as far as the data goes (libjpeg
// only warns about a premature end). Nothing else may come out.
TEST(JpegReader, TruncatedFiles) {
    for (const char* name : {"jpeg_baseline.jpg", "jpeg_progressive.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes whole = ReadFileBytes(FixturePath(name));
        std::size_t scan_start = 0;
        for (std::size_t i = 2; i + 1 < whole.size(); ++i)
            if (whole[i] == 0xFF && whole[i + 1] == 0xDA) {
                scan_start = i;
                break;
            }
        ASSERT_GT(scan_start, 0u);
        TempDir dir;
        const std::string path = dir.file("cut.jpg");
        for (std::size_t n = 0; n < whole.size(); n += n < scan_start + 16 ? 1 : 13) {
            WriteFileBytes(path, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
            const std::string got = Outcome(path);
            if (n < scan_start) {
                ASSERT_EQ(got, "Jpeg read error") << "cut at " << n;
            } else {
                ASSERT_TRUE(got == "ok" || got == "Jpeg read error") << "cut at " << n << ": " << got;
            }
        }
    }
}

TEST(JpegReader, DamagedScanDataNeverEscapes) {
    const Bytes whole = ReadFileBytes(FixturePath("jpeg_progressive.jpg"));
    TempDir dir;
    const std::string path = dir.file("bad.jpg");
    for (std::size_t at = 20; at < whole.size(); at += 29) {
        Bytes b = whole;
        b[at] ^= 0xA5;
        b[at + 1 < b.size() ? at + 1 : at] ^= 0x3C;
        WriteFileBytes(path, b);
        const std::string got = Outcome(path);
        ASSERT_TRUE(got == "ok" || got == "Jpeg read error" || got == "code 1")
            << "damage at " << at << ": " << got;
    }
}
