// The time line: the cells it paints for a small document (read back from the grid's
// pixels), selection by mouse and arrow keys, the editor refresh, and the bounds of the
// current frame and layer.
#include "document_actions_support.h"

#include <QComboBox>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>

#include <numbers>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/draw_grid.h"
#include "editor/status_bar.h"

using edtest::ActionsFixture;

namespace {

// 0xRRGGBB of a pixel.
std::uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGrey = 0x808080, kYellow = 0xFFFF00;
constexpr std::uint32_t kLight = 0xEEEEEE, kMid = 0xDDDDDD, kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr std::uint32_t kGreen = 0x008000;

// Layer 0: keys at 0 and 4, invisible from 4. Layer 1: one locked key at frame 2.
// A marker on frame 3.
void BuildSmallDocument(ActionsFixture& f) {
    CSpriteAnimation* animation = f.document->Animations.Current();
    std::unique_ptr<CSpriteBase> a = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 10, 10));
    a->AddKeyFrame(4);
    a->SetVisibleKey(4, false);
    std::unique_ptr<CSpriteBase> b = std::make_unique<CSpriteColoredPolygon>(2, TRect(5, 6, 9, 8));
    b->SetLock(true);
    ASSERT_TRUE(f.document->AddSpriteToCurrent(a));
    ASSERT_TRUE(f.document->AddSpriteToCurrent(b));
    animation->SetMarker("t", "v", 3);
    f.w().RedrawScreen();
}

