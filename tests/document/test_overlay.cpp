#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "document/sprite_colored_polygon.h"
#include "recording_canvas.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The closed outline through four corners, as MoveTo and four LineTo calls.
std::string Outline(TPoint a, TPoint b, TPoint c, TPoint d) {
    return "MoveTo" + PointText(a) + " LineTo" + PointText(b) + " LineTo" + PointText(c) + " LineTo" +
           PointText(d) + " LineTo" + PointText(a);
}

std::unique_ptr<CSpriteColoredPolygon> Layer(const TRect& rect, TPoint pivot = TPoint(0, 0), double angle = 0.0) {
    auto s = std::make_unique<CSpriteColoredPolygon>(0, rect);
    s->SetPivotKey(0, pivot);
    s->SetAngleKey(0, angle);
    return s;
}

const TPen kMarkerPen{0x123456, 5, TPenStyle::Solid, TPenMode::Xor};

TEST(Overlay, UnrotatedOutlineGoesThroughTheExactCorners) {
    auto sOwner = Layer(TRect(2, 3, 12, 8));
    CSpriteColoredPolygon& s = *sOwner;
    RecordingCanvas canvas;
    canvas.Pen = kMarkerPen;  // the outline draws with whatever pen the caller set
    s.DrawOutline(&canvas, TPoint(10, 10), 0, 2);
    EXPECT_EQ(canvas.Text(), Outline({24, 26}, {44, 26}, {44, 36}, {24, 36}));
    for (const CanvasCall& c : canvas.calls) EXPECT_EQ(c.pen, kMarkerPen);
    EXPECT_EQ(canvas.Pen, kMarkerPen);
}

TEST(Overlay, HalfTurnAboutTheExactCentre) {
    auto sOwner = Layer(TRect(0, 0, 11, 11), TPoint(0, 0), kPi);
    CSpriteColoredPolygon& s = *sOwner;
    RecordingCanvas canvas;
    s.DrawOutline(&canvas, TPoint(0, 0), 0, 1);
    // Turned about (5.5, 5.5); residues of about 1e-15 round to 0.
    EXPECT_EQ(canvas.Text(), Outline({11, 11}, {0, 11}, {0, 0}, {11, 0}));
    TPoint pivot;
    s.GetPivotPositionAt(0, pivot);
    EXPECT_EQ(pivot, TPoint(5, 5));  // the hit tests' pivot truncates
}

// Expected corners come from the rotation formula evaluated outside this code base
// (double precision, halves away from zero).
TEST(Overlay, RotatedFlippedLayerAtZoomOneAndFour) {
    auto sOwner = Layer(TRect(10, 20, 41, 37), TPoint(3, -2), 0.3);
    CSpriteColoredPolygon& s = *sOwner;
    s.SetHFlipKey(0, true);  // flips mirror the picture, not the outline
    s.SetVFlipKey(0, true);
    struct Case {
        int zoom;
        TPoint p[4];
    };
    const Case cases[] = {
        {1, {{20, 10}, {49, 19}, {44, 35}, {15, 26}}},
        {4, {{79, 39}, {197, 76}, {177, 141}, {59, 104}}},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        s.DrawOutline(&canvas, TPoint(7, -5), 0, c.zoom);
        EXPECT_EQ(canvas.Text(), Outline(c.p[0], c.p[1], c.p[2], c.p[3])) << "zoom " << c.zoom;
    }
    // Its focus frame is never rotated; only the flips handed in mirror it.
    const struct {
        int zoom;
        std::uint8_t flips;
        const char* text;
    } frames[] = {
        {1, 0, "FocusRect(17,15,48,32)"},
        {1, 1, "FocusRect(-34,15,-3,32)"},
        {4, 1, "FocusRect(-136,60,-12,128)"},
        {4, 3, "FocusRect(-136,-168,-12,-100)"},
    };
    for (const auto& f : frames) {
        RecordingCanvas canvas;
        s.DrawFocusFrame(&canvas, TPoint(7, -5), 0, f.zoom, f.flips);
        EXPECT_EQ(canvas.Text(), f.text) << f.zoom << " " << int(f.flips);
    }
}

TEST(Overlay, NegativeCoordinatesRoundAwayFromZero) {
    auto sOwner = Layer(TRect(-31, -17, -4, -2), TPoint(1, 1), -0.7);
    CSpriteColoredPolygon& s = *sOwner;
    RecordingCanvas canvas;
    s.DrawOutline(&canvas, TPoint(-3, 0), 0, 4);
    EXPECT_EQ(canvas.Text(), Outline({-144, -23}, {-62, -92}, {-23, -46}, {-106, 23}));
}

