// The two time-line drags driven through the window's handlers: the resulting layer
// order, key frames, selection and undo steps, and the view the grid paints meanwhile.
#include "document_actions_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <ostream>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "editor/draw_grid.h"
#include "editor/timeline_drags.h"
#include "support/case_name.h"
#include "tests/document/document_compare.h"

using edtest::ActionsFixture;

namespace {

// Layers named A, B, C, D from the bottom, each a polygon with keys on the given frames.
void BuildLayers(ActionsFixture& f, const std::vector<std::pair<int, int>>& keyRanges) {
    const char* names = "ABCD";
    for (std::size_t i = 0; i < keyRanges.size(); ++i) {
        std::unique_ptr<CSpriteBase> s =
            std::make_unique<CSpriteColoredPolygon>(keyRanges[i].first, TRect(0, 0, 10, 10));
        s->AddKeyFrame(keyRanges[i].second);
        s->SetName(std::string(1, names[i]));
        ASSERT_TRUE(f.document->AddSpriteToCurrent(s));
    }
    f.w().RedrawScreen();
}

std::string Order() {
    std::string out;
    for (const auto& child : SpriteDataModule->Animations.Current()->children)
        out += child->GetName();
    return out;
}

// "A:2-6" for each layer, bottom first.
std::string Keys() {
    std::string out;
    for (const auto& child : SpriteDataModule->Animations.Current()->children)
        out += child->GetName() + ":" + std::to_string(child->keys.FirstKeyFrame()) + "-" +
               std::to_string(child->keys.LastKeyFrame()) + " ";
    return out;
}

QPoint CellCentre(TAnimationForm& w, int column, int row) {
    const QRect r = w.TimeListGrid->CellRect(column, row);
    EXPECT_FALSE(r.isEmpty()) << column << "," << row;
    return r.center();
}

// Presses the cell, starts the drag, moves over the drop cell and drops there.
void Drag(TAnimationForm& w, QPoint press, QPoint drop) {
    w.TimeListGridMouseDown(Qt::LeftButton, press);
    ASSERT_TRUE(w.TimeListGridStartDrag());
    const std::string cls = w.TimeLineDrags().FSpriteDrag ? "CSpriteDragObject" : "CTimeLineDragObject";
    EXPECT_TRUE(w.TimeListGridDragOver(cls, drop.x(), drop.y(), TDragState::Move));
    w.TimeListGridDragDrop(cls, drop.x(), drop.y());
    w.TimeListGridEndDrag();
    EXPECT_EQ(w.TimeLineDrags().FSpriteDrag, nullptr);
    EXPECT_EQ(w.TimeLineDrags().FTimeLineDrag, nullptr);
}

// A drop row: a layer, the header row, or no cell at all.
constexpr int kHeader = -1;
constexpr int kOutside = -100;

QPoint RowPoint(TAnimationForm& w, int layer, int column = 0) {
    if (layer == kOutside)
        return QPoint(-5, -5);
    return CellCentre(w, column, layer == kHeader ? 0 : layer + 1);
}

struct LayerDragCase {
    const char* name;
    int from;
    int dropLayer;
    const char* order;
    int selected;
    bool recorded;
};

std::ostream& operator<<(std::ostream& os, const LayerDragCase& c) { return os << c.name; }

class LayerDrag : public ::testing::TestWithParam<LayerDragCase> {};

}  // namespace

TEST_P(LayerDrag, MovesSelectsAndRecordsOneStep) {
    const LayerDragCase& c = GetParam();
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildLayers(f, {{0, 4}, {0, 4}, {0, 4}, {0, 4}});
    const DocumentLines before = DescribeDocument(*f.document);

    Drag(w, RowPoint(w, c.from), RowPoint(w, c.dropLayer));
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), c.selected);
    EXPECT_EQ(f.document->UndoList.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
        EXPECT_TRUE(UndoRedoRoundTrip(f, before));
    }
}

INSTANTIATE_TEST_SUITE_P(
    TimeLineDrags, LayerDrag,
    ::testing::Values(LayerDragCase{"OnItsOwnRow", 1, 1, "ABCD", 1, false},
                      LayerDragCase{"UpOverTwo", 0, 2, "BCAD", 2, true},
                      LayerDragCase{"DownOverTwo", 3, 1, "ADBC", 1, true},
                      LayerDragCase{"OnTheHeaderRow", 2, kHeader, "CABD", 0, true},
                      LayerDragCase{"OutsideEveryCell", 2, kOutside, "CABD", 0, true},
                      LayerDragCase{"BelowTheLastLayer", 1, 6, "ACDB", 3, true},
                      LayerDragCase{"LastLayerBelowItself", 3, 6, "ABCD", 3, false}),
    CaseName<LayerDragCase>);

