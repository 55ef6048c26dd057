// The time line's actions: the icon toggles, the popup menu's items and what they do, the
// Delete key, markers through their dialog and the polygon colours through theirs.
#include "editing_support.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "document/sprite_colored_polygon.h"
#include "editor/dialogs/marker_dialog.h"
#include "editor/dialogs/polygon_color_dialog.h"
#include "editor/draw_grid.h"
#include "tests/document/document_compare.h"

using edtest::EditingFixture;
using edtest::SendKey;
using edtest::WhenShown;

namespace {

// Column 0 is the layer column and row 0 the header; other cells map to layer row-1 and frame
// column-1, so CellCentre(w, 4, 0) is the header over frame 3 and CellCentre(w, 0, 2) is layer 1.
QPoint CellCentre(TAnimationForm& w, int column, int row) { return w.TimeListGrid->CellRect(column, row).center(); }

// The names of the popup's visible items.
std::vector<std::string> ShownItems(TAnimationForm& w) {
    std::vector<std::string> out;
    // Names come out in the menu's own action order, so each expected items list must follow that
    // order.
    for (QAction* a : w.TimeList_PopupMenu->actions())
        if (a->isVisible())
            out.push_back(a->objectName().toStdString());
    return out;
}

}  // namespace

// Each case right-clicks one cell and checks whether the popup appears, which items it shows,
// where the selection lands, and which caption the marker item carries.
TEST(TimeLineActions, PopupItemsAndSelection) {
    struct Case {
        const char* name;
        int column, row;
        bool scene;
        bool marker;  // a marker on frame 3
        bool shown;
        std::vector<std::string> items;
        int layer, frame;  // current afterwards
        // Null skips the caption check, for cases whose cell is not on the header.
        const char* markerCaption;
    };
    // MI_AddMarker carries `add` when the current frame has no marker and `edit` when it has one.
    const char* add = "フレームにマーカーを付ける(&M)";
    const char* edit = "マーカーを編集する(&M)";
    const std::vector<Case> cases = {
        {"layer cell of a sprite", 0, 2, false, false, true, {"MI_DeleteSprite"}, 1, 7, nullptr},
        {"layer cell of an empty row", 0, 5, false, false, false, {}, 4, 7, nullptr},
        {"frame cell on a key", 1, 1, false, false, true, {"MI_DelKeyFrame"}, 0, 0, nullptr},
        {"frame cell between keys", 3, 1, false, false, true, {"MI_AddKeyFrame"}, 0, 2, nullptr},
        {"frame cell after the last key", 9, 1, false, false, true, {"MI_AddKeyFrame"}, 0, 8, nullptr},
        {"frame cell of an empty row", 3, 4, false, false, false, {}, 3, 2, nullptr},
        {"frame cell in scene mode", 3, 1, true, false, false, {}, 6, 7, nullptr},
        {"header without markers", 4, 0, false, false, true, {"MI_AddMarker"}, 6, 3, add},
        {"header on a marker", 4, 0, false, true, true, {"MI_AddMarker", "MI_DelMarker"}, 6, 3, edit},
        {"header beside a marker", 5, 0, false, true, true, {"MI_AddMarker"}, 6, 4, add},
        {"header in scene mode", 4, 0, true, true, true, {"MI_AddMarker", "MI_DelMarker"}, 6, 3, edit},
    };
    // A new fixture per case keeps markers, selection and undo steps from carrying over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture f;
        TAnimationForm& w = f.w();
        // Starting at layer 6, frame 7 makes a right-click that moves nothing visible: the
        // scene-mode frame cell ends there unchanged.
        f.Select(6, 7);
        if (c.marker)
            f.Main().SetMarker("t", "v", 3);
        // Scene mode suppresses the popup and the selection change on frame cells, but a header
        // cell still shows both marker items.
        w.SetSceneMode(c.scene);
        // Items left shown from before are hidden first.
        for (QAction* a : w.TimeList_PopupMenu->actions())
            a->setVisible(true);
        // The handler reports whether it opened the popup; an empty row still moves the selection
        // even though no popup opens.
        const bool shown = w.TimeListGridMouseUp(Qt::RightButton, CellCentre(w, c.column, c.row));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(w.TimeList_PopupMenu->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(ShownItems(w), c.items);
        }
        EXPECT_EQ(w.TimeLine().CurrentLayer(), c.layer);
        EXPECT_EQ(w.TimeLine().CurrentFrame(), c.frame);
        if (c.markerCaption) {
            EXPECT_EQ(w.MI_AddMarker->text().toStdString(), c.markerCaption);
        }
        w.TimeList_PopupMenu->hide();
        // A right-click only selects and shows a menu, so no case may leave an undo step.
        EXPECT_EQ(f.UndoCount(), 0u);
    }
}

