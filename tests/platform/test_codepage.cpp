/*
 * Tests the UTF-8 and UTF-16 converters against reference encoders written here. Every scalar
 * value must convert both ways, ill-formed UTF-8 must turn into U+FFFD once per maximal subpart,
 * and unpaired UTF-16 surrogates must turn into the UTF-8 form of U+FFFD. All values are joined
 * into one string per encoding, so a single call converts them all and the result is compared
 * whole.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quill::Utf16ToUtf8;
using quill::Utf8ToUtf16;

// The encoding rules, written out independently of the code under test.
void EncodeUtf8(char32_t c, std::string& s) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        // Two bytes carry 11 bits: for c = 0xE9, 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

void EncodeUtf16(char32_t c, std::u16string& s) {
    if (c < 0x10000) {
        s += char16_t(c);
    } else {
        // The value above 0x10000 is split into a high and a low 10 bits: 0x1F600 - 0x10000 =
        // 0xF600 gives 0xD83D and 0xDE00, the pair used in the surrogate test below.
        s += char16_t(0xD800 + ((c - 0x10000) >> 10));
        s += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// Scalar values convert both ways: all of the first planes, then a sample of the rest
// (they share one encoding form) and the very last ones.
TEST(Codepage, ScalarValuesRoundTrip) {
    std::string utf8;
    std::u16string utf16;
    // This is only a reservation for at most four bytes or two units per value, so it affects
    // speed and not the result.
    utf8.reserve(4 * 0x40000);
    utf16.reserve(2 * 0x40000);
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        // Surrogate code points are not scalar values and have no UTF-8 form of their own, so they
        // are left out.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // Above 0x2FFFF only multiples of 61 are kept, plus the last 256 values from 0x10FF00
        // through 0x10FFFF.
        if (c > 0x2FFFF && c < 0x10FF00 && c % 61 != 0)
            continue;
        EncodeUtf8(c, utf8);
        EncodeUtf16(c, utf16);
    }
    EXPECT_TRUE(Utf8ToUtf16(utf8) == utf16);
    EXPECT_TRUE(Utf16ToUtf8(utf16) == utf8);
}

TEST(Codepage, IllFormedUtf8IsReplacedPerMaximalSubpart) {
    // R is one U+FFFD, and each case lists how many replacements its bytes must give.
    const std::u16string R(1, u'\uFFFD');
    const struct {
        const char* what;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"stray continuation", "a\x80z", u"a" + R + u"z"},
        {"truncated at the end", "\xE6\x97", R},
        {"truncated before ASCII", "\xE6\x97" "A", R + u"A"},
        {"overlong two bytes", "\xC0\x80", R + R},
        {"overlong three bytes", "\xE0\x80\x80", R + R + R},
        {"overlong four bytes", "\xF0\x80\x80\x80", R + R + R + R},
        {"encoded surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"byte never used", "\xF5\xFF", R + R},
        {"lead then lead", "\xE3\xE3\x81\x82", R + u"\u3042"},
        {"largest scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Utf8ToUtf16(c.in) == c.out) << c.what;
}

TEST(Codepage, UnpairedSurrogatesAreReplaced) {
    // EncodeUtf8 gives these three bytes for U+FFFD: 0xE0 | 0xF, 0x80 | 0x3F and 0x80 | 0x3D.
    const std::string R = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::u16string in;
        std::string out;
    } cases[] = {
        {"lone high", std::u16string(1, char16_t(0xD800)), R},
        {"lone low", std::u16string(1, char16_t(0xDC00)), R},
        {"high then letter", std::u16string{char16_t(0xDBFF), u'A'}, R + "A"},
        {"low then high", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, R + R},
        {"pair", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {"high at the end", std::u16string{u'x', char16_t(0xD83D)}, "x" + R},
    };
    // A low surrogate cannot open a pair, so in "low then high" each unit is replaced on its own.
    for (const auto& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.in), c.out) << c.what;
}

}  // namespace