void Press(QWidget* target, QPoint at, Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void KeyUp(QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

}  // namespace

TEST(TimeLine, CellsShowKeysCurrentFrameLayerAndMarkers) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildSmallDocument(f);
    w.SetFrame(2);
    w.SetLayer(1);
    const QImage image = w.TimeListGrid->viewport()->grab().toImage();
    TDrawGrid& g = *w.TimeListGrid;
    auto cell = [&](int col, int row) {
        const QRect r = g.CellRect(col, row);
        EXPECT_EQ(r.width(), col == 0 ? 256 : 8);
        EXPECT_EQ(r.height(), row == 0 ? g.RowHeight(0) : 16);
        return r;
    };
    // The header is taller than a layer row: the numbers have a strip of their own above
    // the strip of circles and the triangle, which ends on the header's bottom line.
    EXPECT_GT(g.RowHeight(0), 16);
    const int markTop = g.CellRect(1, 0).bottom() - 8;

    // Layer 0 on frame 1 (no key, visible): blue from top + 1 to bottom - 3, the row's
    // light grey above and below it, the black line on the last pixel row.
    QRect r = cell(2, 1);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top()), kLight);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 1), kBlue);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 13), kBlue);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 14), kLight);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 15), kBlack);
    // Frame 0 holds a key: a yellow disc with a red rim in the square middle of the cell,
    // blue around it.
    r = cell(1, 1);
    EXPECT_EQ(Rgb(image, r.left() + 4, r.top() + 8), kYellow);
    EXPECT_EQ(Rgb(image, r.left(), r.top() + 8), kRed);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 2), kBlue);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top()), kMid);  // frame 0 is a multiple of 5
    // Frame 4: a key where the layer is hidden: grey bar.
    r = cell(5, 1);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 2), kGrey);
    EXPECT_EQ(Rgb(image, r.left() + 4, r.top() + 8), kYellow);
    // Frame 5: past the last key, nothing but the mid grey of every fifth frame.
    r = cell(6, 1);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 2), kMid);
    // Row 3 (no layer) is odd: light grey; row 4 white.
    EXPECT_EQ(Rgb(image, cell(2, 3).left() + 1, cell(2, 3).top() + 2), kLight);
    EXPECT_EQ(Rgb(image, cell(2, 4).left() + 1, cell(2, 4).top() + 2), kWhite);

    // The current frame (2): a red line down the middle of its column in every row.
    for (int row : {1, 3, 4}) {
        r = cell(3, row);
        EXPECT_EQ(Rgb(image, r.left() + 4, r.top() + 2), kRed) << row;
        EXPECT_NE(Rgb(image, r.left() + 3, r.top() + 2), kRed) << row;
    }
    // The current layer (1): a red line across the middle of its row's frame cells.
    r = cell(2, 2);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 8), kRed);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 7), kWhite);  // even row; layer 1 not yet there
    r = cell(3, 2);  // its key on frame 2
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 2), kBlue);

    // Header: the triangle over the current frame, green on the marker, a white circle on
    // frame 5; the triangle and the circle keep to the strip along the bottom line.
    r = cell(3, 0);
    EXPECT_EQ(Rgb(image, r.left() + 1, markTop), kRed);
    EXPECT_EQ(Rgb(image, r.left() + 4, r.bottom() - 1), kRed);
    EXPECT_NE(Rgb(image, r.left() + 1, markTop - 1), kRed);
    EXPECT_NE(Rgb(image, r.left() + 4, r.top()), kRed);
    r = cell(4, 0);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.top() + 2), kGreen);
    EXPECT_EQ(Rgb(image, r.left() + 1, r.bottom() - 1), kGreen);
    r = cell(6, 0);
    EXPECT_EQ(Rgb(image, r.left(), r.top() + 2), kMid);
    EXPECT_EQ(Rgb(image, r.left(), markTop + 4), kMid);
    EXPECT_EQ(Rgb(image, r.left() + 1, markTop + 4), kBlack);  // the circle's rim
    EXPECT_EQ(Rgb(image, r.left() + 3, markTop + 4), kWhite);  // and its inside
    EXPECT_EQ(Rgb(image, r.left() + 3, markTop), kMid);

    // Layer column: the current layer's red frame, the black right edge, the texts.
    r = cell(0, 2);
    EXPECT_EQ(Rgb(image, r.left(), r.top()), kRed);
    EXPECT_EQ(Rgb(image, r.left() + 100, r.top()), kRed);
    EXPECT_EQ(Rgb(image, r.left() + 254, r.top() + 5), kRed);
    EXPECT_EQ(Rgb(image, r.left() + 100, r.top() + 14), kRed);
    EXPECT_EQ(Rgb(image, r.left() + 255, r.top() + 5), kBlack);
    r = cell(0, 1);
    EXPECT_EQ(Rgb(image, r.left() + 100, r.top()), kLight);
    EXPECT_EQ(Rgb(image, r.left() + 255, r.top() + 5), kBlack);
    EXPECT_EQ(w.TimeListGrid->Cell(0, 1).toStdString(), "Polygon [X : 0, Y : 0, W : 10, H : 10]");
    EXPECT_EQ(w.TimeListGrid->Cell(0, 2).toStdString(), "Polygon [X : 5, Y : 6, W : 4, H : 2]");
    // The written area of a name is drawn on white, whatever the row's colour; text is dark.
    bool dark = false, white = false;
    for (int x = r.left() + 72; x < r.left() + 200; ++x)
        for (int y = r.top() + 1; y < r.top() + 14; ++y) {
            const std::uint32_t p = Rgb(image, x, y);
            dark = dark || p == kBlack;
            white = white || p == kWhite;
        }
    EXPECT_TRUE(dark);
    EXPECT_TRUE(white);
}

TEST(TimeLine, MouseAndArrowsSelectFrameAndLayer) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildSmallDocument(f);
    TDrawGrid& g = *w.TimeListGrid;

    Press(g.viewport(), g.CellRect(4, 2).center(), Qt::LeftButton);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 3);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 1);
    EXPECT_EQ(w.CurrentFrame_NumberEdit->Value(), 3);
    // The right button's press selects nothing (its release opens the popup); the header
    // selects only the frame, the layer column only the layer.
    {
        const QPointF at(g.CellRect(6, 1).center());
        QMouseEvent press(QEvent::MouseButtonPress, at, g.viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(g.viewport(), &press);
    }
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 3);
    Press(g.viewport(), g.CellRect(6, 0).center(), Qt::LeftButton);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 5);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 1);
    Press(g.viewport(), g.CellRect(0, 1).center(), Qt::LeftButton);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 5);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 0);

    KeyUp(&g, Qt::Key_Right);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 6);
    KeyUp(&g, Qt::Key_Left);
    KeyUp(&g, Qt::Key_Left);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 4);
    KeyUp(&g, Qt::Key_Down);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 1);
    KeyUp(&g, Qt::Key_Up);
    KeyUp(&g, Qt::Key_Up);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 0);

    int layer = 0, frame = 0;
    w.GridCellAt(-5, -5, &layer, &frame);
    EXPECT_EQ(layer, -2);
    EXPECT_EQ(frame, -2);
    const QPoint p = g.CellRect(3, 2).center();
    EXPECT_EQ(w.LayerAt(p.x(), p.y()), 1);
    w.GridCellAt(p.x(), p.y(), nullptr, &frame);
    EXPECT_EQ(frame, 2);
}