TEST(Overlay, FocusFrameFlipsTable) {
    auto sOwner = Layer(TRect(2, 0, 10, 4));
    CSpriteColoredPolygon& s = *sOwner;
    const struct {
        std::uint8_t flips;
        const char* text;
    } cases[] = {
        {0, "FocusRect(2,0,10,4)"},
        {1, "FocusRect(-10,0,-2,4)"},
        {2, "FocusRect(2,-4,10,0)"},
        {3, "FocusRect(-10,-4,-2,0)"},
        {4, "FocusRect(2,0,10,4)"},  // other bits mean nothing
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        canvas.Pen = kMarkerPen;
        s.DrawFocusFrame(&canvas, TPoint(0, 0), 0, 1, c.flips);
        EXPECT_EQ(canvas.Text(), c.text);
        EXPECT_EQ(canvas.Pen, kMarkerPen);
    }
}

TEST(Overlay, OutsideTheKeyRange) {
    CSpriteColoredPolygon s(3, TRect(2, 0, 10, 4));
    s.SetPivotKey(3, TPoint(4, 4));
    RecordingCanvas canvas;
    canvas.Pen = kMarkerPen;
    s.DrawFocusFrame(&canvas, TPoint(1, 1), 2, 2, 0);
    s.DrawPivotMark(&canvas, TPoint(1, 1), 2, 2);
    EXPECT_EQ(canvas.Text(), "");
    EXPECT_EQ(canvas.Pen, kMarkerPen);  // nothing drawn, nothing set
    // Outlines draw everywhere: the empty rectangle about a zero pivot.
    s.DrawOutline(&canvas, TPoint(1, 1), 2, 2);
    EXPECT_EQ(canvas.Text(), Outline({2, 2}, {2, 2}, {2, 2}, {2, 2}));
}

TEST(Overlay, PivotMarkKeepsItsSizeAtEveryZoom) {
    auto sOwner = Layer(TRect(0, 0, 20, 10), TPoint(3, 4), 1.0);
    CSpriteColoredPolygon& s = *sOwner;
    const struct {
        int zoom;
        const char* text;
    } cases[] = {
        {1, "Ellipse(10,5,20,15)"},    // pivot position (13, 9) + origin (2, 1)
        {8, "Ellipse(115,75,125,85)"},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        s.DrawPivotMark(&canvas, TPoint(2, 1), 0, c.zoom);
        EXPECT_EQ(canvas.Text(), c.text);
        ASSERT_EQ(canvas.calls.size(), 1u);
        EXPECT_EQ(canvas.calls[0].pen, (TPen{0x00FFFF, 2, TPenStyle::Solid, TPenMode::Copy}));  // yellow
        EXPECT_EQ(canvas.calls[0].brush, (TBrush{0x0000FF, TBrushStyle::Solid}));             // red
        EXPECT_EQ(canvas.Pen, canvas.calls[0].pen);  // stays set afterwards
    }
}

TEST(Overlay, RotationGuideShowsWhatTheDragWouldStore) {
    const TPen dotted{0x000000, 1, TPenStyle::Dot, TPenMode::Copy};
    const struct {
        double angle;
        TPoint press, current;
        double step;
    } cases[] = {
        {0.0, {20, 5}, {10, 15}, 0.0},         // a quarter turn clockwise
        {0.0, {20, 5}, {30, 8}, kPi / 12},     // a small turn snapped to 15 degrees
        {0.2, {20, 5}, {20, 5}, kPi / 12},     // no drag: the current angle snapped
        {0.2, {20, 5}, {10, 5}, 0.0},          // ends on the pivot: the current angle
        {-0.4, {0, 0}, {25, -3}, kPi / 8},
    };
    for (const auto& c : cases) {
        auto sOwner = Layer(TRect(0, 0, 20, 10), TPoint(0, 0), c.angle);
        CSpriteColoredPolygon& s = *sOwner;
        RecordingCanvas guide;
        guide.Pen = kMarkerPen;
        s.DrawRotationGuide(&guide, TPoint(1, 2), 0, 2, c.press, c.current, c.step);
        for (const CanvasCall& call : guide.calls) EXPECT_EQ(call.pen, dotted);

        auto turnedOwner = Layer(TRect(0, 0, 20, 10), TPoint(0, 0), c.angle);
        CSpriteColoredPolygon& turned = *turnedOwner;
        turned.RotateByDrag(0, c.press, c.current, c.step);
        if (c.press == c.current || c.current == TPoint(10, 5))
            turned.SetAngleKey(0, SnapToStep(c.angle, c.step));
        RecordingCanvas after;
        turned.DrawOutline(&after, TPoint(1, 2), 0, 2);
        EXPECT_EQ(guide.Text(), after.Text());
    }
    // The quarter turn itself, against corners worked out by hand.
    auto sOwner = Layer(TRect(0, 0, 20, 10));
    CSpriteColoredPolygon& s = *sOwner;
    RecordingCanvas canvas;
    s.DrawRotationGuide(&canvas, TPoint(1, 2), 0, 2, TPoint(20, 5), TPoint(10, 15), 0.0);
    EXPECT_EQ(canvas.Text(), Outline({32, -6}, {32, 34}, {12, 34}, {12, -6}));
}