namespace {

struct TimeDragCase {
    const char* name;
    int pressLayer, pressFrame;
    int dropLayer, dropFrame;  // dropLayer kOutside: no cell
    const char* keys;          // after the drop, bottom layer first
    int selectedLayer, selectedFrame;
    bool recorded;
};

std::ostream& operator<<(std::ostream& os, const TimeDragCase& c) { return os << c.name; }

class TimeDrag : public ::testing::TestWithParam<TimeDragCase> {};

}  // namespace

TEST_P(TimeDrag, ShiftsMovesSelectsAndRecordsOneStep) {
    const TimeDragCase& c = GetParam();
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildLayers(f, {{2, 6}, {0, 3}, {1, 4}});
    const DocumentLines before = DescribeDocument(*f.document);

    const QPoint drop = c.dropLayer == kOutside ? QPoint(-5, -5) : CellCentre(w, c.dropFrame + 1, c.dropLayer + 1);
    Drag(w, CellCentre(w, c.pressFrame + 1, c.pressLayer + 1), drop);
    EXPECT_EQ(Keys(), c.keys);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), c.selectedLayer);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), c.selectedFrame);
    EXPECT_EQ(f.document->UndoList.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
        EXPECT_TRUE(UndoRedoRoundTrip(f, before));
    }
}

INSTANTIATE_TEST_SUITE_P(
    TimeLineDrags, TimeDrag,
    ::testing::Values(
        TimeDragCase{"Right", 0, 3, 0, 5, "A:4-8 B:0-3 C:1-4 ", 0, 5, true},
        TimeDragCase{"LeftStopsAtFrameZero", 0, 3, 0, 0, "A:0-4 B:0-3 C:1-4 ", 0, 0, true},
        TimeDragCase{"WhereItBegan", 0, 3, 0, 3, "A:2-6 B:0-3 C:1-4 ", 0, 3, false},
        TimeDragCase{"UpALayerAndRight", 1, 2, 2, 4, "A:2-6 C:1-4 B:2-5 ", 2, 4, true},
        TimeDragCase{"DownToTheBottomOnly", 2, 1, 0, 1, "C:1-4 A:2-6 B:0-3 ", 0, 1, true},
        TimeDragCase{"OutsideEveryCell", 0, 4, kOutside, 0, "A:0-4 B:0-3 C:1-4 ", 0, 0, true}),
    CaseName<TimeDragCase>);

TEST(TimeLineDrags, StartFromThePressedCellOnly) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildLayers(f, {{2, 6}, {0, 3}});
    TTimeLineDrags& d = w.TimeLineDrags();

    // A frame where the sprite exists: a time-line drag of that cell, wherever the pointer
    // has gone by the time the drag starts.
    w.TimeListGridMouseDown(Qt::LeftButton, CellCentre(w, 7, 1));
    ASSERT_TRUE(w.TimeListGridStartDrag());
    ASSERT_NE(d.FTimeLineDrag, nullptr);
    EXPECT_EQ(d.FTimeLineDrag->start_column, 7);
    EXPECT_EQ(d.FTimeLineDrag->start_row, 1);
    w.TimeListGridEndDrag();

    // The layer column: a layer drag of the pressed row.
    w.TimeListGridMouseDown(Qt::LeftButton, CellCentre(w, 0, 2));
    ASSERT_TRUE(w.TimeListGridStartDrag());
    ASSERT_NE(d.FSpriteDrag, nullptr);
    EXPECT_EQ(d.FSpriteDrag->source_layer, 1);
    w.TimeListGridEndDrag();

    // Cells no drag starts from: outside the sprite's frames, a row without a sprite, the
    // header, the right button.
    for (QPoint p : {CellCentre(w, 9, 1), CellCentre(w, 3, 3), CellCentre(w, 0, 3), CellCentre(w, 4, 0)}) {
        w.TimeListGridMouseDown(Qt::LeftButton, p);
        EXPECT_FALSE(w.TimeListGridStartDrag());
    }
    w.TimeListGridMouseDown(Qt::RightButton, CellCentre(w, 3, 1));
    EXPECT_FALSE(w.TimeListGridStartDrag());
    EXPECT_EQ(d.FSpriteDrag, nullptr);
    EXPECT_EQ(d.FTimeLineDrag, nullptr);
}