// The current frame and layer stay on cells of the grid: the last column shows frame
// 3599 and the last row layer RowCount - 2.
TEST(TimeLine, CurrentFrameAndLayerStayOnTheGrid) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    TTimeLineView& t = w.TimeLine();
    TDrawGrid& g = *w.TimeListGrid;
    ASSERT_EQ(g.ColCount(), 3601);
    t.SetFrame(3599);
    EXPECT_EQ(t.CurrentFrame(), 3599);
    KeyUp(&g, Qt::Key_Right);
    EXPECT_EQ(t.CurrentFrame(), 3599);
    t.SetFrame(3600);
    EXPECT_EQ(t.CurrentFrame(), 3599);
    t.SetFrame(-1);
    EXPECT_EQ(t.CurrentFrame(), 3599);

    const int lastLayer = g.RowCount() - 2;
    t.SetLayer(lastLayer);
    EXPECT_EQ(t.CurrentLayer(), lastLayer);
    KeyUp(&g, Qt::Key_Down);
    EXPECT_EQ(t.CurrentLayer(), lastLayer);
    t.SetLayer(lastLayer + 1);
    EXPECT_EQ(t.CurrentLayer(), lastLayer);
    t.SetLayer(-1);
    EXPECT_EQ(t.CurrentLayer(), lastLayer);
}

TEST(TimeLine, SelectingRefreshesTheEditorsAndStatus) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildSmallDocument(f);
    CSpriteBase* a = w.SpriteAtLayer(0);
    ASSERT_NE(a, nullptr);
    a->SetAlphaKey(4, 99);
    a->SetAngleKey(4, -12.34 * std::numbers::pi / 180.0);
    a->SetHFlipKey(4, true);
    a->SetTag(17);
    a->draw_op = 5;
    a->handling_type = 2;
    a->interpolation_filter = 1;
    a->SetRectKey(4, TRect(1, 2, 31, 42));

    w.SetFrame(4);
    EXPECT_EQ(w.AlphaBlendRatioNumberEdit->Value(), 99);
    EXPECT_EQ(w.RotAngle_NumberEdit->Value(), -123);
    EXPECT_EQ(w.SpriteUserData_NumberEdit->Value(), 17);
    EXPECT_FALSE(w.VisibleKey_CheckBox->isChecked());
    EXPECT_TRUE(w.HFlip_CheckBox->isChecked());
    EXPECT_FALSE(w.VFlip_CheckBox->isChecked());
    EXPECT_EQ(w.SpriteDrawOpType_ComboBox->currentIndex(), 5);
    EXPECT_EQ(w.SpriteHandlingType_ComboBox->currentIndex(), 2);
    EXPECT_EQ(w.SpriteInterpolationFilter_ComboBox->currentIndex(), 1);
    EXPECT_EQ(w.CanvasViewer().SpriteStatus(), " X : 1, Y : 2, W : 30, H : 40");
    EXPECT_NE(w.StatusBar->SimpleText().toStdString().find(w.CanvasViewer().SpriteStatus()), std::string::npos);

    a->SetAngleKey(4, 12.34 * std::numbers::pi / 180.0);
    w.SetFrame(3);
    w.SetFrame(4);
    EXPECT_EQ(w.RotAngle_NumberEdit->Value(), 123);

    // A row without a sprite: the tag shows 0, the other editors keep their values.
    w.SetLayer(5);
    EXPECT_EQ(w.SpriteUserData_NumberEdit->Value(), 0);
    EXPECT_EQ(w.AlphaBlendRatioNumberEdit->Value(), 99);
    EXPECT_EQ(w.CurrentSprite(), nullptr);
    EXPECT_FALSE(w.HasSpriteAt(5));
    EXPECT_EQ(w.SpriteStateAt(5, 0), 0);
}

