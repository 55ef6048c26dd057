/*
 * Tests the name-keyed property tables that load and save keyframe values as text.
 * AnimationAttributeProperties handles the attribute fields, and AnimationSequenceItemProperties
 * handles "frame". ApplyToKey imitates a reader by offering each attribute to the item table first
 * and passing refused names to the attribute table. The tests check that names come back in byte
 * order and that x, y, width and height give the same rectangle in any order. They also check
 * round trips, how loose text is parsed, flip bits, exact name matching and setters that saturate
 * near the ends of the 32-bit range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "document/keyframe_properties.h"

namespace {

// What the project reader does with the attributes of one key element.
void ApplyToKey(AnimationSequenceItem& key, const std::vector<std::pair<std::string, std::string>>& attrs) {
    for (const auto& [name, value] : attrs) {
        // Only a name the item table refuses reaches the attribute table. That table's result is
        // ignored, so names unknown to both are dropped quietly.
        if (AnimationSequenceItemProperties.Load(&key, name, value))
            continue;
        AnimationAttributeProperties.Load(&key.attribute, name, value);
    }
}

std::string Save(const AnimationAttribute& a, const std::string& name) {
    // Starts with text that is not a valid value, so a Save that returns true without writing
    // shows up as "untouched".
    std::string text = "untouched";
    EXPECT_TRUE(AnimationAttributeProperties.Save(&a, name, text)) << name;
    return text;
}

TEST(KeyFrameProperties, NamesInByteOrder) {
    std::list<std::string> names;
    AnimationAttributeProperties.GetNames(names);
    // Byte order, so "height" precedes "hflip" ('e' before 'f').
    EXPECT_EQ(names, (std::list<std::string>{"blend_rate", "height", "hflip", "pivotX", "pivotY", "rot", "vflip",
                                             "visible", "width", "x", "y"}));
    names.clear();
    AnimationSequenceItemProperties.GetNames(names);
    EXPECT_EQ(names, (std::list<std::string>{"frame"}));
}

TEST(KeyFrameProperties, RectangleDoesNotDependOnOrder) {
    const std::vector<std::pair<std::string, std::string>> xywh = {
        {"x", "10"}, {"y", "20"}, {"width", "30"}, {"height", "40"}};
    const std::vector<std::pair<std::string, std::string>> whxy = {
        {"width", "30"}, {"height", "40"}, {"x", "10"}, {"y", "20"}};
    AnimationSequenceItem a, b;
    ApplyToKey(a, xywh);
    ApplyToKey(b, whxy);
    // Width and height stay as sizes whatever the order: Right = 10 + 30 = 40 and Bottom = 20 + 40
    // = 60 in both cases.
    EXPECT_EQ(a.attribute.rect, TRect(10, 20, 40, 60));
    EXPECT_EQ(b.attribute.rect, TRect(10, 20, 40, 60));
}

TEST(KeyFrameProperties, EveryAttributeRoundTrips) {
    AnimationAttribute a(0, 0, 0, 0, 255, true);
    const std::vector<std::pair<std::string, std::string>> values = {
        {"visible", "false"}, {"blend_rate", "17"}, {"x", "-5"},    {"y", "7"},
        {"width", "30"},      {"height", "40"},     {"pivotX", "-3"}, {"pivotY", "9"},
        {"rot", "0.785398"},  {"hflip", "true"},    {"vflip", "true"}};
    for (const auto& [name, value] : values)
        ASSERT_TRUE(AnimationAttributeProperties.Load(&a, name, value)) << name;
    for (const auto& [name, value] : values)
        EXPECT_EQ(Save(a, name), value) << name;
    // x = -5 with width 30 gives Right 25; y = 7 with height 40 gives Bottom 47.
    EXPECT_EQ(a.rect, TRect(-5, 7, 25, 47));
    EXPECT_FALSE(a.visible);
    EXPECT_EQ(a.blend_rate, 17);
    EXPECT_EQ(a.pivotX, -3);
    EXPECT_EQ(a.pivotY, 9);
    EXPECT_DOUBLE_EQ(a.rot, 0.785398);
    // hflip counts 1 and vflip counts 2, so both set gives 3.
    EXPECT_EQ(a.flip, 3);

    AnimationSequenceItem key;
    ASSERT_TRUE(AnimationSequenceItemProperties.Load(&key, "frame", "-42"));
    std::string text;
    ASSERT_TRUE(AnimationSequenceItemProperties.Save(&key, "frame", text));
    EXPECT_EQ(text, "-42");
    EXPECT_EQ(key.frame, -42);
}

TEST(KeyFrameProperties, ValueTextRules) {
    struct Case {
        const char* name;
        const char* text;
        const char* readBack;
    };
    // Per the cases, numbers are read from their leading digits ("12abc" gives 12), and text with
    // no number gives 0. Values too large saturate, non-finite angles become 0, angles save with
    // six significant digits, and only exact "true" is true.
    const Case cases[] = {
        {"blend_rate", "300", "300"},   // kept: drawing caps it, the file keeps it
        {"blend_rate", "-4", "-4"},
        {"blend_rate", "99999999999", "2147483647"},  // saturated to 32 bits
        {"blend_rate", "abc", "0"},
        {"rot", "letters", "0"},
        {"rot", "nan", "0"},            // not a finite angle
        {"rot", "inf", "0"},
        {"rot", "2.718281", "2.71828"},
        {"x", "12abc", "12"},
        {"pivotX", "", "0"},
        {"visible", "True", "false"},
        {"visible", " true", "false"},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh values with rot 1.0, so a readback of "0" shows that the
        // load wrote zero rather than leaving the old value.
        AnimationAttribute a(1, 1, 2, 2, 100, true);
        a.rot = 1.0;
        ASSERT_TRUE(AnimationAttributeProperties.Load(&a, c.name, c.text));
        EXPECT_EQ(Save(a, c.name), c.readBack) << c.name << "=" << c.text;
    }
    AnimationSequenceItem key;
    AnimationSequenceItemProperties.Load(&key, "frame", "12xyz");
    EXPECT_EQ(key.frame, 12);
}

TEST(KeyFrameProperties, FlipBitsAreIndependent) {
    AnimationAttribute a;
    a.flip = 3;
    // flip 3 with hflip cleared leaves only the vflip bit, 2.
    AnimationAttributeProperties.Load(&a, "hflip", "True");  // not exactly "true": clears
    EXPECT_EQ(a.flip, 2);
    a.flip = 0;
    AnimationAttributeProperties.Load(&a, "hflip", "true");
    AnimationAttributeProperties.Load(&a, "vflip", "true");
    EXPECT_EQ(a.flip, 3);
    AnimationAttributeProperties.Load(&a, "vflip", "false");
    EXPECT_EQ(a.flip, 1);
}

TEST(KeyFrameProperties, UnknownNamesAreRefused) {
    AnimationSequenceItem key(3, TRect(1, 2, 3, 4));
    const AnimationSequenceItem before = key;
    // Names match exactly: "pivotx" and "Frame" are refused by case, "type" is unknown to both
    // tables, and the key is left equal to its copy.
    ApplyToKey(key, {{"pivotx", "5"}, {"type", "cell"}, {"Frame", "9"}});
    EXPECT_EQ(key, before);
    // Each table refuses the other table's names, both in Find and in Load and Save.
    EXPECT_EQ(AnimationAttributeProperties.Find("frame"), nullptr);
    EXPECT_EQ(AnimationSequenceItemProperties.Find("x"), nullptr);
    EXPECT_FALSE(AnimationAttributeProperties.Load(&key.attribute, "frame", "4"));
    std::string text;
    EXPECT_FALSE(AnimationAttributeProperties.Save(&key.attribute, "pivotx", text));
}

TEST(KeyFrameProperties, SettersNearTheRangeEndsDoNotOverflow) {
    AnimationAttribute a(0, 0, INT32_MAX, INT32_MAX, 255, true);
    // The width no longer fits once the rectangle moves right: it stops at the range end.
    a.SetX(100);
    EXPECT_EQ(a.rect.Left, 100);
    EXPECT_EQ(a.rect.Right, INT32_MAX);
    a.SetY(-100);
    EXPECT_EQ(a.rect.Top, -100);
    // Height INT32_MAX from Top -100 fits: Bottom = INT32_MAX - 100.
    EXPECT_EQ(a.rect.Bottom, INT32_MAX - 100);

    AnimationAttribute b(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 255, true);
    // The true span from INT32_MIN to INT32_MAX exceeds 32 bits, so the getters report INT32_MAX.
    EXPECT_EQ(b.GetWidth(), INT32_MAX);
    EXPECT_EQ(b.GetHeight(), INT32_MAX);
    b.SetWidth(INT32_MAX);
    // INT32_MIN + INT32_MAX = -1, which fits, so no clamping happens here.
    EXPECT_EQ(b.rect.Right, -1);
    b.rect.Left = 10;
    b.SetWidth(INT32_MAX);
    EXPECT_EQ(b.rect.Right, INT32_MAX);
    b.rect.Top = -10;
    b.SetHeight(INT32_MIN);
    // -10 + INT32_MIN would go below the range, so Bottom is held at INT32_MIN.
    EXPECT_EQ(b.rect.Bottom, INT32_MIN);
}

}  // namespace
