// The expat wrapper: events, attribute lists, errors, and exceptions that must not
// unwind through the parser.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "document/sax_parser.h"
#include "platform/message_text.h"
#include "test_project_support.h"

namespace {

// Records the events as text lines.
class Recorder : public CSAXParser {
public:
    // Each event becomes one text line, kind first, so a test can compare the whole sequence at
    // once or look for a prefix with Saw.
    std::vector<std::string> events;
    // Clearing it stops all throwing, because an element name is never empty.
    std::string throw_at;  // an element name whose start throws
    // Returned by OnNotStandalone: with 0, a document that has an external DTD subset fails to
    // parse, and with 1 the parse goes on, as the standalone test shows.
    int standalone_answer = 0;
    // Stays -1 until OnParseEnd runs, which shows whether the end event came at all; after that it
    // holds the status that was passed.
    int end_status = -1;

    // Attributes are written in the order the list holds them, so the line shows the reversed
    // order that AttributeList keeps.
    void OnStartElement(const std::string& name, const AttributeList& attributes) override {
        std::string line = "start " + name;
        for (const auto& [n, v] : attributes)
            line += " " + n + "=" + v;
        // The line is recorded before the throw check, so the throwing start event still appears
        // in events.
        events.push_back(line);
        if (name == throw_at)
            throw std::runtime_error("thrown at " + name);
    }
    void OnEndElement(const std::string& name) override { events.push_back("end " + name); }
    void OnCharacterData(const std::string& text) override { events.push_back("text " + text); }
    void OnDefault(const std::string& text) override { events.push_back("default " + text); }
    void OnSkippedEntity(const std::string& name, int) override { events.push_back("skipped " + name); }
    // standalone is written as a number; a declaration without a standalone part gives -1 and an
    // empty encoding field, as in "decl 1.0||-1".
    void OnXmlDecl(const std::string& version, const std::string& encoding, int standalone) override {
        events.push_back("decl " + version + "|" + encoding + "|" + std::to_string(standalone));
    }
    void OnStartDoctype(const std::string& name, const std::string& systemId, const std::string& publicId,
                        int internal) override {
        events.push_back("doctype " + name + "|" + systemId + "|" + publicId + "|" + std::to_string(internal));
    }
    // Only the name is recorded; the content model pointer is ignored.
    void OnElementDecl(const std::string& name, XML_cp*) override { events.push_back("elementdecl " + name); }
    int OnNotStandalone() override { return standalone_answer; }
    void OnParseEnd(int status) override { end_status = status; }

