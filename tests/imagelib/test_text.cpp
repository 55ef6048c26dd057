/*
 * Checks the text helpers. ToWideString and ToMultiByteString convert between byte strings and
 * UTF-16, with a flag choosing UTF-8 or the program's code page, and AllCharsSatisfy runs a
 * classifier over each byte. Every conversion case runs with the flag both ways and expects the
 * same output, which holds where the code page is UTF-8.
 */
#include "imagelib/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using quill::AllCharsSatisfy;
using quill::ToMultiByteString;
using quill::ToWideString;

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語

// Conversion stops at the first zero character and turns ill-formed bytes into U+FFFD instead of
// failing, so every call here returns true.
TEST(TextConversion, ToWideStringTable) {
    const struct {
        const char* what;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"empty", "", u""},
        {"ASCII", "layer 1.png", u"layer 1.png"},
        {"Japanese", kJapanese, u"\u65E5\u672C\u8A9E"},
        {"outside the basic plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"embedded zero ends the text", std::string("ab\0cd", 5), u"ab"},
        {"leading zero", std::string("\0x", 2), u""},
        {"ill-formed bytes are replaced", "a\xFF" "b", u"a\uFFFD" "b"},
    };
    for (bool utf8 : {true, false}) {
        for (const auto& c : cases) {
            // Seeded with other text so the test shows the output is replaced, not appended to.
            std::u16string out = u"previous";
            EXPECT_TRUE(ToWideString(out, c.in, utf8)) << c.what;
            EXPECT_TRUE(out == c.out) << c.what << " utf8=" << utf8;
        }
    }
}

TEST(TextConversion, ToMultiByteStringTable) {
    const struct {
        const char* what;
        std::u16string in;
        std::string out;
    } cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"Animation0", "Animation0"},
        {"Japanese", u"\u65E5\u672C\u8A9E", kJapanese},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"embedded zero ends the text", std::u16string(u"ab\0cd", 5), "ab"},
        {"lone surrogate is replaced", std::u16string{u'a', char16_t(0xDC00)}, "a\xEF\xBF\xBD"},
    };
    for (bool utf8 : {true, false}) {
        for (const auto& c : cases) {
            std::string out = "previous";
            EXPECT_TRUE(ToMultiByteString(out, c.in, utf8)) << c.what;
            EXPECT_EQ(out, c.out) << c.what << " utf8=" << utf8;
        }
    }
}

// The reader converts project text from UTF-8 and the program keeps it in its own code
// page, which is UTF-8 here: a Japanese name comes back byte for byte.
TEST(TextConversion, JapaneseRoundTripsThroughTheAnsiCodePage) {
    std::u16string wide;
    ASSERT_TRUE(ToWideString(wide, kJapanese, true));
    std::string back;
    ASSERT_TRUE(ToMultiByteString(back, wide, false));
    EXPECT_EQ(back, kJapanese);
}

// Classifiers take an int, as the C library's character tests do; the captureless lambda in the
// table converts to this function pointer type.
int IsAscii(int c) { return c >= 0 && c < 128; }
int Never(int) { return 0; }
int IsNegative(int c) { return c < 0; }

// An empty string is accepted by any classifier. Bytes of 0x80 and above reach the classifier as
// negative ints, so IsAscii rejects them and IsNegative accepts all three. An embedded zero is
// passed like any other character.
TEST(TextConversion, AllCharsSatisfyTable) {
    const struct {
        const char* what;
        std::string in;
        int (*classifier)(int);
        bool expected;
    } cases[] = {
        {"empty, any classifier", "", Never, true},
        {"ASCII", "plain text ~", IsAscii, true},
        {"byte 0x80", "abc\x80", IsAscii, false},
        {"Japanese", kJapanese, IsAscii, false},
        {"byte 0xFF", "\xFF", IsAscii, false},
        {"high bytes arrive negative", "\x80\xFF\xC3", IsNegative, true},
        {"embedded zero is a character", std::string("a\0b", 3), IsAscii, true},
        {"the C library's test", "a\xE3", [](int c) { return isascii(c); }, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AllCharsSatisfy(c.in, c.classifier), c.expected) << c.what;
}

}  // namespace
