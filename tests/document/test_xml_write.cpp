// The XML writer: line layout, escapes, value texts, stored texture paths, and the
// temporary file that replaces the target only when complete.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "document/xml_write.h"
#include "test_project_support.h"

using projtest::Crlf;
using projtest::ReadBytes;
using projtest::TempFolder;
using projtest::WriteBytes;

namespace {

// Sorts the folder's entry names so checks do not depend on directory order and any leftover
// temporary file shows up.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// An absent and an empty attribute list both write bare tags. Close writes end tags for every
// element still open, innermost first. Only then does the target appear, with no temporary file
// left beside it.
TEST(XmlWrite, ElementLinesAndClosingEverythingStillOpen) {
    TempFolder dir;
    const std::string path = dir / "out.xml";
    {
        CXMLWrite w;
        ASSERT_TRUE(w.Open(path));
        AttributeList empty;
        AttributeList two{{"a", "1"}, {"b", ""}};
        w.BeginElement("root");
        w.BeginElement("mid", &empty);
        w.EmptyElement("leaf");
        w.EmptyElement("leaf", &empty);
        w.EmptyElement("leaf", &two);
        w.BeginElement("inner", &two);
        EXPECT_EQ(w.OpenElements(), (std::vector<std::string>{"root", "mid", "inner"}));
        // Nothing is visible at the target until the writer closes.
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_TRUE(w.Close());
        EXPECT_TRUE(w.OpenElements().empty());
    }
    EXPECT_EQ(ReadBytes(path), Crlf({"<root>", "<mid>", "<leaf />", "<leaf />", "<leaf a=\"1\" b=\"\" />",
                                     "<inner a=\"1\" b=\"\">", "</inner>", "</mid>", "</root>"}));
    EXPECT_EQ(FolderEntries(dir.path), std::vector<std::string>{"out.xml"});
}

TEST(XmlWrite, ValuesAreEscapedSoTheParserGivesThemBack) {
    std::string out;
    // Ampersand, less-than and double quote become entities, and tab, newline and carriage return
    // become numeric references so the parser gives them back unchanged. Greater-than and
    // apostrophe stay as they are, since the value is double-quoted.
    EscapeAttributeValue(out, "a&b<c>d\"e'f\tg\nh\ri");
    EXPECT_EQ(out, "a&amp;b&lt;c>d&quot;e'f&#9;g&#10;h&#13;i");

    // Control characters XML cannot hold become U+FFFD, so the file still reads back.
    out.clear();
    // The explicit length of 6 puts the trailing NUL byte in the input. Each of the three control
    // bytes gets its own replacement, and the multibyte character after them passes through.
    EscapeAttributeValue(out, std::string("x\x01y\x1Fz\0", 6) + "\xE3\x81\x82");
    EXPECT_EQ(out, "x\xEF\xBF\xBDy\xEF\xBF\xBDz\xEF\xBF\xBD\xE3\x81\x82");

    // Characters XML cannot hold become one U+FFFD each, malformed bytes one per byte;
    // everything else stays as it is.
    const std::string r = "\xEF\xBF\xBD";
    // Malformed bytes are replaced one by one: the cut sequence leaves two bytes and so two
    // replacements, and the overlong form also gets two. A surrogate has a well-formed shape and
    // counts as one character.
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"U+FFFE", "a\xEF\xBF\xBE" "b", "a" + r + "b"},
        {"U+FFFF", "\xEF\xBF\xBF", r},
        {"U+FFFD itself", r, r},
        {"U+FFFC and U+10000", "\xEF\xBF\xBC\xF0\x90\x80\x80", "\xEF\xBF\xBC\xF0\x90\x80\x80"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a surrogate", "\xED\xA0\x80", r},
        {"a stray continuation byte", "a\x80" "b", "a" + r + "b"},
        {"a cut sequence", "a\xE3\x81", "a" + r + r},
        {"an overlong form", "\xC0\xAF", r + r},
        {"a byte never used", "\xFF", r},
    };
    for (const auto& c : cases) {
        out.clear();
        EscapeAttributeValue(out, c.in);
        EXPECT_EQ(out, c.out) << c.what;
    }
}

