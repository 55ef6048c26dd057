// What the window shows of the current sprite follows the model: Undo and Redo keys reach
// the document wherever the focus is, and every display of the current sprite (the key-frame
// editors, the status text, the texture label) shows the model's values after each change.
#include "document_actions_support.h"
#include "editing_support.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "document/animation.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/dialogs/marker_dialog.h"
#include "editor/draw_grid.h"
#include "editor/editor_settings.h"
#include "editor/key_editors.h"
#include "editor/status_bar.h"
#include "editor/texture_browser.h"

using edtest::EditingFixture;
using edtest::FixturePath;

namespace {

struct ShownFixture : EditingFixture {
    ShownFixture() {
        QGuiApplication::clipboard()->clear();
        w().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w()));
        Select(0, 0);
    }
    ~ShownFixture() { QGuiApplication::clipboard()->clear(); }

    void Focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
    // Types into a box the way the user does: select all, type, press and release Enter.
    void Type(TNumberEdit* edit, const QString& text, bool enter = true) {
        Focus(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }
    void Key(int key) { Press(Qt::ControlModifier | Qt::Key(key)); }
    void Press(QKeyCombination keys) { edtest::PressOnFocus(keys); }
};

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// Both keys run the document's Redo: the action's own and the desktop's usual one.
const QKeyCombination kRedoKeys[] = {Qt::ControlModifier | Qt::Key_Y,
                                     Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z};

std::string KeyName(QKeyCombination keys) { return QKeySequence(keys).toString().toStdString(); }

}  // namespace