TEST(Overlay, PivotMoveAndRectOutlines) {
    auto sOwner = Layer(TRect(0, 0, 20, 10), TPoint(0, 0), 0.5);
    CSpriteColoredPolygon& s = *sOwner;
    RecordingCanvas canvas;
    s.DrawPivotMoveOutline(&canvas, TPoint(3, 3), TPoint(4, -6), 0, 2);
    EXPECT_EQ(canvas.Text(), Outline({8, -8}, {44, 12}, {34, 29}, {-1, 10}));

    // A given rectangle turns about its own centre plus the layer's pivot offset; with a
    // pivot offset of (4, -6) this is the same outline as above.
    auto pOwner = Layer(TRect(50, 50, 60, 60), TPoint(4, -6), 0.5);
    CSpriteColoredPolygon& p = *pOwner;
    RecordingCanvas rectCanvas;
    p.DrawRectOutline(&rectCanvas, TRect(0, 0, 20, 10), TPoint(3, 3), 0, 2);
    EXPECT_EQ(rectCanvas.Text(), canvas.Text());
}

TEST(Overlay, ExtremeCoordinatesSaturate) {
    auto sOwner = Layer(TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    CSpriteColoredPolygon& s = *sOwner;
    RecordingCanvas canvas;
    s.DrawFocusFrame(&canvas, TPoint(INT32_MAX, INT32_MAX), 0, 8, 0);
    s.DrawPivotMark(&canvas, TPoint(INT32_MAX, INT32_MAX), 0, 8);
    s.DrawOutline(&canvas, TPoint(INT32_MAX, INT32_MAX), 0, 8);
    s.DrawFocusFrame(&canvas, TPoint(0, 0), 0, INT32_MIN, 3);
    s.SetAngleKey(0, 1.0);
    s.DrawOutline(&canvas, TPoint(INT32_MIN, INT32_MAX), 0, INT32_MAX);
    ASSERT_EQ(canvas.calls.size(), 13u);
    EXPECT_EQ(CallText(canvas.calls[0]), "FocusRect(-8,-8,2147483647,2147483647)");
    EXPECT_EQ(CallText(canvas.calls[1]), "Ellipse(2147483642,2147483642,2147483647,2147483647)");
    EXPECT_EQ(CallText(canvas.calls[2]), "MoveTo(-8,-8)");
    EXPECT_EQ(CallText(canvas.calls[3]), "LineTo(2147483647,-8)");
}

// Every overlay drawing takes a null canvas and returns without drawing; the same calls
// on a real canvas do draw, so the null canvas is what stops them, and the layer is left
// as it was.
TEST(Overlay, NullCanvasDrawsNothing) {
    auto sOwner = Layer(TRect(0, 0, 20, 10), TPoint(2, 1), 0.25);
    CSpriteColoredPolygon& s = *sOwner;
    const std::vector<std::pair<const char*, std::function<void(TCanvas*)>>> draws = {
        {"focus frame", [&](TCanvas* c) { s.DrawFocusFrame(c, TPoint(0, 0), 0, 1, 0); }},
        {"pivot mark", [&](TCanvas* c) { s.DrawPivotMark(c, TPoint(0, 0), 0, 1); }},
        {"rotation guide",
         [&](TCanvas* c) { s.DrawRotationGuide(c, TPoint(0, 0), 0, 1, TPoint(0, 0), TPoint(1, 1), 0.0); }},
        {"outline", [&](TCanvas* c) { s.DrawOutline(c, TPoint(0, 0), 0, 1); }},
        {"rectangle outline", [&](TCanvas* c) { s.DrawRectOutline(c, TRect(0, 0, 1, 1), TPoint(0, 0), 0, 1); }},
        {"pivot move outline", [&](TCanvas* c) { s.DrawPivotMoveOutline(c, TPoint(0, 0), TPoint(1, 1), 0, 1); }},
    };
    const AnimationAttribute key = s.keys.items.front().attribute;
    for (const auto& [name, draw] : draws) {
        SCOPED_TRACE(name);
        RecordingCanvas canvas;
        draw(&canvas);
        EXPECT_FALSE(canvas.calls.empty());
        draw(nullptr);
        ASSERT_EQ(s.keys.items.size(), 1u);
        EXPECT_EQ(s.keys.items.front().attribute.rect, key.rect);
        EXPECT_EQ(s.keys.items.front().attribute.pivotX, key.pivotX);
        EXPECT_EQ(s.keys.items.front().attribute.rot, key.rot);
    }
}

}  // namespace