TEST(TimeLine, LayerLookupsAndMoves) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildSmallDocument(f);
    TTimeLineView& t = w.TimeLine();
    CSpriteBase* a = t.SpriteAtLayer(0);
    CSpriteBase* b = t.SpriteAtLayer(1);
    EXPECT_EQ(t.MoveLayer(0, 1), 0);
    EXPECT_EQ(t.SpriteAtLayer(0), b);
    EXPECT_EQ(t.SpriteAtLayer(1), a);
    EXPECT_TRUE(t.DeleteLayer(0));
    EXPECT_EQ(t.SpriteAtLayer(0), a);
    EXPECT_TRUE(t.DeleteLayer(7));  // nothing there, still true
    EXPECT_EQ(t.SpriteAtLayer(-1), nullptr);

    // Without a current animation the lookups answer nothing.
    f.document->Animations.current = nullptr;
    EXPECT_EQ(t.SpriteAtLayer(0), nullptr);
    EXPECT_FALSE(t.DeleteLayer(0));
    EXPECT_EQ(t.MoveLayer(0, 1), 1);
    t.SetFrame(9);
    EXPECT_EQ(t.CurrentFrame(), 9);
}

// Every line runs the whole cell: the row lines are unbroken across the frames, and so are
// the current frame's (in the header, its strip of marks) and the current layer's red lines
// and the layer column's edge.
TEST(TimeLine, LinesRunWholeCells) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildSmallDocument(f);
    w.SetFrame(2);
    w.SetLayer(1);
    const QImage image = w.TimeListGrid->viewport()->grab().toImage();
    TDrawGrid& g = *w.TimeListGrid;
    const int frameX = g.CellRect(3, 0).left() + 4;
    const int layerY = g.CellRect(1, 2).top() + 8;
    const int firstX = g.CellRect(1, 0).left(), lastX = g.CellRect(12, 0).right();
    ASSERT_EQ(lastX - firstX + 1, 12 * 8);
    for (int row = 0; row <= 4; ++row) {
        const int y = g.CellRect(1, row).bottom();
        const QRect current = g.CellRect(3, row);
        for (int x = firstX; x <= lastX; ++x) {
            // The header's triangle comes down to its line over the current frame.
            if (row == 0 && x >= current.left() && x <= current.right())
                continue;
            ASSERT_EQ(Rgb(image, x, y), x == frameX ? kRed : kBlack) << "row " << row << " x " << x;
        }
        // The layer column's edge, top to bottom.
        const QRect names = g.CellRect(0, row);
        for (int yy = names.top(); yy <= names.bottom(); ++yy)
            ASSERT_EQ(Rgb(image, names.right(), yy), kBlack) << "row " << row << " y " << yy;
        // In the header the current frame's line keeps out of the numbers' strip.
        const int markTop = g.CellRect(3, 0).bottom() - 8;
        for (int yy = g.CellRect(3, row).top(); yy <= g.CellRect(3, row).bottom(); ++yy) {
            if (row == 0 && yy < markTop)
                ASSERT_NE(Rgb(image, frameX, yy), kRed) << "y " << yy;
            else
                ASSERT_EQ(Rgb(image, frameX, yy), kRed) << "row " << row << " y " << yy;
        }
    }
    for (int x = firstX; x <= lastX; ++x)
        ASSERT_EQ(Rgb(image, x, layerY), kRed) << x;
}

