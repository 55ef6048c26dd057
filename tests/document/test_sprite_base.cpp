/*
 * Tests the behaviour shared by every sprite kind through CSpriteBase. This covers the global
 * NextSpriteId counter that all constructors and Clone draw from, and the string property table
 * that maps names to fields and enum numbers to fixed texts. It also covers virtual visibility
 * dispatch, kind numbers, the frame range held by the key list, zoom clamping in RenderState, and
 * Clone. Tests that assign NextSpriteId depend on the order of construction inside them.
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

#include "document/render_state.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_image_cell.h"

namespace {

// The "untouched" seed shows whether GetProperty wrote anything, and an unknown name fails the
// test.
std::string Prop(const CSpriteBase& s, const std::string& name) {
    std::string text = "untouched";
    EXPECT_TRUE(s.GetProperty(name, text)) << name;
    return text;
}

// A sprite built without an id takes NextSpriteId and advances it. An explicit id at or above the
// counter moves the counter to id + 1, and one below leaves it alone. With the counter at 12: id
// 40 gives 41, id 5 keeps 12, id 12 gives 13.
TEST(SpriteIds, CounterRules) {
    // Both kinds share this one counter, so a sprite of either kind takes the next number.
    NextSpriteId = 100;
    CSpriteColoredPolygon a(0, TRect());
    CSpriteImageCell b(0, TRect(), nullptr, 0);
    EXPECT_EQ(a.id, 100u);
    EXPECT_EQ(b.id, 101u);
    EXPECT_EQ(NextSpriteId, 102u);

    NextSpriteId = 12;
    CSpriteColoredPolygon restored(0, TRect(), 40);
    EXPECT_EQ(restored.id, 40u);
    EXPECT_EQ(NextSpriteId, 41u);
    CSpriteColoredPolygon next(0, TRect());
    EXPECT_EQ(next.id, 41u);

    NextSpriteId = 12;
    CSpriteImageCell older(0, TRect(), nullptr, 0, 5);
    EXPECT_EQ(older.id, 5u);
    EXPECT_EQ(NextSpriteId, 12u);
    CSpriteImageCell same(0, TRect(), nullptr, 0, 12);  // equal counts as reached
    EXPECT_EQ(NextSpriteId, 13u);
}

TEST(SpriteProperties, NamesInTableOrder) {
    CSpriteImageCell s(0, TRect(), nullptr, 0);
    std::list<std::string> names{"already"};
    // Names are appended after what the list already holds, in table order.
    s.GetPropertyNames(names);
    EXPECT_EQ(names, (std::list<std::string>{"already", "draw_op", "handling_type", "interpolation_filter", "lock",
                                             "name", "tag", "visible"}));
}

// Setting and then reading each property gives back the same text, while the fields hold numbers:
// colorburn becomes 9, displacement 3 and bilinear 1. A name keeps non-ASCII text and spaces, and
// a tag may be negative.
TEST(SpriteProperties, EveryPropertyRoundTrips) {
    CSpriteColoredPolygon s(0, TRect());
    const std::pair<const char*, const char*> values[] = {
        {"draw_op", "colorburn"}, {"handling_type", "displacement"}, {"interpolation_filter", "bilinear"},
        {"lock", "true"},         {"name", "歩き 01"},                {"tag", "-17"},
        {"visible", "false"}};
    for (const auto& [name, value] : values)
        ASSERT_TRUE(s.SetProperty(name, value)) << name;
    for (const auto& [name, value] : values)
        EXPECT_EQ(Prop(s, name), value) << name;
    EXPECT_EQ(s.draw_op, 9);
    EXPECT_EQ(s.handling_type, 3);
    EXPECT_EQ(s.interpolation_filter, 1);
    EXPECT_TRUE(s.lock);
    EXPECT_EQ(s.name, "歩き 01");
    EXPECT_EQ(s.tag, -17);
    EXPECT_FALSE(s.visible);
}

// The array index is the stored number: draw ops 0 to 13 and handling types 0 to 3; for the
// filter, 0 is nearpoint and 1 is bilinear. "colordoge" is the spelling the table uses.
TEST(SpriteProperties, EveryTextOfEverySettingRoundTrips) {
    const char* ops[] = {"alpha",   "add",       "sub",       "mul",       "screen",  "overlay", "hardlight",
                         "softlight", "colordoge", "colorburn", "lighten", "darken",  "diff",    "exclusion"};
    CSpriteImageCell s(0, TRect(), nullptr, 0);
    for (int i = 0; i < 14; ++i) {
        s.SetDrawOpText(ops[i]);
        EXPECT_EQ(s.draw_op, i);
        EXPECT_EQ(s.GetDrawOpText(), ops[i]);
    }
    const char* handling[] = {"alpha", "opaque", "mask", "displacement"};
    for (int i = 0; i < 4; ++i) {
        s.SetHandlingTypeText(handling[i]);
        EXPECT_EQ(s.handling_type, i);
        EXPECT_EQ(s.GetHandlingTypeText(), handling[i]);
    }
    s.SetInterpolationFilterText("bilinear");
    EXPECT_EQ(s.interpolation_filter, 1);
    s.SetInterpolationFilterText("nearpoint");
    EXPECT_EQ(s.interpolation_filter, 0);
}

// SetProperty returns true even for text that matches nothing. An enum text that does not match
// exactly, case included, stores 0 rather than keeping the old value. A tag takes its leading
// digits ("12abc" gives 12, "x" gives 0), and a flag is true only for exactly "true".
TEST(SpriteProperties, SettingTextRules) {
    struct Case {
        const char* name;
        const char* text;
        const char* readBack;
    };
    const Case cases[] = {
        {"draw_op", "colordoge", "colordoge"},
        {"draw_op", "colordodge", "alpha"},  // not the stored spelling
        {"draw_op", "Add", "alpha"},         // case matters
        {"handling_type", "", "alpha"},
        {"interpolation_filter", "linear", "nearpoint"},
        {"tag", "12abc", "12"},
        {"tag", "x", "0"},
        {"lock", "TRUE", "false"},
        {"visible", "yes", "false"},
        {"name", "", ""},
    };
    for (const auto& c : cases) {
        CSpriteColoredPolygon s(0, TRect());
        // Non-zero starting values make a fall back to 0 or false visible in the read-back.
        s.draw_op = 5;
        s.tag = 3;
        s.lock = true;
        ASSERT_TRUE(s.SetProperty(c.name, c.text));
        EXPECT_EQ(Prop(s, c.name), c.readBack) << c.name << "=" << c.text;
    }
}

// A stored number with no text reads back as the text for 0, and the read still succeeds.
TEST(SpriteProperties, StoredValueWithoutTextReadsAsValueZero) {
    CSpriteColoredPolygon s(0, TRect());
    s.draw_op = 20;
    s.handling_type = -1;
    s.interpolation_filter = 7;
    EXPECT_EQ(Prop(s, "draw_op"), "alpha");
    EXPECT_EQ(Prop(s, "handling_type"), "alpha");
    EXPECT_EQ(Prop(s, "interpolation_filter"), "nearpoint");
}

TEST(SpriteProperties, UnknownNamesAreRefused) {
    CSpriteImageCell s(0, TRect(), nullptr, 0);
    s.name = "keep";
    // Neither Set nor Get matches a name that differs in case or is empty; both return false,
    // leave the output text as it was and change no field.
    for (const char* name : {"type", "src_image", "Name", "", "tl_color_x"}) {
        EXPECT_FALSE(s.SetProperty(name, "x")) << name;
        std::string text = "untouched";
        EXPECT_FALSE(s.GetProperty(name, text)) << name;
        EXPECT_EQ(text, "untouched");
    }
    EXPECT_EQ(s.name, "keep");
    EXPECT_EQ(s.tag, 0);
}

TEST(SpriteProperties, ApplyAttributesSetsEachKnownPairInOrder) {
    CSpriteColoredPolygon s(0, TRect());
    // Pairs are applied in order: the unknown "type" is skipped, and of the two names the later
    // one wins.
    s.ApplyAttributes({{"type", "polygon"}, {"tag", "4"}, {"name", "a"}, {"name", "b"}, {"lock", "true"}});
    EXPECT_EQ(s.tag, 4);
    EXPECT_EQ(s.name, "b");
    EXPECT_TRUE(s.lock);
}

// A kind that keeps its own layer-level visibility: the table must reach it.
class OwnVisibility : public CSpriteColoredPolygon {
public:
    using CSpriteColoredPolygon::CSpriteColoredPolygon;
    // A separate flag, so the test can tell the virtual setter apart from the base visible field.
    bool shown = true;
    bool IsVisible() const override { return shown; }
    void SetVisible(bool v) override { shown = v; }
};

TEST(SpriteProperties, VisibleDispatchesVirtually) {
    OwnVisibility s(0, TRect());
    ASSERT_TRUE(s.SetProperty("visible", "false"));
    EXPECT_FALSE(s.shown);
    EXPECT_TRUE(s.visible);  // the base field is not the one in use
    EXPECT_EQ(Prop(s, "visible"), "false");
}

// An image cell reports kind 2 and a polygon kind 5; both are leaves, and FindById finds only the
// sprite's own id.
TEST(SpriteBase, KindsAndLeaves) {
    CSpriteImageCell cell(0, TRect(), nullptr, 0);
    CSpriteColoredPolygon poly(0, TRect());
    EXPECT_EQ(cell.GetKind(), 2);
    EXPECT_EQ(poly.GetKind(), 5);
    EXPECT_TRUE(cell.IsLeaf());
    EXPECT_TRUE(poly.IsLeaf());
    EXPECT_EQ(cell.FindById(cell.id), &cell);
    EXPECT_EQ(cell.FindById(cell.id + 1), nullptr);
}

// The constructor frame becomes the only key, which gives span 0. AddKeyFrame moves LastFrame, and
// ShiftFrames moves every key.
TEST(SpriteBase, FrameRangeAndSpan) {
    CSpriteColoredPolygon s(3, TRect());
    EXPECT_EQ(s.FrameSpan(), 0);
    s.AddKeyFrame(10);
    EXPECT_EQ(s.FirstFrame(), 3);
    EXPECT_EQ(s.LastFrame(), 10);
    EXPECT_EQ(s.FrameSpan(), 7);
    s.ShiftFrames(-3);
    EXPECT_EQ(s.FirstFrame(), 0);
    EXPECT_EQ(s.LastFrame(), 7);
    // From INT32_MIN to INT32_MAX the span is 2^32 - 1, so the result stops at INT32_MAX.
    CSpriteColoredPolygon wide(INT32_MIN, TRect());
    wide.AddKeyFrame(INT32_MAX);
    EXPECT_EQ(wide.FrameSpan(), INT32_MAX);  // the true span does not fit
}

TEST(SpriteBase, ZoomIsClampedIntoEightBits) {
    // The range is symmetric, -127 to 127, so -128 is clamped as well.
    EXPECT_EQ(RenderState::ClampZoom(200), 127);
    EXPECT_EQ(RenderState::ClampZoom(-300), -127);
    EXPECT_EQ(RenderState::ClampZoom(-128), -127);
    EXPECT_EQ(RenderState::ClampZoom(8), 8);
    // The constructor clamps zoom too: 1000 becomes 127. A default RenderState is alpha 255, zoom
    // 1, no flips.
    RenderState s(128, 1000, 3);
    EXPECT_EQ(s.alpha, 128);
    EXPECT_EQ(s.zoom, 127);
    EXPECT_EQ(s.flips, 3);
    RenderState root;
    EXPECT_EQ(root.alpha, 255);
    EXPECT_EQ(root.zoom, 1);
    EXPECT_EQ(root.flips, 0);
}

// Gives every copied base field a non-default value and adds keys at frames 20 and 5.
void Decorate(CSpriteBase& s) {
    s.name = "layer";
    s.tag = 7;
    s.handling_type = 1;
    s.draw_op = 3;
    s.interpolation_filter = 1;
    s.visible = false;
    s.lock = true;
    s.SetAlphaKey(20, 99);
    s.SetAngleKey(5, 0.5);
}

// Everything except the id must match, the whole key list included.
void ExpectSameBase(const CSpriteBase& a, const CSpriteBase& b) {
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.keys.items, b.keys.items);
    EXPECT_EQ(a.tag, b.tag);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.handling_type, b.handling_type);
    EXPECT_EQ(a.draw_op, b.draw_op);
    EXPECT_EQ(a.interpolation_filter, b.interpolation_filter);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.lock, b.lock);
}

// Clone takes the next id from the counter and advances it. It keeps the texture pointer, the cell
// index and the keys, so the rectangle at frame 2 is the constructed one and no key exists at 0.
TEST(SpriteClone, ImageCellKeepsEverythingButTheId) {
    CImageCell texture;
    CSpriteImageCell s(2, TRect(1, 2, 30, 40), &texture, 4);
    Decorate(s);
    const std::uint32_t before = NextSpriteId;
    std::unique_ptr<CSpriteBase> copy = s.Clone();
    ASSERT_EQ(copy->GetKind(), 2);
    EXPECT_EQ(copy->id, before);
    EXPECT_EQ(NextSpriteId, before + 1);
    ExpectSameBase(s, *copy);
    auto* cell = static_cast<CSpriteImageCell*>(copy.get());
    EXPECT_EQ(cell->texture, &texture);
    EXPECT_EQ(cell->cell, 4);
    TRect r;
    copy->GetRectAt(r, 2);
    EXPECT_EQ(r, TRect(1, 2, 30, 40));  // not the (0, 0, 10, 10) it was built with
    EXPECT_FALSE(copy->keys.HasKey(0));
}

TEST(SpriteClone, PolygonKeepsColoursAndSettings) {
    CSpriteColoredPolygon s(0, TRect(5, 5, 6, 6));
    Decorate(s);
    // Four different corner colours show that each corner is copied to its own place.
    s.colors = PolygonColors(0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0x800000FF);
    std::unique_ptr<CSpriteBase> copy = s.Clone();
    ASSERT_EQ(copy->GetKind(), 5);
    ExpectSameBase(s, *copy);
    EXPECT_EQ(static_cast<CSpriteColoredPolygon*>(copy.get())->colors, s.colors);
}

}  // namespace
