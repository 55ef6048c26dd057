// The overlay as the screen shows it: grid crosses and the centre cross against a model
// of their strokes, the layer outline and pivot mark, the screen frame in both focus
// colours, and the feedback of running drags. The canvas bitmap itself never changes.
#include "canvas_tools_support.h"

#include <QCheckBox>

#include <cmath>
#include <vector>

#include "editor/canvas_overlay.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"

using edtest::CanvasFixture;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

std::uint32_t At(const QImage& image, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

// The overlay over a white canvas; checks that the canvas bitmap stays as it was.
QImage Shown(CanvasFixture& f) {
    f.w().RedrawScreen();
    const QImage before = f.w().CanvasViewer().ScreenBitmap().copy();
    const QImage shown = f.w().CanvasViewer().ComposedCanvas();
    EXPECT_TRUE(before == f.w().CanvasViewer().ScreenBitmap()) << "the overlay drew on the canvas bitmap";
    return shown;
}

bool SameAsCanvas(const QImage& shown, const QImage& canvas) {
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (At(shown, x, y) != (At(canvas, x, y) | 0xFF000000u))
                return false;
    return true;
}

}  // namespace

TEST(CanvasOverlay, GridCrossesMatchTheirStrokes) {
    struct Case {
        int grid, zoomIndex;
        TPoint origin;
    } cases[] = {
        {8, 1, TPoint(100, 100)},  // pitch 16, arms of 3
        {2, 2, TPoint(30, 21)},    // pitch 8, arms of 2
        {4, 1, TPoint(-5, 7)},     // the first column at x = -2
        {5, 0, TPoint(-13, -4)},   // pitch 5, arm 1, negative remainders
        {2, 0, TPoint(3, 3)},      // arm 0: every point inverted twice
        {1, 3, TPoint(3, 3)},      // grid 1 is never drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid * 100 + c.zoomIndex);
        CanvasFixture f(c.zoomIndex, c.origin);
        f.w().FrameGuide_CheckBox->setChecked(false);
        f.w().SetGridVisible(true);
        f.w().SetGridSize(c.grid);
        const QImage shown = Shown(f);
        const int W = shown.width(), H = shown.height();
        const int s = 1 << c.zoomIndex, pitch = s * c.grid;
        const int arm = pitch >= 10 ? 3 : pitch / 4;
        std::vector<int> flips(std::size_t(W * H), 0);
        auto flip = [&](int x, int y) {
            if (x >= 0 && y >= 0 && x < W && y < H)
                ++flips[std::size_t(y * W + x)];
        };
        if (c.grid != 1) {
            for (int x = s * (c.origin.X % c.grid); x < W; x += pitch)
                for (int y = s * (c.origin.Y % c.grid); y < H; y += pitch)
                    for (int k = -arm; k <= arm; ++k) {
                        flip(x, y + k);
                        flip(x + k, y);
                    }
        }
        int wrong = 0;
        for (int y = 0; y < H && wrong < 5; ++y)
            for (int x = 0; x < W && wrong < 5; ++x) {
                const std::uint32_t want = flips[std::size_t(y * W + x)] % 2 ? kBlack : kWhite;
                if (At(shown, x, y) != want) {
                    ++wrong;
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << ": " << At(shown, x, y);
                }
            }
    }
}

TEST(CanvasOverlay, CentreCrossOnlyWithTheGuideAndWithoutAGrid) {
    CanvasFixture f(1, TPoint(60, 45));
    f.Animation().rect = TRect(0, 0, 0, 0);  // no screen frame in the way
    const QImage shown = Shown(f);
    const int cx = 120, cy = 90;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const bool on = (x == cx) != (y == cy);  // the crossing is inverted twice
            ASSERT_EQ(At(shown, x, y), on ? 0xFFC0C0C0u : kWhite) << x << "," << y;
        }
    f.w().SetGridVisible(true);
    f.w().SetGridSize(8);
    EXPECT_EQ(At(Shown(f), cx, 3), kWhite);  // the grid replaces the cross
    f.w().SetGridVisible(false);
    f.w().FrameGuide_CheckBox->setChecked(false);
    EXPECT_EQ(At(Shown(f), cx, 3), kWhite);
}