// After Enter commits a value, Ctrl+Z and Ctrl+Y pressed on the focused box run the
// document's history; the box shows the model's value after each key.
TEST(HistoryKeys, UndoAndRedoFromTheBoxThatCommitted) {
    struct Row {
        const char* name;
        TNumberEdit* TAnimationForm::*box;
        const char* typed;
        std::function<std::int32_t(ShownFixture&)> model;
    };
    const Row rows[] = {
        {"opacity", &TAnimationForm::AlphaBlendRatioNumberEdit, "100",
         [](ShownFixture& f) { return f.Layer(0)->GetAlphaAt(0); }},
        {"angle", &TAnimationForm::RotAngle_NumberEdit, "123",
         [](ShownFixture& f) { return AngleToTenths(f.Layer(0)->GetAngleAt(0)); }},
        {"tag", &TAnimationForm::SpriteUserData_NumberEdit, "7",
         [](ShownFixture& f) { return f.Layer(0)->GetTag(); }},
        {"screen width", &TAnimationForm::ScreenWidth_NumberEdit, "200",
         [](ShownFixture& f) { return std::int32_t(f.Main().rect.Width()); }},
        {"screen height", &TAnimationForm::ScreenHeight_NumberEdit, "100",
         [](ShownFixture& f) { return std::int32_t(f.Main().rect.Height()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShownFixture f;
        TNumberEdit* box = f.w().*row.box;
        const std::int32_t before = row.model(f);
        const std::string beforeText = std::to_string(before);
        ASSERT_EQ(Text(box), beforeText);
        const std::size_t steps = f.UndoCount();

        f.Type(box, QString::fromLatin1(row.typed));
        ASSERT_EQ(row.model(f), std::stoi(row.typed));
        ASSERT_EQ(f.UndoCount(), steps + 1);

        for (const QKeyCombination redo : kRedoKeys) {
            SCOPED_TRACE(KeyName(redo));
            f.Key(Qt::Key_Z);
            EXPECT_EQ(row.model(f), before);
            EXPECT_EQ(Text(box), beforeText);
            EXPECT_EQ(f.UndoCount(), steps);
            EXPECT_EQ(f.document->RedoList.size(), 1u);
            EXPECT_EQ(f.w().UndoAction->isEnabled(), steps > 0);

            f.Press(redo);
            EXPECT_EQ(row.model(f), std::stoi(row.typed));
            EXPECT_EQ(Text(box), row.typed);
            EXPECT_EQ(f.UndoCount(), steps + 1);
            EXPECT_TRUE(f.document->RedoList.empty());
        }

        // With nothing left to redo neither key runs the box's own text redo, which its
        // context menu's Undo has just made possible.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("9"));
        box->undo();
        ASSERT_TRUE(box->isRedoAvailable());
        for (const QKeyCombination redo : kRedoKeys) {
            SCOPED_TRACE(KeyName(redo));
            f.Press(redo);
            EXPECT_EQ(Text(box), row.typed);
            EXPECT_EQ(row.model(f), std::stoi(row.typed));
            EXPECT_EQ(f.UndoCount(), steps + 1);
        }

        // With nothing left to undo the key changes neither the box nor the document.
        f.Key(Qt::Key_Z);
        f.Key(Qt::Key_Z);
        EXPECT_EQ(row.model(f), before);
        EXPECT_EQ(Text(box), beforeText);
        // Enter now records the value shown, which is the model's.
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(row.model(f), before);
    }
}

// The same keys pressed with the focus on any other control of the window. A box of a
// dialog over the window keeps them for its own text.
TEST(HistoryKeys, UndoAndRedoFromEveryOtherFocus) {
    struct Row {
        const char* name;
        std::function<QWidget*(TAnimationForm&)> widget;
        const char* typed = "0";  // what a box of text gets, committed with Enter
        // The box is in the marker dialog, opened over the window as its action opens it;
        // the text is typed, not committed (Enter would close the dialog).
        bool markerDialog = false;
    };
    const Row rows[] = {
        {"grid size", [](TAnimationForm& w) -> QWidget* { return w.GridSize_ComboBox; }, "4"},
        {"frame box", [](TAnimationForm& w) -> QWidget* { return w.CurrentFrame_NumberEdit; }},
        {"draw op", [](TAnimationForm& w) -> QWidget* { return w.SpriteDrawOpType_ComboBox; }},
        {"frames per second", [](TAnimationForm& w) -> QWidget* { return w.FPS_ComboBox; }},
        {"time line", [](TAnimationForm& w) -> QWidget* { return w.TimeListGrid; }},
        {"canvas", [](TAnimationForm& w) -> QWidget* { return w.SpriteMoveEdit; }},
        {"texture browser", [](TAnimationForm& w) -> QWidget* { return w.MediaDrawGrid; }},
        {"animation list", [](TAnimationForm& w) -> QWidget* { return w.AnimationListBox; }},
        {"visible box", [](TAnimationForm& w) -> QWidget* { return w.VisibleKey_CheckBox; }},
        {"marker dialog's type box", [](TAnimationForm& w) -> QWidget* { return w.MarkerSet_Form->Type_Edit; },
         "se", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShownFixture f;
        TAnimationForm& w = f.w();
        f.Type(w.AlphaBlendRatioNumberEdit, "100");
        ASSERT_EQ(f.Layer(0)->GetAlphaAt(0), 100);
        const auto keys = [&] {
            QWidget* target = row.widget(w);
            f.Focus(target);
            auto* line = qobject_cast<QLineEdit*>(target);
            if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->isEditable())
                line = combo->lineEdit();
            const QString untyped = line ? line->text() : QString();
            if (line) {
                // A text of the box's own, committed as the box commits it.
                line->selectAll();
                QTest::keyClicks(line, row.typed);
                if (!row.markerDialog)
                    QTest::keyClick(line, Qt::Key_Return);
            }
            const QString text = line ? line->text() : QString();

            for (const QKeyCombination redo : kRedoKeys) {
                SCOPED_TRACE(KeyName(redo));
                f.Key(Qt::Key_Z);
                if (row.markerDialog) {
                    // The box's own text undo; the document keeps its step.
                    EXPECT_EQ(line->text(), untyped);
                    EXPECT_EQ(f.Layer(0)->GetAlphaAt(0), 100);
                    EXPECT_EQ(f.UndoCount(), 1u);
                } else {
                    EXPECT_EQ(f.Layer(0)->GetAlphaAt(0), 255);
                    EXPECT_EQ(Text(w.AlphaBlendRatioNumberEdit), "255");
                    EXPECT_EQ(f.UndoCount(), 0u);
                    if (line) {
                        EXPECT_EQ(line->text(), text);
                    }
                }
                f.Press(redo);
                if (row.markerDialog) {
                    // The box redoes its text for the platform's own redo keys only.
                    const bool boxRedo = QKeySequence::keyBindings(QKeySequence::Redo).contains(QKeySequence(redo));
                    EXPECT_EQ(line->text(), boxRedo ? text : untyped);
                    EXPECT_EQ(f.Layer(0)->GetAlphaAt(0), 100);
                    EXPECT_EQ(f.UndoCount(), 1u);
                    EXPECT_TRUE(f.document->RedoList.empty());
                } else {
                    EXPECT_EQ(f.Layer(0)->GetAlphaAt(0), 100);
                    EXPECT_EQ(Text(w.AlphaBlendRatioNumberEdit), "100");
                    EXPECT_EQ(f.UndoCount(), 1u);
                    if (line) {
                        EXPECT_EQ(line->text(), text);
                    }
                }
            }
        };
        if (row.markerDialog) {
            bool shown = false;
            edtest::WhenShown([&] {
                shown = true;
                keys();
                w.MarkerSet_Form->Cancel_Button->click();
            });
            w.SetFrame(3);
            w.MI_AddMarker->trigger();
            EXPECT_TRUE(shown);
            EXPECT_FALSE(f.Main().HasMarkerAt(3));
        } else {
            keys();
        }
    }
    // The grid size is a setting, not history: its box keeps what was typed.
    ShownFixture f;
    f.Focus(f.w().GridSize_ComboBox);
    f.w().GridSize_ComboBox->lineEdit()->selectAll();
    QTest::keyClicks(f.w().GridSize_ComboBox->lineEdit(), "4");
    f.Key(Qt::Key_Z);
    EXPECT_EQ(f.w().GridSize_ComboBox->currentText(), "4");
    EXPECT_EQ(f.w().EditorSettings().GridSize(), 4);
}

// Each change of the current sprite or of its key at the current frame, made as the user
// makes it, leaves every display of the current sprite showing the model. Before each
// change the boxes hold typed text that was never entered.
TEST(ShownValues, EveryDisplayOfTheCurrentSpriteFollowsTheModel) {
    struct Row {
        const char* name;
        std::function<void(ShownFixture&)> setup;
        std::function<void(ShownFixture&)> change;
        bool newAnimation = false;  // the screen-size boxes show the new animation's size
    };
    auto canvasPoint = [](ShownFixture& f, TPoint p) {
        const int s = f.w().ScaleFactor();
        const TPoint o = f.w().CanvasViewer().Origin();
        return QPoint((p.X + o.X) * s, (p.Y + o.Y) * s);
    };
    const Row rows[] = {
        {"key-frame paste",
         [](ShownFixture& f) {
             f.Focus(f.w().TimeListGrid);
             f.Key(Qt::Key_C);
             f.Type(f.w().AlphaBlendRatioNumberEdit, "160");
             f.Type(f.w().RotAngle_NumberEdit, "450");
             f.Focus(f.w().TimeListGrid);
         },
         [](ShownFixture& f) { f.Key(Qt::Key_V); }},
        {"add key frame",
         [](ShownFixture& f) { f.Select(0, 2); },
         [](ShownFixture& f) { f.w().MI_AddKeyFrame->trigger(); }},
        {"sprite pasted into the current row",
         [](ShownFixture& f) {
             f.Layer(0)->SetTag(7);
             f.Layer(0)->draw_op = 5;
             f.Layer(0)->SetAlphaKey(0, 90);
             f.Select(1, 0);
             f.Focus(f.w().SpriteMoveEdit);
             f.w().SetLayer(0);
             f.Key(Qt::Key_C);
             // The empty row above the layers becomes current; the paste fills it.
             f.w().SetLayer(2);
             ASSERT_EQ(f.w().CurrentSprite(), nullptr);
         },
         [](ShownFixture& f) {
             f.Key(Qt::Key_V);
             ASSERT_EQ(f.w().TimeLine().CurrentLayer(), 2);
             ASSERT_NE(f.w().CurrentSprite(), nullptr);
         }},
        {"undo",
         [](ShownFixture& f) {
             f.Type(f.w().AlphaBlendRatioNumberEdit, "100");
             f.Type(f.w().SpriteUserData_NumberEdit, "9");
         },
         [](ShownFixture& f) {
             f.Focus(f.w().TimeListGrid);
             f.Key(Qt::Key_Z);
             f.Key(Qt::Key_Z);
         }},
        {"redo",
         [](ShownFixture& f) {
             f.Type(f.w().AlphaBlendRatioNumberEdit, "100");
             f.Focus(f.w().TimeListGrid);
             f.Key(Qt::Key_Z);
         },
         [](ShownFixture& f) { f.Key(Qt::Key_Y); }},
        {"undo of a visibility change",
         [](ShownFixture& f) {
             QTest::mouseClick(f.w().VisibleKey_CheckBox, Qt::LeftButton);
             ASSERT_FALSE(f.Layer(0)->keys.IsVisibleAt(0));
         },
         [](ShownFixture& f) {
             f.Focus(f.w().TimeListGrid);
             f.Key(Qt::Key_Z);
         }},
        {"canvas drag",
         [](ShownFixture& f) { f.w().MoveSpriteSpeedButton->setChecked(true); },
         [canvasPoint](ShownFixture& f) {
             f.Focus(f.w().SpriteMoveEdit);
             const QPoint from = canvasPoint(f, TPoint(15, 25)), to = canvasPoint(f, TPoint(27, 30));
             f.w().LinePaintBoxMouseDown(Qt::LeftButton, Qt::NoModifier, from.x(), from.y());
             f.w().LinePaintBoxMouseMove(Qt::LeftButton, to.x(), to.y());
             f.w().LinePaintBoxMouseUp(Qt::LeftButton, to.x(), to.y());
             TRect r;
             f.Layer(0)->GetRectAt(r, 0);
             ASSERT_EQ(r.Left, 22);
         }},
        {"opening a project",
         [](ShownFixture& f) {
             f.Layer(0)->SetAlphaKey(0, 30);
             f.w().RedrawScreen();
             f.w().SetLayer(1);
             f.w().SetLayer(0);
         },
         [](ShownFixture& f) { f.w().OpenProject(FixturePath("timeline.saml")); }, true},
        {"switching animation",
         [](ShownFixture& f) {
             f.w().SetFrame(2);
             f.SelectItem(1);
             f.w().AnimationListBoxDblClick();
             f.w().SetFrame(2);
             f.SelectItem(0);
         },
         [](ShownFixture& f) { f.w().AnimationListBoxDblClick(); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShownFixture f;
        TAnimationForm& w = f.w();
        row.setup(f);
        if (::testing::Test::HasFatalFailure())
            return;
        // Typed, never entered.
        w.AlphaBlendRatioNumberEdit->setText("77");
        w.RotAngle_NumberEdit->setText("55");
        w.SpriteUserData_NumberEdit->setText("99");
        w.StatusBar->SetSimpleText("stale");
        if (row.newAnimation) {
            w.ScreenWidth_NumberEdit->setText("12");
            w.ScreenHeight_NumberEdit->setText("34");
        }
        row.change(f);
        if (::testing::Test::HasFatalFailure())
            return;

        const TRect screen = f.document->Animations.Current()->rect;
        EXPECT_EQ(Text(w.ScreenWidth_NumberEdit), std::to_string(screen.Width()));
        EXPECT_EQ(Text(w.ScreenHeight_NumberEdit), std::to_string(screen.Height()));
        CSpriteBase* sprite = w.CurrentSprite();
        ASSERT_NE(sprite, nullptr);
        const int frame = w.TimeLine().CurrentFrame();
        EXPECT_EQ(Text(w.AlphaBlendRatioNumberEdit), std::to_string(sprite->GetAlphaAt(frame)));
        EXPECT_EQ(Text(w.RotAngle_NumberEdit), std::to_string(AngleToTenths(sprite->GetAngleAt(frame))));
        EXPECT_EQ(Text(w.SpriteUserData_NumberEdit), std::to_string(sprite->GetTag()));
        EXPECT_EQ(w.VisibleKey_CheckBox->isChecked(), sprite->keys.IsVisibleAt(frame));
        EXPECT_EQ(w.HFlip_CheckBox->isChecked(), sprite->keys.IsHFlipAt(frame));
        EXPECT_EQ(w.VFlip_CheckBox->isChecked(), sprite->keys.IsVFlipAt(frame));
        EXPECT_EQ(w.SpriteDrawOpType_ComboBox->currentIndex(), sprite->draw_op);
        EXPECT_EQ(w.SpriteHandlingType_ComboBox->currentIndex(), sprite->handling_type);
        EXPECT_EQ(w.SpriteInterpolationFilter_ComboBox->currentIndex(), sprite->interpolation_filter);
        TRect r;
        sprite->GetRectAt(r, frame);
        const std::string status = " X : " + std::to_string(r.Left) + ", Y : " + std::to_string(r.Top) +
                                   ", W : " + std::to_string(r.Width()) + ", H : " + std::to_string(r.Height());
        EXPECT_TRUE(w.StatusBar->SimpleText().toStdString().ends_with(status))
            << w.StatusBar->SimpleText().toStdString() << " | " << status;
    }
}

// The label under the texture browser names the selected cell's file; a project opened
// afterwards, without that texture, leaves no trace of it.
TEST(ShownValues, TextureLabelFollowsTheOpenedProject) {
    ShownFixture f;
    TAnimationForm& w = f.w();
    edtest::TempDir dir;
    const std::string png = edtest::WritePng(dir.path, "cell.png", 4, 3, [](int, int) { return 0xFF00FF00u; });
    w.WMDropFiles({png});
    const QRect cell = w.MediaDrawGrid->CellRect(0, 0);
    QTest::mouseClick(w.MediaDrawGrid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_EQ(w.MediaInfo_Label->text().toStdString(), png + " w : 4 h : 3");
    w.OpenProject(FixturePath("timeline.saml"));
    EXPECT_EQ(w.MediaInfo_Label->text(), "Empty");
    // A drop that fills the selected cell shows its file without a click.
    w.WMDropFiles({png});
    EXPECT_EQ(w.MediaInfo_Label->text().toStdString(), png + " w : 4 h : 3");
}
