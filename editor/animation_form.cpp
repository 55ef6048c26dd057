// Construction of the main window, its layout, and the start-up and document callbacks.
#include "editor/animation_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "document/sprite_data_module.h"
#include "editor/canvas_drops.h"
#include "editor/canvas_overlay.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_view.h"
#include "editor/canvas_viewer.h"
#include "editor/clipboard_actions.h"
#include "editor/components/number_edit.h"
#include "editor/dialogs/marker_dialog.h"
#include "editor/dialogs/polygon_color_dialog.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/editor_settings.h"
#include "editor/frame_export.h"
#include "editor/history_actions.h"
#include "editor/image_canvas.h"
#include "editor/key_editors.h"
#include "editor/playback.h"
#include "editor/timeline_actions.h"
#include "editor/qt_prompts.h"
#include "editor/status_bar.h"
#include "editor/texture_browser.h"
#include "editor/timeline_drags.h"
#include "editor/timeline_view.h"
#include "platform/clock.h"

// Set to this window in the constructor and cleared in the destructor only while it still points
// here, so destroying an older window never clears the pointer a newer one has set.
TAnimationForm* AnimationForm = nullptr;

namespace {

// The Japanese labels in this file are UTF-8 literals, so they go through fromUtf8; object names,
// which are plain ASCII identifiers, use fromLatin1 instead.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Returns the same pointer with its own type, so a widget can be created, named and stored in one
// expression and the caller keeps the derived type, for example TNumberEdit*.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The action is owned by its parent through Qt's object tree. A shortcut is set only when one is
// given, so the default leaves the action with none; RedoAction later replaces its one shortcut
// with a list.
QAction* NamedAction(QObject* parent, const char* name, const char* text,
                     const QKeySequence& shortcut = QKeySequence()) {
    auto* action = new QAction(QString::fromUtf8(text), parent);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// Items are added in the listed order, so the indexes that callers pass to setCurrentIndex count
// from the first item: ScaleComboBox index 1 is "200%", and FPS_ComboBox index 1 is "30".
QComboBox* Combo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* box = Named(new QComboBox(parent), name);
    for (const char* item : items)
        box->addItem(QString::fromUtf8(item));
    return box;
}

}  // namespace