TEST(TimeLineDrags, ASourceLayerThatIsGoneMovesAndRecordsNothing) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildLayers(f, {{0, 4}, {0, 4}, {0, 4}});
    for (const char* cls : {"CSpriteDragObject", "CTimeLineDragObject"}) {
        const bool layerDrag = std::string(cls) == "CSpriteDragObject";
        w.TimeListGridMouseDown(Qt::LeftButton, CellCentre(w, layerDrag ? 0 : 3, 3));
        ASSERT_TRUE(w.TimeListGridStartDrag());
        // The layer goes while the drag is under way.
        ASSERT_TRUE(w.DeleteLayer(2));
        w.RedrawScreen();
        const DocumentLines before = DescribeDocument(*f.document);
        const QPoint drop = CellCentre(w, 5, 1);
        w.TimeListGridDragDrop(cls, drop.x(), drop.y());
        w.TimeListGridEndDrag();
        EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document))) << cls;
        EXPECT_TRUE(f.document->UndoList.empty()) << cls;
        // Put a third layer back for the next round.
        std::unique_ptr<CSpriteBase> s = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 10, 10));
        s->AddKeyFrame(4);
        ASSERT_TRUE(f.document->AddSpriteToCurrent(s));
        w.RedrawScreen();
    }
}

TEST(TimeLineDrags, OtherDragsAreRefusedAndLeaveNothingBehind) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildLayers(f, {{0, 4}, {0, 4}});
    const QPoint p = CellCentre(w, 0, 2);
    // No drag of either kind is under way: nothing is accepted or dropped.
    EXPECT_FALSE(w.TimeListGridDragOver("CSpriteDragObject", p.x(), p.y(), TDragState::Enter));
    EXPECT_FALSE(w.TimeListGridDragOver("CTimeLineDragObject", p.x(), p.y(), TDragState::Enter));
    w.TimeListGridMouseDown(Qt::LeftButton, CellCentre(w, 0, 1));
    ASSERT_TRUE(w.TimeListGridStartDrag());
    EXPECT_FALSE(w.TimeListGridDragOver("CMediaDragObject", p.x(), p.y(), TDragState::Enter));
    EXPECT_FALSE(w.TimeListGridDragOver("", p.x(), p.y(), TDragState::Move));
    w.TimeListGridDragDrop("CMediaDragObject", p.x(), p.y());
    w.TimeListGridEndDrag();
    EXPECT_EQ(Order(), "AB");
    EXPECT_TRUE(f.document->UndoList.empty());
}

TEST(TimeLineDrags, TheViewShowsTheDropBeforeItHappens) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildLayers(f, {{2, 6}, {0, 3}, {1, 4}, {0, 2}});
    TTimeLineDrags& d = w.TimeLineDrags();
    auto shownRow = [&](int row) {
        int c = 0, r = 0;
        d.ShownCell(5, row, c, r);
        return r;
    };
    auto shownColumn = [&](int column, int row) {
        int c = 0, r = 0;
        d.ShownCell(column, row, c, r);
        return c;
    };
    // Without a drag every cell shows itself.
    EXPECT_EQ(shownRow(3), 3);

    // Layer 0 dragged onto row 3: row 3 shows it, rows 1 and 2 close up.
    w.TimeListGridMouseDown(Qt::LeftButton, CellCentre(w, 0, 1));
    ASSERT_TRUE(w.TimeListGridStartDrag());
    QPoint over = CellCentre(w, 0, 3);
    ASSERT_TRUE(w.TimeListGridDragOver("CSpriteDragObject", over.x(), over.y(), TDragState::Move));
    EXPECT_EQ((std::vector<int>{shownRow(1), shownRow(2), shownRow(3), shownRow(4)}), (std::vector<int>{2, 3, 1, 4}));
    // Leaving the grid shows the normal view; coming back resumes the mapping.
    ASSERT_TRUE(w.TimeListGridDragOver("CSpriteDragObject", -1, -1, TDragState::Leave));
    EXPECT_EQ(shownRow(3), 3);
    ASSERT_TRUE(w.TimeListGridDragOver("CSpriteDragObject", over.x(), over.y(), TDragState::Enter));
    EXPECT_EQ(shownRow(3), 1);
    w.TimeListGridEndDrag();
    EXPECT_EQ(shownRow(3), 3);

    // Layer 3 (keys 0-2 on row 4) dragged from frame 2 up onto row 2 and five frames left:
    // the columns shift no further than its first key allows; moving right shifts fully.
    w.TimeListGridMouseDown(Qt::LeftButton, CellCentre(w, 3, 4));
    ASSERT_TRUE(w.TimeListGridStartDrag());
    over = CellCentre(w, 1, 2);
    ASSERT_TRUE(w.TimeListGridDragOver("CTimeLineDragObject", over.x(), over.y(), TDragState::Move));
    EXPECT_EQ((std::vector<int>{shownRow(1), shownRow(2), shownRow(3), shownRow(4)}), (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(shownColumn(7, 2), 7);  // layer 3's first key is frame 0: no shift left
    EXPECT_EQ(shownColumn(7, 3), 7);  // other rows keep their columns
    over = CellCentre(w, 6, 2);
    ASSERT_TRUE(w.TimeListGridDragOver("CTimeLineDragObject", over.x(), over.y(), TDragState::Move));
    EXPECT_EQ(shownColumn(7, 2), 4);
    EXPECT_EQ(shownColumn(0, 2), 0);
    w.TimeListGridEndDrag();

    // Layer 0 (keys 2-6) from frame 5 left by four: limited to its first key's two frames.
    w.TimeListGridMouseDown(Qt::LeftButton, CellCentre(w, 6, 1));
    ASSERT_TRUE(w.TimeListGridStartDrag());
    over = CellCentre(w, 2, 1);
    ASSERT_TRUE(w.TimeListGridDragOver("CTimeLineDragObject", over.x(), over.y(), TDragState::Move));
    EXPECT_EQ(shownColumn(3, 1), 5);
    w.TimeListGridEndDrag();
}

TEST(TimeLineDrags, APressOnTheGridArmsADragUntilTheButtonIsReleased) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildLayers(f, {{0, 4}});
    QWidget* viewport = w.TimeListGrid->viewport();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const QPoint onSprite = CellCentre(w, 3, 1);
    send(QEvent::MouseButtonPress, onSprite, Qt::LeftButton);
    EXPECT_TRUE(w.TimeLineDrags().DragMayBegin());
    send(QEvent::MouseButtonRelease, onSprite, Qt::LeftButton);
    EXPECT_FALSE(w.TimeLineDrags().DragMayBegin());
    send(QEvent::MouseButtonPress, onSprite, Qt::LeftButton);
    send(QEvent::MouseButtonPress, onSprite, Qt::RightButton);
    EXPECT_FALSE(w.TimeLineDrags().DragMayBegin());
    send(QEvent::MouseButtonPress, onSprite, Qt::LeftButton);
    // The double click opens the polygon's colour dialog; it is closed unanswered.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    send(QEvent::MouseButtonDblClick, onSprite, Qt::LeftButton);
    EXPECT_FALSE(w.TimeLineDrags().DragMayBegin());
    send(QEvent::MouseButtonPress, CellCentre(w, 8, 1), Qt::LeftButton);
    EXPECT_FALSE(w.TimeLineDrags().DragMayBegin());
}

