// Start-up as the entry function does it, and the window's reactions to the document.
#include "editor_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "editor/canvas_view.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/status_bar.h"

using edtest::EditorFixture;

TEST(Startup, FirstShowOfANewDocument) {
    EditorFixture f(467, 410);
    TAnimationForm& w = *f.form;
    EXPECT_EQ(w.ScreenImage->size(), QSize(467, 410));
    EXPECT_EQ(w.CanvasViewer().ScreenBitmap().size(), QSize(467, 410));
    // At the default zoom 2 (ScaleComboBox starts on 200%), the origin is the canvas size over
    // four, truncated: 467 / 4 = 116 and 410 / 4 = 102.
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(116, 102));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quillet - Animation0"));
    // The edits show the animation's own size, 640 x 480 here, not the size of the 467 x 410
    // canvas widget.
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 640);
    EXPECT_EQ(w.ScreenHeight_NumberEdit->Value(), 480);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 0);
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);
    EXPECT_EQ(w.CurrentFrame_NumberEdit->Value(), 0);
    // The observer was attached before the document's first notification.
    ASSERT_EQ(w.AnimationListBox->count(), 1);
    // Entries read "index - name". The list is filled but no row is selected, hence the -1 below.
    EXPECT_EQ(w.AnimationListBox->item(0)->text(), QStringLiteral("0 - Animation0"));
    EXPECT_EQ(w.AnimationListBox->currentRow(), -1);
    // Once start-up has run, the global form pointer refers to the fixture's window.
    EXPECT_EQ(AnimationForm, &w);
}

// Every row fits origin = size / (2 x scale) with truncation. At zoom 8, 467 / 16 = 29 and 410 /
// 16 = 25, and a 15 x 9 canvas at zoom 8 gives (0, 0).
TEST(Startup, ViewOriginUsesTheLoadedZoomAtTheFirstShow) {
    struct Case {
        int scale;
        int width, height;
        TPoint origin;
    } cases[] = {
        {1, 467, 410, TPoint(233, 205)}, {2, 467, 410, TPoint(116, 102)},
        {4, 467, 410, TPoint(58, 51)},   {8, 467, 410, TPoint(29, 25)},
        {8, 15, 9, TPoint(0, 0)},        {2, 100, 64, TPoint(25, 16)},
    };
    for (const Case& c : cases) {
        // The configuration text puts ScreenScale into the AnimationWindow section that the form
        // loads.
        EditorFixture f(c.width, c.height, "[AnimationWindow]\nScreenScale=" + std::to_string(c.scale) + "\n", false);
        // The loaded zoom is in force from construction; the origin follows it at the show.
        EXPECT_EQ(f.form->CanvasViewer().PreviousScale(), c.scale);
        // The origin is checked only after the explicit show, where it is worked out from the
        // loaded zoom.
        f.Show();
        EXPECT_EQ(f.form->CanvasViewer().Origin(), c.origin) << c.scale << " " << c.width << "x" << c.height;
    }
}

TEST(Startup, ResizingKeepsTheOriginShowingAgainRecentres) {
    EditorFixture f(467, 410);
    TAnimationForm& w = *f.form;
    // An off-centre origin makes it visible that a resize alone does not recentre.
    w.CanvasViewer().SetOrigin(TPoint(-7, 300));
    w.ScreenScrollBox->setFixedSize(300, 200);
    // Processing events delivers the resize. After it, the bitmap and the screen width follow the
    // 300 x 200 box while the origin stays where it was.
    QApplication::processEvents();
    EXPECT_EQ(w.CanvasViewer().ScreenBitmap().size(), QSize(300, 200));
    EXPECT_EQ(w.CanvasViewer().Screen().width, 300);
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(-7, 300));
    // Showing again recentres at zoom 2: 300 / 4 = 75 and 200 / 4 = 50.
    w.FormShow();
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(75, 50));
}