// Integers print in full decimal, INT32_MIN included, and booleans as true and false. Doubles
// print with six significant digits and no trailing zeros, switching to exponent form below 1e-4
// or at 1e6 and above, and -0 keeps its sign.
TEST(XmlWrite, AttributeSetters) {
    AttributePair p;
    SetIntAttribute(p, kAttrX, -5);
    EXPECT_EQ(p, AttributePair("x", "-5"));
    SetIntAttribute(p, kAttrFrame, INT32_MIN);
    EXPECT_EQ(p.second, "-2147483648");
    SetBoolAttribute(p, kAttrVisible, true);
    EXPECT_EQ(p, AttributePair("visible", "true"));
    SetBoolAttribute(p, kAttrLock, false);
    EXPECT_EQ(p, AttributePair("lock", "false"));
    const std::pair<double, const char*> reals[] = {
        {0.0, "0"},           {0.5, "0.5"},         {2.718282, "2.71828"}, {-1.5707963, "-1.5708"},
        {100.0, "100"},       {0.7853981, "0.785398"}, {1e-5, "1e-05"},    {0.0001, "0.0001"},
        {123456.0, "123456"}, {1234567.0, "1.23457e+06"}, {-0.0, "-0"},
    };
    for (const auto& [value, text] : reals) {
        SetDoubleAttribute(p, kAttrRot, value);
        EXPECT_EQ(p, AttributePair("rot", text)) << value;
    }
    SetStringAttribute(p, kAttrName, "plain");
    EXPECT_EQ(p, AttributePair("name", "plain"));
    SetStringAttribute(p, kAttrName, "");
    EXPECT_EQ(p, AttributePair("name", ""));
    SetStringAttribute(p, kAttrName, "日本");
    EXPECT_EQ(p.second, "日本");
    // Byte text is UTF-8 here; a broken sequence is replaced, not refused.
    std::string broken = "a\xFF";
    EncodeUtf8InPlace(broken);
    EXPECT_EQ(broken, "a\xEF\xBF\xBD");
}

// Out-of-range indices on either side give an empty name instead of failing. 13 is past the
// element table and 39 past the attribute table, whose expected list below has exactly 39 entries.
TEST(XmlWrite, Vocabulary) {
    std::string name;
    ElementName(name, kElemSaml);
    EXPECT_EQ(name, "saml");
    ElementName(name, kElemMarker);
    EXPECT_EQ(name, "marker");
    ElementName(name, 13);
    EXPECT_EQ(name, "");
    ElementName(name, -1);
    EXPECT_EQ(name, "");
    AttributeName(name, kAttrSrc);
    EXPECT_EQ(name, "src");
    AttributeName(name, kAttrInterpolationFilter);
    EXPECT_EQ(name, "interpolation_filter");
    AttributeName(name, kAttrPivotX);
    EXPECT_EQ(name, "pivotX");
    AttributeName(name, 39);
    EXPECT_EQ(name, "");
    // Indices and names agree one for one.
    const char* expected[] = {"src", "alt", "number", "u", "v", "width", "height", "palette", "transparent",
                              "name", "src_image", "src_cell", "frame", "visible", "blend_rate", "x", "y",
                              "pivotX", "pivotY", "rot", "src_animation", "offsetX", "offsetY", "offset_frame",
                              "scene", "lock", "hflip", "vflip", "tag", "tl_color", "tr_color", "bl_color",
                              "br_color", "type", "profile", "version", "handling_type", "draw_op",
                              "interpolation_filter"};
    for (int i = 0; i < kAttrCount; ++i)
        EXPECT_STREQ(AttributeNameTable[i], expected[i]) << i;
}

