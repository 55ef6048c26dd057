// Saving: the exact bytes of the golden files, under any locale, and failed saves that
// leave the old file and the document's file name alone.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "document/project_reader.h"
#include "document/project_writer.h"
#include "platform/message_text.h"
#include "test_project_support.h"

using namespace projtest;

namespace {

// Saves the document as <folder>/proj/a.saml and answers the bytes written.
std::string SaveBytes(TSpriteDataModule& doc, const TempFolder& dir) {
    // The proj folder is made here so that the save only has to write the file. After a successful
    // save, the returned path and the document's FileName must both equal the requested target.
    std::filesystem::create_directories(dir / "proj");
    const std::string path = SaveProject(doc, dir / "proj/a.saml");
    EXPECT_EQ(path, dir / "proj/a.saml");
    EXPECT_EQ(doc.FileName, path);
    return ReadBytes(path);
}

// Pairs a golden file with the function that fills a fresh document to produce it. The builder
// also gets the temporary folder path, which only the layers case passes on, so its layers can
// name files inside that folder.
struct GoldenCase {
    const char* file;
    void (*build)(TSpriteDataModule&, const std::string&);
};

// new_document.saml has an empty builder, so it pins the exact bytes a document saves before
// anything is added to it.
const GoldenCase kGoldenCases[] = {
    {"new_document.saml", [](TSpriteDataModule&, const std::string&) {}},
    {"markers_only.saml", [](TSpriteDataModule& d, const std::string&) { BuildMarkersOnly(d); }},
    {"layers_only.saml", [](TSpriteDataModule& d, const std::string& f) { BuildLayersOnly(d, f); }},
    {"polygon.saml", [](TSpriteDataModule& d, const std::string&) { BuildPolygon(d); }},
    {"reference.saml", [](TSpriteDataModule& d, const std::string&) { BuildReference(d); }},
    {"group.saml", [](TSpriteDataModule& d, const std::string&) { BuildGroup(d); }},
    {"escapes.saml", [](TSpriteDataModule& d, const std::string&) { BuildEscapes(d); }},
};

// Each case gets its own document and folder, so nothing built for one file can appear in the
// next. The file name is streamed into a failure so the diverging case can be told apart.
void ExpectGoldenFiles() {
    for (const GoldenCase& c : kGoldenCases) {
        TestDocument t;
        TempFolder dir;
        c.build(t.doc(), dir.path);
        EXPECT_EQ(SaveBytes(t.doc(), dir), Golden(c.file)) << c.file;
    }
}

// A decimal comma and digit grouping for every stream that takes the global locale.
struct CommaPunct : std::numpunct<char> {
    // With these three overrides, a number such as 1234567.5 printed through a stream on the
    // global locale would read 1.234.567,5. Any locale-dependent formatting in the writer
    // therefore shows up as a byte difference from the golden files.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Fails the write of line number fail_at (0 is the declaration), or throws there.
class FailingWriter : public CSAMLWrite {
public:
    // fail_at is compared with the zero-based count of WriteBytes calls; lines counts the calls
    // made so far, including the failing one.
    int fail_at = 0;
    bool throw_instead = false;
    int lines = 0;

protected:
    // The post-increment compares before counting, so fail_at 0 fails the very first write. errno
    // is set to ENOSPC because the save test expects "disk full" in the resulting error text.
    bool WriteBytes(const char* data, std::size_t size) override {
        if (lines++ == fail_at) {
            if (throw_instead)
                throw MessageText("文字コードの変換に失敗しました");
            errno = ENOSPC;
            return false;
        }
        return CSAMLWrite::WriteBytes(data, size);
    }
};

}  // namespace

TEST(ProjectWriter, GoldenFiles) { ExpectGoldenFiles(); }

TEST(ProjectWriter, GoldenFilesUnderADecimalCommaLocale) {
    // std::locale::global returns the previous global locale, which is kept for restoring at the
    // end. The facet made with new is owned by the locale from then on.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    // The C locale too, where the machine has one with a decimal comma.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    // The first name the system accepts is kept. If none exists, only the C++ global locale
    // differs from normal and the C locale stays as it was.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name))
            break;
    ExpectGoldenFiles();
    // Reading does not care either.
    {
        TestDocument t;
        TempFolder dir;
        // The golden polygon file is read back under the same locales. The rotations must match
        // exactly, including one written in exponent form and a negative one.
        WriteBytes(dir / "p.saml", Golden("polygon.saml"));
        ASSERT_TRUE(t.doc().LoadFile(dir / "p.saml").ok);
        const auto& keys = t.doc().Animations.At(0)->children.at(0)->keys.items;
        EXPECT_EQ(keys.at(0).attribute.rot, 0.785398);
        EXPECT_EQ(keys.at(4).attribute.rot, 1.23457e+06);
        EXPECT_EQ(keys.at(5).attribute.rot, -0.5);
    }
    // Both locales are restored in the reverse order of setting, so later tests see the defaults.
    std::setlocale(LC_ALL, savedC.c_str());
    std::locale::global(saved);
}

TEST(ProjectWriter, ColourText) {
    std::string text;
    // The same string is reused across calls, so each exact match also shows the text is replaced
    // rather than appended to. The output is always 0x followed by eight upper-case, zero-padded
    // hex digits.
    ColourToText(text, 0xFFFFFFFFu);
    EXPECT_EQ(text, "0xFFFFFFFF");
    ColourToText(text, 0xFF0000FFu);
    EXPECT_EQ(text, "0xFF0000FF");
    ColourToText(text, 0);
    EXPECT_EQ(text, "0x00000000");
    ColourToText(text, 0x0A0B0C0Du);
    EXPECT_EQ(text, "0x0A0B0C0D");
}

TEST(ProjectWriter, ExtensionIsForced) {
    // The extension is compared case-insensitively (.SAML becomes .saml), and a dot in a folder
    // name is not an extension. Only the last extension is replaced, so a.b.c gives a.b.saml and
    // a.saml.bak gives a.saml.saml.
    const std::pair<const char*, const char*> cases[] = {
        {"/p/a.saml", "/p/a.saml"}, {"/p/a.txt", "/p/a.saml"},   {"/p/a", "/p/a.saml"},
        {"/p/a.SAML", "/p/a.saml"}, {"/p.d/a", "/p.d/a.saml"},   {"/p/a.b.c", "/p/a.b.saml"},
        {"a", "a.saml"},            {"/p/a.saml.bak", "/p/a.saml.saml"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ForceProjectExtension(in), out) << in;
}

TEST(ProjectWriter, SavingOverAnExistingFileReplacesItAndKeepsItsMode) {
    TestDocument t;
    TempFolder dir;
    // The existing file has mode 0640 and the save is asked for as a.txt, so the forced extension
    // makes it land on that file. Afterwards the mode must still be 0640 and the folder must hold
    // just that one file.
    WriteBytes(dir / "a.saml", "old contents");
    ::chmod((dir / "a.saml").c_str(), 0640);
    BuildMarkersOnly(t.doc());
    EXPECT_EQ(SaveProject(t.doc(), dir / "a.txt"), dir / "a.saml");
    EXPECT_EQ(ReadBytes(dir / "a.saml"), Golden("markers_only.saml"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "a.saml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(ProjectWriter, AFailedWriteLeavesTheOldFileAndTheFileName) {
    TestDocument t;
    TempFolder dir;
    BuildPolygon(t.doc());
    const std::string target = dir / "a.saml";
    WriteBytes(target, "previous project");
    t.doc().FileName = "/somewhere/else.saml";
    // failAt runs from 0 to 21. Values 0 to 20 each hit one line's write, while 21 is never
    // reached, so that pass is the successful save. Every point is tried once with errno and once
    // with a thrown MessageText.
    const int lineCount = 21;  // the polygon file has 21 lines; the last try succeeds
    for (int failAt = 0; failAt <= lineCount; ++failAt) {
        for (bool throwInstead : {false, true}) {
            FailingWriter writer;
            writer.fail_at = failAt;
            writer.throw_instead = throwInstead;
            bool failed = false;
            // The flag is set before every attempt, so a success can be seen clearing it and a
            // failure leaving it.
            t.doc().SetModified();
            try {
                SaveProject(t.doc(), target, writer);
            } catch (const ProjectSaveError& e) {
                failed = true;
                EXPECT_FALSE(throwInstead);
                // A failed byte write must surface as ProjectSaveError naming both the target path
                // and the errno reason.
                EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("disk full"), std::string::npos) << e.what();
            } catch (const MessageText&) {
                failed = true;
                EXPECT_TRUE(throwInstead);
            }
            if (failAt < lineCount) {
                EXPECT_TRUE(failed) << failAt;
                EXPECT_EQ(ReadBytes(target), "previous project") << failAt;
                EXPECT_EQ(t.doc().FileName, "/somewhere/else.saml");
                EXPECT_TRUE(t.doc().IsModified());
            } else {
                EXPECT_FALSE(failed);
                EXPECT_FALSE(t.doc().IsModified());
                EXPECT_EQ(ReadBytes(target), Golden("polygon.saml"));
                // After the success, the old contents and the unrelated FileName are put back, so
                // the throwing pass for the same failAt starts from the same state.
                WriteBytes(target, "previous project");
                t.doc().FileName = "/somewhere/else.saml";
            }
            // No temporary file is left behind.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << failAt;
        }
    }
}

// A save never makes a file the reader would refuse: past the size limit it fails like a
// failed write, with the reason, and the old file stays.
TEST(ProjectWriter, AFileBeyondTheSizeLimitIsRefusedAndTheOldFileKept) {
    TestDocument t;
    TempFolder dir;
    BuildPolygon(t.doc());
    const std::string target = dir / "a.saml";
    const std::string golden = Golden("polygon.saml");
    const std::int64_t whole = std::int64_t(golden.size());
    // The limits are zero, half, one byte short, exactly the golden size and the real maximum. The
    // save must fail exactly when limit < whole, so a file of exactly the limit is accepted.
    for (std::int64_t limit : {std::int64_t(0), whole / 2, whole - 1, whole, kMaxProjectFileSize}) {
        WriteBytes(target, "previous project");
        CSAMLWrite writer;
        writer.LimitSize(limit);
        bool failed = false;
        try {
            SaveProject(t.doc(), target, writer);
        } catch (const ProjectSaveError& e) {
            failed = true;
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("larger than " + std::to_string(limit)), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(failed, limit < whole) << limit;
        EXPECT_EQ(ReadBytes(target), limit < whole ? std::string("previous project") : golden) << limit;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << limit;
    }
}

TEST(ProjectWriter, AFolderThatCannotBeWrittenLeavesTheOldFile) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "ro");
    const std::string target = dir / "ro/a.saml";
    WriteBytes(target, "previous project");
    ::chmod((dir / "ro").c_str(), 0555);
    // In a child process, without root's override of file permissions.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        int code = 0;
        {
            TSpriteDataModule doc;
            doc.FileName = "kept.saml";
            try {
                SaveProject(doc, target);
                code = 1;
            } catch (const ProjectSaveError& e) {
                if (std::string(e.what()).find(dir / "ro/a.saml") == std::string::npos)
                    code = 2;
            }
            if (doc.FileName != "kept.saml")
                code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod((dir / "ro").c_str(), 0755);
    EXPECT_EQ(ReadBytes(target), "previous project");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "ro"), {}), 1);
}