// The numbers of every fifth frame are wider than a cell. Every pixel of each is on screen,
// whatever the cells beside it paint, and no circle, triangle or line of the current frame
// lands on or between its digits, at any scroll, with four digits too. Where the number
// lies in height is the layout's choice: it is found as the one place where its ink shows.
TEST(TimeLine, FrameNumbersAreWholeAndClearOfMarks) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildSmallDocument(f);
    TDrawGrid& g = *w.TimeListGrid;
    QFont font = g.viewport()->font();
    font.setPointSize(8);
    const QFontMetrics metrics(font);
    auto dark = [](QRgb p) { return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100; };
    auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80; };
    struct Case {
        int frame;    // a multiple of 5
        int current;  // the current frame
        bool marker;  // a marker on the frame
    };
    const Case cases[] = {
        {0, 0, false},      {5, 7, true},      {10, 14, false},  {35, 35, false},   {40, 38, true},
        {995, 995, false},  {1000, 1000, true}, {1000, 1003, false}, {1035, 1033, false},
        {3560, 3562, false}, {3570, 3570, true}, {3595, 3599, false}, {3595, 3595, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " current " << c.current);
        CSpriteAnimation* animation = f.document->Animations.Current();
        animation->markers.clear();
        if (c.marker)
            animation->SetMarker("t", "v", c.frame);
        w.SetFrame(c.current == 0 ? 1 : 0);
        w.SetFrame(c.current);
        // Three columns of room on either side, for the number's reach.
        g.ScrollInView(std::max(1, c.frame - 2), -1);
        g.ScrollInView(std::min(g.ColCount() - 1, c.frame + 4), -1);
        const QRect cell = g.CellRect(c.frame + 1, 0);
        ASSERT_EQ(cell.width(), 8);
        const QImage image = g.viewport()->grab().toImage();

        // The number's ink alone, centred on its column as the grid centres it.
        const QString number = QString::number(c.frame);
        const int x = cell.left() + (cell.width() - metrics.horizontalAdvance(number)) / 2;
        QImage alone(metrics.horizontalAdvance(number) + 2, metrics.height(), QImage::Format_ARGB32);
        alone.fill(Qt::transparent);
        {
            QPainter p(&alone);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(0, metrics.ascent()), number);
        }
        QRect inkBox;
        for (int yy = 0; yy < alone.height(); ++yy)
            for (int xx = 0; xx < alone.width(); ++xx)
                if (qAlpha(alone.pixel(xx, yy)) >= 180)
                    inkBox |= QRect(xx, yy, 1, 1);
        ASSERT_FALSE(inkBox.isEmpty());

        // The circles of the header (white inside, in the fifth frames' columns) and the
        // red of the current frame.
        std::vector<QRect> circles;
        for (int col = g.LeftCol(); col < g.ColCount(); ++col) {
            const QRect r = g.CellRect(col, 0);
            if (r.isEmpty())
                break;
            if ((col - 1) % 5 != 0 || r.width() != 8 || r.right() >= image.width() || r.left() < g.ColWidth(0))
                continue;  // not a fifth frame, or not wholly in view
            QRect inside;
            for (int yy = r.top(); yy <= r.bottom(); ++yy)
                for (int xx = r.left(); xx <= r.right(); ++xx)
                    if (Rgb(image, xx, yy) == kWhite)
                        inside |= QRect(xx, yy, 1, 1);
            if (inside.isEmpty() && col - 1 == c.current)
                continue;  // the current frame's triangle covers its circle
            ASSERT_FALSE(inside.isEmpty()) << "no circle on frame " << col - 1;
            circles.push_back(inside.adjusted(-1, -1, 1, 1));  // with its rim
        }

        // Try every height in the header: the number is where all its ink is dark.
        int found = 0, beside = 0;
        for (int top = cell.top() - inkBox.top(); top + inkBox.bottom() <= cell.bottom(); ++top) {
            bool whole = true;
            for (int yy = inkBox.top(); whole && yy <= inkBox.bottom(); ++yy)
                for (int xx = inkBox.left(); whole && xx <= inkBox.right(); ++xx)
                    if (qAlpha(alone.pixel(xx, yy)) >= 180 && x + xx >= 0 && x + xx < image.width())
                        whole = dark(image.pixel(x + xx, top + yy));
            if (!whole)
                continue;
            ++found;
            const QRect ink = inkBox.translated(x, top);
            for (const QRect& circle : circles)
                EXPECT_FALSE(ink.intersects(circle)) << "a circle at " << circle.x() << "," << circle.y()
                                                     << " meets the ink at " << ink.x() << "," << ink.y();
            for (int yy = ink.top(); yy <= ink.bottom(); ++yy)
                for (int xx = std::max(0, ink.left()); xx <= ink.right() && xx < image.width(); ++xx)
                    ASSERT_FALSE(red(image.pixel(xx, yy))) << "red at " << xx << "," << yy;
            beside = ink.left() < cell.left() || ink.right() > cell.right();
        }
        EXPECT_EQ(found, 1) << "the number's ink shows whole in " << found << " places";
        if (c.frame >= 10) {
            EXPECT_TRUE(beside);  // the number does reach the neighbours
        }
    }
}

