// The canvas's mouse tools through the real handlers: each drag's resulting key, its one
// undo step, snapping, locked sprites, the minimum size, rotated sprites, and drags that a
// history change or a notification ends.
#include "canvas_tools_support.h"

#include <QAction>
#include <QScrollBar>

#include <cmath>
#include <functional>

#include "document/commands_keyframe.h"
#include "document/sprite_ref_anim.h"
#include "editor/canvas_drops.h"
#include "editor/canvas_view.h"
#include "editor/document_actions.h"
#include "editor/canvas_viewer.h"
#include "editor/drag_objects.h"
#include "editor/canvas_snap.h"
#include "editor/components/number_edit.h"
#include "editor/draw_grid.h"
#include "editor/status_bar.h"
#include "editor/texture_browser.h"

using edtest::CanvasFixture;
using edtest::RectText;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// Each row gives the amount GridCorrection adds to v to land on a multiple of g. For positive
// values, a remainder up to half the grid is taken off and a larger one is filled up: 13 on 8 has
// remainder 5, so +3, while 12 has 4, so -4. The negative rows all move up toward zero by the
// remainder's size: -13 gets +5 to reach -8, and -7 gets +7 to reach 0. Grid 1 never corrects.
TEST(CanvasSnap, GridCorrectionAndRectangleTable) {
    struct Case {
        std::int64_t v;
        int g;
        std::int64_t correction;
    } cases[] = {{13, 8, 3},  {12, 8, -4}, {11, 8, -3}, {-7, 8, 7},   {-12, 8, 4},  {-13, 8, 5},
                 {16, 8, 0},  {5, 1, 0},   {-3, 1, 0},  {1, 2, -1},   {3, 2, -1},    {-1, 2, 1},
                 {17, 32, 15}, {16, 32, -16}, {-31, 32, 31}, {0, 32, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GridCorrection(c.v, c.g), c.correction) << c.v << " grid " << c.g;

    // SnapRect moves the whole rectangle by a single correction chosen from those of its edges.
    // For (13, 21, 53, 51) on grid 8, left and right both need +3, while top needs +3 and bottom
    // -3. The ties go to the right and bottom edges, giving (16, 18, 56, 48).
    struct RectCase {
        TRect in;
        int g;
        TRect out;
    } rects[] = {
        {TRect(-7, 0, 25, 32), 8, TRect(-8, 0, 24, 32)},    // smaller correction: the right edge's -1
        {TRect(13, 21, 53, 51), 8, TRect(16, 18, 56, 48)},  // ties take the right and bottom edges
        {TRect(3, 5, 10, 9), 1, TRect(3, 5, 10, 9)},
        {TRect(INT32_MAX - 3, 0, INT32_MAX, 8), 8, TRect(INT32_MAX - 2, 0, INT32_MAX, 8)},  // saturates
    };
    // In the saturating row, the left edge would need -4 and the right +1. The smaller +1 wins, so
    // the left becomes INT32_MAX - 2, and the right, which would pass INT32_MAX, stays there.
    for (const RectCase& c : rects)
        EXPECT_EQ(RectText(SnapRect(c.in, c.g)), RectText(c.out)) << RectText(c.in);
    // 13 rounds up to 16 and -13 up to -8 on grid 8.
    EXPECT_EQ(SnapPoint(TPoint(13, -13), 8), TPoint(16, -8));
}

TEST(CanvasSnap, DirectionTables) {
    struct Drag {
        TPoint p;
        int bits;
    } drags[] = {{TPoint(10, 3), 4},  {TPoint(10, 4), 12}, {TPoint(0, 0), 2},   {TPoint(0, 5), 8},
                 {TPoint(-7, 0), 1},  {TPoint(-10, -3), 1}, {TPoint(3, -10), 2}, {TPoint(-4, 10), 9},
                 {TPoint(10, -10), 6}, {TPoint(-10, -10), 3}};
    // DragDirection returns bits for the move from the second point to the first. The single-axis
    // rows show 1 as left, 2 as up, 4 as right and 8 as down; diagonal drags add two bits. (10, 3)
    // counts as plain right but (10, 4) as right and down, and no movement gives 2.
    for (const Drag& d : drags)
        EXPECT_EQ(DragDirection(d.p, TPoint(0, 0)), d.bits) << d.p.X << "," << d.p.Y;
    // Only the difference counts: (110, 53) from (100, 50) is (10, 3), plain right.
    EXPECT_EQ(DragDirection(TPoint(110, 53), TPoint(100, 50)), 4);

    struct Angle {
        double a;
        int bits;
    } angles[] = {{-kPi / 2, 2},
                  {kPi / 8, 12},
                  {3 * kPi / 8, 12},
                  {std::nextafter(3 * kPi / 8, 10.0), 8},
                  {0, 4},
                  {kPi, 1},
                  {kPi / 2, 8},
                  {-kPi / 4, 6},
                  {-3 * kPi / 4, 3},
                  {3 * kPi / 4, 9},
                  {2 * kPi - 0.01, 4}};
    // Angles are screen angles with y pointing down: 0 is right, pi/2 down, -pi/2 up and pi left.
    // The right-and-down sector includes pi/8 and 3pi/8 itself but not the next double above it,
    // and 2pi - 0.01 still counts as right.
    for (const Angle& a : angles)
        EXPECT_EQ(AngleDirection(a.a), a.bits) << a.a;
}

// One drag per row: the layer's key at the current frame afterwards, exactly one undo step
// (or none), undo restoring the document and redo repeating the drag.
TEST(CanvasTools, DragTable) {
    // Each row drags a sprite at frame 0 and gives the key expected after release. recorded says
    // whether the drag adds an undo step, snapItem picks the rotation snap entry, and locked locks
    // the sprite first.
    struct Row {
        const char* name;
        int tool;
        int grid;
        TRect rect;
        double angle;
        TPoint press;
        std::vector<TPoint> moves;
        TPoint release;
        TRect wantRect;
        double wantAngle;
        TPoint wantPivot;  // offset from the centre
        bool recorded;
        int snapItem = 0;
        bool locked = false;
    };
    // quarter is the right angle exactly as std::atan2 returns it, so the exact comparisons below
    // see the same double.
    const double quarter = std::atan2(400.0, 0.0);
    // Worked rows: "move snapped" moves (0, 0, 40, 30) by (15, 7) to (15, 7, 55, 37), whose
    // smallest corrections are +1 both ways, giving (16, 8, 56, 38). "scale left edge stops at 5"
    // would push the left edge to 20, past the right edge at 10, so it stops 5 short of it.
    // "rotate snapped" turns by about 26.6 degrees, which rounds to 30, twice pi/12. "pivot
    // snapped" puts the pivot at (30, 19), snapped to (32, 16), an offset of (12, 1) from the
    // centre (20, 15).
    const std::vector<Row> rows = {
        {"move", kToolMove, 1, TRect(0, 0, 40, 30), 0, TPoint(10, 10), {TPoint(20, 15)}, TPoint(25, 17),
         TRect(15, 7, 55, 37), 0, TPoint(), true},
        {"move snapped", kToolMove, 8, TRect(0, 0, 40, 30), 0, TPoint(10, 10), {TPoint(20, 15)}, TPoint(25, 17),
         TRect(16, 8, 56, 38), 0, TPoint(), true},
        {"click snaps", kToolMove, 8, TRect(-7, 0, 25, 32), 0, TPoint(0, 5), {}, TPoint(0, 5),
         TRect(-8, 0, 24, 32), 0, TPoint(), true},
        {"click without grid", kToolMove, 1, TRect(-7, 0, 25, 32), 0, TPoint(0, 5), {}, TPoint(0, 5),
         TRect(-7, 0, 25, 32), 0, TPoint(), true},
        {"locked", kToolMove, 1, TRect(0, 0, 40, 30), 0, TPoint(10, 10), {TPoint(20, 15)}, TPoint(25, 17),
         TRect(0, 0, 40, 30), 0, TPoint(), false, 0, true},
        {"move rotated", kToolMove, 8, TRect(0, 0, 40, 30), kPi / 2, TPoint(20, 15), {}, TPoint(30, 25),
         TRect(8, 10, 48, 40), kPi / 2, TPoint(), true},
        {"scale right edge", kToolScale, 1, TRect(0, 0, 40, 30), 0, TPoint(39, 15), {TPoint(45, 40)},
         TPoint(49, 15), TRect(0, 0, 50, 30), 0, TPoint(), true},
        {"scale corner snapped", kToolScale, 4, TRect(0, 0, 40, 30), 0, TPoint(38, 28), {}, TPoint(45, 33),
         TRect(0, 0, 48, 36), 0, TPoint(), true},
        {"scale left edge stops at 5", kToolScale, 1, TRect(0, 0, 10, 30), 0, TPoint(1, 15), {TPoint(30, 15)},
         TPoint(21, 15), TRect(5, 0, 10, 30), 0, TPoint(), true},
        {"scale top edge below the bottom", kToolScale, 1, TRect(0, 0, 40, 30), 0, TPoint(20, 1), {},
         TPoint(20, 60), TRect(0, 25, 40, 30), 0, TPoint(), true},
        {"scale never collapses on the grid", kToolScale, 32, TRect(-20, 0, 32, 40), 0, TPoint(-19, 20), {},
         TPoint(31, 20), TRect(0, 0, 32, 40), 0, TPoint(), true},
        {"scale bottom never collapses", kToolScale, 32, TRect(0, 0, 40, 20), 0, TPoint(20, 19), {},
         TPoint(20, -60), TRect(0, 0, 40, 32), 0, TPoint(), true},
        {"scale rotated grows", kToolScale, 8, TRect(0, 0, 40, 30), kPi / 2, TPoint(20, 15), {}, TPoint(30, 15),
         TRect(-10, -10, 50, 40), kPi / 2, TPoint(), true},
        {"scale rotated too small stays", kToolScale, 1, TRect(0, 0, 40, 30), kPi / 2, TPoint(20, 15), {},
         TPoint(20, 28), TRect(0, 0, 40, 30), kPi / 2, TPoint(), true},
        {"rotate a quarter", kToolRotate, 1, TRect(0, 0, 40, 30), 0, TPoint(30, 15), {TPoint(35, 20)},
         TPoint(20, 25), TRect(0, 0, 40, 30), quarter, TPoint(), true},
        {"rotate snapped to 15 degrees", kToolRotate, 1, TRect(0, 0, 40, 30), 0, TPoint(30, 15), {},
         TPoint(30, 20), TRect(0, 0, 40, 30), 2 * 0.2617993877991494, TPoint(), true, 3},
        {"rotate adds to the angle", kToolRotate, 1, TRect(0, 0, 40, 30), kPi / 2, TPoint(20, 25), {},
         TPoint(10, 15), TRect(0, 0, 40, 30), kPi / 2 + quarter, TPoint(), true},
        {"rotate press on the pivot", kToolRotate, 1, TRect(0, 0, 40, 30), 0, TPoint(20, 15), {},
         TPoint(30, 30), TRect(0, 0, 40, 30), 0, TPoint(), false},
        {"pivot", kToolPivot, 1, TRect(0, 0, 40, 30), 0, TPoint(21, 16), {TPoint(25, 18)}, TPoint(31, 20),
         TRect(0, 0, 40, 30), 0, TPoint(10, 4), true},
        {"pivot snapped", kToolPivot, 8, TRect(0, 0, 40, 30), 0, TPoint(21, 16), {}, TPoint(31, 20),
         TRect(0, 0, 40, 30), 0, TPoint(12, 1), true},
        {"pivot press beside the pivot", kToolPivot, 1, TRect(0, 0, 40, 30), 0, TPoint(35, 25), {},
         TPoint(10, 5), TRect(0, 0, 40, 30), 0, TPoint(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CanvasFixture f;
        // The extra layer puts the tested sprite at layer 1, so the press must pick it over
        // another layer.
        f.AddPolygon(TRect(200, 200, 210, 210));  // another layer below
        CSpriteBase* sprite = f.AddPolygon(row.rect);
        f.w().SetLayer(1);  // selected first, as a pivot drag needs
        // The angle key goes at frame 0, the frame every row checks.
        sprite->SetAngleKey(0, row.angle);
        sprite->SetLock(row.locked);
        f.w().SetGridSize(row.grid);
        f.w().RotateThresholdComboBox->setCurrentIndex(row.snapItem);
        f.SelectTool(row.tool);
        // The document's description and undo depth before the drag serve both the unrecorded rows
        // and the undo check.
        const DocumentLines before = DescribeDocument(*f.document);
        const std::size_t undoBefore = f.document->UndoList.size();

        f.Press(row.press);
        // The press keeps layer 1 selected.
        EXPECT_EQ(f.w().TimeLine().CurrentLayer(), 1);
        for (TPoint m : row.moves)
            f.Move(m);
        f.Release(row.release);

        TRect r;
        sprite->GetRectAt(r, 0);
        EXPECT_EQ(RectText(r), RectText(row.wantRect));
        EXPECT_EQ(sprite->GetAngleAt(0), row.wantAngle);
        TPoint pivot;
        sprite->GetPivotAt(pivot, 0);
        EXPECT_EQ(pivot, row.wantPivot) << pivot.X << "," << pivot.Y;
        // After release, no handle bits are left and no sprite is held.
        EXPECT_EQ(f.w().CanvasTools().HandleBits(), 0);
        EXPECT_EQ(f.w().CanvasTools().GrabbedSprite(), nullptr);
        const DocumentLines after = DescribeDocument(*f.document);
        // An unrecorded drag must leave the document as it was and add no undo step.
        if (!row.recorded) {
            EXPECT_EQ(f.document->UndoList.size(), undoBefore);
            EXPECT_TRUE(SameDocument(before, after));
            continue;
        }
        ASSERT_EQ(f.document->UndoList.size(), undoBefore + 1);
        // Undo must restore the document described before the drag, and redo must bring back the
        // one after it.
        f.w().UndoAction->trigger();
        EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
        f.w().RedoAction->trigger();
        EXPECT_TRUE(SameDocument(after, DescribeDocument(*f.document)));
    }
}

TEST(CanvasTools, RotationShowsTheAngleInTenthsOfADegree) {
    CanvasFixture f;
    CSpriteBase* sprite = f.AddPolygon(TRect(0, 0, 40, 30));
    f.SelectTool(kToolRotate);
    f.w().RotateThresholdComboBox->setCurrentIndex(6);  // 45 degrees
    // The pivot is the centre (20, 15). The pointer turns from (10, 0) to (10, 25) relative to it,
    // about 68 degrees, which rounds to 90 on 45-degree steps.
    f.Drag(TPoint(30, 15), {}, TPoint(30, 40));
    // The radians become tenths of a degree in long double. The box shows that value truncated,
    // and for a double near pi/2 that may be 899 or 900, hence the margin of one.
    const long double tenths =
        static_cast<long double>(sprite->GetAngleAt(0)) * 180.0L / 3.14159265358979323846264338327950288L * 10.0L;
    EXPECT_EQ(sprite->GetAngleAt(0), 2 * 0.7853981633974483);
    EXPECT_EQ(f.w().RotAngle_NumberEdit->Value(), std::int32_t(std::trunc(tenths)));
    EXPECT_NEAR(f.w().RotAngle_NumberEdit->Value(), 900, 1);
}

TEST(CanvasTools, FirstDragAtAFrameWithoutAKeyCreatesOneThatUndoDeletes) {
    CanvasFixture f;
    CSpriteBase* sprite = f.AddPolygon(TRect(0, 0, 40, 30));
    // A second key at frame 10 moves the rectangle 100 across, and frame 5 between them has no
    // key.
    sprite->SetRectKey(10, TRect(100, 0, 140, 30));
    f.w().SetFrame(5);
    ASSERT_FALSE(sprite->keys.HasKey(5));
    f.Drag(TPoint(60, 10), {TPoint(61, 10)}, TPoint(62, 13));
    ASSERT_TRUE(sprite->keys.HasKey(5));
    TRect r;
    sprite->GetRectAt(r, 5);
    // At frame 5 the rectangle shown lies halfway, at (50, 0, 90, 30). The drag's (2, 3) moves it
    // to (52, 3, 92, 33), stored in a new key.
    EXPECT_EQ(RectText(r), RectText(TRect(52, 3, 92, 33)));
    f.w().UndoAction->trigger();
    EXPECT_FALSE(sprite->keys.HasKey(5));
    // Undo removes only the new key, leaving the two keys that were there before.
    EXPECT_EQ(sprite->keys.items.size(), 2u);
}

TEST(CanvasTools, ADragThatHistoryOrANotificationInterruptsChangesNothing) {
    // Each case ends a running move drag in a different way; spriteSurvives says whether the
    // sprite is still in the animation afterwards.
    struct Case {
        const char* name;
        std::function<void(CanvasFixture&)> interrupt;
        bool spriteSurvives;
    } cases[] = {
        {"undo of the sprite's creation",
         [](CanvasFixture& f) { f.w().UndoAction->trigger(); }, false},
        {"a history refresh", [](CanvasFixture& f) { f.w().PushCommand(nullptr); }, true},
        {"notification", [](CanvasFixture& f) { f.document->NotifyObservers(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasFixture f;
        CShapeSpriteDragObject shape(0);
        const QPoint at = f.Pixel(TPoint(0, 0));
        // Dropping a shape at scene (0, 0) creates the sprite, and that drop is the only undo
        // step.
        f.w().ScreenImageDragDrop(&shape, at.x(), at.y());
        ASSERT_EQ(f.Animation().Count(), 1);
        ASSERT_EQ(f.document->UndoList.size(), 1u);
        // The press and move start a drag that holds the sprite.
        f.Press(TPoint(5, 5));
        f.Move(TPoint(15, 9));
        ASSERT_NE(f.w().CanvasTools().GrabbedSprite(), nullptr);
        c.interrupt(f);
        // Whatever the interruption, the drag ends at once.
        EXPECT_EQ(f.w().CanvasTools().HandleBits(), 0);
        const DocumentLines before = DescribeDocument(*f.document);
        const std::size_t undo = f.document->UndoList.size();
        // The later move and release find no drag, so nothing changes and no undo step is added.
        f.Move(TPoint(25, 9));
        f.Release(TPoint(30, 9));
        EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
        EXPECT_EQ(f.document->UndoList.size(), undo);
        // Undoing the creation removes the sprite; the other two interruptions keep it.
        EXPECT_EQ(f.Animation().Count(), c.spriteSurvives ? 1 : 0);
    }
}

TEST(CanvasTools, PanningMovesTheViewOnRelease) {
    CanvasFixture f(1, TPoint(30, 40));  // zoom 2
    TAnimationForm& w = f.w();
    w.LinePaintBoxMouseDown(Qt::LeftButton, Qt::ShiftModifier, 100, 100);
    EXPECT_TRUE(w.CanvasTools().IsPanning());
    // At zoom 2, a move of (41, 21) pixels is (20, 10) scene pixels after truncation, and the
    // preview origin follows it at once.
    w.LinePaintBoxMouseMove(Qt::LeftButton, 141, 121);
    EXPECT_EQ(w.ViewOrigin(), TPoint(30 + 20, 40 + 10));
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(30, 40));
    w.LinePaintBoxMouseUp(Qt::LeftButton, 151, 131);
    EXPECT_FALSE(w.CanvasTools().IsPanning());
    // The release at (51, 31) from the press is (25, 15) scene pixels, which is committed now.
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(30 + 25, 40 + 15));
    EXPECT_EQ(w.ViewOrigin(), w.CanvasViewer().Origin());
    // Panning adds no undo step.
    EXPECT_TRUE(f.document->UndoList.empty());
}

TEST(CanvasTools, CtrlDragBrowsesTheCellsTwentyPixelsACell) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    w.SelectMediaCell(1, 2);
    w.LinePaintBoxMouseDown(Qt::LeftButton, Qt::ControlModifier, 200, 100);
    // Every 20 pixels moves one cell: 45 across adds two columns to 1, and 19 down adds none.
    w.LinePaintBoxMouseMove(Qt::LeftButton, 245, 119);
    EXPECT_EQ(w.TextureBrowser().SelectedCell(), TPoint(3, 2));
    w.LinePaintBoxMouseMove(Qt::LeftButton, 150, 160);  // columns out of the grid stay
    // The move from the press is (-50, 60). The column would leave the grid, so it stays at 3,
    // while the row moves three down to 5.
    EXPECT_EQ(w.TextureBrowser().SelectedCell(), TPoint(3, 5));
    w.LinePaintBoxMouseUp(Qt::LeftButton, 180, 60);
    // After release, the selection reads (0, 0) and browsing has ended.
    EXPECT_EQ(w.TextureBrowser().SelectedCell(), TPoint(0, 0));
    EXPECT_FALSE(w.CanvasTools().IsBrowsing());
}

TEST(CanvasTools, PressOnEmptyCanvasDeselectsOnlyWhenTheCanvasHadTheFocus) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    f.AddPolygon(TRect(0, 0, 10, 10));
    w.SetLayer(0);
    w.CurrentFrame_NumberEdit->setFocus();
    // The first press only gives the canvas the focus, so layer 0 stays selected.
    f.Press(TPoint(100, 100));
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 0);
    EXPECT_TRUE(w.CanvasViewer().CanvasHasFocus());
    // The second press, made with the focus already held, selects the empty row at the grid's end,
    // RowCount - 2, and no sprite.
    f.Press(TPoint(100, 100));
    EXPECT_EQ(w.TimeLine().CurrentLayer(), w.TimeListGrid->RowCount() - 2);
    EXPECT_EQ(w.CurrentSprite(), nullptr);
    // A press on a layer selects it again, the topmost hit first.
    f.AddPolygon(TRect(5, 5, 20, 20));
    // (7, 7) lies in both layers; layer 1, added later, is chosen.
    f.Press(TPoint(7, 7));
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 1);
}