// A time-line drag that leaves the grid targets its start cell again: the view is the
// normal one until the pointer comes back, and ending the drag outside changes nothing.
TEST(TimeLineDrags, ATimeLineDragLeavingTheGridShowsTheNormalView) {
    ActionsFixture f;
    TAnimationForm& w = f.w();
    BuildLayers(f, {{2, 6}, {0, 3}, {1, 4}, {0, 2}});
    const DocumentLines before = DescribeDocument(*f.document);
    TTimeLineDrags& d = w.TimeLineDrags();
    auto shown = [&](int column, int row) {
        int c = 0, r = 0;
        d.ShownCell(column, row, c, r);
        return std::pair{c, r};
    };
    w.TimeListGridMouseDown(Qt::LeftButton, CellCentre(w, 3, 4));
    ASSERT_TRUE(w.TimeListGridStartDrag());
    ASSERT_NE(d.FTimeLineDrag, nullptr);
    const QPoint over = CellCentre(w, 6, 2);
    ASSERT_TRUE(w.TimeListGridDragOver("CTimeLineDragObject", over.x(), over.y(), TDragState::Move));
    EXPECT_EQ(shown(7, 2), (std::pair{4, 4}));
    EXPECT_EQ(shown(7, 3), (std::pair{7, 2}));

    // The leave event carries a point outside every cell; the target is the start cell.
    ASSERT_TRUE(w.TimeListGridDragOver("CTimeLineDragObject", -1, -1, TDragState::Leave));
    EXPECT_EQ(d.FTimeLineDrag->current_column, 3);
    EXPECT_EQ(d.FTimeLineDrag->current_row, 4);
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(shown(7, row), (std::pair{7, row})) << row;

    ASSERT_TRUE(w.TimeListGridDragOver("CTimeLineDragObject", over.x(), over.y(), TDragState::Enter));
    EXPECT_EQ(shown(7, 2), (std::pair{4, 4}));
    ASSERT_TRUE(w.TimeListGridDragOver("CTimeLineDragObject", -1, -1, TDragState::Leave));
    w.TimeListGridEndDrag();
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
    EXPECT_TRUE(f.document->UndoList.empty());
    EXPECT_EQ(shown(7, 2), (std::pair{7, 2}));
}