TEST(Startup, AnAnimationSwitchResetsTheViewAndNamesTheNewAnimation) {
    EditorFixture f(467, 410);
    TAnimationForm& w = *f.form;
    // Frame, layer and origin are moved away from their defaults so that the reset after the
    // switch can be seen.
    w.SetFrame(12);
    w.SetLayer(3);
    w.CanvasViewer().SetOrigin(TPoint(5, 5));
    {
        // The rect is set inside the scope, yet the edits read 320 x 200 afterwards, so the form's
        // update sees the rect that was set after AddAnimation.
        AnimationSwitchScope scope(*f.document);
        ASSERT_TRUE(f.document->AddAnimation("Walk"));
        f.document->Animations.Current()->rect = TRect(0, 0, 320, 200);
    }
    // The origin is recentred for the 467 x 410 canvas at zoom 2, and the time line goes back to
    // frame 0, layer 0.
    EXPECT_EQ(w.CanvasViewer().Origin(), TPoint(116, 102));
    EXPECT_EQ(w.TimeLine().CurrentFrame(), 0);
    EXPECT_EQ(w.TimeLine().CurrentLayer(), 0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quillet - Walk"));
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 320);
    EXPECT_EQ(w.ScreenHeight_NumberEdit->Value(), 200);
}

TEST(Startup, WithoutACurrentAnimationTheCaptionSaysUnnamedAndSizesStay) {
    EditorFixture f;
    TAnimationForm& w = *f.form;
    // Values typed beforehand show that the edits are left alone when no animation is current.
    w.ScreenWidth_NumberEdit->SetValue(111);
    w.ScreenHeight_NumberEdit->SetValue(222);
    f.document->ClearAnimations();
    w.UpdateForAnimation();
    // With no current animation, the caption falls back to the unnamed text after the separator.
    EXPECT_EQ(w.windowTitle().toStdString(), "Quillet - 無名");
    EXPECT_EQ(w.ScreenWidth_NumberEdit->Value(), 111);
    EXPECT_EQ(w.ScreenHeight_NumberEdit->Value(), 222);
    // A notification without an animation still refreshes and redraws.
    f.document->NotifyObservers();
    // The list is rebuilt from the now empty document and so has no rows.
    EXPECT_EQ(w.AnimationListBox->count(), 0);
}

// Columns are the width over the 48-pixel default column width, at least 1: 373 / 48 = 7, 99 / 48
// = 2, and a width of 1 gives 1. Each row count fits 300 / cols + 1, so 300 / 7 + 1 = 43 and 300 /
// 1 + 1 = 301.
TEST(Startup, MediaPanelResizeTable) {
    EditorFixture f;
    TAnimationForm& w = *f.form;
    struct Case {
        int width, cols, rows;
    } cases[] = {{373, 7, 43}, {40, 1, 301}, {49, 1, 301}, {50, 1, 301}, {99, 2, 151}, {100, 2, 151}, {1, 1, 301}};
    for (const Case& c : cases) {
        w.MediaDrawGrid->resize(c.width, 300);
        // The resize handler is called by hand after each resize so the counts are recomputed for
        // the new width.
        w.MediaPanelResize();
        EXPECT_EQ(w.MediaDrawGrid->ColCount(), c.cols) << c.width;
        EXPECT_EQ(w.MediaDrawGrid->RowCount(), c.rows) << c.width;
    }
}

TEST(Startup, SceneModeHidesThePerKeyEditors) {
    EditorFixture f;
    TAnimationForm& w = *f.form;
    f.document->Animations.Current()->scene = true;
    // SyncCurrentAnimation makes the form re-read the scene flag that was set directly on the
    // animation.
    w.SyncCurrentAnimation();
    EXPECT_TRUE(w.DocumentActions().SceneMode());
    // Each of these per-key editors must be hidden in scene mode, and the shape tab is hidden with
    // them.
    for (QWidget* widget : std::initializer_list<QWidget*>{w.MediaDrawGrid, w.AlphaBlendRatioLabel, w.AlphaBlendRatioNumberEdit,
                                                           w.RotAngle_Label, w.RotAngle_NumberEdit, w.ResetPivot_Button,
                                                           w.SpriteUserData_NumberEdit, w.SpriteUserData_Label,
                                                           w.VisibleKey_CheckBox, w.HFlip_CheckBox, w.VFlip_CheckBox})
        EXPECT_TRUE(widget->isHidden()) << widget->objectName().toStdString();
    EXPECT_FALSE(w.MediaPageControl->isTabVisible(w.MediaPageControl->indexOf(w.Shape_TabSheet)));
    // Clearing the flag and syncing again brings the editors and the shape tab back.
    f.document->Animations.Current()->scene = false;
    w.SyncCurrentAnimation();
    EXPECT_FALSE(w.DocumentActions().SceneMode());
    EXPECT_FALSE(w.RotAngle_NumberEdit->isHidden());
    EXPECT_TRUE(w.MediaPageControl->isTabVisible(w.MediaPageControl->indexOf(w.Shape_TabSheet)));
}