// MakeSavePath stores a texture path relative to the folder of the file opened, after resolving .
// and .. in it; a texture outside that folder is reached by climbing out with ...
TEST(XmlWrite, StoredTexturePaths) {
    TempFolder dir;
    CXMLWrite w;
    ASSERT_TRUE(w.Open(dir / "a.saml"));
    const std::string base = dir.path;
    const std::pair<std::string, std::string> cases[] = {
        {base + "/tex/b.png", "tex/b.png"},
        {base + "/b.png", "b.png"},
        {base + "/../other/b.png", "../other/b.png"},
        {base + "/x/y/../z/./b.png", "x/z/b.png"},
        {base + "/a\\b.png", "a\\b.png"},  // a backslash is part of a name here
    };
    for (const auto& [texture, stored] : cases) {
        std::string out;
        MakeSavePath(w, out, texture);
        EXPECT_EQ(out, stored) << texture;
    }
    // A texture at the root climbs one folder per folder of the project's.
    std::string expected;
    // One ../ per slash in the project folder's path: a base with two slashes expects ../../b.png.
    for (char c : base)
        if (c == '/')
            expected += "../";
    std::string out;
    MakeSavePath(w, out, "/b.png");
    EXPECT_EQ(out, expected + "b.png");
    // Letter case makes different folders on this system.
    const std::string upper = dir.path.substr(0, dir.path.rfind('/') + 1) + "QUILL" + "/t.png";
    MakeSavePath(w, out, upper);
    EXPECT_EQ(out, "../QUILL/t.png");
    // Abandon drops the unfinished output instead of committing it.
    w.Abandon();
}

// Opening under a folder that does not exist fails, leaves the writer closed with an empty Path,
// and names the target in ErrorText.
TEST(XmlWrite, OpenFailureWritesNothingAndKeepsNoPath) {
    TempFolder dir;
    CXMLWrite w;
    EXPECT_FALSE(w.Open(dir / "missing/folder/a.saml"));
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.Path(), "");
    EXPECT_NE(w.ErrorText().find("missing/folder/a.saml"), std::string::npos) << w.ErrorText();
}

// A second Open commits the first file, closing its open element, before it starts the next. When
// the writer is destroyed without Close, b.xml's pending output is discarded.
TEST(XmlWrite, ReopeningCommitsTheFirstFileAndAbandoningKeepsTheOldOne) {
    TempFolder dir;
    WriteBytes(dir / "b.xml", "old");
    {
        CXMLWrite w;
        ASSERT_TRUE(w.Open(dir / "a.xml"));
        w.BeginElement("x");
        ASSERT_TRUE(w.Open(dir / "b.xml"));
        w.BeginElement("y");
        // Destroyed without Close: b.xml stays as it was and no temporary file is left.
    }
    EXPECT_EQ(ReadBytes(dir / "a.xml"), Crlf({"<x>", "</x>"}));
    EXPECT_EQ(ReadBytes(dir / "b.xml"), "old");
    EXPECT_EQ(FolderEntries(dir.path), (std::vector<std::string>{"a.xml", "b.xml"}));
}

// EndElement with nothing open is ignored, so the file holds only what Crlf gives for no lines.
TEST(XmlWrite, EndElementWithNothingOpenWritesNothing) {
    TempFolder dir;
    CXMLWrite w;
    ASSERT_TRUE(w.Open(dir / "a.xml"));
    w.EndElement();
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(ReadBytes(dir / "a.xml"), Crlf({}));
}

// LexicallyNormal resolves . and .. as text. A .. above the root stays at the root, and a .. with
// nothing to cancel in a relative path is kept. An empty or fully cancelled path becomes ., and
// doubled and trailing slashes are removed.
TEST(XmlWrite, LexicalPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/./b//c/", "/a/b/c"}, {"/..", "/"}, {"/../a", "/a"},
        {"a/../..", ".."},     {"", "."},                {"a/b/..", "a"}, {"/", "/"},
        {"../a/../../b", "../../b"}, {"a/..", "."},       {"x//y/./../z/", "x/z"}, {"../../c/d/..", "../../c"},
        {"./a/b/c/../../d", "a/d"},  {"/a/b/../../..", "/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(projectpath::LexicallyNormal(in), out) << in;
    // FolderWithSlash keeps everything up to and including the last slash, and gives empty text
    // when there is none. Absolute joins a relative path to the current folder and normalises the
    // result.
    EXPECT_EQ(projectpath::FolderWithSlash("/a/b.saml"), "/a/");
    EXPECT_EQ(projectpath::FolderWithSlash("b.saml"), "");
    EXPECT_EQ(projectpath::Absolute("/x/./y"), "/x/y");
    EXPECT_EQ(projectpath::Absolute("y"), projectpath::LexicallyNormal(std::filesystem::current_path().string() + "/y"));
}