// The five shown Build calls and the layout depend on the controllers made first; for example
// BuildTimeLine reads the header height from timeline_view_, so that object has to exist before
// BuildTimeLine runs.
TAnimationForm::TAnimationForm(TPrompts* prompts, TClock* clock, QWidget* parent)
    : QMainWindow(parent) {
    // Set before anything else, so code reached during construction through the global pointer
    // already finds this window.
    AnimationForm = this;
    setObjectName(QStringLiteral("AnimationForm"));
    // A caller such as a test can inject its own prompts. Otherwise the window creates and owns a
    // TQtPrompts. Either way the rest of the code uses only prompts_.
    if (prompts) {
        prompts_ = prompts;
    } else {
        own_prompts_ = std::make_unique<TQtPrompts>(this);
        prompts_ = own_prompts_.get();
    }
    // The same injection applies to the clock: a null clock means the system clock, which is not
    // owned here.
    clock_ = clock ? clock : &SystemClock();
    // Every controller is made with a reference to this window and before any widget exists.
    timeline_view_ = std::make_unique<TTimeLineView>(*this);
    overlay_ = std::make_unique<TCanvasOverlay>(*this);
    canvas_tools_ = std::make_unique<TCanvasTools>(*this);
    texture_browser_ = std::make_unique<TTextureBrowser>(*this);
    canvas_drops_ = std::make_unique<TCanvasDrops>(*this);
    document_actions_ = std::make_unique<TDocumentActions>(*this);
    history_actions_ = std::make_unique<THistoryActions>(*this);
    canvas_viewer_ = std::make_unique<TCanvasViewer>(*this);
    editor_settings_ = std::make_unique<TEditorSettings>(*this);
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    resize(1280, 860);

    // Each Build method creates its widgets as children of the window; the layout code below moves
    // them into splitters and columns, so every Build must run before it.
    BuildMenus();
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(2, 2, 2, 2);
    BuildToolPanel();
    BuildCanvas();
    BuildTimeLine();
    BuildMediaPanel();
    BuildAnimationList();

    // The canvas column sits above the time-line tabs, and a 3:1 stretch gives the canvas most of
    // any height the window gains.
    auto* centre = new QSplitter(Qt::Vertical, central);
    auto* canvasArea = new QWidget(centre);
    auto* canvasColumn = new QVBoxLayout(canvasArea);
    canvasColumn->setContentsMargins(0, 0, 0, 0);
    canvasColumn->setSpacing(0);
    // SpriteMoveEdit and ScreenScrollBox were created as children of the window in BuildCanvas and
    // move here into the canvas column; the scroll box takes all the column's spare height.
    SpriteMoveEdit->setParent(canvasArea);
    ScreenScrollBox->setParent(canvasArea);
    canvasColumn->addWidget(SpriteMoveEdit);
    canvasColumn->addWidget(ScreenScrollBox, 1);
    centre->addWidget(canvasArea);
    centre->addWidget(Score_PageControl);
    centre->setStretchFactor(0, 3);
    centre->setStretchFactor(1, 1);
    // Three quarters of the height to the canvas from the start, as far as the time line lets.
    centre->setSizes({3000, 1000});

    // The texture and shape tabs sit above the animation list, sharing height 3:1 in the same way
    // as the centre splitter.
    auto* right = new QSplitter(Qt::Vertical, central);
    right->addWidget(MediaPanel);
    right->addWidget(AnimationListBox);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);

    // The browser column narrows, or folds away, for the canvas on small screens; a wider
    // window gives its room to the canvas.
    auto* columns = Named(new QSplitter(Qt::Horizontal, central), "ColumnSplitter");
    columns->addWidget(centre);
    columns->addWidget(right);
    // The canvas column cannot be collapsed; only the browser column can fold away. With stretch 1
    // against 0, any width the window gains goes to the canvas.
    columns->setCollapsible(0, false);
    columns->setStretchFactor(0, 1);
    columns->setStretchFactor(1, 0);
    // These are the starting widths; QSplitter fits the given sizes to its real width, so they
    // mostly set a ratio.
    columns->setSizes({700, 373 + 12});

    // The tool panel has a fixed width of 160 on the left, so the columns splitter takes all the
    // remaining width with stretch 1.
    ToolPanel->setParent(central);
    row->addWidget(ToolPanel);
    row->addWidget(columns, 1);
    setCentralWidget(central);

    StatusBar = Named(new TStatusBar(this), "StatusBar");
    setStatusBar(StatusBar);
    StatusBar->SetSimpleText(U("Sprite Animation Editor"));

    // Qt's default coarse timers may fire up to 5% early or late; a precise timer keeps each
    // playback tick, for example 16 ms at 60 fps, close to its interval.
    PlayTimer = Named(new QTimer(this), "PlayTimer");
    PlayTimer->setTimerType(Qt::PreciseTimer);
    SpriteMoveRepeateTimer = Named(new QTimer(this), "SpriteMoveRepeateTimer");

    // Every model notification reaches SpriteDataObserverUpdate through Guard, like the widget
    // handlers connected below.
    SpriteDataObserver.OnUpdate = [this](TObserver* sender) {
        Guard([&] { SpriteDataObserverUpdate(sender); });
    };

    SetSceneMode(false);

    // The canvas bitmap and the first view origin, with the starting zoom.
    canvas_viewer_->Start();
    // Settings are loaded after the canvas viewer has started and before any Connect call; a
    // signal emitted while the settings fill the widgets reaches no handler yet.
    editor_settings_->LoadAtStartup();

    // The connections come last, once every widget, action and controller they refer to exists.
    ConnectHandlers();
    ConnectTimeLine();
    ConnectDocumentActions();
    ConnectHistoryActions();
    ConnectCanvasTools();
    ConnectTransfers();
    ConnectEditing();
    // The filter is installed on the whole application so that it sees key and wheel events of
    // every widget; eventFilter then keeps only those whose widget belongs to this window.
    qApp->installEventFilter(this);
}

TAnimationForm::~TAnimationForm() {
    // Hidden while every control and controller still lives: the focus change it causes
    // reaches handlers that use them, which ~QWidget would run after they are gone.
    hide();
    // Detaches the observer before the members are destroyed, so it no longer has a model to
    // report from.
    SpriteDataObserver.SetModel(nullptr);
    // A newer window may already have taken the global pointer; it is cleared only when it still
    // refers to this one.
    if (AnimationForm == this)
        AnimationForm = nullptr;
}

