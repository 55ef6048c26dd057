/*
 * Exercises the file-backed stream, which OpenFileStream opens from a path and an integer mode.
 * The returned CStream is owned by the caller, held in a unique_ptr here, and null on failure. The
 * tests pin Seek's origin codes, the counts Read and Write return, and how a stream without a file
 * behaves. Files live in a TempDir and are written and read back through the shared test helpers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imagelib/stream.h"
#include "test_image_file_util.h"

using namespace quill_test;

// Mode 1 opens for reading, and Seek origin 1 counts from the start, so Seek(10, 1) leaves Tell at
// 10.
TEST(FileStream, ReadSeekTellSize) {
    TempDir dir;
    Bytes data;
    for (int i = 0; i < 40; ++i)
        data.push_back(std::uint8_t(i));
    WriteFileBytes(dir.file("s.bin"), data);

    std::unique_ptr<quill::CStream> s(quill::OpenFileStream(dir.file("s.bin"), 1));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->Seek(10, 1));
    EXPECT_EQ(s->Size(), 40);
    EXPECT_EQ(s->Tell(), 10);  // Size leaves the position alone
    std::uint8_t buf[8] = {};
    EXPECT_EQ(s->Read(buf, 4), 4);
    EXPECT_EQ(buf[0], 10);
    EXPECT_EQ(buf[3], 13);
    EXPECT_TRUE(s->Seek(-5, 2));  // from the end
    EXPECT_EQ(s->Tell(), 35);
    EXPECT_TRUE(s->Seek(-3, 0));  // any other origin: from here
    EXPECT_EQ(s->Tell(), 32);
    EXPECT_EQ(s->Read(buf, 8), 8);
    EXPECT_EQ(s->Read(buf, 8), 0);  // at the end: a short count
    // A position before the start is refused.
    EXPECT_FALSE(s->Seek(-1, 1));
    EXPECT_EQ(s->Write(buf, 4), 0);  // opened for reading
}

TEST(FileStream, Modes) {
    TempDir dir;
    const std::string path = dir.file("m.bin");
    {
        std::unique_ptr<quill::CStream> w(quill::OpenFileStream(path, 2));
        ASSERT_TRUE(w);
        const char text[] = "a\nb\r\n";
        EXPECT_EQ(w->Write(text, 5), 5);
        EXPECT_EQ(w->Tell(), 5);
    }
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'a', '\n', 'b', '\r', '\n'}));  // no translation
    // Every mode tried here other than 2, including 0 and -7, opens the file read-only and does
    // not truncate it.
    for (int mode : {0, 1, 3, -7}) {
        SCOPED_TRACE(mode);
        std::unique_ptr<quill::CStream> r(quill::OpenFileStream(path, mode));
        ASSERT_TRUE(r);
        char c = 0;
        EXPECT_EQ(r->Read(&c, 1), 1);
        EXPECT_EQ(c, 'a');
        EXPECT_EQ(r->Write("x", 1), 0);
    }
    EXPECT_EQ(ReadFileBytes(path).size(), 5u);
    EXPECT_EQ(quill::OpenFileStream(dir.file("missing.bin"), 1), nullptr);
    EXPECT_EQ(quill::OpenFileStream(dir.file("no/such/folder.bin"), 2), nullptr);
}

TEST(FileStream, WithoutAFileEverythingFails) {
    quill::CBasicStream s(nullptr);
    char c = 0;
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Write(&c, 1), 0);
    EXPECT_FALSE(s.Seek(0, 1));
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_EQ(s.Size(), 0);
}