// The icons of the layer column toggle on any row with a sprite, at x 32 to 47 and 52 to
// 67, leave no undo step, and mark the document changed.
TEST(TimeLineActions, IconToggles) {
    struct Case {
        int x;
        bool visible, lock;
    };
    // Each range is probed on both of its edges, 31/32 and 47/48 for visibility, 51/52 and 67/68
    // for the lock.
    const Case cases[] = {{31, false, false}, {32, true, false}, {47, true, false}, {48, false, false},
                          {51, false, false}, {52, false, true}, {67, false, true}, {68, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EditingFixture f;
        TAnimationForm& w = f.w();
        // Row 2 is layer 1, the sprite called front below.
        const int y = CellCentre(w, 0, 2).y();
        CSpriteBase& front = *f.Layer(1);
        const bool visible = front.IsVisible(), lock = front.GetLock();
        w.TimeListGridMouseUp(Qt::LeftButton, QPoint(c.x, y));
        EXPECT_EQ(front.IsVisible(), c.visible ? !visible : visible);
        EXPECT_EQ(front.GetLock(), c.lock ? !lock : lock);
        EXPECT_EQ(f.UndoCount(), 0u);
        // The document counts as modified only when one of the two icons actually toggled.
        EXPECT_EQ(f.document->IsModified(), c.visible || c.lock);
        // A row without a sprite and the header toggle nothing.
        w.TimeListGridMouseUp(Qt::LeftButton, QPoint(c.x, CellCentre(w, 0, 5).y()));
        w.TimeListGridMouseUp(Qt::LeftButton, QPoint(c.x, CellCentre(w, 0, 0).y()));
        // Had either of those clicks toggled the front sprite again, its visibility would differ
        // from the expected value here.
        EXPECT_EQ(front.IsVisible(), c.visible ? !visible : visible);
    }
}

TEST(TimeLineActions, KeyFramesAndSprites) {
    EditingFixture f;
    TAnimationForm& w = f.w();
    CSpriteBase& back = *f.Layer(0);

    // Adding a key between keys: one step; on a key: nothing at all.
    f.Select(0, 2);
    // Frame 2 lies between the back sprite's keys, so adding there records a single step.
    w.MI_AddKeyFrame->trigger();
    EXPECT_TRUE(back.keys.HasKey(2));
    EXPECT_EQ(f.UndoCount(), 1u);
    w.UndoAction->trigger();
    EXPECT_FALSE(back.keys.HasKey(2));
    ASSERT_FALSE(f.document->RedoList.empty());
    // Frame 0 already holds a key, so the add does nothing at all, and the redo entry left by the
    // undo survives.
    f.Select(0, 0);
    w.MI_AddKeyFrame->trigger();
    EXPECT_EQ(f.UndoCount(), 0u);
    EXPECT_EQ(f.document->RedoList.size(), 1u);

    // Delete on the grid at a frame without a key: nothing deleted or recorded, but the
    // redo list is emptied.
    f.Select(0, 2);
    // The Delete key acts on key release.
    SendKey(w.TimeListGrid, QEvent::KeyRelease, Qt::Key_Delete);
    EXPECT_EQ(back.keys.items.size(), 2u);
    EXPECT_EQ(f.UndoCount(), 0u);
    EXPECT_TRUE(f.document->RedoList.empty());
    // On a key of a sprite with two keys: the key goes, one step.
    f.Select(0, 4);
    SendKey(w.TimeListGrid, QEvent::KeyRelease, Qt::Key_Delete);
    EXPECT_EQ(back.keys.items.size(), 1u);
    EXPECT_EQ(f.UndoCount(), 1u);
    EXPECT_TRUE(f.prompts.messages.empty());

    // The last key: the user is asked; No changes nothing.
    f.prompts.answers.push_back(TMessageResult::No);
    // One key remains, so deleting it would leave the sprite keyless; the handler asks first, and
    // No leaves both sprites and the single undo step in place.
    w.MI_DelKeyFrameClick();
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].text, "キーフレームがなくなります。スプライト自体を削除しますか？");
    EXPECT_EQ(f.prompts.messages[0].caption, "削除確認");
    EXPECT_EQ(f.prompts.messages[0].buttons, TMessageButtons::YesNo);
    EXPECT_EQ(f.Main().children.size(), 2u);
    EXPECT_EQ(f.UndoCount(), 1u);
    // Yes deletes the sprite, one step that brings it back.
    const DocumentLines before = DescribeDocument(*f.document);
    f.prompts.answers.push_back(TMessageResult::Yes);
    w.MI_DelKeyFrameClick();
    EXPECT_EQ(f.Main().children.size(), 1u);
    // The second step is the sprite's removal, added after the earlier key deletion.
    EXPECT_EQ(f.UndoCount(), 2u);
    w.UndoAction->trigger();
    // Undoing that one step must restore the document exactly as it was just before the Yes.
    EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));

    // Deleting a sprite from the layer column's popup.
    f.Select(1, 0);
    w.MI_DeleteSprite->trigger();
    EXPECT_EQ(f.Main().children.size(), 1u);
    EXPECT_EQ(f.Main().ChildAt(0)->GetName(), "back");
    // Without a sprite on the layer: nothing.
    w.MI_DeleteSpriteClick();
    w.MI_AddKeyFrameClick();
    w.MI_DelKeyFrameClick();
    EXPECT_EQ(f.Main().children.size(), 1u);
}