TEST(CanvasOverlay, LayerOutlinePivotMarkAndScreenFrame) {
    struct Case {
        int zoomIndex;
        TPoint origin;
        bool focus;
    } cases[] = {{0, TPoint(100, 100), true}, {2, TPoint(45, 35), true}, {0, TPoint(100, 100), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoomIndex * 10 + c.focus);
        CanvasFixture f(c.zoomIndex, c.origin);
        f.AddPolygon(TRect(10, 5, 30, 20));
        f.Animation().rect = TRect(0, 0, 80, 60);
        if (!c.focus)
            f.w().CurrentFrame_NumberEdit->setFocus();
        ASSERT_EQ(f.w().CanvasViewer().CanvasHasFocus(), c.focus);
        const QImage shown = Shown(f);
        const int s = 1 << c.zoomIndex;
        auto X = [&](int x) { return (x + c.origin.X) * s; };
        auto Y = [&](int y) { return (y + c.origin.Y) * s; };
        const std::uint32_t outline = c.focus ? 0xFFFF0000u : 0xFFFF8080u;
        for (QPoint p : {QPoint(X(10), Y(5)), QPoint(X(30), Y(5)), QPoint(X(30), Y(20)), QPoint(X(10), Y(20)),
                         QPoint(X(20), Y(5)), QPoint(X(30), Y(15)), QPoint(X(20), Y(20)), QPoint(X(10), Y(9))})
            EXPECT_EQ(At(shown, p.x(), p.y()), outline) << p.x() << "," << p.y();
        // The pivot mark: red inside a yellow ring, ten pixels across at every zoom.
        const int px = X(20), py = Y(12);
        EXPECT_EQ(At(shown, px, py), 0xFFFF0000u);
        bool yellowLeft = false, yellowRight = false;
        for (int d = 2; d <= 6; ++d) {
            yellowLeft |= At(shown, px - d, py) == 0xFFFFFF00u;
            yellowRight |= At(shown, px + d, py) == 0xFFFFFF00u;
        }
        EXPECT_TRUE(yellowLeft && yellowRight);
        EXPECT_EQ(At(shown, px + 8, py), At(f.w().CanvasViewer().ScreenBitmap(), px + 8, py) | 0xFF000000u);
        // The screen frame: centred on the scene origin, only its size counts.
        const std::uint32_t frame = c.focus ? 0xFF0000FFu : 0xFFA6CAF0u;
        for (QPoint p : {QPoint(X(-40), Y(-30)), QPoint(X(0), Y(-30)), QPoint(X(40), Y(0) + 3),
                         QPoint(X(0) + 5, Y(30)), QPoint(X(-40), Y(10))})
            EXPECT_EQ(At(shown, p.x(), p.y()), frame) << p.x() << "," << p.y();

        // Unticking the guide hides the outline, the mark and the frame.
        f.w().FrameGuide_CheckBox->setChecked(false);
        const QImage bare = Shown(f);
        EXPECT_TRUE(SameAsCanvas(bare, f.w().CanvasViewer().ScreenBitmap()));
    }
}

TEST(CanvasOverlay, DragFeedback) {
    {
        SCOPED_TRACE("move, unrotated: a focus rectangle at the working rectangle");
        CanvasFixture f(1, TPoint(50, 50));
        f.w().FrameGuide_CheckBox->setChecked(false);
        f.AddPolygon(TRect(10, 5, 30, 20));
        f.Press(TPoint(15, 10));
        f.Move(TPoint(45, 40));
        const QImage shown = Shown(f);
        EXPECT_EQ(At(shown, 180, 170), kBlack);  // ((40, 35) + o) * 2
        EXPECT_EQ(At(shown, 181, 170), kWhite);
        EXPECT_EQ(At(shown, 219, 171), kBlack);  // right edge, x = 2 * 110 - 1
        f.Release(TPoint(45, 40));
        EXPECT_TRUE(SameAsCanvas(Shown(f), f.w().CanvasViewer().ScreenBitmap()));  // the feedback ends with the drag
    }
    {
        SCOPED_TRACE("move, rotated: a dotted black outline turned with the sprite");
        CanvasFixture f(0, TPoint(100, 100));
        f.w().FrameGuide_CheckBox->setChecked(false);
        CSpriteBase* sprite = f.AddPolygon(TRect(10, 5, 30, 20));
        sprite->SetAngleKey(0, 0.5);
        f.Press(TPoint(15, 10));
        f.Move(TPoint(45, 40));
        const QImage shown = Shown(f);
        // The working rectangle (40, 35, 60, 50) turned by 0.5 about its centre (50, 42.5):
        // its first corner lands at (44.82, 31.12).
        EXPECT_EQ(At(shown, 145, 131), kBlack);
        EXPECT_EQ(At(shown, 140, 135), kWhite);  // no focus rectangle
    }
    {
        SCOPED_TRACE("rotate: the outline at the angle the release would give");
        CanvasFixture f(0, TPoint(100, 100));
        f.w().FrameGuide_CheckBox->setChecked(false);
        f.AddPolygon(TRect(10, 5, 30, 21));
        f.SelectTool(kToolRotate);
        f.Press(TPoint(29, 13));
        EXPECT_EQ(At(Shown(f), 110, 105), kBlack);
        EXPECT_EQ(At(Shown(f), 128, 103), kWhite);
        f.Move(TPoint(20, 22));  // a quarter turn about the pivot (20, 13)
        EXPECT_EQ(At(Shown(f), 128, 103), kBlack);
    }
    {
        SCOPED_TRACE("pivot: the mark follows the snapped pivot");
        CanvasFixture f(0, TPoint(100, 100));
        f.AddPolygon(TRect(10, 5, 30, 20));
        f.w().SetGridSize(4);
        f.SelectTool(kToolPivot);
        f.Press(TPoint(20, 12));
        f.Move(TPoint(31, 21));
        const QImage shown = Shown(f);
        EXPECT_EQ(At(shown, 132, 120), 0xFFFF0000u);  // (20, 12) + (11, 9) snapped to (32, 20)
        EXPECT_NE(At(shown, 120, 112), 0xFFFF0000u);
    }
}

TEST(CanvasOverlay, SetupPenAndGridCrossArms) {
    TPen pen;
    SetupPen(&pen, 0x123456, 3, TPenStyle::Dot, TPenMode::NotXor);
    EXPECT_EQ(pen, (TPen{0x123456, 3, TPenStyle::Dot, TPenMode::NotXor}));
    SetupPen(nullptr, 0, 1, TPenStyle::Solid, TPenMode::Copy);
    DrawGridCrosses(nullptr, TPoint(10, 10), 4, TPoint(0, 0));
}