    // rfind(prefix, 0) only matches at position 0, so this is a starts-with test over all recorded
    // events.
    bool Saw(const std::string& prefix) const {
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

}  // namespace

// Parse takes a C string, so it reads only up to the first zero byte: "<a/>" alone is parsed as a
// full document and the broken tail is never seen. An empty string fails with 0 but still reports
// end status 0.
TEST(SaxParser, EmptyTextAndTextAfterAZeroByte) {
    Recorder p;
    EXPECT_EQ(p.Parse(""), 0);
    EXPECT_EQ(p.end_status, 0);
    const char text[] = "<a/>\0<broken";
    EXPECT_EQ(p.Parse(text), 1);
    EXPECT_EQ(p.end_status, 1);
    EXPECT_EQ(p.events, (std::vector<std::string>{"start a", "end a"}));
}

// The attributes of f arrive as c, b, a. Character and entity references in values are decoded
// (&amp; gives &, &#9; gives a tab), and non-ASCII names and values pass through unchanged.
TEST(SaxParser, AttributeListsHoldTheLastAttributeFirst) {
    Recorder p;
    ASSERT_EQ(p.Parse("<?xml version=\"1.0\"?><r><e/><f a=\"1\" b=\"&amp;&lt;&#9;x\" c=\"日本\"/><名前/></r>"), 1);
    EXPECT_EQ(p.events, (std::vector<std::string>{"decl 1.0||-1", "start r", "start e", "end e",
                                                  "start f c=日本 b=&<\tx a=1", "end f", "start 名前",
                                                  "end 名前", "end r"}));
}

TEST(SaxParser, SyntaxErrorsFailWithTextAndLine) {
    Recorder p;
    // ErrorLine counts from 1, so the duplicate x on the second line reports 2.
    EXPECT_EQ(p.Parse("<r>\n<a x=\"1\" x=\"2\"/>\n</r>"), 0);
    EXPECT_EQ(p.ErrorLine(), 2u);
    EXPECT_NE(p.ErrorText().find("duplicate attribute"), std::string::npos) << p.ErrorText();
    EXPECT_EQ(p.Parse("<r>\n\n<a></b></r>"), 0);
    EXPECT_EQ(p.ErrorLine(), 3u);
    EXPECT_NE(p.ErrorText().find("mismatched tag"), std::string::npos) << p.ErrorText();
    // The same object parses again after an error.
    EXPECT_EQ(p.Parse("<ok/>"), 1);
}

// An exception from a handler leaves Parse and reaches this catch with its own message, and the
// same object parses normally afterwards.
TEST(SaxParser, AnExceptionFromAnEventStopsTheParseAndReachesTheCaller) {
    Recorder p;
    p.throw_at = "b";
    try {
        p.Parse("<r><a/><b/><c/></r>");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "thrown at b");
    }
    // Nothing after the throwing event, not even the end of the same empty element.
    EXPECT_EQ(p.events, (std::vector<std::string>{"start r", "start a", "end a", "start b"}));
    p.events.clear();
    // With throw_at cleared, no element throws in the next parse.
    p.throw_at.clear();
    EXPECT_EQ(p.Parse("<x/>"), 1);
    EXPECT_EQ(p.events, (std::vector<std::string>{"start x", "end x"}));
}

// A SYSTEM doctype makes the document not standalone. The parse then fails while OnNotStandalone
// answers 0 and succeeds when it answers 1. The doctype line shows the system id, an empty public
// id and internal 0.
TEST(SaxParser, DocumentsThatAreNotStandaloneFailUnlessTheEventAllowsThem) {
    const char* text = "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>";
    Recorder p;
    EXPECT_EQ(p.Parse(text), 0);
    p.standalone_answer = 1;
    p.events.clear();
    EXPECT_EQ(p.Parse(text), 1);
    EXPECT_TRUE(p.Saw("doctype r|r.dtd||0"));
}

TEST(SaxParser, EntitiesAreNeitherExpandedInContentNorLoaded) {
    projtest::TempFolder dir;
    projtest::WriteBytes(dir / "secret.txt", "SECRET");
    Recorder p;
    // The external entity points at a real file holding SECRET, so any loading of it would put
    // that word into some event.
    const std::string text = "<!DOCTYPE r [<!ELEMENT r ANY><!ENTITY in \"inside\"><!ENTITY ext SYSTEM \"" +
                             (dir / "secret.txt") + "\">]><r a=\"&in;\">&in;&ext;</r>";
    EXPECT_EQ(p.Parse(text.c_str()), 1);
    // Inside an attribute value the internal entity is expanded; in content it is not, as the
    // later checks show.
    EXPECT_TRUE(p.Saw("start r a=inside"));
    // Reported unexpanded (expat hands it to the skipped-entity event, which is installed).
    EXPECT_TRUE(p.Saw("skipped in") || p.Saw("default &in;")) << ::testing::PrintToString(p.events);
    EXPECT_TRUE(p.Saw("elementdecl r"));
    for (const auto& e : p.events)
        EXPECT_EQ(e.find("SECRET"), std::string::npos) << e;
    EXPECT_FALSE(p.Saw("text inside"));
}

TEST(SaxParser, EntityExpansionBombsEndInAnError) {
    // a0 has 32 characters, and each a(i) holds ten references to a(i-1), so fully expanded a11
    // would be 32 times 10^11 characters; the parse must fail with 0.
    std::string text = "<!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
    for (int i = 1; i < 12; ++i) {
        const std::string prev = "&a" + std::to_string(i - 1) + ";";
        std::string value;
        for (int k = 0; k < 10; ++k)
            value += prev;
        text += "<!ENTITY a" + std::to_string(i) + " \"" + value + "\">";
    }
    // The reference goes in an attribute value, where internal entities are expanded.
    text += "]><r v=\"&a11;\"/>";
    Recorder p;
    EXPECT_EQ(p.Parse(text.c_str()), 0);
}

TEST(SaxParser, ConversionFailureTextAndNoParser) {
    AttributeList list;
    const char* atts[] = {"a", "1", "b", "é", nullptr};
    // ConvertAttributes reads name/value pairs up to the null entry and, like the event path, puts
    // the last pair first.
    ConvertAttributes(list, atts);
    EXPECT_EQ(list, (AttributeList{{"b", "é"}, {"a", "1"}}));
    Recorder none;
    // After Free, Parse returns 0 and does not parse; a parser built from nullptr does the same.
    none.Free();
    EXPECT_EQ(none.Parse("<a/>"), 0);
    CSAXParser empty(nullptr, false);
    EXPECT_EQ(empty.Parse("<a/>"), 0);
}