// Deselecting selects the empty row at the grid's end; the layers stay in view.
TEST(CanvasTools, DeselectingKeepsTheLastLayersInView) {
    for (int layers : {2, 45}) {
        SCOPED_TRACE(layers);
        CanvasFixture f;
        TAnimationForm& w = f.w();
        for (int i = 0; i < layers; ++i)
            f.AddPolygon(TRect(0, 0, 10, 10));
        w.RedrawScreen();
        w.SetLayer(layers - 1);
        // processEvents lets the grid finish its layout and scrolling before the scroll bar and
        // cell rectangles are read.
        QApplication::processEvents();
        TDrawGrid* grid = w.TimeListGrid;
        ASSERT_GT(grid->verticalScrollBar()->maximum(), 0);  // the rows do not all fit
        f.Press(TPoint(100, 100));
        ASSERT_EQ(w.TimeLine().CurrentLayer(), grid->RowCount() - 2);
        ASSERT_EQ(w.CurrentSprite(), nullptr);
        // No sprite is current: the status text names none.
        EXPECT_EQ(w.StatusBar->SimpleText().indexOf(" X : "), -1) << w.StatusBar->SimpleText().toStdString();
        // viewTop is the first pixel below row 0. The rows of the last two layers (layer + 1) must
        // lie between it and the viewport's bottom.
        const int viewTop = grid->CellRect(1, 0).bottom() + 1;
        for (int layer : {layers - 2, layers - 1}) {
            const QRect cell = grid->CellRect(1, layer + 1);
            EXPECT_GE(cell.top(), viewTop) << layer;
            EXPECT_LE(cell.bottom(), grid->viewport()->height()) << layer;
        }
    }
}