// The grid scrolls with the current frame and layer, so the current cell stays whole in
// view, whatever moved it: arrow keys, the wheel over the canvas, or a new animation.
TEST(TimeLine, CurrentCellStaysInView) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    TDrawGrid& g = *w.TimeListGrid;
    const TTimeLineView& t = w.TimeLine();
    const int fixedWidth = g.ColWidth(0), fixedHeight = g.RowHeight(0);
    auto inView = [&]() -> ::testing::AssertionResult {
        const QRect r = g.CellRect(t.CurrentFrame() + 1, t.CurrentLayer() + 1);
        if (r.width() == 8 && r.height() == 16 && r.left() >= fixedWidth && r.top() >= fixedHeight)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frame " << t.CurrentFrame() << " layer " << t.CurrentLayer()
                                             << " shows as " << r.x() << "," << r.y() << " " << r.width() << "x"
                                             << r.height();
    };
    const int columnsInView = (g.viewport()->width() - fixedWidth) / 8;
    const int rowsInView = (g.viewport()->height() - fixedHeight) / 16;
    ASSERT_GT(columnsInView, 0);
    ASSERT_GT(rowsInView, 0);
    ASSERT_LT(rowsInView + 5, g.RowCount());

    for (int i = 0; i < columnsInView + 20; ++i) {
        KeyUp(&g, Qt::Key_Right);
        ASSERT_TRUE(inView()) << "right";
    }
    EXPECT_EQ(t.CurrentFrame(), columnsInView + 20);
    EXPECT_GT(g.LeftCol(), 1);
    for (int i = 0; i < rowsInView + 5; ++i) {
        KeyUp(&g, Qt::Key_Down);
        ASSERT_TRUE(inView()) << "down";
    }
    EXPECT_GT(g.TopRow(), 1);
    for (int i = 0; i < columnsInView + 5; ++i) {
        KeyUp(&g, Qt::Key_Left);
        ASSERT_TRUE(inView()) << "left";
    }
    for (int i = 0; i < rowsInView + 5; ++i) {
        KeyUp(&g, Qt::Key_Up);
        ASSERT_TRUE(inView()) << "up";
    }
    EXPECT_EQ(t.CurrentLayer(), 0);

    // The wheel over the canvas.
    w.SpriteMoveEdit->setFocus();
    w.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(w.focusWidget(), w.SpriteMoveEdit);
    for (int i = 0; i < columnsInView + 5; ++i) {
        ASSERT_TRUE(w.FormMouseWheelDown(Qt::NoModifier));
        ASSERT_TRUE(inView()) << "wheel";
    }
    for (int i = 0; i < rowsInView + 5; ++i) {
        ASSERT_TRUE(w.FormMouseWheelDown(Qt::ShiftModifier));
        ASSERT_TRUE(inView()) << "shift wheel";
    }
    w.SetFrame(3599);
    ASSERT_TRUE(inView()) << "last frame";
    w.SetLayer(g.RowCount() - 2);
    ASSERT_TRUE(inView()) << "last layer";
    w.UpdateForAnimation();
    EXPECT_EQ(t.CurrentFrame(), 0);
    ASSERT_TRUE(inView()) << "new animation";
    EXPECT_EQ(g.LeftCol(), 1);
    EXPECT_EQ(g.TopRow(), 1);
}