TEST(TimeLineActions, MarkersThroughTheirDialog) {
    struct Case {
        const char* name;
        bool existing;           // a marker "t"/"v" on frame 3 before
        const char* type;
        const char* value;
        bool ok;
        const char* wantType;    // the marker afterwards; null for none
        const char* wantValue;
        std::size_t steps;
    };
    const Case cases[] = {
        {"new marker", false, "se", "jump, \"high\"", true, "se", "jump, \"high\"", 1},
        {"cancelled", false, "se", "jump", false, nullptr, nullptr, 0},
        {"empty type", false, "", "jump", true, nullptr, nullptr, 0},
        {"empty value", false, "se", "", true, nullptr, nullptr, 0},
        {"edited", true, "t", "w", true, "t", "w", 1},
        {"unchanged", true, "t", "v", true, "t", "v", 0},
        {"edit cancelled", true, "x", "y", false, "t", "v", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture f;
        TAnimationForm& w = f.w();
        if (c.existing)
            f.Main().SetMarker("t", "v", 3);
        // All cases work on frame 3, where the existing marker is placed.
        w.SetFrame(3);
        const DocumentLines before = DescribeDocument(*f.document);
        std::string shownType = "?", shownValue = "?";
        // The callback runs once the marker dialog appears: it records the fields the dialog
        // opened with, overwrites them, and closes the dialog with OK or Cancel.
        WhenShown([&] {
            TMarkerSet_Form& d = *w.MarkerSet_Form;
            shownType = d.GetType();
            shownValue = d.GetValue();
            d.Type_Edit->setText(QString::fromUtf8(c.type));
            d.Value_Edit->setText(QString::fromUtf8(c.value));
            (c.ok ? d.OK_Button : d.Cancel_Button)->click();
        });
        w.MI_AddMarker->trigger();
        // The dialog opens filled with the frame's marker, or empty when the frame has none.
        EXPECT_EQ(shownType, c.existing ? "t" : "");
        EXPECT_EQ(shownValue, c.existing ? "v" : "");
        std::string type, value;
        const bool has = f.Main().GetMarker(type, value, 3);
        EXPECT_EQ(has, c.wantType != nullptr);
        if (c.wantType) {
            EXPECT_EQ(type, c.wantType);
            EXPECT_EQ(value, c.wantValue);
        }
        // An OK with an empty type or value, or with values equal to the existing marker, records
        // no step.
        EXPECT_EQ(f.UndoCount(), c.steps);
        if (c.steps) {
            w.UndoAction->trigger();
            EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
        }
    }

    // Deleting a marker: one step that puts it back.
    EditingFixture f;
    TAnimationForm& w = f.w();
    f.Main().SetMarker("t", "v", 3);
    w.SetFrame(3);
    // MI_DelMarker removes the marker on the current frame, set to 3 above.
    w.MI_DelMarker->trigger();
    EXPECT_FALSE(f.Main().HasMarkerAt(3));
    w.UndoAction->trigger();
    EXPECT_TRUE(f.Main().HasMarkerAt(3));
}

TEST(TimeLineActions, PolygonColoursThroughTheirDialog) {
    struct Case {
        const char* name;
        int column;  // any cell of the polygon's row opens the dialog
        std::function<void(TPolyColorForm&)> change;
        bool ok;
        PolygonColors want;
    };
    // Every case starts from the fixture polygon's four corners all equal to red.
    const PolygonColors red(0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u);
    const Case cases[] = {
        {"opacity changed, layer cell", 0,
         [](TPolyColorForm& d) { edtest::Enter(d.TLAlphaNumberEdit, QStringLiteral("100")); }, true,
         PolygonColors(0x64FF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u)},
        {"corner copied, frame cell", 30,
         [](TPolyColorForm& d) {
             edtest::Enter(d.BRAlphaNumberEdit, QStringLiteral("1"));
             d.BR2TRButton->click();
         },
         true, PolygonColors(0xFFFF0000u, 0x01FF0000u, 0xFFFF0000u, 0x01FF0000u)},
        {"no change", 3, [](TPolyColorForm&) {}, true, red},
        {"cancelled", 3, [](TPolyColorForm& d) { edtest::Enter(d.TLAlphaNumberEdit, QStringLiteral("0")); },
         false, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture f;
        TAnimationForm& w = f.w();
        // The fixture's layer 0 is a coloured polygon, drawn in grid row 1.
        auto& polygon = static_cast<CSpriteColoredPolygon&>(*f.Layer(0));
        const DocumentLines before = DescribeDocument(*f.document);
        PolygonColors shown;
        WhenShown([&] {
            TPolyColorForm& d = *w.PolyColorForm;
            // Corners are gathered top left, top right, bottom left, bottom right, the same order
            // used for each case's want.
            shown = PolygonColors(d.TopLeftColor(), d.TopRightColor(), d.BottomLeftColor(), d.BottomRightColor());
            c.change(d);
            (c.ok ? d.OK_Button : d.Cancel_Button)->click();
        });
        // A double click anywhere on the polygon's row, the layer cell at column 0 or a frame cell
        // such as column 30, opens the colour dialog.
        w.TimeListGridDblClick(CellCentre(w, c.column, 1));
        EXPECT_TRUE(shown == red);
        EXPECT_TRUE(polygon.colors == c.want);
        // A step is expected only when the colours end up different from red, so an OK with no
        // change records nothing.
        const bool changed = !(c.want == red);
        EXPECT_EQ(f.UndoCount(), changed ? 1u : 0u);
        if (changed) {
            w.UndoAction->trigger();
            EXPECT_TRUE(SameDocument(before, DescribeDocument(*f.document)));
        }
    }

    // A row without a polygon opens nothing (no dialog would be answered).
    EditingFixture f;
    // Row 4 holds no polygon, and row 0 is the header.
    f.w().TimeListGridDblClick(CellCentre(f.w(), 0, 4));
    f.w().TimeListGridDblClick(CellCentre(f.w(), 0, 0));
    EXPECT_FALSE(f.w().PolyColorForm->isVisible());
}
