#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "document/sprite_colored_polygon.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<std::int32_t> Frames(const CSpriteBase& s) {
    std::vector<std::int32_t> out;
    for (const auto& k : s.keys.items)
        out.push_back(k.frame);
    return out;
}

const AnimationAttribute& KeyAt(const CSpriteBase& s, std::int32_t frame) {
    const AnimationSequenceItem* k = s.keys.GetKey(frame);
    EXPECT_NE(k, nullptr) << frame;
    static const AnimationSequenceItem none;
    return k ? k->attribute : none.attribute;
}

TEST(SpriteState, Bits) {
    CSpriteColoredPolygon s(0, TRect());
    s.AddKeyFrame(10);
    const std::pair<int, int> visibleBoth[] = {{0, 7}, {5, 3}, {10, 7}, {11, 0}, {-1, 0}};
    for (auto [f, bits] : visibleBoth)
        EXPECT_EQ(s.GetStateAt(f), bits) << f;
    s.SetVisibleKey(0, false);
    const std::pair<int, int> hiddenFirst[] = {{0, 5}, {5, 1}, {10, 7}};
    for (auto [f, bits] : hiddenFirst)
        EXPECT_EQ(s.GetStateAt(f), bits) << f;
    s.visible = false;  // the layer-level flag is not part of the state
    EXPECT_EQ(s.GetStateAt(10), 7);
}

TEST(SpriteKeys, SettersBeforeBetweenAndAfterKeys) {
    const TRect a(0, 0, 10, 10), b(100, 0, 110, 10);
    struct Case {
        std::int32_t frame;
        TRect expectedRect;  // the floor key's stored rectangle, or the default one
        std::vector<std::int32_t> frames;
    };
    const Case cases[] = {
        {5, a, {0, 5, 10}},                          // between: the key at 0, not (50, 0, 60, 10)
        {15, b, {0, 10, 15}},                        // after the last key
        {-3, TRect(0, 0, 100, 100), {-3, 0, 10}},    // before the first: the default key data
        {10, b, {0, 10}},                            // on a key: changed in place
    };
    for (const auto& c : cases) {
        CSpriteColoredPolygon s(0, a);
        s.SetRectKey(10, b);
        s.SetVisibleKey(10, false);
        s.SetAlphaKey(c.frame, 128);
        EXPECT_EQ(Frames(s), c.frames) << c.frame;
        const AnimationAttribute& k = KeyAt(s, c.frame);
        EXPECT_EQ(k.rect, c.expectedRect) << c.frame;
        EXPECT_EQ(k.blend_rate, 128);
        EXPECT_EQ(k.visible, c.frame < 10 ? true : false) << c.frame;
    }
}

TEST(SpriteKeys, EachSetterChangesOneField) {
    CSpriteColoredPolygon s(0, TRect(1, 2, 3, 4));
    s.SetHFlipKey(0, true);
    s.SetVFlipKey(0, true);
    s.SetHFlipKey(0, false);
    EXPECT_EQ(KeyAt(s, 0).flip, 2);
    s.SetAngleKey(0, 0.5);
    s.SetPivotKey(0, TPoint(-3, 4));
    s.SetVisibleKey(0, false);
    s.SetAlphaKey(0, 9);
    s.SetRectKey(0, TRect(5, 6, 7, 8));
    AnimationAttribute expected(5, 6, 7, 8, 9, false);
    expected.rot = 0.5;
    expected.pivotX = -3;
    expected.pivotY = 4;
    expected.flip = 2;
    EXPECT_EQ(KeyAt(s, 0), expected);
    EXPECT_EQ(Frames(s), std::vector<std::int32_t>{0});
    // A new key made by a flip setter keeps the other flip bit of the floor key.
    s.SetHFlipKey(3, true);
    EXPECT_EQ(KeyAt(s, 3).flip, 3);
}

