/*
 * Tests CTimeLine, an ordered list of keyed frames whose lookups and interpolation give a layer's
 * rect, alpha, pivot and angle at any frame. Key builds one AnimationSequenceItem with every
 * attribute set, LineOf turns a sorted key list into a timeline by replacing the constructor's
 * single key, and Frames reads back the key order. The tests fix that numeric values interpolate
 * between the floor key and the next key and vanish outside the keyed span. Visibility, flips and
 * whole key data instead hold the floor key. Editing, shifting and empty timelines are covered as
 * well.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "document/sprite_colored_polygon.h"
#include "document/timeline.h"

namespace {

// The defaults give an opaque, visible, unrotated key with zero pivot and no flip, so each case
// sets only what it needs.
AnimationSequenceItem Key(std::int32_t frame, const TRect& rect, std::int32_t rate = 255, bool visible = true,
                          double rot = 0.0, std::int32_t px = 0, std::int32_t py = 0, std::uint8_t flip = 0) {
    AnimationSequenceItem k(frame, rect);
    k.attribute.blend_rate = rate;
    k.attribute.visible = visible;
    k.attribute.rot = rot;
    k.attribute.pivotX = px;
    k.attribute.pivotY = py;
    k.attribute.flip = flip;
    return k;
}

CTimeLine LineOf(const std::vector<AnimationSequenceItem>& keys) {
    // The constructor's key is overwritten at once, so keys must be non-empty (front on an empty
    // vector is undefined) and are used in the order given. Every caller passes them sorted by
    // frame, as the lookups assume.
    CTimeLine line(keys.front().frame, keys.front().attribute.rect);
    line.items = keys;
    return line;
}

std::vector<std::int32_t> Frames(const CTimeLine& line) {
    std::vector<std::int32_t> out;
    for (const auto& k : line.items)
        out.push_back(k.frame);
    return out;
}

// With one key at frame 10, values exist only at that frame; before it the rect and alpha are zero
// and the layer is invisible.
TEST(TimeLine, NewLayerExistsOnlyAtItsKey) {
    CSpriteColoredPolygon s(10, TRect(0, 0, 32, 32));
    TRect r;
    s.GetRectAt(r, 10);
    EXPECT_EQ(r, TRect(0, 0, 32, 32));
    EXPECT_EQ(s.GetAlphaAt(10), 255);
    EXPECT_TRUE(s.keys.IsVisibleAt(10));

    s.GetRectAt(r, 9);
    EXPECT_EQ(r, TRect(0, 0, 0, 0));
    EXPECT_EQ(s.GetAlphaAt(9), 0);
    EXPECT_FALSE(s.keys.IsVisibleAt(9));

    // After the last key the layer is gone, but visibility holds the floor key's value.
    s.GetRectAt(r, 11);
    EXPECT_EQ(r, TRect(0, 0, 0, 0));
    EXPECT_EQ(s.GetAlphaAt(11), 0);
    EXPECT_TRUE(s.keys.IsVisibleAt(11));
}

// The single key sits at the given frame with alpha 255, visible, no rotation and no flip. A
// default item is the same at frame 0 with an all-zero rect.
TEST(TimeLine, ConstructorMakesOneDefaultKey) {
    CTimeLine line(3, TRect(1, 2, 3, 4));
    ASSERT_EQ(line.items.size(), 1u);
    EXPECT_EQ(line.items[0].frame, 3);
    EXPECT_EQ(line.items[0].attribute, AnimationAttribute(1, 2, 3, 4, 255, true));
    EXPECT_EQ(line.items[0].attribute.rot, 0.0);
    EXPECT_EQ(line.items[0].attribute.flip, 0);
    EXPECT_EQ(line.FirstKeyFrame(), 3);
    EXPECT_EQ(line.LastKeyFrame(), 3);
    AnimationSequenceItem def;
    EXPECT_EQ(def.frame, 0);
    EXPECT_EQ(def.attribute, AnimationAttribute(0, 0, 0, 0, 255, true));
}

// One interpolation case: a and b fill every side of the rect and both pivot coordinates at frames
// fa and fb.
struct IntCase {
    std::int32_t a, b;            // values at the two keys
    std::int32_t fa, fb, f;       // key frames and the frame asked
    std::int32_t expected;
};

// Only the change is truncated, then added to the start value. From 255 to 0 at the midpoint: 255
// + trunc(-127.5) = 128. From 100 to 0 over frames 20..30, at frame 29: 100 + trunc(-90) = 10.
TEST(TimeLine, IntegerInterpolationTruncatesTowardZero) {
    const IntCase cases[] = {
        {0, -7, 0, 10, 5, -3},      // -3.5 -> -3, not -4
        {0, 7, 0, 10, 5, 3},
        {255, 0, 0, 2, 1, 128},     // 255 - 127
        {0, 10, 0, 3, 1, 3},
        {0, -10, 0, 3, 2, -6},      // -6.67 -> -6
        {-10, 10, 0, 4, 1, -5},
        {5, 5, 0, 100, 37, 5},
        {0, 100, -10, 10, 0, 50},   // negative key frames
        {100, 0, 20, 30, 29, 10},
    };
    for (const auto& c : cases) {
        CTimeLine line = LineOf({Key(c.fa, TRect(c.a, c.a, c.a, c.a), 0, true, 0.0, c.a, c.a),
                                 Key(c.fb, TRect(c.b, c.b, c.b, c.b), 0, true, 0.0, c.b, c.b)});
        TRect r;
        line.RectAt(r, c.f);
        EXPECT_EQ(r, TRect(c.expected, c.expected, c.expected, c.expected)) << c.a << "->" << c.b << " @" << c.f;
        TPoint p;
        line.PivotAt(p, c.f);
        EXPECT_EQ(p, TPoint(c.expected, c.expected));
        // Rect, pivot and the free InterpolateInt must agree on every case.
        EXPECT_EQ(InterpolateInt(c.a, c.b, c.fa, c.fb, c.f), c.expected);
    }
    CTimeLine alpha = LineOf({Key(0, TRect(), 255), Key(2, TRect(), 0)});
    EXPECT_EQ(alpha.AlphaAt(1), 128);
}

TEST(TimeLine, SidesInterpolateIndependently) {
    // Each side moves on its own. At frame 5, left 0 to 100 gives 50, top 0 to -20 gives -10,
    // right 10 to 130 gives 70 and bottom 10 to 50 gives 30.
    CTimeLine line = LineOf({Key(0, TRect(0, 0, 10, 10)), Key(10, TRect(100, -20, 130, 50))});
    TRect r;
    line.RectAt(r, 5);
    EXPECT_EQ(r, TRect(50, -10, 70, 30));
    line.RectAt(r, 10);
    EXPECT_EQ(r, TRect(100, -20, 130, 50));  // on the last key
    line.RectAt(r, 11);
    EXPECT_EQ(r, TRect(0, 0, 0, 0));  // past it
}

// Rotation uses double arithmetic without truncation: 0 to 1 over four frames gives 0.25 at frame
// 1. Outside the keyed span the angle is 0, not the nearest key's value.
TEST(TimeLine, AngleInterpolatesInDouble) {
    CTimeLine line = LineOf({Key(0, TRect(), 255, true, 0.0), Key(4, TRect(), 255, true, 1.0)});
    EXPECT_DOUBLE_EQ(line.AngleAt(1), 0.25);
    EXPECT_DOUBLE_EQ(line.AngleAt(3), 0.75);
    EXPECT_DOUBLE_EQ(line.AngleAt(4), 1.0);
    EXPECT_EQ(line.AngleAt(5), 0.0);
    EXPECT_EQ(line.AngleAt(-1), 0.0);
}

TEST(TimeLine, LargeCoordinatesInterpolateExactly) {
    // Sides at the ends of the 32-bit range: the difference alone exceeds 32 bits.
    CTimeLine sides = LineOf({Key(0, TRect(INT32_MIN, INT32_MAX, 0, 0)), Key(10, TRect(INT32_MAX, INT32_MIN, 0, 0))});
    TRect r;
    sides.RectAt(r, 5);
    EXPECT_EQ(r.Left, -1);  // MIN + trunc((2^32 - 1) * 5 / 10)
    EXPECT_EQ(r.Top, 0);
    sides.RectAt(r, 1);
    // (2^32 - 1) / 10 is 429496729.5, which truncates to 429496729 before it is added to the start
    // or taken from it.
    EXPECT_EQ(r.Left, INT32_MIN + 429496729);
    EXPECT_EQ(r.Top, INT32_MAX - 429496729);

    // Frames far apart: the frame difference times the value difference needs more than
    // 64 bits near the end of the span.
    CTimeLine far = LineOf({Key(INT32_MIN, TRect(INT32_MIN, 0, 0, 0), 0), Key(INT32_MAX, TRect(INT32_MAX, 1000, 0, 0), 255)});
    // At frame 0 the offset from the first key is 2^31 of a 2^32 - 1 span. Left gives MIN + 2^31 =
    // 0. Top is 1000 * 2^31 / (2^32 - 1), just over 500, which truncates to 500.
    far.RectAt(r, 0);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 500);
    // One frame before the end, left lands exactly on MAX - 1. Top is 1000 * (2^32 - 2) / (2^32 -
    // 1), just under 1000, which truncates to 999.
    far.RectAt(r, INT32_MAX - 1);
    EXPECT_EQ(r.Left, INT32_MAX - 1);
    EXPECT_EQ(r.Top, 999);
    // Alpha is 255 * 2^31 / (2^32 - 1), just over 127.5, which truncates to 127.
    EXPECT_EQ(far.AlphaAt(0), 127);
    EXPECT_NEAR(far.AngleAt(0), 0.0, 1e-12);

    CTimeLine rot = LineOf({Key(INT32_MIN, TRect(), 255, true, 0.0), Key(INT32_MAX, TRect(), 255, true, 2.0)});
    // Over the same span, 2 times just over one half lies within 1e-9 of 1.
    EXPECT_NEAR(rot.AngleAt(0), 1.0, 1e-9);
}

// FloorKey is the last key at or before the frame, UpperKey the first strictly after it, and
// GetKey, HasKey and FindKey need an exact match. SurroundingKeys gives the floor key and the
// upper key, but no next key when there is no floor. So INT32_MIN gets null for both, though frame
// 5 lies ahead.
TEST(TimeLine, FloorUpperAndFindRules) {
    CTimeLine line = LineOf({Key(5, TRect()), Key(10, TRect()), Key(20, TRect())});
    struct Case {
        std::int32_t f;
        std::int32_t floor, upper, exact;  // -1 for none
    };
    const Case cases[] = {
        {INT32_MIN, -1, 5, -1}, {4, -1, 5, -1}, {5, 5, 10, 5},  {9, 5, 10, -1},
        {10, 10, 20, 10},       {19, 10, 20, -1}, {20, 20, -1, 20}, {INT32_MAX, 20, -1, -1},
    };
    for (const auto& c : cases) {
        auto fl = line.FloorKey(c.f);
        EXPECT_EQ(fl == line.items.end() ? -1 : fl->frame, c.floor) << c.f;
        const AnimationSequenceItem* gf = line.GetFloorKey(c.f);
        EXPECT_EQ(gf ? gf->frame : -1, c.floor);
        auto up = line.UpperKey(c.f);
        EXPECT_EQ(up == line.items.end() ? -1 : up->frame, c.upper) << c.f;
        const AnimationSequenceItem* k = line.GetKey(c.f);
        EXPECT_EQ(k ? k->frame : -1, c.exact);
        EXPECT_EQ(line.HasKey(c.f), c.exact != -1);
        EXPECT_EQ(line.FindKey(c.f) == line.items.end(), c.exact == -1);

        const AnimationSequenceItem* prev;
        const AnimationSequenceItem* next;
        line.SurroundingKeys(c.f, prev, next);
        EXPECT_EQ(prev ? prev->frame : -1, c.floor);
        EXPECT_EQ(next ? next->frame : -1, c.floor == -1 ? -1 : c.upper);
    }
}

// KeyDataAt does not interpolate. It copies the floor key's attributes, or the last key's past the
// end. Before the first key it gives DefaultKeyData, whose rect 0,0,100,100 differs from a default
// item's all-zero rect.
TEST(TimeLine, KeyDataAtUsesDefaultBeforeFirstKey) {
    CTimeLine line = LineOf({Key(5, TRect(1, 1, 2, 2), 10, false), Key(10, TRect(3, 3, 4, 4), 20, true)});
    AnimationAttribute a;
    line.KeyDataAt(a, 4);
    EXPECT_EQ(a, AnimationAttribute::DefaultKeyData());
    EXPECT_EQ(a, AnimationAttribute(0, 0, 100, 100, 255, true));
    line.KeyDataAt(a, 7);
    EXPECT_EQ(a, line.items[0].attribute);
    line.KeyDataAt(a, 10);
    EXPECT_EQ(a, line.items[1].attribute);
    line.KeyDataAt(a, 1000);
    EXPECT_EQ(a, line.items[1].attribute);
    line.FirstKeyData(a);
    EXPECT_EQ(a, line.items[0].attribute);
}

// Flip 1 reads as horizontal only and flip 2 as vertical only. Like visibility, both hold the
// floor key's value until the next key, and both are false before the first key.
TEST(TimeLine, VisibilityAndFlipsHoldTheFloorKey) {
    CTimeLine line = LineOf({Key(0, TRect(), 255, false, 0, 0, 0, 1), Key(10, TRect(), 255, true, 0, 0, 0, 2)});
    struct Case {
        std::int32_t f;
        bool visible, h, v;
    };
    const Case cases[] = {{-1, false, false, false}, {0, false, true, false}, {9, false, true, false},
                          {10, true, false, true},   {500, true, false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(line.IsVisibleAt(c.f), c.visible) << c.f;
        EXPECT_EQ(line.IsHFlipAt(c.f), c.h) << c.f;
        EXPECT_EQ(line.IsVFlipAt(c.f), c.v) << c.f;
    }
}

// SetKey on an existing frame replaces that key's attributes. On a new frame it inserts where
// frames stay ascending, whether before, between or after the present keys.
TEST(TimeLine, SetKeyReplacesOrInsertsInOrder) {
    CTimeLine line = LineOf({Key(0, TRect()), Key(10, TRect())});
    line.SetKey(10, Key(10, TRect(1, 2, 3, 4), 7, false, 0.5, 1, 2, 3));
    ASSERT_EQ(Frames(line), (std::vector<std::int32_t>{0, 10}));
    EXPECT_EQ(line.items[1].attribute, Key(10, TRect(1, 2, 3, 4), 7, false, 0.5, 1, 2, 3).attribute);

    line.SetKey(5, Key(5, TRect()));
    line.SetKey(-5, Key(-5, TRect()));
    line.SetKey(15, Key(15, TRect()));
    EXPECT_EQ(Frames(line), (std::vector<std::int32_t>{-5, 0, 5, 10, 15}));
}

// SetKey stores the key under its frame argument, not the item's own frame: 99 lands at 5, and -3
// replaces the key at 10.
TEST(TimeLine, SetKeyStoresUnderTheFrameGiven) {
    CTimeLine line = LineOf({Key(0, TRect()), Key(10, TRect())});
    // A key whose own frame disagrees must not break the order.
    line.SetKey(5, Key(99, TRect(1, 1, 1, 1)));
    EXPECT_EQ(Frames(line), (std::vector<std::int32_t>{0, 5, 10}));
    EXPECT_EQ(line.items[1].attribute.rect, TRect(1, 1, 1, 1));
    line.SetKey(10, Key(-3, TRect(2, 2, 2, 2)));
    EXPECT_EQ(Frames(line), (std::vector<std::int32_t>{0, 5, 10}));
    EXPECT_EQ(line.items[2].attribute.rect, TRect(2, 2, 2, 2));
}

// DeleteKey reports whether a key stood at exactly that frame; a frame between keys deletes
// nothing.
TEST(TimeLine, DeleteKey) {
    CTimeLine line = LineOf({Key(0, TRect()), Key(10, TRect())});
    EXPECT_FALSE(line.DeleteKey(5));
    EXPECT_EQ(Frames(line), (std::vector<std::int32_t>{0, 10}));
    EXPECT_TRUE(line.DeleteKey(0));
    EXPECT_EQ(Frames(line), (std::vector<std::int32_t>{10}));
}

TEST(TimeLine, ShiftKeys) {
    CTimeLine line = LineOf({Key(5, TRect()), Key(8, TRect())});
    line.ShiftKeys(-5);
    EXPECT_EQ(Frames(line), (std::vector<std::int32_t>{0, 3}));
    EXPECT_EQ(line.FirstKeyFrame(), 0);
    EXPECT_EQ(line.LastKeyFrame(), 3);
}

// The shift is cut to the largest amount that keeps every key within int32, and the spacing is
// kept. +10 becomes +1, putting the last key at INT32_MAX; INT32_MIN becomes -1, putting the first
// key at INT32_MIN.
TEST(TimeLine, ShiftKeysStopsAtTheFrameRange) {
    CTimeLine line = LineOf({Key(INT32_MAX - 3, TRect()), Key(INT32_MAX - 1, TRect())});
    line.ShiftKeys(10);
    EXPECT_EQ(Frames(line), (std::vector<std::int32_t>{INT32_MAX - 2, INT32_MAX}));
    CTimeLine low = LineOf({Key(INT32_MIN + 1, TRect()), Key(0, TRect())});
    low.ShiftKeys(INT32_MIN);
    EXPECT_EQ(Frames(low), (std::vector<std::int32_t>{INT32_MIN, -1}));
}

// With no keys, every lookup yields end, null, zero or -1, and out pointers are reset to null.
// Both key-data calls give DefaultKeyData, and shifting or deleting changes nothing.
TEST(TimeLine, EmptyTimeLineAnswersEmptyValues) {
    CTimeLine line(0, TRect(0, 0, 5, 5));
    line.items.clear();
    EXPECT_EQ(line.FloorKey(0), line.items.end());
    EXPECT_EQ(line.GetFloorKey(0), nullptr);
    EXPECT_EQ(line.GetKey(0), nullptr);
    const AnimationSequenceItem dummy;
    const AnimationSequenceItem* prev = &dummy;
    const AnimationSequenceItem* next = &dummy;
    line.SurroundingKeys(0, prev, next);
    EXPECT_EQ(prev, nullptr);
    EXPECT_EQ(next, nullptr);
    AnimationAttribute a(1, 1, 1, 1, 1, false);
    line.KeyDataAt(a, 0);
    EXPECT_EQ(a, AnimationAttribute::DefaultKeyData());
    a = AnimationAttribute(1, 1, 1, 1, 1, false);
    line.FirstKeyData(a);
    EXPECT_EQ(a, AnimationAttribute::DefaultKeyData());
    EXPECT_EQ(line.FirstKeyFrame(), -1);
    EXPECT_EQ(line.LastKeyFrame(), -1);
    EXPECT_FALSE(line.IsVisibleAt(0));
    TRect r(1, 1, 1, 1);
    line.RectAt(r, 0);
    EXPECT_EQ(r, TRect(0, 0, 0, 0));
    EXPECT_EQ(line.AlphaAt(0), 0);
    EXPECT_EQ(line.AngleAt(0), 0.0);
    line.ShiftKeys(3);
    EXPECT_FALSE(line.DeleteKey(0));
}

}  // namespace
