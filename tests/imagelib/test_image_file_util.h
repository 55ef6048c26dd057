// Helpers shared by the image reader and writer tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "imagelib/image.h"

namespace quill_test {

using Bytes = std::vector<std::uint8_t>;

// Fixtures live in an images folder under the path that the QUILL_TEST_DATA macro gives.
inline std::string FixturePath(const std::string& name) {
    return std::string(QUILL_TEST_DATA) + "/images/" + name;
}

// A missing or unreadable file records a non-fatal failure and gives no bytes, because the failed
// stream yields an empty range.
inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ASSERT_TRUE here ends only this helper, not the calling test; the failure is recorded but the
// caller keeps running.
inline void WriteFileBytes(const std::string& path, const Bytes& data) {
    // A new file rather than a truncated one: ext4 flushes truncated files on close.
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A fresh folder per test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // TMPDIR is used only when it is set and non-empty. mkdtemp replaces the six X's in place,
        // hence the writable buffer with its NUL.
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quill-img-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        const char* made = ::mkdtemp(buf.data());
        // On failure path_ stays empty, and the destructor then removes nothing.
        path_ = made ? made : "";
    }
    ~TempDir() {
        // The error_code form of remove_all does not throw, so a failed cleanup cannot escape the
        // destructor.
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    // Not copyable, so only one object ever removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Pixels of an image as 0xAARRGGBB values built from r, g, b, a byte quadruples.
inline std::vector<std::uint32_t> FromRgbaBytes(const Bytes& rgba) {
    std::vector<std::uint32_t> out;
    // Bytes 0x10 0x20 0x30 0x40 become 0x40102030. A trailing group shorter than four bytes is
    // dropped.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        out.push_back(std::uint32_t(rgba[i + 3]) << 24 | std::uint32_t(rgba[i]) << 16 |
                      std::uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    return out;
}

// Rows run top to bottom and pixels left to right, the same order as the fixture files.
inline std::vector<std::uint32_t> ImagePixels(const quill::image32& img) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            out.push_back(img.rows[std::size_t(y)][x]);
    return out;
}

// Compares whole images and reports the first differing pixel.
inline ::testing::AssertionResult SamePixels(const std::vector<std::uint32_t>& expected,
                                             const quill::image32& img) {
    const auto got = ImagePixels(img);
    if (got.size() != expected.size())
        return ::testing::AssertionFailure()
               << "pixel count " << got.size() << " != expected " << expected.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i]) {
            std::ostringstream s;
            // Turns the index into a position: with width 13, index 27 is (1, 2).
            s << std::hex << "pixel (" << std::dec << i % std::size_t(img.width) << ", "
              << i / std::size_t(img.width) << ") is 0x" << std::hex << got[i]
              << ", expected 0x" << expected[i];
            return ::testing::AssertionFailure() << s.str();
        }
    return ::testing::AssertionSuccess();
}

// Binary PPM (P6, maxval 255) as opaque pixels; width and height returned.
inline std::vector<std::uint32_t> ReadPpm(const std::string& path, int* width, int* height) {
    const Bytes data = ReadFileBytes(path);
    std::size_t pos = 0;
    // A token is a run of non-space bytes after any leading spaces are skipped; at the end of the
    // data it is an empty string.
    auto token = [&]() {
        while (pos < data.size() && std::isspace(data[pos]))
            ++pos;
        std::string t;
        while (pos < data.size() && !std::isspace(data[pos]))
            t += char(data[pos++]);
        return t;
    };
    EXPECT_EQ(token(), "P6");
    *width = std::stoi(token());
    *height = std::stoi(token());
    EXPECT_EQ(token(), "255");
    ++pos;  // the single white-space byte before the samples
    std::vector<std::uint32_t> out;
    // Stops at width × height pixels or when fewer than three bytes remain. Short data gives a
    // shorter list, which SamePixels reports as a count mismatch.
    for (; pos + 2 < data.size() && out.size() < std::size_t(*width) * std::size_t(*height); pos += 3)
        out.push_back(0xFF000000u | std::uint32_t(data[pos]) << 16 |
                      std::uint32_t(data[pos + 1]) << 8 | data[pos + 2]);
    return out;
}

inline void PutLe16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
inline void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// PNG stores lengths, sizes and CRCs most significant byte first.
inline std::uint32_t BigEndian32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
inline void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// The CRC of PNG chunks (ISO 3309), bit by bit.
inline std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    // Starts from all ones and inverts the result. For each bit the value shifts right, and 0u -
    // (c & 1) is all ones only when the dropped bit was 1, so the polynomial is XORed in only
    // then.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c ^ 0xFFFFFFFFu;
}

struct PngChunk {
    std::size_t at;  // offset of the length field
    std::string type;
    // Length of the data alone; the whole chunk spans 12 + length bytes.
    std::uint32_t length;
};

inline std::vector<PngChunk> PngChunks(const Bytes& b) {
    std::vector<PngChunk> out;
    // Starts after the 8-byte signature and stops once fewer than 12 bytes remain. A chunk whose
    // data runs past the end is still listed.
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t len = BigEndian32(b, at);
        out.push_back({at, std::string(b.begin() + std::ptrdiff_t(at + 4), b.begin() + std::ptrdiff_t(at + 8)), len});
        at += 12 + std::size_t(len);
    }
    return out;
}

// Recomputes the CRC of the chunk at the given offset after its data was changed.
inline void FixPngCrc(Bytes& b, const PngChunk& c) {
    // The CRC covers the type and the data, and is stored right after the data.
    PutBe32(b, c.at + 8 + c.length, Crc32(b.data() + c.at + 4, 4 + std::size_t(c.length)));
}

}  // namespace quill_test