TEST(SpriteKeys, OutsideValuesAreSanitised) {
    CSpriteColoredPolygon s(0, TRect());
    s.SetAlphaKey(0, 300);
    EXPECT_EQ(s.GetAlphaAt(0), 255);
    s.SetAlphaKey(0, -1);
    EXPECT_EQ(s.GetAlphaAt(0), 0);
    s.SetAngleKey(0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(s.GetAngleAt(0), 0.0);
    s.SetAngleKey(0, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.GetAngleAt(0), 0.0);
}

TEST(SpriteKeys, AddKeyFrameCopiesTheFloorOrFirstKey) {
    CSpriteColoredPolygon s(10, TRect(1, 1, 5, 5));
    s.SetAlphaKey(10, 77);
    s.AddKeyFrame(4);  // before the first key: a copy of the first key
    EXPECT_EQ(KeyAt(s, 4), KeyAt(s, 10));
    s.AddKeyFrame(20);
    EXPECT_EQ(KeyAt(s, 20), KeyAt(s, 10));
    const auto before = s.keys.items;
    s.AddKeyFrame(10);
    EXPECT_EQ(s.keys.items, before);

    CSpriteColoredPolygon t(10, TRect(1, 1, 5, 5));
    t.SetAlphaKey(4, 128);  // a setter before the first key starts from the default data
    EXPECT_EQ(KeyAt(t, 4).rect, TRect(0, 0, 100, 100));
}

TEST(SpriteKeys, DeleteKeyFrameKeepsTheLastKey) {
    CSpriteColoredPolygon s(0, TRect());
    EXPECT_FALSE(s.DeleteKeyFrame(0));
    EXPECT_EQ(Frames(s), std::vector<std::int32_t>{0});
    s.AddKeyFrame(5);
    EXPECT_TRUE(s.DeleteKeyFrame(3));  // no key there, still answered true
    EXPECT_EQ(Frames(s), (std::vector<std::int32_t>{0, 5}));
    EXPECT_TRUE(s.DeleteKeyFrame(0));
    EXPECT_EQ(Frames(s), std::vector<std::int32_t>{5});
}

struct HitCase {
    TRect rect;
    double angle;
    TPoint pivot;
    TPoint point;
    bool hit;
};

TEST(SpriteHitTest, PlainAndRotated) {
    const HitCase cases[] = {
        {TRect(0, 0, 10, 10), 0.0, TPoint(), TPoint(0, 0), true},
        {TRect(0, 0, 10, 10), 0.0, TPoint(), TPoint(9, 9), true},
        {TRect(0, 0, 10, 10), 0.0, TPoint(), TPoint(10, 5), false},
        {TRect(0, 0, 10, 10), 0.0, TPoint(), TPoint(5, 10), false},
        {TRect(0, 0, 10, 10), 0.0, TPoint(), TPoint(-1, 5), false},
        // Turned a quarter about its centre (10, 5): now spans x 5..15, y -5..15.
        {TRect(0, 0, 20, 10), kPi / 2, TPoint(), TPoint(10, 12), true},
        {TRect(0, 0, 20, 10), kPi / 2, TPoint(), TPoint(16, 5), false},
        {TRect(0, 0, 20, 10), kPi / 2, TPoint(), TPoint(10, 9), true},
        {TRect(0, 0, 20, 10), kPi / 2, TPoint(), TPoint(1, 5), false},
        {TRect(0, 0, 20, 10), kPi / 2, TPoint(), TPoint(6, 1), true},
        // About a pivot at the left end (0, 5): the rectangle swings down to y 5..25.
        {TRect(0, 0, 20, 10), kPi / 2, TPoint(-10, 0), TPoint(0, 20), true},
        {TRect(0, 0, 20, 10), kPi / 2, TPoint(-10, 0), TPoint(10, 5), false},
        {TRect(0, 0, 20, 10), kPi / 2, TPoint(-10, 0), TPoint(-4, 24), true},
        {TRect(0, 0, 20, 10), -kPi / 2, TPoint(-10, 0), TPoint(0, -14), true},
        {TRect(0, 0, 20, 10), kPi, TPoint(), TPoint(19, 9), true},
    };
    for (const auto& c : cases) {
        CSpriteColoredPolygon s(0, c.rect);
        s.SetAngleKey(0, c.angle);
        s.SetPivotKey(0, c.pivot);
        EXPECT_EQ(s.HitTest(c.point, 0), c.hit) << c.angle << " pivot " << c.pivot.X << " at (" << c.point.X
                                                << ", " << c.point.Y << ")";
    }
}

TEST(SpriteHitTest, NothingOutsideTheKeyRange) {
    CSpriteColoredPolygon s(5, TRect(0, 0, 10, 10));
    EXPECT_TRUE(s.HitTest(TPoint(1, 1), 5));
    EXPECT_FALSE(s.HitTest(TPoint(1, 1), 4));
    EXPECT_FALSE(s.HitTest(TPoint(0, 0), 6));  // the empty rectangle there holds nothing
    EXPECT_FALSE(s.HitTestPivot(TPoint(5, 5), 4));
}

TEST(SpriteHitTest, PivotWithinFiveUnits) {
    CSpriteColoredPolygon s(0, TRect(0, 0, 10, 10));  // pivot at (5, 5)
    const std::pair<TPoint, bool> cases[] = {
        {TPoint(8, 9), true},  {TPoint(9, 9), false}, {TPoint(10, 5), true},
        {TPoint(0, 5), true},  {TPoint(5, -1), false}, {TPoint(2, 1), true},
    };
    for (const auto& [p, hit] : cases)
        EXPECT_EQ(s.HitTestPivot(p, 0), hit) << p.X << "," << p.Y;
}

TEST(SpritePivot, PositionTruncatesTowardZero) {
    struct Case {
        TRect rect;
        TPoint offset;
        TPoint position;
    };
    const Case cases[] = {
        {TRect(-5, -5, 0, 0), TPoint(), TPoint(-2, -2)},
        {TRect(0, 0, 5, 5), TPoint(), TPoint(2, 2)},
        {TRect(0, 0, 10, 20), TPoint(3, -4), TPoint(8, 6)},
        {TRect(INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MIN + 1), TPoint(),
         TPoint(INT32_MAX - 1, INT32_MIN + 1)},
    };
    for (const auto& c : cases) {
        CSpriteColoredPolygon s(0, c.rect);
        s.SetPivotKey(0, c.offset);
        TPoint p;
        s.GetPivotPositionAt(0, p);
        EXPECT_EQ(p, c.position);
    }
}

TEST(SpritePivot, DragMovesTheOffset) {
    CSpriteColoredPolygon s(0, TRect(0, 0, 10, 10));
    s.AddKeyFrame(10);
    TPoint p;
    s.GetPivotPositionAt(0, p);
    s.SetPivotPositionKey(0, TPoint(p.X + 7, p.Y - 2));
    TPoint offset;
    s.GetPivotAt(offset, 0);
    EXPECT_EQ(offset, TPoint(7, -2));
    s.GetPivotPositionAt(0, p);
    EXPECT_EQ(p, TPoint(12, 3));
    // A drag at a frame without a key creates one.
    s.SetPivotPositionKey(5, TPoint(5, 5));
    EXPECT_TRUE(s.keys.HasKey(5));
    s.GetPivotAt(offset, 5);
    EXPECT_EQ(offset, TPoint(0, 0));
    // Offsets that no longer fit stop at the range end instead of wrapping.
    s.SetPivotPositionKey(10, TPoint(INT32_MIN, INT32_MAX));
    s.GetPivotAt(offset, 10);
    EXPECT_EQ(offset, TPoint(INT32_MIN, INT32_MAX - 5));
}

TEST(SpriteRotation, RotatedCentreAndAxis) {
    CSpriteColoredPolygon s(0, TRect(0, 0, 20, 10));  // centre (10, 5)
    TPoint c, axis;
    s.GetRotatedCenterAndAxisAt(0, c, axis);
    EXPECT_EQ(c, TPoint(10, 5));
    EXPECT_EQ(axis, TPoint(11, 5));
    EXPECT_FALSE(s.IsRotatedAt(0));

    s.SetAngleKey(0, kPi / 2);
    EXPECT_TRUE(s.IsRotatedAt(0));
    s.GetRotatedCenterAndAxisAt(0, c, axis);
    EXPECT_EQ(c, TPoint(10, 5));  // about its own centre it stays
    EXPECT_EQ(axis, TPoint(10, 6));

    s.SetPivotKey(0, TPoint(-10, 0));  // about (0, 5): the centre swings to (0, 15)
    s.GetRotatedCenterAt(0, c);
    EXPECT_EQ(c, TPoint(0, 15));
    s.GetRotatedCenterAndAxisAt(0, c, axis);
    EXPECT_EQ(c, TPoint(0, 15));
    EXPECT_EQ(axis, TPoint(0, 16));
}

TEST(SpriteRotation, DragTurnsAboutThePivot) {
    CSpriteColoredPolygon s(0, TRect(-10, -10, 10, 10));  // pivot (0, 0)
    s.RotateByDrag(0, TPoint(10, 0), TPoint(0, 10), 0.0);
    EXPECT_DOUBLE_EQ(s.GetAngleAt(0), kPi / 2);
    s.RotateByDrag(0, TPoint(0, 10), TPoint(10, 0), 0.0);
    EXPECT_NEAR(s.GetAngleAt(0), 0.0, 1e-15);
    // No move, or an end on the pivot, changes nothing (and creates no key).
    s.RotateByDrag(5, TPoint(3, 3), TPoint(3, 3), 0.0);
    s.RotateByDrag(5, TPoint(3, 3), TPoint(0, 0), 0.0);
    EXPECT_FALSE(s.keys.HasKey(5));
    // With a step the whole angle lands on a multiple of it.
    s.SetAngleKey(0, 0.1);
    s.RotateByDrag(0, TPoint(10, 0), TPoint(10, 3), kPi / 12);
    const double turned = s.GetAngleAt(0);
    EXPECT_NEAR(std::remainder(turned, kPi / 12), 0.0, 1e-12);
    EXPECT_NEAR(turned, kPi / 12, 1e-12);  // 0.1 + atan2(3, 10) = 0.39 rad, 1.5 steps less a bit
}

TEST(SpriteRotation, DragWithLargeCoordinates) {
    CSpriteColoredPolygon s(0, TRect(-1, -1, 1, 1));  // pivot (0, 0)
    // The cross product of these vectors needs 64 bits: wrapped in 32 the turn is wrong.
    s.RotateByDrag(0, TPoint(INT32_MAX, 0), TPoint(0, INT32_MAX), 0.0);
    EXPECT_NEAR(s.GetAngleAt(0), kPi / 2, 1e-12);
    s.SetAngleKey(0, 0.0);
    s.RotateByDrag(0, TPoint(INT32_MIN, INT32_MIN), TPoint(INT32_MAX, INT32_MIN), 0.0);
    EXPECT_NEAR(s.GetAngleAt(0), kPi / 2, 1e-6);
    // A pivot far from the origin: differences exceed 32 bits.
    CSpriteColoredPolygon far(0, TRect(INT32_MAX - 2, 0, INT32_MAX, 2));  // pivot (MAX - 1, 1)
    far.RotateByDrag(0, TPoint(INT32_MIN, 1), TPoint(INT32_MAX - 1, INT32_MIN), 0.0);
    EXPECT_NEAR(far.GetAngleAt(0), kPi / 2, 1e-9);  // from pointing left to pointing up
}

TEST(SpriteRotation, HitTestOfLargeRotatedLayer) {
    CSpriteColoredPolygon s(0, TRect(INT32_MAX - 20, INT32_MIN, INT32_MAX, INT32_MIN + 10));
    s.SetAngleKey(0, kPi / 2);
    // Centre (MAX - 10, MIN + 5); turned, the layer spans x MAX-15..MAX-5.
    EXPECT_TRUE(s.HitTest(TPoint(INT32_MAX - 10, INT32_MIN + 12), 0));
    EXPECT_FALSE(s.HitTest(TPoint(INT32_MAX - 1, INT32_MIN + 5), 0));
    EXPECT_TRUE(s.HitTestPivot(TPoint(INT32_MAX - 10, INT32_MIN + 5), 0));
}

TEST(SnapToStep, Table) {
    const double step = kPi / 12;
    const std::pair<double, double> cases[] = {
        {0.20, step}, {0.10, 0.0}, {-0.10, 0.0}, {-0.20, -step}, {step * 0.5, 0.0}, {-step * 0.5, -0.0},
        {step * 1.4, step}, {step * 2.5001, step * 3}, {step * 7, step * 7}, {0.0, 0.0},
    };
    for (const auto& [v, expected] : cases)
        EXPECT_NEAR(SnapToStep(v, step), expected, 1e-12) << v;
    for (double v : {0.123, -5.5, 1e9, 0.0})
        EXPECT_EQ(SnapToStep(v, 0.0), v);
    for (double v : {0.2, 0.7, 3.3, step * 0.5})
        EXPECT_EQ(SnapToStep(-v, step), -SnapToStep(v, step)) << v;
}

}  // namespace