void TAnimationForm::BuildMenus() {
    ActionMainMenuBar = menuBar();
    ActionMainMenuBar->setObjectName(QStringLiteral("ActionMainMenuBar"));

    // The "(&O)" style marks give each menu item its Alt mnemonic. The actions belong to the
    // window and are shared by the menus built below.
    ProjectFileOpen = NamedAction(this, "ProjectFileOpen", "開く(&O)...", QKeySequence(Qt::CTRL | Qt::Key_O));
    ProjectFileSaveAs = NamedAction(this, "ProjectFileSaveAs", "名前を付けて保存(&Z)");
    AddImageFileOpen = NamedAction(this, "AddImageFileOpen", "画像ファイルを追加する(&G)...");
    AddAnimationAction = NamedAction(this, "AddAnimationAction", "アニメーションの追加(&I)");
    PSDImportFileOpen = NamedAction(this, "PSDImportFileOpen", "PSDをアニメへインポート(&P)");
    NumberBmpFileSaveAs = NamedAction(this, "NumberBmpFileSaveAs", "連番BMP書き出し(&M)");
    NumberPNGFileSaveAs = NamedAction(this, "NumberPNGFileSaveAs", "連番PNG+TXT書き出し");
    BGImageFileOpen = NamedAction(this, "BGImageFileOpen", "背景画像を開く(&B)...", QKeySequence(Qt::CTRL | Qt::Key_B));
    UndoAction = NamedAction(this, "UndoAction", "アンドゥ(&U)", QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoAction = NamedAction(this, "RedoAction", "リドゥ(&R)", QKeySequence(Qt::CTRL | Qt::Key_Y));
    // The desktop's usual redo key as well: the window keeps it from every box.
    RedoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // Both actions start disabled, since a new window has no history to step through yet.
    UndoAction->setEnabled(false);
    RedoAction->setEnabled(false);
    CopyAction = NamedAction(this, "CopyAction", "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteAction = NamedAction(this, "PasteAction", "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V));
    ToggleShowGridAction = NamedAction(this, "ToggleShowGridAction", "グリッドの表示(&G)");
    // The grid action is checkable, but its handler at the end of ConnectHandlers undoes Qt's own
    // flip of the mark and leaves the toggling to ToggleShowGridActionExecute.
    ToggleShowGridAction->setCheckable(true);

    QMenu* file = ActionMainMenuBar->addMenu(U("ファイル(&F)"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(ProjectFileOpen);
    file->addAction(ProjectFileSaveAs);
    file->addSeparator();
    file->addAction(AddImageFileOpen);
    file->addAction(AddAnimationAction);
    file->addAction(PSDImportFileOpen);
    file->addAction(NumberBmpFileSaveAs);
    file->addAction(NumberPNGFileSaveAs);
    file->addAction(BGImageFileOpen);
    QMenu* edit = ActionMainMenuBar->addMenu(U("編集(&E)"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    edit->addAction(UndoAction);
    edit->addAction(RedoAction);
    edit->addSeparator();
    edit->addAction(CopyAction);
    edit->addAction(PasteAction);
    QMenu* view = ActionMainMenuBar->addMenu(U("表示(&V)"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    view->addAction(ToggleShowGridAction);
}

void TAnimationForm::BuildToolPanel() {
    ToolPanel = Named(new QWidget(this), "ToolPanel");
    auto* column = new QVBoxLayout(ToolPanel);
    column->setContentsMargins(2, 2, 2, 2);

    auto* tools = new QActionGroup(ToolPanel);
    (void)tools;
    // Auto-exclusive buttons exclude each other among siblings with the same parent; all four are
    // children of ToolPanel, so checking one unchecks the rest and exactly one tool stays active,
    // starting with move.
    auto tool = [&](const char* name, const char* text) {
        auto* b = Named(new QToolButton(ToolPanel), name);
        b->setText(QString::fromUtf8(text));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setMinimumWidth(64);
        return b;
    };
    MoveSpriteSpeedButton = tool("MoveSpriteSpeedButton", "移動");
    ScaleSpriteSpeedButton = tool("ScaleSpriteSpeedButton", "拡縮");
    RotateSpriteSpeedButton = tool("RotateSpriteSpeedButton", "回転");
    PivotSpriteSpeedButton = tool("PivotSpriteSpeedButton", "中心");
    MoveSpriteSpeedButton->setChecked(true);
    auto* toolGrid = new QGridLayout();
    toolGrid->addWidget(MoveSpriteSpeedButton, 0, 0);
    toolGrid->addWidget(ScaleSpriteSpeedButton, 0, 1);
    toolGrid->addWidget(RotateSpriteSpeedButton, 1, 0);
    toolGrid->addWidget(PivotSpriteSpeedButton, 1, 1);
    column->addLayout(toolGrid);

    ScreenWidth_NumberEdit = Named(new TNumberEdit(ToolPanel), "ScreenWidth_NumberEdit");
    ScreenHeight_NumberEdit = Named(new TNumberEdit(ToolPanel), "ScreenHeight_NumberEdit");
    ScreenWidth_NumberEdit->SetWidestValue(99999);
    ScreenHeight_NumberEdit->SetWidestValue(99999);
    auto* sizeRow = new QGridLayout();
    sizeRow->addWidget(new QLabel(U("幅"), ToolPanel), 0, 0);
    sizeRow->addWidget(ScreenWidth_NumberEdit, 0, 1);
    sizeRow->addWidget(new QLabel(U("高さ"), ToolPanel), 1, 0);
    sizeRow->addWidget(ScreenHeight_NumberEdit, 1, 1);
    column->addLayout(sizeRow);

    // The default zoom is index 1, which is 200%.
    ScaleComboBox = Combo(ToolPanel, "ScaleComboBox", {"100%", "200%", "400%", "800%"});
    ScaleComboBox->setCurrentIndex(1);
    column->addWidget(ScaleComboBox);

    // The grid size box is editable but never inserts typed text as a new item. Its start text "1"
    // is set before the handlers are connected, and textEdited fires only for user typing in any
    // case.
    GridSize_ComboBox = Combo(ToolPanel, "GridSize_ComboBox", {"1", "2", "4", "8", "16", "32"});
    GridSize_ComboBox->setEditable(true);
    GridSize_ComboBox->setInsertPolicy(QComboBox::NoInsert);
    GridSize_ComboBox->setEditText(U("1"));
    column->addWidget(GridSize_ComboBox);

    auto button = [&](const char* name, const char* text) {
        auto* b = Named(new QPushButton(QString::fromUtf8(text), ToolPanel), name);
        b->setMaximumWidth(40);
        return b;
    };
    BG_UpButton = button("BG_UpButton", "↑");
    BG_DownButton = button("BG_DownButton", "↓");
    BG_LeftButton = button("BG_LeftButton", "←");
    BG_RightButton = button("BG_RightButton", "→");
    BG_CenterButton = button("BG_CenterButton", "中心");
    // The background buttons form a cross in a 3×3 grid, with centre in the middle cell.
    auto* pad = new QGridLayout();
    pad->addWidget(BG_UpButton, 0, 1);
    pad->addWidget(BG_LeftButton, 1, 0);
    pad->addWidget(BG_CenterButton, 1, 1);
    pad->addWidget(BG_RightButton, 1, 2);
    pad->addWidget(BG_DownButton, 2, 1);
    column->addLayout(pad);

    RotateThresholdComboBox = Combo(ToolPanel, "RotateThresholdComboBox",
                                    {"なし", "5°", "10°", "15°", "22.5°", "30°", "45°", "60°", "90°"});
    // Index 0 is the first item, "なし".
    RotateThresholdComboBox->setCurrentIndex(0);
    column->addWidget(RotateThresholdComboBox);

    FrameGuide_CheckBox = Named(new QCheckBox(U("表示"), ToolPanel), "FrameGuide_CheckBox");
    FrameGuide_CheckBox->setChecked(true);
    column->addWidget(FrameGuide_CheckBox);
    column->addStretch(1);
    // The fixed width matches the 160 the layout leaves for the panel beside the columns splitter.
    ToolPanel->setFixedWidth(160);
}

void TAnimationForm::BuildCanvas() {
    // The edit is read-only and zero pixels high but takes strong focus; a press on LinePaintBox
    // moves focus to it, so the canvas has a focus target that holds no visible text.
    SpriteMoveEdit = Named(new QLineEdit(this), "SpriteMoveEdit");
    SpriteMoveEdit->setReadOnly(true);
    SpriteMoveEdit->setFrame(false);
    SpriteMoveEdit->setFixedHeight(0);
    SpriteMoveEdit->setFocusPolicy(Qt::StrongFocus);

    ScreenScrollBox = Named(new QWidget(this), "ScreenScrollBox");
    ScreenScrollBox->setMinimumSize(64, 64);
    // Both views fill ScreenScrollBox, and eventFilter gives them its rectangle on every resize.
    // LinePaintBox is the later sibling, so Qt stacks it above ScreenImage; ScreenImage paints the
    // screen bitmap and LinePaintBox paints the composed canvas.
    ScreenImage = Named(new TCanvasView(ScreenScrollBox), "ScreenImage");
    LinePaintBox = Named(new TCanvasView(ScreenScrollBox), "LinePaintBox");
    ScreenImage->OnPaint = [this](QPainter& painter) { painter.drawImage(0, 0, canvas_viewer_->ScreenBitmap()); };
    LinePaintBox->OnPaint = [this](QPainter& painter) {
        Guard([&] { painter.drawImage(0, 0, canvas_viewer_->ComposedCanvas()); });
    };
    LinePaintBox->OnMousePress = [this](QMouseEvent*) { SpriteMoveEdit->setFocus(Qt::MouseFocusReason); };
    // The filter exists only for the box's Resize events, which resize both views and then call
    // ScreenScrollBoxResize.
    ScreenScrollBox->installEventFilter(this);
}

void TAnimationForm::BuildMediaPanel() {
    MediaPanel = Named(new QWidget(this), "MediaPanel");
    auto* column = new QVBoxLayout(MediaPanel);
    column->setContentsMargins(0, 0, 0, 0);
    MediaPageControl = Named(new QTabWidget(MediaPanel), "MediaPageControl");
    // Tab pages are created without a parent; addTab takes them into the tab widget.
    Cell_TabSheet = Named(new QWidget(), "Cell_TabSheet");
    auto* cells = new QVBoxLayout(Cell_TabSheet);
    cells->setContentsMargins(0, 0, 0, 0);
    MediaInfo_Label = Named(new QLabel(U("Empty"), Cell_TabSheet), "MediaInfo_Label");
    MediaDrawGrid = Named(new TDrawGrid(Cell_TabSheet), "MediaDrawGrid");
    // The media grid starts at 7 columns by 43 rows of 48×68 cells, with no fixed header row or
    // column.
    MediaDrawGrid->SetFixedCols(0);
    MediaDrawGrid->SetFixedRows(0);
    MediaDrawGrid->SetDefaultColWidth(48);
    MediaDrawGrid->SetDefaultRowHeight(68);
    MediaDrawGrid->SetColCount(7);
    MediaDrawGrid->SetRowCount(43);
    cells->addWidget(MediaInfo_Label);
    cells->addWidget(MediaDrawGrid, 1);
    MediaPageControl->addTab(Cell_TabSheet, U("画像"));
    Shape_TabSheet = Named(new QWidget(), "Shape_TabSheet");
    auto* shapes = new QHBoxLayout(Shape_TabSheet);
    PolygonShape = Named(new QToolButton(Shape_TabSheet), "PolygonShape");
    PolygonShape->setToolTip(U("ポリゴン"));
    PolygonShape->setFixedSize(48, 48);
    shapes->addWidget(PolygonShape, 0, Qt::AlignLeft | Qt::AlignTop);
    MediaPageControl->addTab(Shape_TabSheet, U("シェイプ/フィルタ"));
    column->addWidget(MediaPageControl);
    // Resizes of the panel or the grid reach MediaPanelResize through eventFilter.
    MediaPanel->installEventFilter(this);
    MediaDrawGrid->installEventFilter(this);
}

void TAnimationForm::BuildTimeLine() {
    Score_PageControl = Named(new QTabWidget(this), "Score_PageControl");
    TimeLine_TabSheet = Named(new QWidget(), "TimeLine_TabSheet");
    auto* column = new QVBoxLayout(TimeLine_TabSheet);
    column->setContentsMargins(2, 2, 2, 2);

    auto* play = new QHBoxLayout();
    Play_Button = Named(new QPushButton(U("Play"), TimeLine_TabSheet), "Play_Button");
    CurrentFrame_NumberEdit = Named(new TNumberEdit(TimeLine_TabSheet), "CurrentFrame_NumberEdit");
    CurrentFrame_NumberEdit->SetWidestValue(3600);
    AnimationLoopCheckBox = Named(new QCheckBox(U("ループ"), TimeLine_TabSheet), "AnimationLoopCheckBox");
    AnimationLoopCheckBox->setChecked(true);
    // Playback starts at index 1, 30 fps, with looping on.
    FPS_ComboBox = Combo(TimeLine_TabSheet, "FPS_ComboBox", {"60", "30", "20", "15"});
    FPS_ComboBox->setCurrentIndex(1);
    play->addWidget(Play_Button);
    play->addWidget(CurrentFrame_NumberEdit);
    play->addWidget(AnimationLoopCheckBox);
    play->addWidget(FPS_ComboBox);

    AlphaBlendRatioLabel = Named(new QLabel(U("不透明度 ( 0 - 255 )"), TimeLine_TabSheet), "AlphaBlendRatioLabel");
    AlphaBlendRatioNumberEdit = Named(new TNumberEdit(TimeLine_TabSheet), "AlphaBlendRatioNumberEdit");
    AlphaBlendRatioNumberEdit->SetText(U("255"));
    AlphaBlendRatioNumberEdit->SetValue(255);
    AlphaBlendRatioNumberEdit->SetWidestValue(255);
    RotAngle_Label = Named(new QLabel(U("角度 (x10)"), TimeLine_TabSheet), "RotAngle_Label");
    RotAngle_NumberEdit = Named(new TNumberEdit(TimeLine_TabSheet), "RotAngle_NumberEdit");
    RotAngle_NumberEdit->SetWidestValue(-36000);
    ResetPivot_Button = Named(new QPushButton(U("中心リセット"), TimeLine_TabSheet), "ResetPivot_Button");
    VisibleKey_CheckBox = Named(new QCheckBox(U("表示"), TimeLine_TabSheet), "VisibleKey_CheckBox");
    HFlip_CheckBox = Named(new QCheckBox(U("水平反転"), TimeLine_TabSheet), "HFlip_CheckBox");
    VFlip_CheckBox = Named(new QCheckBox(U("垂直反転"), TimeLine_TabSheet), "VFlip_CheckBox");
    SpriteUserData_Label = Named(new QLabel(U("スプライトタグ"), TimeLine_TabSheet), "SpriteUserData_Label");
    SpriteUserData_NumberEdit = Named(new TNumberEdit(TimeLine_TabSheet), "SpriteUserData_NumberEdit");
    SpriteUserData_NumberEdit->SetWidestValue(INT32_MIN);
    SpriteDrawOpType_ComboBox =
        Combo(TimeLine_TabSheet, "SpriteDrawOpType_ComboBox",
              {"通常", "覆い焼き(リニア)", "焼き込み(リニア)", "乗算", "スクリーン", "オーバーレイ", "ハードライト",
               "ソフトライト", "覆い焼きカラー", "焼き込みカラー", "比較(明)", "比較(暗)", "差の絶対値", "除外"});
    SpriteHandlingType_ComboBox = Combo(TimeLine_TabSheet, "SpriteHandlingType_ComboBox",
                                        {"通常 - アルファ有", "不透明 - アルファ無", "マスク", "置換マップ"});
    SpriteInterpolationFilter_ComboBox =
        Combo(TimeLine_TabSheet, "SpriteInterpolationFilter_ComboBox", {"近傍点", "バイリニア"});
    // Three short rows, so the time line fits a narrow window.
    auto* keys = new QHBoxLayout();
    keys->addWidget(AlphaBlendRatioLabel);
    keys->addWidget(AlphaBlendRatioNumberEdit);
    keys->addSpacing(8);
    keys->addWidget(RotAngle_Label);
    keys->addWidget(RotAngle_NumberEdit);
    keys->addWidget(ResetPivot_Button);
    keys->addStretch(1);
    // The play row also takes the visible and flip boxes after a 12-pixel gap, so only three rows
    // of controls sit above the grid.
    play->addSpacing(12);
    play->addWidget(VisibleKey_CheckBox);
    play->addWidget(HFlip_CheckBox);
    play->addWidget(VFlip_CheckBox);
    play->addStretch(1);
    auto* sprite = new QHBoxLayout();
    sprite->addWidget(SpriteUserData_Label);
    sprite->addWidget(SpriteUserData_NumberEdit);
    sprite->addWidget(SpriteDrawOpType_ComboBox);
    sprite->addWidget(SpriteHandlingType_ComboBox);
    sprite->addWidget(SpriteInterpolationFilter_ComboBox);
    sprite->addStretch(1);
    column->addLayout(play);
    column->addLayout(keys);
    column->addLayout(sprite);

    // The grid has 3601 columns: the fixed name column and 3600 frame columns. It has 51 rows: the
    // fixed header row and 50 rows below it.
    TimeListGrid = Named(new TDrawGrid(TimeLine_TabSheet), "TimeListGrid");
    TimeListGrid->SetDefaultRowHeight(16);
    TimeListGrid->SetColCount(3601);
    TimeListGrid->SetRowCount(51);
    TimeListGrid->SetFixedCols(1);
    TimeListGrid->SetFixedRows(1);
    // The header row's height comes from timeline_view_, which is why that view is made early in
    // the constructor.
    TimeListGrid->SetRowHeight(0, timeline_view_->HeaderHeight());
    // Every frame column 8 pixels wide, the layer names 256.
    TimeListGrid->SetDefaultColWidth(8);
    TimeListGrid->SetColWidth(0, 256);
    // Its cell painter draws every line itself.
    TimeListGrid->SetGridLineWidth(0);
    column->addWidget(TimeListGrid, 1);
    Score_PageControl->addTab(TimeLine_TabSheet, U("タイムライン"));
    // Room for the three rows of controls and a few layers.
    Score_PageControl->setMinimumHeight(280);

    // The popup's actions are children of the menu, so they are destroyed with it.
    TimeList_PopupMenu = Named(new QMenu(this), "TimeList_PopupMenu");
    MI_DeleteSprite = NamedAction(TimeList_PopupMenu, "MI_DeleteSprite", "削除(&D)");
    MI_AddKeyFrame = NamedAction(TimeList_PopupMenu, "MI_AddKeyFrame", "キーフレームの追加(&A)");
    MI_DelKeyFrame = NamedAction(TimeList_PopupMenu, "MI_DelKeyFrame", "キーフレームの削除(&R)");
    MI_AddMarker = NamedAction(TimeList_PopupMenu, "MI_AddMarker", "フレームにマーカーを付ける(&M)");
    MI_DelMarker = NamedAction(TimeList_PopupMenu, "MI_DelMarker", "マーカーを削除する(&N)");
    TimeList_PopupMenu->addActions({MI_DeleteSprite, MI_AddKeyFrame, MI_DelKeyFrame, MI_AddMarker, MI_DelMarker});
}

void TAnimationForm::BuildAnimationList() {
    AnimationListBox = Named(new QListWidget(this), "AnimationListBox");
    AnimationList_PopupMenu = Named(new QMenu(this), "AnimationList_PopupMenu");
    MI_AddAmination = NamedAction(AnimationList_PopupMenu, "MI_AddAmination", "アニメーションの追加(&I)");
    MI_DelAnimation = NamedAction(AnimationList_PopupMenu, "MI_DelAnimation", "アニメーションの削除(&D)");
    MI_RenameAnimation = NamedAction(AnimationList_PopupMenu, "MI_RenameAnimation", "アニメーションの名前の変更(&N)");
    AnimationList_PopupMenu->addActions({MI_AddAmination, MI_DelAnimation, MI_RenameAnimation});
    // The list's add item only triggers AddAnimationAction, so both the menu bar and the popup run
    // whatever that one action is connected to.
    connect(MI_AddAmination, &QAction::triggered, AddAnimationAction, &QAction::trigger);
}

void TAnimationForm::ConnectHandlers() {
    // activated fires only for a user's pick, not for setCurrentIndex, so the window's own changes
    // of these boxes call no handler.
    connect(ScaleComboBox, qOverload<int>(&QComboBox::activated), this,
            [this](int) { Guard([&] { ScaleComboBoxSelect(); }); });
    connect(BG_UpButton, &QPushButton::clicked, this, [this] { Guard([&] { BG_UpButtonClick(); }); });
    connect(BG_DownButton, &QPushButton::clicked, this, [this] { Guard([&] { BG_DownButtonClick(); }); });
    connect(BG_LeftButton, &QPushButton::clicked, this, [this] { Guard([&] { BG_LeftButtonClick(); }); });
    connect(BG_RightButton, &QPushButton::clicked, this, [this] { Guard([&] { BG_RightButtonClick(); }); });
    connect(BG_CenterButton, &QPushButton::clicked, this, [this] { Guard([&] { BG_CenterButtonClick(); }); });
    connect(BGImageFileOpen, &QAction::triggered, this, [this] { Guard([&] { BGImageFileOpenExecute(); }); });
    // Typed text and picked items only; the window's own changes of the text are silent.
    connect(GridSize_ComboBox->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString&) { Guard([&] { GridSize_ComboBoxChange(); }); });
    connect(GridSize_ComboBox, qOverload<int>(&QComboBox::activated), this,
            [this](int) { Guard([&] { GridSize_ComboBoxChange(); }); });
    connect(ToggleShowGridAction, &QAction::triggered, this, [this](bool checked) {
        // The action has already flipped its own mark; the handler does the flipping.
        ToggleShowGridAction->setChecked(!checked);
        Guard([&] { ToggleShowGridActionExecute(); });
    });
    connect(RotateThresholdComboBox, qOverload<int>(&QComboBox::activated), this,
            [this](int) { Guard([&] { RotateThresholdComboBoxChange(); }); });
    // toggled fires for programmatic setChecked too, unlike the combo box signals above, so any
    // later setChecked on this box runs the handler; the one at construction happened before this
    // connection.
    connect(FrameGuide_CheckBox, &QCheckBox::toggled, this,
            [this](bool) { Guard([&] { FrameGuide_CheckBoxClick(); }); });
}

// ---- start-up and document callbacks ----

void TAnimationForm::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; FormShow runs only for the application's own show.
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        Guard([&] { FormShow(); });
}

// The screen is resized first because CenteredOrigin is computed from its new size; the
// animation's values are shown after that.
void TAnimationForm::FormShow() {
    canvas_viewer_->ResizeScreen();
    canvas_viewer_->SetOrigin(canvas_viewer_->CenteredOrigin());
    UpdateForAnimation();
}

// The window ends on layer 0 at frame 0. The screen size boxes change only when an animation is
// current; otherwise they keep their last values.
void TAnimationForm::UpdateForAnimation() {
    SetLayer(1);
    SetFrame(0);
    SetLayer(0);
    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    if (animation) {
        ScreenWidth_NumberEdit->SetValue(std::int32_t(animation->rect.Width()));
        ScreenHeight_NumberEdit->SetValue(std::int32_t(animation->rect.Height()));
    }
    ShowCaption();
}

void TAnimationForm::ShowCaption() { setWindowTitle(QString::fromStdString(Caption())); }

std::string TAnimationForm::Caption() const {
    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    // "無名" is the window title used while no document has an animation.
    if (!animation)
        return ApplicationTitle() + " - 無名";
    return ApplicationTitle() + " - " + animation->GetAnimationName();
}

void TAnimationForm::SpriteDataObserverUpdate(TObserver*) {
    // Any drag still in progress is cancelled before the views refresh from the changed document.
    canvas_tools_->CancelDrag();
    texture_browser_->UpdateRowCount();
    if (!document_actions_->SceneMode())
        MediaDrawGrid->viewport()->repaint();
    if (SpriteDataModule) {
        if (CSpriteAnimation* animation = SpriteDataModule->Animations.Current())
            animation->PurgeMissingCells();
    }
    RefreshAnimationList();
    TimeListGrid->viewport()->update();
    RedrawScreen();
    // A new document or animation leaves nothing of the old one on show.
    ShowCurrentSprite();
}

// The window stays on screen through a switch; what showing it again did runs at the end.
void TAnimationForm::BeginAnimationSwitch() {}

// Because the window stays visible through a switch, no show event arrives, so FormShow is called
// directly.
void TAnimationForm::EndAnimationSwitch() { FormShow(); }

void TAnimationForm::MediaPanelResize() { texture_browser_->MediaPanelResize(); }

namespace {

// The keys of the document's Undo and Redo, and the text-undo keys a box would take.
bool IsHistoryKey(const QKeyEvent& key, const QAction* undo, const QAction* redo) {
    // The test covers the actions' own shortcut lists, which include Ctrl+Shift+Z for redo, and
    // the platform's standard undo and redo keys, which a text box would otherwise handle itself.
    const QKeySequence pressed(key.keyCombination());
    return undo->shortcuts().contains(pressed) || redo->shortcuts().contains(pressed) ||
           key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo);
}

}  // namespace

bool TAnimationForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        // Wherever the focus is in this window, Undo and Redo are the document's: a box
        // would otherwise claim the keys for its own text history.
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Only widgets in this window are affected; a box in a separate dialog window keeps its
        // own text undo.
        if (widget && widget->window() == this && IsHistoryKey(*key, UndoAction, RedoAction)) {
            // An override left unaccepted lets the shortcut reach the action; a key press
            // that still arrives (its action disabled) goes nowhere.
            if (event->type() == QEvent::ShortcutOverride)
                key->ignore();
            else
                key->accept();
            // The event is consumed here either way, so the focused widget never sees these keys.
            return true;
        }
    }
    if (event->type() == QEvent::Resize) {
        if (watched == ScreenScrollBox) {
            // Both stacked views always cover the whole box.
            ScreenImage->setGeometry(ScreenScrollBox->rect());
            LinePaintBox->setGeometry(ScreenScrollBox->rect());
            Guard([&] { ScreenScrollBoxResize(); });
        } else if (watched == MediaPanel || watched == MediaDrawGrid) {
            Guard([&] { MediaPanelResize(); });
        }
        // Resize events are only observed here; returning false lets the watched widget handle its
        // own resize as usual.
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // The vertical delta is used when there is one, and the horizontal delta otherwise. A
            // negative value, meaning a turn toward the user, counts as wheel-down.
            const int dy = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
            if (dy == 0)
                return false;
            bool handled = false;
            Guard([&] {
                handled = dy < 0 ? FormMouseWheelDown(wheel->modifiers()) : FormMouseWheelUp(wheel->modifiers());
            });
            // Only a wheel step that a handler used is accepted and stopped here; any other step
            // goes on to the widget under the pointer, so lists and grids still scroll.
            if (handled) {
                wheel->accept();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

