// Every named control of the main window, worked through Qt as the user works it (a click,
// a tick, an item picked from the list, digits typed and Enter, a key, a menu item, a drag),
// must reach its own handler and only that: each row checks the handler's own effect on the
// document, and that everything else the window shows, keeps or writes stays as it was.
#include "editing_support.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <filesystem>
#include <map>
#include <numbers>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_view.h"
#include "editor/canvas_viewer.h"
#include "editor/dialogs/marker_dialog.h"
#include "editor/dialogs/polygon_color_dialog.h"
#include "editor/drag_objects.h"
#include "editor/draw_grid.h"
#include "editor/editor_settings.h"
#include "editor/key_editors.h"
#include "editor/texture_browser.h"

using edtest::EditingFixture;

namespace {

// Wraps a UTF-8 literal as a QString, so that non-ASCII menu titles in this file compare equal to
// the titles the menu bar holds.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Adds to the editing fixture a temporary folder and a start state that every row can compare
// against. The window, document, prompts and settings come from EditingFixture.
struct WiringFixture : EditingFixture {
    // Holds the files the rows write or read, such as PNG textures, save targets and numbered
    // frame exports, for the life of one row.
    edtest::TempDir dir;
    WiringFixture() {
        // The settings file holds every setting from the start, so a row sees its own keys change.
        form->SaveSettings();
        // Starts with an empty clipboard, so the "clipboard" entry of Observe is empty before a
        // row acts and a copy shows up as a change.
        QGuiApplication::clipboard()->clear();
        // Makes the window active so that keyboard focus set later by a row lands in it and key
        // events reach the focused widget.
        form->activateWindow();
        // Lets queued events from construction and the settings save run before the row's setup
        // begins.
        QApplication::processEvents();
    }
};

// ---- the user's gestures ----

void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Follows Qt's convention for the buttons held: a release carries no held buttons, while a
    // press or move carries the button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // A move reports no changed button, because only a press or release changes one; the held
    // button still marks it as a drag.
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    // Builds the event with both widget-local and global positions, so handlers that map through
    // either one see the same point.
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), changed, held, modifiers);
    // sendEvent delivers at once and synchronously, so the handler's effect is visible as soon as
    // this call returns.
    QApplication::sendEvent(target, &event);
}

// One notch of the wheel towards the user (down).
void WheelDown(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Aims at the centre of the target, so a handler that uses the wheel position sees a point
    // inside the widget.
    const QPointF at = QPointF(target->rect().center());
    // An angle delta of -120 on the y axis is one standard notch towards the user. The pixel delta
    // is left empty, as a mouse wheel would send it, and the event is not inverted.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// The canvas takes the keyboard through its focus edit.
void FocusCanvas(TAnimationForm& w) {
    // Activates the window before focusing, because focus set on a widget of an inactive window
    // does not become active focus.
    w.activateWindow();
    // SpriteMoveEdit is the widget that holds focus for the canvas, so later key events sent to it
    // stand for keys pressed over the canvas.
    w.SpriteMoveEdit->setFocus();
    // Applies the focus change now, so the rows' hasFocus checks see it.
    QApplication::processEvents();
}

void Click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // A press then a release at one point, with no move between them, is a click and not a drag.
    Mouse(target, QEvent::MouseButtonPress, at, button);
    Mouse(target, QEvent::MouseButtonRelease, at, button);
}

// Clicks at the middle of the widget's own rect, in widget coordinates.
void Click(QWidget* target) { Click(target, target->rect().center()); }