TEST(CanvasTools, CursorFollowsTheToolAndTheSideUnderThePointer) {
    CanvasFixture f;
    TAnimationForm& w = f.w();
    CSpriteBase* sprite = f.AddPolygon(TRect(0, 0, 40, 30));
    // Each case moves the pointer, with no button, over scene point p and checks the cursor. The
    // move tool shows SizeAll over the sprite and an arrow off it. The scale tool shows the cursor
    // for the side under the pointer: horizontal at the right edge, vertical at the top, FDiag at
    // the bottom-right and BDiag at the top-right.
    struct Case {
        int tool;
        TPoint p;
        Qt::CursorShape shape;
    } cases[] = {
        {kToolMove, TPoint(5, 5), Qt::SizeAllCursor},   {kToolMove, TPoint(50, 5), Qt::ArrowCursor},
        {kToolScale, TPoint(38, 15), Qt::SizeHorCursor}, {kToolScale, TPoint(20, 1), Qt::SizeVerCursor},
        {kToolScale, TPoint(38, 28), Qt::SizeFDiagCursor}, {kToolScale, TPoint(38, 1), Qt::SizeBDiagCursor},
        {kToolRotate, TPoint(5, 5), Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        f.SelectTool(c.tool);
        const QPoint q = f.Pixel(c.p);
        w.LinePaintBoxMouseMove(Qt::NoButton, q.x(), q.y());
        EXPECT_EQ(w.LinePaintBox->cursor().shape(), c.shape) << c.tool << " " << c.p.X << "," << c.p.Y;
    }
    // Once the sprite is turned, the scale tool shows SizeAll at its centre instead of a side
    // cursor.
    sprite->SetAngleKey(0, 0.5);
    f.SelectTool(kToolScale);
    const QPoint q = f.Pixel(TPoint(20, 15));
    w.LinePaintBoxMouseMove(Qt::NoButton, q.x(), q.y());
    EXPECT_EQ(w.LinePaintBox->cursor().shape(), Qt::SizeAllCursor);
}

TEST(CanvasTools, SceneModeMovesRecordTheReferenceOffset) {
    CanvasFixture f;
    ASSERT_TRUE(f.document->AddAnimation("Target"));
    CSpriteAnimation* target = f.document->Animations.Current();
    std::unique_ptr<CSpriteBase> inner = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 20, 10));
    ASSERT_TRUE(f.document->AddSpriteToCurrent(inner));
    ASSERT_TRUE(f.document->AddAnimation("Scene"));
    f.document->Animations.Current()->scene = true;
    f.w().SyncCurrentAnimation();
    ASSERT_TRUE(f.w().DocumentActions().SceneMode());
    f.w().FormShow();
    f.w().CanvasViewer().SetOrigin(TPoint(100, 100));

    CAnimationSpriteDragObject object(f.document->Animations.IndexOf(target));
    // Dragging another animation over the canvas is accepted while in scene mode.
    EXPECT_TRUE(f.w().ScreenImageDragOver(&object, 0, 0));
    f.w().SetGridSize(4);
    const QPoint at = f.Pixel(TPoint(9, 6));
    // The drop is at scene (9, 6) on grid 4. 9 loses its remainder of 1 and 6 its remainder of 2,
    // giving the offset (8, 4).
    f.w().ScreenImageDragDrop(&object, at.x(), at.y());
    ASSERT_EQ(f.Animation().Count(), 1);
    auto* ref = dynamic_cast<CSpriteRefAnim*>(f.Animation().ChildAt(0));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->offset, TPoint(8, 4));
    const DocumentLines placed = DescribeDocument(*f.document);

    // The move adds (10, 8), making (18, 12), and 18 snaps down to 16 on grid 4.
    f.Drag(TPoint(12, 6), {}, TPoint(22, 14));
    EXPECT_EQ(ref->offset, TPoint(16, 12));
    // There are two undo steps, the drop and the move, and undoing the move restores the placed
    // state.
    ASSERT_EQ(f.document->UndoList.size(), 2u);
    f.w().UndoAction->trigger();
    EXPECT_TRUE(SameDocument(placed, DescribeDocument(*f.document)));
}

