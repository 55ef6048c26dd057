// The INI reader and writer under the settings: order kept, value forms, atomic writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ini_file.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A unique directory under /tmp, removed with everything in it when the test ends; the error_code
// keeps a failed removal from throwing.
struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/quill-ini-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

TEST(IniFile, ParseDecimalTable) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},          {"42", true, 42},         {"-7", true, -7},     {"+8", true, 8},
        {" 12 ", true, 12},      {"2147483647", true, 2147483647},             {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"", false, 0},          {"abc", false, 0},    {"1x", false, 0},
        {"0x10", false, 0},      {"+-1", false, 0},        {"1.0", false, 0},    {"-", false, 0},
    };
    for (const Case& c : cases) {
        const auto v = ParseDecimalInt32(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
}

TEST(IniFile, ReadsSectionsKeysAndDefaultsWithoutRegardToCase) {
    TIniFile ini("/nonexistent/quill/none.ini");
    // CRLF lines, a comment, padded key and value, a value that is not a number, a repeated key
    // and a line without '=' all in one text.
    ini.Parse("; comment\r\n[Other]\r\nA=1\r\n[AnimationWindow]\r\n GridSize = 8 \r\nscreenscale=4\r\n"
              "Bad=x1\r\nFlag=-3\r\nZero=0\r\nA=first\r\nA=second\r\nnot a pair\r\n");
    EXPECT_EQ(ini.ReadInteger("AnimationWindow", "GridSize", 1), 8);
    EXPECT_EQ(ini.ReadInteger("animationwindow", "ScreenScale", 2), 4);
    // A value that does not parse gives the default, as a missing key does.
    EXPECT_EQ(ini.ReadInteger("AnimationWindow", "Bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("AnimationWindow", "Missing", -9), -9);
    // Any nonzero value, here -3, reads as true.
    EXPECT_TRUE(ini.ReadBool("AnimationWindow", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("AnimationWindow", "Zero", true));
    EXPECT_TRUE(ini.ReadBool("AnimationWindow", "Missing", true));
    // Of repeated keys the first wins; the A in Other stays separate.
    EXPECT_EQ(ini.ReadString("AnimationWindow", "A", ""), "first");
    EXPECT_EQ(ini.ReadInteger("Other", "A", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Nowhere", "A", 3), 3);
}

TEST(IniFile, WritesInFirstWriteOrderAndKeepsOtherSections) {
    TempDir dir;
    const std::string path = dir.path + "/a.ini";
    {
        std::ofstream(path) << "[Keep]\nX=1\n[S]\nB=old\n";
    }
    TIniFile ini(path);
    ini.WriteInteger("S", "A", -12);
    ini.WriteString("S", "b", "new");
    ini.WriteBool("S", "C", true);
    ini.WriteBool("S", "D", false);
    ini.WriteString("S", "E", "line\nbreak");
    ini.UpdateFile();
    // B is updated in place and keeps its stored spelling; new keys follow in the order first
    // written, bools as 1 and 0, and the line break in E is dropped; a blank line separates
    // sections.
    EXPECT_EQ(ReadFile(path), "[Keep]\nX=1\n\n[S]\nB=new\nA=-12\nC=1\nD=0\nE=linebreak\n");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(IniFile, FailedWriteLeavesTheOldFileAndReports) {
    TempDir dir;
    const std::string path = dir.path + "/missing-folder/a.ini";
    TIniFile ini(path);
    ini.WriteInteger("S", "A", 1);
    // The missing folder makes the write fail with TIniFileError, and no file appears.
    EXPECT_THROW(ini.UpdateFile(), TIniFileError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IniFile, OversizedOrBinaryFilesReadSafely) {
    TempDir dir;
    const std::string big = dir.path + "/big.ini";
    {
        std::ofstream out(big, std::ios::binary);
        out << "[S]\nA=1\n";
        // The padding pushes the file past kMaxFileSize, so nothing is read, even the [S] at its
        // start.
        out << std::string(TIniFile::kMaxFileSize, 'x');
    }
    EXPECT_EQ(TIniFile(big).ReadInteger("S", "A", 7), 7);

    TIniFile ini("");
    std::string junk;
    for (int i = 0; i < 512; ++i)
        junk += char(i * 37);
    // Every byte value, empty brackets, an empty key, an unclosed [S header and an unterminated
    // A=2 line must parse without giving S/A.
    ini.Parse(junk + "[\n]\n=\n[S\nA=2");
    EXPECT_EQ(ini.ReadInteger("S", "A", 9), 9);
}