TEST(Startup, HistoryChangesEnableUndoAndRedo) {
    EditorFixture f;
    EXPECT_FALSE(f.form->UndoAction->isEnabled());
    EXPECT_FALSE(f.form->RedoAction->isEnabled());
    // The entry only makes the undo list non-empty. RefreshHistoryActions turns that into an
    // enabled Undo, and Redo stays off because the redo side did not change.
    f.document->UndoList.push_front(nullptr);
    f.document->RefreshHistoryActions();
    EXPECT_TRUE(f.form->UndoAction->isEnabled());
    EXPECT_FALSE(f.form->RedoAction->isEnabled());
    // Emptying the list and refreshing disables Undo again.
    f.document->UndoList.clear();
    f.document->RefreshHistoryActions();
    EXPECT_FALSE(f.form->UndoAction->isEnabled());
}

// Every named control exists with its texts and its state at start.
TEST(Startup, ControlsByNameWithTextsAndInitialState) {
    EditorFixture f;
    TAnimationForm& w = *f.form;
    // ASSERT_* cannot be used in a function that returns a value. So a missing action is only
    // reported with EXPECT, and the loop below skips it.
    auto action = [&](const char* name) {
        auto* a = w.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    struct ActionCase {
        const char* name;
        const char* text;
        QKeySequence shortcut;
        bool enabled;
    } actions[] = {
        {"ProjectFileOpen", "開く(&O)...", QKeySequence(Qt::CTRL | Qt::Key_O), true},
        {"ProjectFileSaveAs", "名前を付けて保存(&Z)", {}, true},
        {"AddImageFileOpen", "画像ファイルを追加する(&G)...", {}, true},
        {"AddAnimationAction", "アニメーションの追加(&I)", {}, true},
        {"PSDImportFileOpen", "PSDをアニメへインポート(&P)", {}, true},
        {"NumberBmpFileSaveAs", "連番BMP書き出し(&M)", {}, true},
        {"NumberPNGFileSaveAs", "連番PNG+TXT書き出し", {}, true},
        {"BGImageFileOpen", "背景画像を開く(&B)...", QKeySequence(Qt::CTRL | Qt::Key_B), true},
        {"UndoAction", "アンドゥ(&U)", QKeySequence(Qt::CTRL | Qt::Key_Z), false},
        {"RedoAction", "リドゥ(&R)", QKeySequence(Qt::CTRL | Qt::Key_Y), false},
        {"CopyAction", "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), true},
        {"PasteAction", "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V), true},
        {"ToggleShowGridAction", "グリッドの表示(&G)", {}, true},
        {"MI_AddAmination", "アニメーションの追加(&I)", {}, true},
        {"MI_DelAnimation", "アニメーションの削除(&D)", {}, true},
        {"MI_RenameAnimation", "アニメーションの名前の変更(&N)", {}, true},
        {"MI_DeleteSprite", "削除(&D)", {}, true},
        {"MI_AddKeyFrame", "キーフレームの追加(&A)", {}, true},
        {"MI_DelKeyFrame", "キーフレームの削除(&R)", {}, true},
        {"MI_AddMarker", "フレームにマーカーを付ける(&M)", {}, true},
        {"MI_DelMarker", "マーカーを削除する(&N)", {}, true},
    };
    for (const ActionCase& c : actions) {
        QAction* a = action(c.name);
        if (!a)
            continue;
        EXPECT_EQ(a->text().toStdString(), c.text) << c.name;
        EXPECT_EQ(a->shortcut(), c.shortcut) << c.name;
        EXPECT_EQ(a->isEnabled(), c.enabled) << c.name;
    }
    // The menus in order.
    const QList<QAction*> menus = w.ActionMainMenuBar->actions();
    // There are exactly three top-level menus; the ASSERT keeps the indexing below in range.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text().toStdString(), "ファイル(&F)");
    EXPECT_EQ(menus[1]->text().toStdString(), "編集(&E)");
    EXPECT_EQ(menus[2]->text().toStdString(), "表示(&V)");
    QStringList fileItems;
    // Separators are recorded as "-", so the joined string also fixes where the single separator
    // sits: right after the save action.
    for (QAction* a : menus[0]->menu()->actions())
        fileItems << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(fileItems.join(u','), QStringLiteral("ProjectFileOpen,ProjectFileSaveAs,-,AddImageFileOpen,AddAnimationAction,"
                                                   "PSDImportFileOpen,NumberBmpFileSaveAs,NumberPNGFileSaveAs,BGImageFileOpen"));

    struct TextCase {
        const char* name;
        const char* text;
    } texts[] = {
        {"MoveSpriteSpeedButton", "移動"}, {"ScaleSpriteSpeedButton", "拡縮"}, {"RotateSpriteSpeedButton", "回転"},
        {"PivotSpriteSpeedButton", "中心"}, {"BG_UpButton", "↑"},            {"BG_DownButton", "↓"},
        {"BG_LeftButton", "←"},            {"BG_RightButton", "→"},           {"BG_CenterButton", "中心"},
        {"FrameGuide_CheckBox", "表示"},    {"Play_Button", "Play"},          {"AnimationLoopCheckBox", "ループ"},
        {"ResetPivot_Button", "中心リセット"}, {"VisibleKey_CheckBox", "表示"}, {"HFlip_CheckBox", "水平反転"},
        {"VFlip_CheckBox", "垂直反転"},     {"MediaInfo_Label", "Empty"},      {"AlphaBlendRatioLabel", "不透明度 ( 0 - 255 )"},
        {"RotAngle_Label", "角度 (x10)"},   {"SpriteUserData_Label", "スプライトタグ"},
    };
    for (const TextCase& c : texts) {
        QWidget* widget = w.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        QString text;
        // Buttons and labels are read through their own text(). Any other widget type leaves the
        // string empty and fails the comparison.
        if (auto* b = qobject_cast<QAbstractButton*>(widget))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(widget))
            text = l->text();
        EXPECT_EQ(text.toStdString(), c.text) << c.name;
    }
    // At start the move tool is the checked one, and looping is on.
    EXPECT_TRUE(w.MoveSpriteSpeedButton->isChecked());
    EXPECT_TRUE(w.AnimationLoopCheckBox->isChecked());
    EXPECT_EQ(w.PolygonShape->toolTip().toStdString(), "ポリゴン");

    struct ComboCase {
        const char* name;
        std::vector<const char*> items;
        int index;
    } combos[] = {
        {"ScaleComboBox", {"100%", "200%", "400%", "800%"}, 1},
        {"GridSize_ComboBox", {"1", "2", "4", "8", "16", "32"}, 0},
        {"RotateThresholdComboBox", {"なし", "5°", "10°", "15°", "22.5°", "30°", "45°", "60°", "90°"}, 0},
        {"FPS_ComboBox", {"60", "30", "20", "15"}, 1},
        {"SpriteHandlingType_ComboBox", {"通常 - アルファ有", "不透明 - アルファ無", "マスク", "置換マップ"}, 0},
        {"SpriteInterpolationFilter_ComboBox", {"近傍点", "バイリニア"}, 0},
        {"SpriteDrawOpType_ComboBox",
         {"通常", "覆い焼き(リニア)", "焼き込み(リニア)", "乗算", "スクリーン", "オーバーレイ", "ハードライト", "ソフトライト",
          "覆い焼きカラー", "焼き込みカラー", "比較(明)", "比較(暗)", "差の絶対値", "除外"},
         0},
    };
    for (const ComboCase& c : combos) {
        auto* box = w.findChild<QComboBox*>(QString::fromLatin1(c.name));
        ASSERT_NE(box, nullptr) << c.name;
        // The count is asserted first so that itemText and the expected list are both indexed
        // within range.
        ASSERT_EQ(box->count(), int(c.items.size())) << c.name;
        for (int i = 0; i < box->count(); ++i)
            EXPECT_EQ(box->itemText(i).toStdString(), c.items[std::size_t(i)]) << c.name;
        EXPECT_EQ(box->currentIndex(), c.index) << c.name;
    }
    EXPECT_TRUE(w.GridSize_ComboBox->isEditable());

    for (const char* name : {"ScreenWidth_NumberEdit", "ScreenHeight_NumberEdit", "CurrentFrame_NumberEdit",
                             "AlphaBlendRatioNumberEdit", "RotAngle_NumberEdit", "SpriteUserData_NumberEdit"})
        EXPECT_NE(w.findChild<TNumberEdit*>(QString::fromLatin1(name)), nullptr) << name;
    // Opacity starts at its maximum, 255, in both the stored value and the shown text.
    EXPECT_EQ(w.AlphaBlendRatioNumberEdit->Value(), 255);
    EXPECT_EQ(w.AlphaBlendRatioNumberEdit->GetText(), QStringLiteral("255"));

    // Canvas: the zero-height focus holder, and the image and overlay filling the scroll box.
    EXPECT_TRUE(w.SpriteMoveEdit->isReadOnly());
    EXPECT_EQ(w.SpriteMoveEdit->height(), 0);
    EXPECT_FALSE(w.SpriteMoveEdit->hasFrame());
    EXPECT_EQ(w.ScreenImage->parentWidget(), w.ScreenScrollBox);
    EXPECT_EQ(w.LinePaintBox->parentWidget(), w.ScreenScrollBox);
    // Image and overlay share the scroll box's full rectangle, so a pixel position on one is the
    // same position on the other.
    EXPECT_EQ(w.ScreenImage->geometry(), w.ScreenScrollBox->rect());
    EXPECT_EQ(w.LinePaintBox->geometry(), w.ScreenScrollBox->rect());

    // Texture browser and time line.
    EXPECT_EQ(w.MediaPageControl->count(), 2);
    EXPECT_EQ(w.MediaPageControl->tabText(0).toStdString(), "画像");
    EXPECT_EQ(w.MediaPageControl->tabText(1).toStdString(), "シェイプ/フィルタ");
    // Media cells are 48 x 68 with no fixed rows or columns; 48 is the width the resize table
    // above divides by.
    EXPECT_EQ(w.MediaDrawGrid->DefaultColWidth(), 48);
    EXPECT_EQ(w.MediaDrawGrid->DefaultRowHeight(), 68);
    EXPECT_EQ(w.MediaDrawGrid->FixedCols(), 0);
    EXPECT_EQ(w.MediaDrawGrid->FixedRows(), 0);
    EXPECT_EQ(w.Score_PageControl->tabText(0).toStdString(), "タイムライン");
    // The time line has a 256-pixel column 0 followed by 3600 frame columns of 8 pixels, and rows
    // of 16 pixels up to row 50.
    EXPECT_EQ(w.TimeListGrid->ColCount(), 3601);
    EXPECT_EQ(w.TimeListGrid->RowCount(), 51);
    EXPECT_EQ(w.TimeListGrid->ColWidth(0), 256);
    EXPECT_EQ(w.TimeListGrid->ColWidth(1), 8);
    EXPECT_EQ(w.TimeListGrid->ColWidth(3600), 8);
    EXPECT_EQ(w.TimeListGrid->RowHeight(50), 16);

    EXPECT_EQ(w.StatusBar->objectName(), QStringLiteral("StatusBar"));
    // The timers and popup menus are looked up by object name only.
    EXPECT_NE(w.findChild<QTimer*>(QStringLiteral("PlayTimer")), nullptr);
    EXPECT_NE(w.findChild<QTimer*>(QStringLiteral("SpriteMoveRepeateTimer")), nullptr);
    EXPECT_NE(w.findChild<QMenu*>(QStringLiteral("AnimationList_PopupMenu")), nullptr);
    EXPECT_NE(w.findChild<QMenu*>(QStringLiteral("TimeList_PopupMenu")), nullptr);
    EXPECT_NE(w.findChild<QListWidget*>(QStringLiteral("AnimationListBox")), nullptr);
}

TEST(Startup, StatusBarShowsItsDesignTextUntilTheFirstRedraw) {
    // This fixture's form has been through the document's notification, while the bare form below
    // has been through none.
    EditorFixture f(200, 100, "", false);
    // The document's first notification has redrawn once already.
    EXPECT_EQ(f.form->StatusBar->SimpleText().left(11), QStringLiteral(" Rendered :"));
    // The config home and prompts are declared before the bare form, so they outlive it, because
    // locals are destroyed in reverse order.
    edtest::TempConfigHome config;
    edtest::ScriptedPrompts prompts;
    TAnimationForm bare(&prompts);
    // Without any redraw, the status bar keeps its design-time text.
    EXPECT_EQ(bare.StatusBar->SimpleText(), QStringLiteral("Sprite Animation Editor"));
}