TEST(CanvasTools, ASpriteLockedDuringItsDragIsLeftAsItWas) {
    CanvasFixture f;
    CSpriteBase* sprite = f.AddPolygon(TRect(0, 0, 40, 30));
    f.Press(TPoint(5, 5));
    f.Move(TPoint(15, 9));
    // A lock set after the drag began is still honoured at release.
    sprite->SetLock(true);
    const DocumentLines before = DescribeDocument(*f.document);
    f.Release(TPoint(15, 9));
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
    EXPECT_TRUE(f.document->UndoList.empty());
    EXPECT_EQ(f.w().CanvasTools().HandleBits(), 0);
    // Other buttons neither end nor complete a drag.
    sprite->SetLock(false);
    f.Press(TPoint(5, 5));
    const QPoint q = f.Pixel(TPoint(25, 5));
    // A right-button release leaves the left drag running.
    f.w().LinePaintBoxMouseUp(Qt::RightButton, q.x(), q.y());
    EXPECT_NE(f.w().CanvasTools().HandleBits(), 0);
    f.Release(TPoint(25, 5));
    TRect r;
    sprite->GetRectAt(r, 0);
    // The left release at (25, 5), after the press at (5, 5), moves the sprite 20 across.
    EXPECT_EQ(RectText(r), RectText(TRect(20, 0, 60, 30)));
}
