// Choosing the reader by the file name.
#include <gtest/gtest.h>

#include <memory>

#include "imagelib/image_file.h"
#include "platform/message_text.h"
#include "test_image_file_util.h"

using namespace quill_test;

namespace {

// "null", "ok WxH", "code N" or the message text.
std::string Outcome(const std::string& path) {
    try {
        std::unique_ptr<quill::CImage> img(quill::LoadImageFile(path, 1));
        if (!img)
            return "null";
        return "ok " + std::to_string(img->image->width) + "x" + std::to_string(img->image->height);
    } catch (const quill::CErrCodeException& e) {
        return "code " + std::to_string(e.code);
    } catch (const MessageText& e) {
        return e.what();
    }
}

}  // namespace

TEST(LoadImageFile, ChoosesTheReaderByExtensionInAnyCase) {
    TempDir dir;
    auto copy = [&](const char* fixture, const std::string& as) {
        WriteFileBytes(dir.file(as), ReadFileBytes(FixturePath(fixture)));
        return dir.file(as);
    };
    EXPECT_EQ(Outcome(copy("rgb8.png", "Tex.PNG")), "ok 13x7");
    EXPECT_EQ(Outcome(copy("jpeg_baseline.jpg", "photo.JPEG")), "ok 37x19");
    EXPECT_EQ(Outcome(copy("jpeg_baseline.jpg", "a.jpe")), "ok 37x19");
    EXPECT_EQ(Outcome(copy("jpeg_baseline.jpg", "b.Jpg")), "ok 37x19");
    EXPECT_EQ(Outcome(copy("bmp24.bmp", "c.bMp")), "ok 13x7");
    // The extension decides, not the content.
    EXPECT_EQ(Outcome(copy("bmp24.bmp", "d.jpg")), "Jpeg read error");
    EXPECT_EQ(Outcome(copy("rgb8.png", "e.bmp")), "code 5");
}

TEST(LoadImageFile, OtherNamesAreNotOpened) {
    // None of these exist: a reader would report code 2.
    for (const char* name : {"a.tga", "readme.txt", "", "p", "ng", ".pn", "x.pngx", "x.jpegs",
                             "bmp", "jpeg", "x.jp", "x.png/"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Outcome(std::string("/nonexistent-folder/") + name), "null");
        EXPECT_EQ(Outcome(name), "null");
    }
    // Names no longer than the extension itself.
    EXPECT_EQ(Outcome(".png"), "code 2");
    EXPECT_EQ(Outcome(".jpe"), "code 2");
    EXPECT_EQ(Outcome(".BMP"), "code 2");
}