// On the box itself, wherever the layout has stretched the widget.
void Click(QCheckBox* box) {
    // initFrom fills the option with the box's rect, state and direction, so the style places the
    // indicator as it would when painting this box.
    QStyleOptionButton option;
    option.initFrom(box);
    // The indicator rect is in the box's own coordinates, so its centre can be clicked directly.
    Click(box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// Sends the sequence Qt produces for a double click: press, release, double-click press, release.
// Widgets that act on mouseDoubleClickEvent see the third event.
void DoubleClick(QWidget* target, QPoint at) {
    // The first press and release also reach the handler, so a double-click row sees the
    // single-click effect too, such as a selected cell.
    Click(target, at);
    Mouse(target, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    Mouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

// Sends a press and a release with the same key and text. The text is what a line edit inserts, so
// character keys need it and Enter or the arrows do not.
void Key(QWidget* target, int key, const QString& text = QString()) {
    // No modifier is pressed, so Shift or Ctrl handlers are never reached through this helper.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Digits typed over the whole text, then Enter.
void TypeAndEnter(QLineEdit* edit, const QString& digits) {
    // Focus goes to the edit first so that its focus-out or editing-finished handling matches a
    // real user's order.
    edit->setFocus();
    // With the whole text selected, the first typed digit replaces the old value instead of being
    // appended to it.
    edit->selectAll();
    // Only digits are expected here. For "450" this sends Key_4 with "4", Key_5 with "5" and Key_0
    // with "0", then Return.
    for (QChar c : digits)
        Key(edit, Qt::Key_0 + c.digitValue(), QString(c));
    // Return is what commits the typed value, which is why rows that type into number edits see an
    // undo step.
    Key(edit, Qt::Key_Return);
}

// The end of a drag as the platform plays it: the pointer comes over a point of the window,
// the widget there that takes drops is offered the data, and the button is released there.
Qt::DropAction DropAt(QWidget* top, QPoint at, const QMimeData* data, Qt::DropActions actions) {
    // childAt finds the deepest visible child under the point, in top-level coordinates.
    QWidget* target = top->childAt(at);
    if (!target)
        target = top;
    // Walks up from that child to the nearest widget that accepts drops, as Qt does, stopping at
    // the window so the walk never leaves it.
    while (!target->acceptDrops() && !target->isWindow())
        target = target->parentWidget();
    // When even the window refuses drops, the drag ends with no action, as over a non-drop area.
    if (!target->acceptDrops())
        return Qt::IgnoreAction;
    // Drag events carry positions local to the receiving widget.
    const QPoint p = target->mapFrom(top, at);
    // Enter must be accepted before any move or drop is offered, which is the rule Qt applies to a
    // real drag.
    QDragEnterEvent enter(p, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    // A move follows the enter, because many widgets accept or reject the drag position only in
    // dragMoveEvent.
    QDragMoveEvent move(p, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // A move that is rejected ends the drag with a leave, so the widget clears any hover or
    // highlight it set on enter.
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return Qt::IgnoreAction;
    }
    // The drop carries no held button, because the button has already been released when a drop
    // happens.
    QDropEvent drop(QPointF(p), actions, data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The return value is the action the target chose, or IgnoreAction when it refused, which is
    // the value QDrag::exec would give the source.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// A drag as the user makes it: a press on the source and a move past the drag distance,
// through the window as the system sends the mouse; the drag that starts then ends with the
// pointer released over a point of the target. (The offscreen platform has no drag loop of
// its own, so the window's drag runs through one that plays that end.)
void DragAndDrop(QWidget* source, QPoint from, QWidget* target, QPoint to) {
    // The press and move go through the top-level window's QWindow, so Qt routes them to the child
    // under the point as system input would.
    QWidget* top = source->window();
    QWindow* window = top->windowHandle();
    // Without a native window handle, QTest cannot send window-level mouse events, so the row
    // stops here.
    ASSERT_NE(window, nullptr);
    // Both points are converted to top-level coordinates: the press is sent to the QWindow, and
    // DropAt looks up the target from the window.
    const QPoint start = source->mapTo(top, from);
    const QPoint end = target->mapTo(top, to);
    // Counts how many drags the source starts, so the check below catches a gesture that starts
    // none, or more than one.
    int drags = 0;
    // The hook captures the local variables by reference, so it has to be cleared before this
    // function returns.
    SetDragLoop([&](QDrag& drag, Qt::DropActions actions) {
        ++drags;
        // The drop point is fixed when the drag starts, because the pointer's travel to the target
        // is not played between the move and the release.
        return DropAt(top, end, drag.mimeData(), actions);
    });
    // QTest positions on a QWindow are window-local, which is why start uses top-level
    // coordinates.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    // Moving one pixel past startDragDistance is the smallest move that makes a source start its
    // drag.
    QTest::mouseMove(window, start + QPoint(QApplication::startDragDistance() + 1, 0));
    // Clearing the hook here keeps later drags in the same window from running a lambda whose
    // captured locals have gone.
    SetDragLoop(nullptr);
    // The release finishes the press for the source, whose own mouse state would otherwise stay
    // pressed.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
    // Exactly one drag must have started during the gesture.
    EXPECT_EQ(drags, 1);
}

// The item clicked in the combo box's open list.
void Pick(QComboBox* box, int index) {
    // Opening the popup lays out the view, so visualRect gives real item positions.
    box->showPopup();
    QAbstractItemView* view = box->view();
    // Clicks at the horizontal middle of the viewport, at the vertical centre of the item for that
    // row. Index 3 picks the fourth entry.
    const QPoint at(view->viewport()->width() / 2, view->visualRect(view->model()->index(index, 0)).center().y());
    // QComboBox commits the choice on the view's release, so both the press and the release are
    // sent to the viewport.
    Mouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
    // Closes a popup the click left open, so the next row starts with no open list.
    if (box->view()->isVisible())
        box->hidePopup();
}

// The action chosen from the menu of the menu bar that has this title.
void FromMenu(TAnimationForm& w, const char* title, QAction* action) {
    // Looks through the top-level entries of the menu bar for the one whose submenu has this
    // title.
    for (QAction* entry : w.ActionMainMenuBar->actions()) {
        // Skips plain actions on the menu bar, and menus with another title.
        if (entry->menu() == nullptr || entry->menu()->title() != U(title))
            continue;
        // The action must belong to that menu. Triggering it from elsewhere would not show that
        // the menu wires it.
        ASSERT_TRUE(entry->menu()->actions().contains(action)) << action->objectName().toStdString();
        // A disabled action would be greyed out for the user, so it fails the row here instead of
        // being triggered quietly.
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        // Triggering is what choosing the item does. The menu itself is never opened.
        action->trigger();
        return;
    }
    // Reached only when no menu on the bar has this title.
    FAIL() << "no menu " << title;
}

// The item chosen from a popup menu the last gesture opened.
void FromPopup(QMenu* menu, QAction* action) {
    // The popup must already be open, which shows that the right click before it reached the
    // handler that opens it.
    ASSERT_TRUE(menu->isVisible());
    // The action must be an item of this popup and not of another menu.
    ASSERT_TRUE(menu->actions().contains(action));
    // The popup hides items that do not apply, so an item the user could not see fails the row
    // here.
    ASSERT_TRUE(action->isVisible()) << action->objectName().toStdString();
    // After triggering, the menu is hidden as a chosen item would close it.
    action->trigger();
    menu->hide();
}

// Returns the centre of a time-line cell, in viewport coordinates. In the rows below, column c
// stands for frame c − 1 (column 4 for frame 3), and row r for layer r − 1, with row 0 holding
// markers.
QPoint GridCell(TAnimationForm& w, int column, int row) { return w.TimeListGrid->CellRect(column, row).center(); }

QPoint ListItem(TAnimationForm& w, int row) {
    // Returns the centre of a list item in viewport coordinates. Row 0 is "Main" and row 1 is
    // "Second".
    return w.AnimationListBox->visualItemRect(w.AnimationListBox->item(row)).center();
}

// The canvas pixel of a scene point.
QPoint CanvasPixel(TAnimationForm& w, int x, int y) {
    // The scale factor is the integer zoom, where one scene pixel covers s canvas pixels.
    const int s = w.ScaleFactor();
    const TPoint o = w.CanvasViewer().Origin();
    // Adds the origin to the scene point, then scales it. With zoom 2 and origin (5,-3), scene
    // point (100,100) gives canvas pixel (210,194).
    return QPoint((x + o.X) * s, (y + o.Y) * s);
}

// ---- what the window shows, keeps and writes, beside the document ----

using State = std::map<std::string, std::string>;

// Every entry is kept as a string, so values of any kind compare alike and an unexpected entry
// prints readably.
std::string Str(bool b) { return b ? "1" : "0"; }
std::string Str(int v) { return std::to_string(v); }
std::string Str(std::size_t v) { return std::to_string(v); }

// Takes a snapshot of everything outside the document that a control could change. RunRows
// compares snapshots from before and after a gesture, entry by entry.
State Observe(WiringFixture& f) {
    TAnimationForm& w = f.w();
    State s;
    // Only the counts of the undo and redo lists are kept, since the document itself is compared
    // separately.
    s["undo"] = Str(f.document->UndoList.size());
    s["redo"] = Str(f.document->RedoList.size());
    s["frame"] = Str(w.TimeLine().CurrentFrame());
    s["layer"] = Str(w.TimeLine().CurrentLayer());
    const TPoint origin = w.CanvasViewer().Origin();
    s["view origin"] = Str(origin.X) + "," + Str(origin.Y);
    const TPoint bg = w.CanvasViewer().BackgroundOffset();
    s["background offset"] = Str(bg.X) + "," + Str(bg.Y);
    const QImage& picture = w.CanvasViewer().BackgroundBitmap();
    s["background picture"] = Str(picture.width()) + "x" + Str(picture.height());
    s["grid size"] = Str(w.EditorSettings().GridSize());
    s["grid shown"] = Str(w.IsGridVisible());
    s["guide shown"] = Str(w.IsGuideVisible());
    s["zoom"] = Str(w.ScaleFactor());
    s["tool"] = Str(w.CurrentTool());
    s["rotation snap"] = Str(w.RotateThresholdComboBox->currentIndex());
    s["frame interval"] = Str(w.FrameInterval());
    s["loop"] = Str(w.AnimationLoopCheckBox->isChecked());
    // Joins the timer state with the button's label, so starting playback without relabelling the
    // button, or the reverse, both show up.
    s["playing"] = Str(w.PlayTimer->isActive()) + " " + w.Play_Button->text().toStdString();
    s["caption"] = w.windowTitle().toStdString();
    std::string list;
    for (const std::string& item : f.ListTexts())
        list += item + ";";
    s["list"] = list;
    s["media info"] = w.MediaInfo_Label->text().toStdString();
    const TPoint cell = w.TextureBrowser().SelectedCell();
    s["media cell"] = Str(cell.X) + "," + Str(cell.Y);
    // Counts the prompts the fixture has shown or consumed. A row that expects no dialog fails if
    // its handler asks anything.
    s["messages"] = Str(f.prompts.messages.size());
    s["queries"] = Str(f.prompts.queries.size());
    s["folder dialogs"] = Str(f.prompts.folder_starts.size());
    // Counts the queued file answers still unused. A row that queues one and expects "0" has shown
    // that the handler asked for a file.
    s["files not asked"] = Str(f.prompts.files.size());
    // Popup visibility is kept, so a gesture that opens the wrong menu, or none, shows up.
    s["time-line menu"] = Str(w.TimeList_PopupMenu->isVisible());
    s["list menu"] = Str(w.AnimationList_PopupMenu->isVisible());
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    // Only the clipboard's format names are kept. With no mime data the entry is empty.
    s["clipboard"] = clip ? clip->formats().join(QStringLiteral(",")).toStdString() : std::string();
    // The settings file, key by key.
    std::istringstream ini(f.config.ReadIni());
    // Reads the settings file line by line. Lines without '=', such as section headers, are
    // skipped.
    for (std::string line; std::getline(ini, line);) {
        // Strips a trailing carriage return, so a file written with CRLF line ends gives the same
        // values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at the first '=', so a value may contain further '=' signs. A key that appears
        // again in a later section replaces the earlier entry.
        if (const auto eq = line.find('='); eq != std::string::npos)
            s["ini " + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return s;
}

// The view origin moved by (dx, dy), or, for a new zoom, scaled so that the canvas keeps its centre.
std::string MovedOrigin(const std::string& origin, int dx, int dy, int zoomFrom = 1, int zoomTo = 1) {
    // The origin string has the form "x,y", as written by Observe.
    const auto comma = origin.find(',');
    // stoi parses each side. The text after the comma starts at comma + 1.
    const int x = std::stoi(origin.substr(0, comma)), y = std::stoi(origin.substr(comma + 1));
    // Rescales each coordinate with integer division, which truncates towards zero, then adds the
    // shift. For "10,20" from zoom 2 to zoom 8 this gives 10*2/8 = 2 and 20*2/8 = 5, so "2,5".
    // With the zoom defaults of 1, only (dx,dy) is added.
    return Str(x * zoomFrom / zoomTo + dx) + "," + Str(y * zoomFrom / zoomTo + dy);
}

// Flips a "0"/"1" entry. Any text other than "1" becomes "1".
std::string Flip(const std::string& bit) { return bit == "1" ? "0" : "1"; }
// Adds n to a counted entry, as in Plus("3", -1) = "2".
std::string Plus(const std::string& count, int n) { return Str(std::stoi(count) + n); }

// One control under test. Setup prepares the case before the snapshot, act plays the gesture,
// expect edits a copy of the before-snapshot into the after-snapshot, and model checks the
// document.
struct Row {
    // Shown in the failure trace, so a failing row is named by its control and its gesture.
    const char* control;
    std::function<void(WiringFixture&)> setup;  // before the state is taken
    std::function<void(WiringFixture&)> act;    // the gesture
    // Gets the before-snapshot to change, and the fixture for paths that only exist at run time.
    // Entries it leaves alone must stay as they were.
    std::function<void(State&, WiringFixture&)> expect;  // what the gesture changes of the state
    // The handler's effect on the document; without one the document stays as it was.
    std::function<void(WiringFixture&)> model;
};

// Layer 0 of the current animation, which the rows call the back sprite. It is dereferenced
// without a check.
CSpriteBase& Back(WiringFixture& f) { return *f.Layer(0); }

// Gets the sprite's rectangle at a given frame through its out-parameter.
TRect RectAt(CSpriteBase& sprite, int frame) {
    TRect r;
    sprite.GetRectAt(r, frame);
    return r;
}

// Writes a w-by-h PNG into the row's folder, with every pixel one colour, and returns its path.
std::string PngFile(WiringFixture& f, const char* name, int w, int h) {
    return edtest::WritePng(f.dir.path, name, w, h, [](int, int) { return 0xFF336699u; });
}

// One more step in the undo list.
void UndoStep(State& e, WiringFixture&) { e["undo"] = Plus(e["undo"], 1); }

// Rows for items chosen from the menu bar. Each one triggers its action through FromMenu, with any
// file, name or folder answer queued in setup.
std::vector<Row> MenuBarRows() {
    using F = WiringFixture;
    // A setup that does nothing, for rows that act on the fixture's start state.
    auto none = [](F&) {};
    return {
        {"ProjectFileOpen",
         [](F& f) { f.prompts.files.push_back(std::string(QUILL_TEST_DATA) + "/projects/polygon.saml"); },
         [](F& f) { FromMenu(f.w(), "ファイル(&F)", f.w().ProjectFileOpen); },
         [](State& e, F&) {
             // The one queued file answer has been used, which shows that the handler asked for a
             // file.
             e["files not asked"] = "0";
             // The loaded project replaces the list. It holds one animation, shown as index and
             // name.
             e["list"] = "0 - Shapes;";
             e["caption"] = "Quillet - Shapes";
         },
         [](F& f) {
             // The document now refers to the opened file, and its current animation is the one
             // the project file names.
             EXPECT_EQ(f.document->FileName, std::string(QUILL_TEST_DATA) + "/projects/polygon.saml");
             EXPECT_EQ(f.CurrentName(), "Shapes");
         }},
        {"ProjectFileSaveAs", [](F& f) { f.prompts.files.push_back(f.dir.path + "/saved.saml"); },
         [](F& f) { FromMenu(f.w(), "ファイル(&F)", f.w().ProjectFileSaveAs); },
         [](State& e, F&) { e["files not asked"] = "0"; },
         [](F& f) {
             // Besides taking the new name, the document is written to that path, with the
             // "Second" animation among its contents.
             EXPECT_EQ(f.document->FileName, f.dir.path + "/saved.saml");
             EXPECT_NE(edtest::ReadFile(f.dir.path + "/saved.saml").find("name=\"Second\""), std::string::npos);
         }},
        {"AddImageFileOpen", [](F& f) { f.prompts.files.push_back(PngFile(f, "tex.png", 4, 3)); },
         [](F& f) { FromMenu(f.w(), "ファイル(&F)", f.w().AddImageFileOpen); },
         [](State& e, F& f) {
             // The texture file answer has been consumed.
             e["files not asked"] = "0";
             // The selected first cell now holds the new texture.
             e["media info"] = f.dir.path + "/tex.png w : 4 h : 3";
         },
         [](F& f) {
             // The added texture is the document's only one, and it refers to the chosen file.
             ASSERT_EQ(f.document->Textures.Count(), 1);
             EXPECT_EQ(f.document->Textures.TextureAt(0)->path, f.dir.path + "/tex.png");
         }},
        {"AddAnimationAction", [](F& f) { f.prompts.inputs.push_back("Third"); },
         [](F& f) { FromMenu(f.w(), "ファイル(&F)", f.w().AddAnimationAction); },
         [](State& e, F&) {
             // Adding an animation is one undo step, and it asks for a name once.
             e["undo"] = Plus(e["undo"], 1);
             // One query means one name prompt, which takes the queued "Third".
             e["queries"] = "1";
             e["list"] = "0 - Main;1 - Second;2 - Third;";
             e["caption"] = "Quillet - Third";
         },
         [](F& f) {
             EXPECT_EQ(f.document->Animations.Count(), 3);
             EXPECT_EQ(f.CurrentName(), "Third");
         }},
        {"PSDImportFileOpen",
         [](F& f) {
             // The file has a .psd name but not PSD contents.
             f.prompts.files.push_back(f.dir.Write("plain.psd", "not a PSD file"));
             // An empty folder answer stands for a cancelled folder dialog.
             f.prompts.folders.push_back("");  // the folder for its pictures: cancelled
         },
         [](F& f) { FromMenu(f.w(), "ファイル(&F)", f.w().PSDImportFileOpen); },
         [](State& e, F&) {
             // Both dialogs were shown. With no model check, the document must be unchanged.
             e["files not asked"] = "0";
             e["folder dialogs"] = "1";
         },
         nullptr},
        {"NumberBmpFileSaveAs", [](F& f) { f.prompts.files.push_back(f.dir.path + "/seq.bmp"); },
         [](F& f) {
             // The export is checked here because its files are its only effect. BMP numbering
             // starts at 0000 beside the chosen name, and no text file is written.
             FromMenu(f.w(), "ファイル(&F)", f.w().NumberBmpFileSaveAs);
             EXPECT_TRUE(std::filesystem::exists(f.dir.path + "/seq0000.bmp"));
             EXPECT_FALSE(std::filesystem::exists(f.dir.path + "/seq.txt"));
         },
         [](State& e, F&) { e["files not asked"] = "0"; }, nullptr},
        {"NumberPNGFileSaveAs", [](F& f) { f.prompts.files.push_back(f.dir.path + "/seq.png"); },
         [](F& f) {
             // The PNG export writes a text file named after the chosen base, and no numbered BMP.
             FromMenu(f.w(), "ファイル(&F)", f.w().NumberPNGFileSaveAs);
             EXPECT_TRUE(std::filesystem::exists(f.dir.path + "/seq.txt"));
             EXPECT_FALSE(std::filesystem::exists(f.dir.path + "/seq0000.bmp"));
         },
         [](State& e, F&) { e["files not asked"] = "0"; }, nullptr},
        {"BGImageFileOpen", [](F& f) { f.prompts.files.push_back(PngFile(f, "back.png", 5, 7)); },
         [](F& f) { FromMenu(f.w(), "ファイル(&F)", f.w().BGImageFileOpen); },
         [](State& e, F&) {
             // Only the window's background picture changes, to the chosen 5-by-7 image. It is not
             // part of the document.
             e["files not asked"] = "0";
             e["background picture"] = "5x7";
         },
         nullptr},
        {"UndoAction", [](F& f) { TypeAndEnter(f.w().AlphaBlendRatioNumberEdit, "100"); },
         [](F& f) { FromMenu(f.w(), "編集(&E)", f.w().UndoAction); },
         [](State& e, F&) {
             // The step moves from the undo list to the redo list.
             e["undo"] = Plus(e["undo"], -1);
             e["redo"] = Plus(e["redo"], 1);
         },
         [](F& f) { EXPECT_EQ(Back(f).GetAlphaAt(0), 255); }},
        {"RedoAction",
         [](F& f) {
             // Setup commits the alpha change and undoes it, so there is one step to redo.
             TypeAndEnter(f.w().AlphaBlendRatioNumberEdit, "100");
             f.w().UndoAction->trigger();
         },
         [](F& f) { FromMenu(f.w(), "編集(&E)", f.w().RedoAction); },
         [](State& e, F&) {
             e["undo"] = Plus(e["undo"], 1);
             e["redo"] = Plus(e["redo"], -1);
         },
         [](F& f) { EXPECT_EQ(Back(f).GetAlphaAt(0), 100); }},
        {"CopyAction", none, [](F& f) { FromMenu(f.w(), "編集(&E)", f.w().CopyAction); },
         [](State& e, F&) { e.erase("clipboard"); },
         [](F&) {
             const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
             ASSERT_NE(clip, nullptr);
             // One of the formats written names key frames.
             EXPECT_NE(clip->formats().join(",").indexOf("KeyFrame"), -1) << clip->formats().join(",").toStdString();
         }},
        {"PasteAction",
         [](F& f) {
             // Copies the key of the current frame first, then moves to frame 2, which has no key
             // yet.
             f.w().CopyAction->trigger();
             f.w().SetFrame(2);
         },
         [](F& f) { FromMenu(f.w(), "編集(&E)", f.w().PasteAction); }, UndoStep,
         [](F& f) { EXPECT_TRUE(Back(f).keys.HasKey(2)); }},
        {"ToggleShowGridAction", none, [](F& f) { FromMenu(f.w(), "表示(&V)", f.w().ToggleShowGridAction); },
         [](State& e, F&) {
             // The display flag and its setting flip together, so the change is saved right away.
             e["grid shown"] = Flip(e["grid shown"]);
             e["ini GridVisibility"] = Flip(e["ini GridVisibility"]);
         },
         nullptr},
    };
}

// Rows for the tool buttons, screen-size edits, view and grid combo boxes, background-offset
// buttons, rotation snap and guide box.
std::vector<Row> ToolPanelRows() {
    using F = WiringFixture;
    auto none = [](F&) {};
    return {
        {"MoveSpriteSpeedButton", [](F& f) { f.w().ScaleSpriteSpeedButton->setChecked(true); },
         [](F& f) { Click(f.w().MoveSpriteSpeedButton); }, [](State& e, F&) { e["tool"] = Str(int(kToolMove)); },
         nullptr},
        {"ScaleSpriteSpeedButton", none, [](F& f) { Click(f.w().ScaleSpriteSpeedButton); },
         [](State& e, F&) { e["tool"] = Str(int(kToolScale)); }, nullptr},
        {"RotateSpriteSpeedButton", none, [](F& f) { Click(f.w().RotateSpriteSpeedButton); },
         [](State& e, F&) { e["tool"] = Str(int(kToolRotate)); }, nullptr},
        {"PivotSpriteSpeedButton", none, [](F& f) { Click(f.w().PivotSpriteSpeedButton); },
         [](State& e, F&) { e["tool"] = Str(int(kToolPivot)); }, nullptr},
        {"ScreenWidth_NumberEdit", none, [](F& f) { TypeAndEnter(f.w().ScreenWidth_NumberEdit, "200"); }, UndoStep,
         [](F& f) {
             // The width becomes 200 and the height keeps 240, so only the edited dimension
             // changes.
             EXPECT_EQ(f.Main().rect.Right - f.Main().rect.Left, 200);
             EXPECT_EQ(f.Main().rect.Bottom - f.Main().rect.Top, 240);
         }},
        {"ScreenHeight_NumberEdit", none, [](F& f) { TypeAndEnter(f.w().ScreenHeight_NumberEdit, "150"); }, UndoStep,
         [](F& f) {
             // The height becomes 150 and the width keeps 320.
             EXPECT_EQ(f.Main().rect.Right - f.Main().rect.Left, 320);
             EXPECT_EQ(f.Main().rect.Bottom - f.Main().rect.Top, 150);
         }},
        {"ScaleComboBox", none, [](F& f) { Pick(f.w().ScaleComboBox, 3); },
         [](State& e, F&) {
             // Index 3 is zoom 8. The origin is rescaled from the old zoom to 8, as MovedOrigin
             // works it out, and the zoom is saved to settings.
             e["view origin"] = MovedOrigin(e["view origin"], 0, 0, std::stoi(e["zoom"]), 8);
             e["zoom"] = "8";
             e["ini ScreenScale"] = "8";
         },
         nullptr},
        {"GridSize_ComboBox (picked)", none, [](F& f) { Pick(f.w().GridSize_ComboBox, 4); },
         [](State& e, F&) {
             // Index 4 is grid size 16.
             e["grid size"] = "16";
             e["ini GridSize"] = "16";
         },
         nullptr},
        {"GridSize_ComboBox (typed)", none,
         [](F& f) {
             // The grid-size combo box is editable. Its line edit takes typed text.
             QLineEdit* edit = f.w().GridSize_ComboBox->lineEdit();
             edit->setFocus();
             edit->selectAll();
             // A single '7' over the selection, with no Enter, is enough for the grid and its
             // setting to change.
             Key(edit, Qt::Key_7, QStringLiteral("7"));
         },
         [](State& e, F&) {
             e["grid size"] = "7";
             e["ini GridSize"] = "7";
         },
         nullptr},
        {"BG_UpButton", none, [](F& f) { Click(f.w().BG_UpButton); },
         [](State& e, F&) {
             // Each arrow button moves the background offset one pixel along its axis, and saves
             // only that axis.
             e["background offset"] = "0,-1";
             e["ini BGImageOffsetY"] = "-1";
         },
         nullptr},
        {"BG_DownButton", none, [](F& f) { Click(f.w().BG_DownButton); },
         [](State& e, F&) {
             e["background offset"] = "0,1";
             e["ini BGImageOffsetY"] = "1";
         },
         nullptr},
        {"BG_LeftButton", none, [](F& f) { Click(f.w().BG_LeftButton); },
         [](State& e, F&) {
             e["background offset"] = "-1,0";
             e["ini BGImageOffsetX"] = "-1";
         },
         nullptr},
        {"BG_RightButton", none, [](F& f) { Click(f.w().BG_RightButton); },
         [](State& e, F&) {
             e["background offset"] = "1,0";
             e["ini BGImageOffsetX"] = "1";
         },
         nullptr},
        {"BG_CenterButton",
         [](F& f) {
             // Moves the offset away from the centre and saves it before the snapshot, so centring
             // visibly changes both the offset and the setting.
             f.w().CanvasViewer().SetBackgroundOffset(TPoint(4, -6));
             f.w().SaveSettings();
         },
         [](F& f) { Click(f.w().BG_CenterButton); },
         [](State& e, F&) {
             // Centring resets both axes to 0.
             e["background offset"] = "0,0";
             e["ini BGImageOffsetX"] = "0";
             e["ini BGImageOffsetY"] = "0";
         },
         nullptr},
        {"RotateThresholdComboBox", none, [](F& f) { Pick(f.w().RotateThresholdComboBox, 4); },
         [](State& e, F&) {
             // The snap entry is the combo box's index, so picking index 4 makes it "4".
             e["rotation snap"] = "4";
             e["ini RotateThreshold"] = "4";
         },
         nullptr},
        {"FrameGuide_CheckBox", none, [](F& f) { Click(f.w().FrameGuide_CheckBox); },
         [](State& e, F&) {
             // The guide display flag and its saved setting flip together.
             e["guide shown"] = Flip(e["guide shown"]);
             e["ini GuideFrameVisibility"] = Flip(e["ini GuideFrameVisibility"]);
         },
         nullptr},
    };
}

// Rows for gestures on the canvas: keys through its focus edit, the wheel with and without
// modifiers, drags and double clicks.
std::vector<Row> CanvasRows() {
    using F = WiringFixture;
    auto none = [](F&) {};
    return {
        {"SpriteMoveEdit (Delete key)", [](F& f) { FocusCanvas(f.w()); },
         [](F& f) {
             // The key only counts as a canvas key if the focus edit holds focus.
             ASSERT_TRUE(f.w().SpriteMoveEdit->hasFocus());
             Key(f.w().SpriteMoveEdit, Qt::Key_Delete);
         },
         UndoStep,
         [](F& f) {
             ASSERT_NE(f.Layer(0), nullptr);
             // The back sprite is deleted, so the "front" sprite moves down to layer 0 and layer 1
             // becomes empty.
             EXPECT_EQ(f.Layer(0)->GetName(), "front");
             EXPECT_EQ(f.Layer(1), nullptr);
         }},
        {"LinePaintBox (wheel)", [](F& f) { FocusCanvas(f.w()); }, [](F& f) { WheelDown(f.w().LinePaintBox); },
         [](State& e, F&) { e["frame"] = "1"; }, nullptr},
        {"LinePaintBox (Shift wheel)", [](F& f) { FocusCanvas(f.w()); },
         [](F& f) { WheelDown(f.w().LinePaintBox, Qt::ShiftModifier); }, [](State& e, F&) { e["layer"] = "1"; },
         nullptr},
        {"LinePaintBox (Ctrl wheel)", [](F& f) { FocusCanvas(f.w()); },
         [](F& f) { WheelDown(f.w().LinePaintBox, Qt::ControlModifier); },
         [](State& e, F&) {
             // With Ctrl, the notch halves the zoom, using integer division. The origin is
             // rescaled by MovedOrigin so the centre stays, and the new zoom is saved.
             const int zoom = std::stoi(e["zoom"]);
             e["view origin"] = MovedOrigin(e["view origin"], 0, 0, zoom, zoom / 2);
             e["zoom"] = Str(zoom / 2);
             e["ini ScreenScale"] = e["zoom"];
         },
         nullptr},
        {"LinePaintBox (Shift drag: pan)", none,
         [](F& f) {
             TAnimationForm& w = f.w();
             // Both points come from scene coordinates, so the drag covers (3,-2) scene pixels at
             // any zoom.
             const QPoint from = CanvasPixel(w, 100, 100), to = CanvasPixel(w, 103, 98);
             Mouse(w.LinePaintBox, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ShiftModifier);
             Mouse(w.LinePaintBox, QEvent::MouseMove, to, Qt::LeftButton, Qt::ShiftModifier);
             // Holding Shift pans, so the origin follows the pointer by (3,-2), and the document
             // stays unchanged.
             Mouse(w.LinePaintBox, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::ShiftModifier);
         },
         [](State& e, F&) { e["view origin"] = MovedOrigin(e["view origin"], 3, -2); },
         nullptr},
        {"LinePaintBox (Ctrl drag: texture cells)", none,
         [](F& f) {
             TAnimationForm& w = f.w();
             // The Ctrl drag covers 45 by 19 canvas pixels from the start point.
             const QPoint from = CanvasPixel(w, 100, 100), to = from + QPoint(45, 19);
             Mouse(w.LinePaintBox, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ControlModifier);
             Mouse(w.LinePaintBox, QEvent::MouseMove, to, Qt::LeftButton, Qt::ControlModifier);
             Mouse(w.LinePaintBox, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::ControlModifier);
         },
         [](State& e, F&) { e["media cell"] = "2,0"; }, nullptr},
        {"LinePaintBox (double click)",
         [](F& f) {
             // Setup adds a texture and selects its first cell, so the double click has a cell to
             // place.
             f.w().AddTextureFile(PngFile(f, "cell.png", 4, 3));
             Click(f.w().MediaDrawGrid->viewport(), f.w().MediaDrawGrid->CellRect(0, 0).center());
         },
         [](F& f) { DoubleClick(f.w().LinePaintBox, CanvasPixel(f.w(), 50, 60)); },
         [](State& e, F&) {
             // Placing the sprite is one undo step, and the new sprite, at layer 2, becomes
             // current.
             e["undo"] = Plus(e["undo"], 1);
             e["layer"] = "2";  // the new sprite's
         },
         [](F& f) {
             ASSERT_NE(f.Layer(2), nullptr);
             // The new sprite's left edge is the clicked scene x, 50.
             EXPECT_EQ(RectAt(*f.Layer(2), 0).Left, 50);
         }},
        {"SpriteMoveEdit (arrow key)", [](F& f) { FocusCanvas(f.w()); },
         [](F& f) {
             ASSERT_TRUE(f.w().SpriteMoveEdit->hasFocus());
             // Right moves the back sprite one pixel, from Left 10 to 11, as one undo step.
             Key(f.w().SpriteMoveEdit, Qt::Key_Right);
         },
         UndoStep, [](F& f) { EXPECT_EQ(RectAt(Back(f), 0).Left, 11); }},
        {"LinePaintBox (drag)", none,
         [](F& f) {
             TAnimationForm& w = f.w();
             // Presses on the back sprite and moves it in two steps. The whole move is (30-25,
             // 28-25) = (5,3).
             Mouse(w.LinePaintBox, QEvent::MouseButtonPress, CanvasPixel(w, 25, 25), Qt::LeftButton);
             Mouse(w.LinePaintBox, QEvent::MouseMove, CanvasPixel(w, 27, 26), Qt::LeftButton);
             Mouse(w.LinePaintBox, QEvent::MouseMove, CanvasPixel(w, 30, 28), Qt::LeftButton);
             // The release ends the move as a single undo step, not one per move event.
             Mouse(w.LinePaintBox, QEvent::MouseButtonRelease, CanvasPixel(w, 30, 28), Qt::LeftButton);
         },
         UndoStep,
         [](F& f) {
             const TRect r = RectAt(Back(f), 0);
             // Starting from (10,20), the move gives Left 15 and Top 23, and the width of 30 is
             // unchanged.
             EXPECT_EQ(r.Left, 15);
             EXPECT_EQ(r.Top, 23);
             EXPECT_EQ(r.Right - r.Left, 30);
         }},
    };
}

// Rows for the texture browser: picking a cell, dragging a cell or the polygon shape onto the
// canvas, and double-clicking a cell.
std::vector<Row> TextureBrowserRows() {
    using F = WiringFixture;
    return {
        {"MediaDrawGrid", [](F& f) { f.w().AddTextureFile(PngFile(f, "cell.png", 4, 3)); },
         [](F& f) { Click(f.w().MediaDrawGrid->viewport(), f.w().MediaDrawGrid->CellRect(0, 0).center()); },
         [](State& e, F& f) { e["media info"] = f.dir.path + "/cell.png w : 4 h : 3"; }, nullptr},

        {"MediaDrawGrid (drag to the canvas)", [](F& f) { f.w().AddTextureFile(PngFile(f, "cell.png", 4, 3)); },
         [](F& f) {
             // Starts the drag from the cell's centre and drops it at scene point (20,10).
             DragAndDrop(f.w().MediaDrawGrid->viewport(), f.w().MediaDrawGrid->CellRect(0, 0).center(),
                         f.w().LinePaintBox, CanvasPixel(f.w(), 20, 10));
         },
         [](State& e, F& f) {
             // The drop adds one sprite as one undo step. The cell is also selected by the press.
             e["undo"] = Plus(e["undo"], 1);
             e["layer"] = "2";  // the new sprite's
             e["media info"] = f.dir.path + "/cell.png w : 4 h : 3";
         },
         [](F& f) {
             // A sprite of the dragged cell where it was dropped.
             ASSERT_NE(f.Layer(2), nullptr);
             ASSERT_EQ(f.Layer(2)->GetKind(), kSpriteImageCell);
             auto& sprite = static_cast<CSpriteImageCell&>(*f.Layer(2));
             // The sprite uses the document's first texture, cell 0, and is named after the file
             // without its extension.
             EXPECT_EQ(sprite.texture, f.document->Textures.TextureAt(0));
             EXPECT_EQ(sprite.cell, 0);
             EXPECT_EQ(sprite.GetName(), "cell");
             const TRect r = RectAt(sprite, 0);
             // The rectangle starts at the drop point and spans the 4-by-3 texture: (20,10) to
             // (24,13).
             EXPECT_EQ(r, TRect(20, 10, 24, 13));
         }},
        {"PolygonShape (drag to the canvas)",
         [](F& f) { f.w().MediaPageControl->setCurrentWidget(f.w().Shape_TabSheet); },
         [](F& f) {
             DragAndDrop(f.w().PolygonShape, f.w().PolygonShape->rect().center(), f.w().LinePaintBox,
                         CanvasPixel(f.w(), 20, 10));
         },
         [](State& e, F&) {
             e["undo"] = Plus(e["undo"], 1);
             e["layer"] = "2";
         },
         [](F& f) {
             // A white polygon of 32 by 32 pixels where it was dropped.
             ASSERT_NE(f.Layer(2), nullptr);
             ASSERT_EQ(f.Layer(2)->GetKind(), kSpriteColoredPolygon);
             const auto& polygon = static_cast<CSpriteColoredPolygon&>(*f.Layer(2));
             // Each corner colour is checked, not only one.
             for (std::uint32_t corner : {polygon.colors.tl, polygon.colors.tr, polygon.colors.bl, polygon.colors.br})
                 EXPECT_EQ(corner, 0xFFFFFFFFu);
             // A 32-by-32 square from the drop point: (20,10) to (52,42).
             EXPECT_EQ(RectAt(*f.Layer(2), 0), TRect(20, 10, 52, 42));
         }},

        {"MediaDrawGrid (double click)", [](F& f) { f.w().AddTextureFile(PngFile(f, "cell.png", 4, 3)); },
         [](F& f) { DoubleClick(f.w().MediaDrawGrid->viewport(), f.w().MediaDrawGrid->CellRect(0, 0).center()); },
         [](State& e, F& f) {
             e["undo"] = Plus(e["undo"], 1);
             e["layer"] = "2";  // the new sprite's
             e["media info"] = f.dir.path + "/cell.png w : 4 h : 3";
         },
         [](F& f) {
             ASSERT_NE(f.Layer(2), nullptr);
             const TRect r = RectAt(*f.Layer(2), 0);
             // The sprite is placed at (10,20), not at a pointer position.
             EXPECT_EQ(r.Left, 10);
             EXPECT_EQ(r.Top, 20);
         }},
    };
}

// Rows for playback, the key-frame editors, the time-line grid and its popup, and markers.
std::vector<Row> TimeLinePageRows() {
    using F = WiringFixture;
    auto none = [](F&) {};
    return {
        // playback
        {"Play_Button", none, [](F& f) { Click(f.w().Play_Button); },
         [](State& e, F&) { e["playing"] = "1 Stop"; }, nullptr},
        {"AnimationLoopCheckBox", [](F& f) { f.w().SetFrame(4); },
         [](F& f) {
             Click(f.w().AnimationLoopCheckBox);
             // With the loop unticked at the end, the timer does not start, so "playing" keeps its
             // start value and only "loop" changes.
             Click(f.w().Play_Button);  // at the end, without the loop, it does not start
         },
         [](State& e, F&) { e["loop"] = "0"; }, nullptr},
        {"FPS_ComboBox", none, [](F& f) { Pick(f.w().FPS_ComboBox, 3); },
         [](State& e, F&) { e["frame interval"] = "66"; }, nullptr},

        // key-frame editors
        {"AlphaBlendRatioNumberEdit", none, [](F& f) { TypeAndEnter(f.w().AlphaBlendRatioNumberEdit, "100"); },
         UndoStep, [](F& f) { EXPECT_EQ(Back(f).GetAlphaAt(0), 100); }},
        {"RotAngle_NumberEdit", none, [](F& f) { TypeAndEnter(f.w().RotAngle_NumberEdit, "450"); }, UndoStep,
         [](F& f) { EXPECT_EQ(AngleToTenths(Back(f).GetAngleAt(0)), 450); }},
        {"ResetPivot_Button", [](F& f) { Back(f).SetPivotKey(0, TPoint(3, 4)); },
         [](F& f) { Click(f.w().ResetPivot_Button); }, UndoStep,
         [](F& f) {
             // The pivot starts at (9,9), so a read that fails to write it cannot pass as (0,0).
             TPoint pivot(9, 9);
             Back(f).GetPivotAt(pivot, 0);
             EXPECT_EQ(pivot.X, 0);
             EXPECT_EQ(pivot.Y, 0);
         }},
        {"VisibleKey_CheckBox", none, [](F& f) { Click(f.w().VisibleKey_CheckBox); }, UndoStep,
         [](F& f) {
             // Only visibility changes. Flipping must stay off.
             EXPECT_FALSE(Back(f).keys.IsVisibleAt(0));
             EXPECT_FALSE(Back(f).keys.IsHFlipAt(0));
         }},
        {"HFlip_CheckBox", none, [](F& f) { Click(f.w().HFlip_CheckBox); }, UndoStep,
         [](F& f) {
             // Only the horizontal flip turns on. Vertical flip and visibility keep their values.
             EXPECT_TRUE(Back(f).keys.IsHFlipAt(0));
             EXPECT_FALSE(Back(f).keys.IsVFlipAt(0));
             EXPECT_TRUE(Back(f).keys.IsVisibleAt(0));
         }},
        {"VFlip_CheckBox", none, [](F& f) { Click(f.w().VFlip_CheckBox); }, UndoStep,
         [](F& f) {
             EXPECT_TRUE(Back(f).keys.IsVFlipAt(0));
             EXPECT_FALSE(Back(f).keys.IsHFlipAt(0));
         }},
        {"SpriteUserData_NumberEdit", none, [](F& f) { TypeAndEnter(f.w().SpriteUserData_NumberEdit, "9"); },
         UndoStep, [](F& f) { EXPECT_EQ(Back(f).GetTag(), 9); }},
        {"SpriteDrawOpType_ComboBox", none, [](F& f) { Pick(f.w().SpriteDrawOpType_ComboBox, 2); }, [](State&, F&) {},
         [](F& f) {
             // Only the edited field changes. The other two keep 0.
             EXPECT_EQ(Back(f).draw_op, 2);
             EXPECT_EQ(Back(f).handling_type, 0);
             EXPECT_EQ(Back(f).interpolation_filter, 0);
         }},
        {"SpriteHandlingType_ComboBox", none, [](F& f) { Pick(f.w().SpriteHandlingType_ComboBox, 1); },
         [](State&, F&) {},
         [](F& f) {
             EXPECT_EQ(Back(f).handling_type, 1);
             EXPECT_EQ(Back(f).draw_op, 0);
             EXPECT_EQ(Back(f).interpolation_filter, 0);
         }},
        {"SpriteInterpolationFilter_ComboBox", none, [](F& f) { Pick(f.w().SpriteInterpolationFilter_ComboBox, 1); },
         [](State&, F&) {},
         [](F& f) {
             EXPECT_EQ(Back(f).interpolation_filter, 1);
             EXPECT_EQ(Back(f).draw_op, 0);
             EXPECT_EQ(Back(f).handling_type, 0);
         }},

        // the time line
        {"TimeListGrid (click)", none, [](F& f) { Click(f.w().TimeListGrid->viewport(), GridCell(f.w(), 4, 2)); },
         [](State& e, F&) {
             e["frame"] = "3";
             e["layer"] = "1";
         },
         nullptr},
        {"TimeListGrid (Right key)", none, [](F& f) { Key(f.w().TimeListGrid, Qt::Key_Right); },
         [](State& e, F&) { e["frame"] = "1"; }, nullptr},
        {"TimeListGrid (Delete key)", none, [](F& f) { Key(f.w().TimeListGrid, Qt::Key_Delete); }, UndoStep,
         [](F& f) {
             // Delete removes the key at the current frame, 0, as one undo step. The key at frame
             // 4 remains.
             EXPECT_FALSE(Back(f).keys.HasKey(0));
             EXPECT_TRUE(Back(f).keys.HasKey(4));
         }},
        {"TimeListGrid (visibility icon)", none,
         [](F& f) {
             // Clicks inside the name cell of row 1. The x offset of 40 pixels reaches the
             // visibility icon, and 60 pixels the lock icon.
             const QRect names = f.w().TimeListGrid->CellRect(0, 1);
             Click(f.w().TimeListGrid->viewport(), QPoint(names.left() + 40, names.center().y()));
         },
         [](State&, F&) {},
         [](F& f) {
             // Only visibility turns off. The lock stays off.
             EXPECT_FALSE(Back(f).IsVisible());
             EXPECT_FALSE(Back(f).GetLock());
         }},
        {"TimeListGrid (lock icon)", none,
         [](F& f) {
             const QRect names = f.w().TimeListGrid->CellRect(0, 1);
             Click(f.w().TimeListGrid->viewport(), QPoint(names.left() + 60, names.center().y()));
         },
         [](State&, F&) {},
         [](F& f) {
             // Only the lock turns on. The sprite stays visible.
             EXPECT_TRUE(Back(f).GetLock());
             EXPECT_TRUE(Back(f).IsVisible());
         }},
        {"TimeListGrid (double click: polygon colours)", none,
         [](F& f) {
             // The colour dialog is modal, so its answer is queued to run when it appears. It
             // types 100 into the top-left alpha and presses OK.
             edtest::WhenShown([&f] {
                 TPolyColorForm& d = *f.w().PolyColorForm;
                 edtest::Enter(d.TLAlphaNumberEdit, QStringLiteral("100"));
                 d.OK_Button->click();
             });
             // A double click on the back sprite's name cell opens the dialog.
             DoubleClick(f.w().TimeListGrid->viewport(), GridCell(f.w(), 0, 1));
         },
         UndoStep,
         [](F& f) {
             const auto& polygon = static_cast<CSpriteColoredPolygon&>(Back(f));
             // The top-left colour keeps its red with alpha 100, 0x64 in the top byte. The
             // bottom-right corner keeps alpha 0xFF.
             EXPECT_EQ(polygon.colors.tl, 0x64FF0000u);
             EXPECT_EQ(polygon.colors.br, 0xFFFF0000u);
         }},
        {"TimeListGrid (right click)", none,
         [](F& f) { Click(f.w().TimeListGrid->viewport(), GridCell(f.w(), 3, 1), Qt::RightButton); },
         [](State& e, F&) {
             e["frame"] = "2";
             e["time-line menu"] = "1";
         },
         [](F& f) {
             // Frame 2 of the back sprite has no key, so the popup offers adding one and hides
             // deleting.
             EXPECT_TRUE(f.w().MI_AddKeyFrame->isVisible());
             EXPECT_FALSE(f.w().MI_DelKeyFrame->isVisible());
         }},
        {"MI_AddKeyFrame", none,
         [](F& f) {
             // Opens the popup on frame 2 of the back sprite, which has no key, and adds one.
             Click(f.w().TimeListGrid->viewport(), GridCell(f.w(), 3, 1), Qt::RightButton);
             FromPopup(f.w().TimeList_PopupMenu, f.w().MI_AddKeyFrame);
         },
         [](State& e, F&) {
             e["undo"] = Plus(e["undo"], 1);
             e["frame"] = "2";
         },
         [](F& f) { EXPECT_TRUE(Back(f).keys.HasKey(2)); }},
        {"MI_DelKeyFrame", none,
         [](F& f) {
             // Column 5 is frame 4, which has a key, so the popup offers deleting it.
             Click(f.w().TimeListGrid->viewport(), GridCell(f.w(), 5, 1), Qt::RightButton);
             FromPopup(f.w().TimeList_PopupMenu, f.w().MI_DelKeyFrame);
         },
         [](State& e, F&) {
             e["undo"] = Plus(e["undo"], 1);
             e["frame"] = "4";
         },
         [](F& f) {
             EXPECT_FALSE(Back(f).keys.HasKey(4));
             EXPECT_TRUE(Back(f).keys.HasKey(0));
         }},
        {"MI_DeleteSprite", none,
         [](F& f) {
             // Opens the popup on the back sprite's name cell and deletes the sprite. Layers shift
             // down as in the Delete-key row.
             Click(f.w().TimeListGrid->viewport(), GridCell(f.w(), 0, 1), Qt::RightButton);
             FromPopup(f.w().TimeList_PopupMenu, f.w().MI_DeleteSprite);
         },
         UndoStep,
         [](F& f) {
             ASSERT_NE(f.Layer(0), nullptr);
             EXPECT_EQ(f.Layer(0)->GetName(), "front");
             EXPECT_EQ(f.Layer(1), nullptr);
         }},
        {"MI_AddMarker", none,
         [](F& f) {
             // Queues the marker dialog's answer, type "t" and value "v", before the menu item
             // opens it modally.
             edtest::WhenShown([&f] {
                 TMarkerSet_Form& d = *f.w().MarkerSet_Form;
                 d.Type_Edit->setText(QStringLiteral("t"));
                 d.Value_Edit->setText(QStringLiteral("v"));
                 d.OK_Button->click();
             });
             // Row 0 is the marker row. Column 4 is frame 3.
             Click(f.w().TimeListGrid->viewport(), GridCell(f.w(), 4, 0), Qt::RightButton);
             FromPopup(f.w().TimeList_PopupMenu, f.w().MI_AddMarker);
         },
         [](State& e, F&) {
             e["undo"] = Plus(e["undo"], 1);
             e["frame"] = "3";
         },
         [](F& f) {
             std::string type, value;
             // GetMarker fills type and value for frame 3. Joined, they must read "t=v".
             EXPECT_TRUE(f.Main().GetMarker(type, value, 3));
             EXPECT_EQ(type + "=" + value, "t=v");
         }},
        {"MI_DelMarker", [](F& f) { f.Main().SetMarker("t", "v", 3); },
         [](F& f) {
             Click(f.w().TimeListGrid->viewport(), GridCell(f.w(), 4, 0), Qt::RightButton);
             FromPopup(f.w().TimeList_PopupMenu, f.w().MI_DelMarker);
         },
         [](State& e, F&) {
             e["undo"] = Plus(e["undo"], 1);
             e["frame"] = "3";
         },
         [](F& f) { EXPECT_FALSE(f.Main().HasMarkerAt(3)); }},
    };
}

// Rows for the animation list: switching by double click, dragging an animation into a scene, and
// the list's popup items.
std::vector<Row> AnimationListRows() {
    using F = WiringFixture;
    auto none = [](F&) {};
    return {
        {"AnimationListBox (double click)", none,
         [](F& f) { DoubleClick(f.w().AnimationListBox->viewport(), ListItem(f.w(), 1)); },
         [](State& e, F&) {
             // Switching the current animation is itself one undo step, and the caption follows
             // the new name.
             e["undo"] = Plus(e["undo"], 1);
             e["caption"] = "Quillet - Second";
         },
         [](F& f) { EXPECT_EQ(f.CurrentName(), "Second"); }},
        {"AnimationListBox (drag to the canvas of a scene)",
         [](F& f) {
             // Adds a third animation, "Scene", selects it and refreshes the window for it. Frame
             // 3 becomes the start frame of the reference that the drop creates.
             ASSERT_TRUE(f.document->Animations.Add("Scene", TRect(0, 0, 64, 64), true));
             ASSERT_TRUE(f.document->SelectAnimation(2));
             f.w().SyncCurrentAnimation();
             f.w().UpdateForAnimation();
             f.w().SetFrame(3);
         },
         [](F& f) {
             // Drags "Main", row 0, onto scene point (20,10) of the Scene canvas.
             DragAndDrop(f.w().AnimationListBox->viewport(), ListItem(f.w(), 0), f.w().LinePaintBox,
                         CanvasPixel(f.w(), 20, 10));
         },
         UndoStep,
         [](F& f) {
             // The scene shows the dragged animation from the current frame, where it was dropped.
             CSpriteAnimation& scene = *f.document->Animations.Current();
             ASSERT_EQ(scene.GetAnimationName(), "Scene");
             ASSERT_NE(scene.ChildAt(0), nullptr);
             ASSERT_EQ(scene.ChildAt(0)->GetKind(), kSpriteRefAnim);
             const auto& ref = static_cast<CSpriteRefAnim&>(*scene.ChildAt(0));
             // The reference points at "Main", starts at the frame current when dropped, and is
             // offset to the drop point.
             EXPECT_EQ(ref.GetTarget(), f.document->Animations.At(0));
             EXPECT_EQ(ref.offset_frame, 3);
             EXPECT_EQ(ref.offset.X, 20);
             EXPECT_EQ(ref.offset.Y, 10);
         }},
        {"AnimationListBox (right click)", [](F& f) { f.SelectItem(1); },
         [](F& f) { Click(f.w().AnimationListBox->viewport(), ListItem(f.w(), 1), Qt::RightButton); },
         [](State& e, F&) { e["list menu"] = "1"; },
         [](F& f) {
             // Over a selected item, the popup offers both renaming and deleting.
             EXPECT_TRUE(f.w().MI_RenameAnimation->isVisible());
             EXPECT_TRUE(f.w().MI_DelAnimation->isVisible());
         }},
        {"MI_AddAmination", [](F& f) { f.prompts.inputs.push_back("Third"); },
         [](F& f) {
             // Opens the popup over "Main" and adds an animation, named through the queued
             // "Third".
             Click(f.w().AnimationListBox->viewport(), ListItem(f.w(), 0), Qt::RightButton);
             FromPopup(f.w().AnimationList_PopupMenu, f.w().MI_AddAmination);
         },
         [](State& e, F&) {
             e["undo"] = Plus(e["undo"], 1);
             e["queries"] = "1";
             e["list"] = "0 - Main;1 - Second;2 - Third;";
             e["caption"] = "Quillet - Third";
         },
         [](F& f) {
             EXPECT_EQ(f.document->Animations.Count(), 3);
             EXPECT_EQ(f.CurrentName(), "Third");
         }},
        {"MI_DelAnimation",
         [](F& f) {
             f.SelectItem(1);
             // Queues a Yes for the confirmation, so the deletion goes ahead.
             f.prompts.answers.push_back(TMessageResult::Yes);
         },
         [](F& f) {
             Click(f.w().AnimationListBox->viewport(), ListItem(f.w(), 1), Qt::RightButton);
             FromPopup(f.w().AnimationList_PopupMenu, f.w().MI_DelAnimation);
         },
         [](State& e, F&) {
             // One message is the confirmation. The undo list is expected to be empty afterwards,
             // not one step longer.
             e["messages"] = "1";
             e["list"] = "0 - Main;";
             e["undo"] = "0";
         },
         [](F& f) {
             EXPECT_EQ(f.document->Animations.Count(), 1);
             EXPECT_EQ(f.CurrentName(), "Main");
         }},
        {"MI_RenameAnimation",
         [](F& f) {
             // Selects "Second" and queues the new name for the prompt.
             f.SelectItem(1);
             f.prompts.inputs.push_back("Renamed");
         },
         [](F& f) {
             Click(f.w().AnimationListBox->viewport(), ListItem(f.w(), 1), Qt::RightButton);
             FromPopup(f.w().AnimationList_PopupMenu, f.w().MI_RenameAnimation);
         },
         [](State& e, F&) {
             // A rename is one undo step and one name prompt, and the list shows the new name.
             e["undo"] = Plus(e["undo"], 1);
             e["queries"] = "1";
             e["list"] = "0 - Main;1 - Renamed;";
         },
         [](F& f) {
             // The renamed animation keeps its index, 1.
             ASSERT_NE(f.document->Animations.At(1), nullptr);
             EXPECT_EQ(f.document->Animations.At(1)->GetAnimationName(), "Renamed");
         }},
    };
}

// Each row in a window and document of its own.
void RunRows(const std::vector<Row>& rows) {
    // A failing ASSERT inside a row's lambda returns only from that lambda, so the checks after it
    // still run for that row.
    for (const Row& row : rows) {
        // Every failure inside the row is reported with the row's control name.
        SCOPED_TRACE(row.control);
        // A new fixture per row, so no row sees the window, document, prompts or settings another
        // row left behind.
        WiringFixture f;
        if (row.setup)
            row.setup(f);
        // Lets signals queued by setup settle before the snapshot, so their effects count as the
        // start state.
        QApplication::processEvents();
        const State before = Observe(f);
        // Takes the document's description before the gesture, for rows whose handler must not
        // touch it.
        const DocumentLines document = DescribeDocument(*f.document);

        row.act(f);
        // Delivers anything the handler queued, such as deferred updates, before the
        // after-snapshot.
        QApplication::processEvents();

        // The expected state is the before-snapshot with only the row's own changes applied.
        State expected = before;
        row.expect(expected, f);
        const State after = Observe(f);
        for (const auto& [key, value] : expected) {
            const auto found = after.find(key);
            EXPECT_EQ(found == after.end() ? std::string("<none>") : found->second, value) << key;
        }
        // A row with a model check checks its own document effect. Otherwise, the document must
        // match its earlier description line for line.
        if (row.model)
            row.model(f);
        else
            EXPECT_TRUE(SameDocument(document, DescribeDocument(*f.document)));
        // Closes any popup the row left open before the fixture is destroyed.
        f.w().TimeList_PopupMenu->hide();
        f.w().AnimationList_PopupMenu->hide();
    }
}

}  // namespace

// Each group runs as one test. A failing row is named by its trace, and the other rows of the
// group still run.
TEST(ControlWiring, MenuBar) { RunRows(MenuBarRows()); }
TEST(ControlWiring, ToolPanel) { RunRows(ToolPanelRows()); }
TEST(ControlWiring, Canvas) { RunRows(CanvasRows()); }
TEST(ControlWiring, TextureBrowser) { RunRows(TextureBrowserRows()); }
TEST(ControlWiring, TimeLinePage) { RunRows(TimeLinePageRows()); }
TEST(ControlWiring, AnimationList) { RunRows(AnimationListRows()); }
