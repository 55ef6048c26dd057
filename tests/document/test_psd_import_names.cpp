// How layer names become the names of the PNG files a PSD import writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "document/psd_import.h"
#include "imagelib/psd_image.h"

namespace {

std::string Repeat(const std::string& chunk, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += chunk;
    return out;
}

// True when text is well-formed UTF-8 (no cut sequence at the end or elsewhere).
bool WellFormedUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size())
            return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

const std::size_t kStemMax = kLayerFileNameMax - 4;

TEST(PsdLayerFileName, CleaningRules) {
    struct Case {
        std::u16string name;
        std::int32_t index;
        std::string stem;
    };
    const std::vector<Case> cases = {
        {u"a/b:c", 0, "a_b_c"},
        {u"\\/,;:*?\"<>|", 0, "___________"},
        {u"keep -+.=[]{}'!#$%&()~^@", 0, "keep -+.=[]{}'!#$%&()~^@"},
        // C0 controls, DEL and C1 controls.
        {u"a\tb\nc\x1f" u"d\x7f" u"e\x85" u"f\x9f" u"g\xa0", 0, "a_b_c_d_e_f_g\xc2\xa0"},
        {u"背景 ü", 0, "背景 ü"},
        {u"top 😀", 0, "top 😀"},
        // An unpaired surrogate is not text: it becomes U+FFFD.
        {std::u16string(u"x") + char16_t(0xD800) + u"y", 0, "x\xef\xbf\xbdy"},
        {u"", 3, "layer3"},
        {u".", 4, "layer4"},
        {u"...", 12, "layer12"},
        {u".hidden", 0, ".hidden"},
        {u"a.b", 0, "a.b"},
        {u"..", 0, "layer0"},
        // Made only of replaced characters: still a name.
        {u"//", 5, "__"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerFileStem(c.name, c.index), c.stem) << "index " << c.index << " want " << c.stem;
}

TEST(PsdLayerFileName, LongNamesAreCutOnACharacterBoundary) {
    struct Case {
        std::u16string name;
        std::string chunk;  // what the name is made of, in UTF-8
        std::size_t bytes;  // the stem's expected length
    };
    const std::vector<Case> cases = {
        {std::u16string(300, u'x'), "x", kStemMax},
        {std::u16string(kStemMax, u'x'), "x", kStemMax},
        {std::u16string(kStemMax - 1, u'x'), "x", kStemMax - 1},
        // Three-byte characters.
        {std::u16string(120, u'あ'), "あ", kStemMax / 3 * 3},
        // Two-byte characters.
        {std::u16string(200, u'ü'), "ü", kStemMax / 2 * 2},
    };
    for (const Case& c : cases) {
        const std::string stem = LayerFileStem(c.name, 0);
        EXPECT_EQ(stem.size(), c.bytes) << c.chunk;
        EXPECT_EQ(stem, Repeat(c.chunk, c.bytes / c.chunk.size()));
        EXPECT_TRUE(WellFormedUtf8(stem));
    }
    // Four-byte characters (surrogate pairs in the name).
    std::u16string faces;
    for (int i = 0; i < 80; ++i)
        faces += u"😀";
    const std::string stem = LayerFileStem(faces, 0);
    EXPECT_EQ(stem, Repeat("😀", kStemMax / 4));
    EXPECT_TRUE(WellFormedUtf8(stem));
    // Dots that only cutting leaves alone still make a usable name.
    EXPECT_EQ(LayerFileStem(std::u16string(300, u'.') + u"x", 7), "layer7");
}

TEST(PsdLayerFileName, CollisionsWithinOneImportGetNumberedNames) {
    std::set<std::string> taken;
    EXPECT_EQ(TakeUniqueStem("a_b", taken), "a_b");
    EXPECT_EQ(TakeUniqueStem("a_b", taken), "a_b_2");
    EXPECT_EQ(TakeUniqueStem("a_b", taken), "a_b_3");
    // A layer whose own name is a numbered one that is already taken.
    EXPECT_EQ(TakeUniqueStem("a_b_2", taken), "a_b_2_2");
    EXPECT_EQ(TakeUniqueStem("other", taken), "other");
    EXPECT_EQ(TakeUniqueStem("A_B", taken), "A_B");
    EXPECT_EQ(taken.size(), 6u);

    // A name at the limit makes room for its number, cut on a character boundary.
    const std::string longest = Repeat("x", kStemMax);
    EXPECT_EQ(TakeUniqueStem(longest, taken), longest);
    EXPECT_EQ(TakeUniqueStem(longest, taken), Repeat("x", kStemMax - 2) + "_2");
    const std::string kana = Repeat("あ", kStemMax / 3);
    EXPECT_EQ(TakeUniqueStem(kana, taken), kana);
    const std::string second = TakeUniqueStem(kana, taken);
    EXPECT_EQ(second, Repeat("あ", (kStemMax - 2) / 3) + "_2");
    EXPECT_LE(second.size(), kStemMax);
    EXPECT_TRUE(WellFormedUtf8(second));
    for (int i = 3; i <= 12; ++i) {
        const std::string next = TakeUniqueStem(longest, taken);
        std::string suffix(1, '_');
        suffix += std::to_string(i);
        EXPECT_EQ(next, Repeat("x", kStemMax - suffix.size()) + suffix);
    }
}

TEST(PsdLayerFileName, NameUnitsAreReadBigEndianUpToLengthOrZero) {
    auto big_endian = [](std::u16string text) {
        std::vector<std::uint16_t> units;
        for (char16_t c : text) {
            std::uint16_t v = 0;
            auto* b = reinterpret_cast<unsigned char*>(&v);
            b[0] = std::uint8_t(c >> 8);
            b[1] = std::uint8_t(c & 0xFF);
            units.push_back(v);
        }
        return units;
    };
    struct Case {
        std::u16string stored;
        std::int32_t length;
        std::u16string name;
    };
    const std::vector<Case> cases = {
        {u"Layer あ", 7, u"Layer あ"},
        {u"abcdef", 3, u"abc"},
        {std::u16string(u"ab\0cd", 5), 5, u"ab"},
        {u"abc", 0, u""},
        {u"abc", -4, u""},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> units = big_endian(c.stored);
        psd_layer_record record{};
        record.name = units.data();
        record.name_length = c.length;
        EXPECT_EQ(PsdLayerName(quill::CPsdLayer(&record, 0)), c.name);
    }
    psd_layer_record unnamed{};
    unnamed.name_length = 5;
    EXPECT_EQ(PsdLayerName(quill::CPsdLayer(&unnamed, 0)), u"");
}

}  // namespace
