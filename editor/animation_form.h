// The main window: canvas, tool panel, texture browser, time line and animation list.
// Control names are those the handlers refer to; handlers keep the names of their events.
#pragma once

#include <QImage>
#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/command.h"
#include "document/main_window_link.h"
#include "editor/exception_guard.h"
#include "document/model_observer.h"
#include "imagelib/image.h"
#include "platform/types.h"

// Forward declarations keep the Qt widget headers and the editor's controller headers out of every
// file that includes this one. That works because each member below that uses these types is a
// pointer, a reference or a unique_ptr, so the complete type is needed only where it is
// dereferenced or destroyed.
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QWheelEvent;
class QPainter;
class QPoint;
class QRect;
struct TFileDialogOptions;
class TDocumentActions;
class THistoryActions;
class CSpriteAnimation;
class CSpriteBase;
class TClock;
class TDrawGrid;
class TNumberEdit;
class TStatusBar;
class TPrompts;
class TCanvas;
class TCanvasView;
class TCanvasDrops;
class TCanvasOverlay;
class TCanvasTools;
class TCanvasViewer;
class TEditorSettings;
class TTextureBrowser;
class CDragObject;
class TClipboardActions;
class TClipboardComponent;
class TFrameExport;
class TTimeLineDrags;
// A scoped enum can be declared without its enumerators because its underlying type defaults to
// int; the drag-over handler takes it by value on that basis.
enum class TDragState;
class TKeyEditors;
class TMarkerSet_Form;
class TPlayback;
class TPolyColorForm;
class TTimeLineActions;
class TTimeLineView;
class QCloseEvent;

// Declared ahead of its body so the global pointer below can name the type.
class TAnimationForm;
// The one main window; set at the start of its construction.
extern TAnimationForm* AnimationForm;

// Besides being the Qt main window, the form implements the main-window link interface; the five
// override members in the callbacks section come from that base, since QMainWindow declares none
// of them. Controls are public raw pointers the handlers reach directly, while the work is split
// across controllers the form owns through unique_ptr members.
class TAnimationForm : public QMainWindow, public IMainWindowLink {
    Q_OBJECT
public:
    // Prompts and clock default to the real dialogs and the system clock; tests pass their own.
    explicit TAnimationForm(TPrompts* prompts = nullptr, TClock* clock = nullptr,
                            QWidget* parent = nullptr);
    // Defined out of line because the unique_ptr members hold incomplete types here, and deleting
    // them needs the complete types.
    ~TAnimationForm() override;

    // ---- state shared by the handlers ----

    TObserver SpriteDataObserver;

    // ---- controls ----
    QMenuBar* ActionMainMenuBar = nullptr;
    // Every control pointer starts null, so any handler that touches a control needs it assigned
    // first.
    QAction* ProjectFileOpen = nullptr;
    QAction* ProjectFileSaveAs = nullptr;
    QAction* AddImageFileOpen = nullptr;
    QAction* AddAnimationAction = nullptr;
    QAction* PSDImportFileOpen = nullptr;
    QAction* NumberBmpFileSaveAs = nullptr;
    QAction* NumberPNGFileSaveAs = nullptr;
    QAction* BGImageFileOpen = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* ToggleShowGridAction = nullptr;

    QWidget* ToolPanel = nullptr;
    QToolButton* MoveSpriteSpeedButton = nullptr;
    QToolButton* ScaleSpriteSpeedButton = nullptr;
    QToolButton* RotateSpriteSpeedButton = nullptr;
    QToolButton* PivotSpriteSpeedButton = nullptr;
    TNumberEdit* ScreenWidth_NumberEdit = nullptr;
    TNumberEdit* ScreenHeight_NumberEdit = nullptr;
    QComboBox* ScaleComboBox = nullptr;
    QComboBox* GridSize_ComboBox = nullptr;
    QPushButton* BG_UpButton = nullptr;
    QPushButton* BG_DownButton = nullptr;
    QPushButton* BG_LeftButton = nullptr;
    QPushButton* BG_RightButton = nullptr;
    QPushButton* BG_CenterButton = nullptr;
    QComboBox* RotateThresholdComboBox = nullptr;
    QCheckBox* FrameGuide_CheckBox = nullptr;

    QLineEdit* SpriteMoveEdit = nullptr;
    QWidget* ScreenScrollBox = nullptr;
    // Two separate canvas views: the screen image is the target of the drag-over and drop
    // handlers, and the line paint box is the target of the paint and mouse handlers.
    TCanvasView* ScreenImage = nullptr;
    TCanvasView* LinePaintBox = nullptr;

    QWidget* MediaPanel = nullptr;
    QTabWidget* MediaPageControl = nullptr;
    QWidget* Cell_TabSheet = nullptr;
    QLabel* MediaInfo_Label = nullptr;
    TDrawGrid* MediaDrawGrid = nullptr;
    QWidget* Shape_TabSheet = nullptr;
    QToolButton* PolygonShape = nullptr;

    QTabWidget* Score_PageControl = nullptr;
    QWidget* TimeLine_TabSheet = nullptr;
    QPushButton* Play_Button = nullptr;
    TNumberEdit* CurrentFrame_NumberEdit = nullptr;
    QCheckBox* AnimationLoopCheckBox = nullptr;
    QComboBox* FPS_ComboBox = nullptr;
    QLabel* AlphaBlendRatioLabel = nullptr;
    TNumberEdit* AlphaBlendRatioNumberEdit = nullptr;
    QLabel* RotAngle_Label = nullptr;
    TNumberEdit* RotAngle_NumberEdit = nullptr;
    QPushButton* ResetPivot_Button = nullptr;
    QCheckBox* VisibleKey_CheckBox = nullptr;
    QCheckBox* HFlip_CheckBox = nullptr;
    QCheckBox* VFlip_CheckBox = nullptr;
    QLabel* SpriteUserData_Label = nullptr;
    TNumberEdit* SpriteUserData_NumberEdit = nullptr;
    QComboBox* SpriteDrawOpType_ComboBox = nullptr;
    QComboBox* SpriteHandlingType_ComboBox = nullptr;
    QComboBox* SpriteInterpolationFilter_ComboBox = nullptr;
    TDrawGrid* TimeListGrid = nullptr;

    QListWidget* AnimationListBox = nullptr;
    QMenu* AnimationList_PopupMenu = nullptr;
    QAction* MI_AddAmination = nullptr;
    QAction* MI_DelAnimation = nullptr;
    QAction* MI_RenameAnimation = nullptr;

    TStatusBar* StatusBar = nullptr;
    QMenu* TimeList_PopupMenu = nullptr;
    QAction* MI_DeleteSprite = nullptr;
    QAction* MI_AddKeyFrame = nullptr;
    QAction* MI_DelKeyFrame = nullptr;
    QAction* MI_AddMarker = nullptr;
    QAction* MI_DelMarker = nullptr;
    // Each timer has one handler named after it, PlayTimerTimer and SpriteMoveRepeateTimerTimer.
    QTimer* PlayTimer = nullptr;
    QTimer* SpriteMoveRepeateTimer = nullptr;
    TMarkerSet_Form* MarkerSet_Form = nullptr;
    TPolyColorForm* PolyColorForm = nullptr;

    // ---- start-up and document callbacks ----
    void FormShow();
    void UpdateForAnimation();
    // Receives the observer that fired, which pairs this handler with the SpriteDataObserver
    // member above.
    void SpriteDataObserverUpdate(TObserver* sender);
    void SyncCurrentAnimation() override;
    void UpdateUndoRedoActions() override;
    void BeginAnimationSwitch() override;
    void EndAnimationSwitch() override;
    void SetSceneMode(bool scene);
    void RefreshAnimationList();
    void ScreenScrollBoxResize();
    void MediaPanelResize();
    // Builds the caption text and returns it by value without changing the form; ShowCaption is
    // the member that puts it on the window.
    std::string Caption() const;
    // The caption names the current animation as it is now.
    void ShowCaption();

    // ---- time line: current frame and layer, lookups, the grid (animation_form_timeline.cpp;
    // these forward to the controller) ----
    TTimeLineView& TimeLine() { return *timeline_view_; }
    void SetFrame(int frame);
    void SetLayer(int layer);
    CSpriteBase* SpriteAtLayer(int layer) const;
    CSpriteBase* CurrentSprite() const;
    bool HasSpriteAt(int layer) const;
    int SpriteStateAt(int layer, int frame) const;
    // Layer = row - 1 and frame = column - 1 of the cell under a point of the grid's
    // viewport; -2 in both outside every cell. Either output may be null.
    void GridCellAt(int x, int y, int* layer, int* frame) const;
    int LayerAt(int x, int y) const;
    bool DeleteLayer(int layer);
    // The destination layer comes first and the source second, the reverse of a from-to reading.
    int MoveLayer(int to, int from);
    void ShowSpriteInfo(CSpriteBase* sprite);
    void ShowSpriteUserData();
    // Every display of the current sprite (the key-frame editors, the tag, the status
    // text) takes the model's values at the current frame, after any change to them.
    void ShowCurrentSprite();
    void TimeListGridDrawCell(QPainter& painter, int column, int row, const QRect& rect);
    void TimeListGridMouseDown(Qt::MouseButton button, const QPoint& point);
    void TimeListGridKeyUp(int key);
    void Score_PageControlChange();

    // ---- animation list and document actions (editor/document_actions.cpp; these forward) ----
    TDocumentActions& DocumentActions() { return *document_actions_; }
    void AddAnimationActionExecute();
    void AnimationListBoxDblClick();
    // Shows the popup at the global point; answers whether rename and delete were offered.
    bool AnimationListBoxMouseUp(Qt::MouseButton button, const QPoint& globalPoint);
    void MI_DelAnimationClick();
    void MI_RenameAnimationClick();
    void ProjectFileOpenExecute();
    void ProjectFileOpenAccept(const std::string& path);
    // Takes a path directly, apart from the dialog's accept handler, so a project can be opened
    // without going through the dialog.
    void OpenProject(const std::string& path);
    // Takes the dialog options by non-const reference, so it can adjust them before the save
    // dialog is shown.
    void ProjectFileSaveAsBeforeExecute(TFileDialogOptions& options);
    void ProjectFileSaveAsExecute();
    void ProjectFileSaveAsAccept(const std::string& path);
    void PSDImportFileOpenExecute();
    void PSDImportFileOpenAccept(const std::string& path);

    // ---- time-line drags, clipboard, frame export (animation_form_transfer.cpp) ----
    TClipboardComponent* KeyFrame_Clipboard = nullptr;
    TClipboardComponent* Sprite_Clipboard = nullptr;
    // These accessors dereference their unique_ptr without a check, so they are valid only while
    // the controller exists.
    TTimeLineDrags& TimeLineDrags() { return *timeline_drags_; }
    TFrameExport& FrameExport() { return *frame_export_; }
    bool TimeListGridStartDrag();
    // The source is identified by a class-name string, and the drag state tells which phase of the
    // drag the call belongs to.
    bool TimeListGridDragOver(const std::string& sourceClass, int x, int y, TDragState state);
    void TimeListGridDragDrop(const std::string& sourceClass, int x, int y);
    void TimeListGridEndDrag();
    void EditCopyKeyFrameExecute();
    void EditPasteKeyFrameExecute();
    void NumberBmpFileSaveAsAccept(const std::string& path);
    void NumberPNGFileSaveAsAccept(const std::string& path);
    void ExportPngFrames(const std::string& path);

    // ---- history (editor/history_actions.cpp; these forward) ----
    THistoryActions& HistoryActions() { return *history_actions_; }
    void PushCommand(CommandPtr command);
    void UndoActionExecute();
    void RedoActionExecute();

    // ---- canvas and view ----
    // ---- canvas and view (animation_form_canvas.cpp; these forward to the canvas viewer) ----
    TCanvasViewer& CanvasViewer() { return *canvas_viewer_; }
    int ScaleFactor() const;
    void SetScaleFactor(int factor);
    // Returns the platform TPoint type rather than a Qt point, like TrackManipulation below.
    TPoint ViewOrigin() const;
    void WrapScreenImage();
    void DrawBackground();
    void RedrawScreen();
    // The render time arrives in milliseconds as an unsigned 32-bit count.
    void ShowRenderTime(std::uint32_t ms);
    void ScaleComboBoxSelect();
    // True when the canvas had the focus and the event was taken.
    bool FormMouseWheelDown(Qt::KeyboardModifiers shift);
    bool FormMouseWheelUp(Qt::KeyboardModifiers shift);
    void BG_UpButtonClick();
    void BG_DownButtonClick();
    void BG_LeftButtonClick();
    void BG_RightButtonClick();
    void BG_CenterButtonClick();
    void BGImageFileOpenAccept(const std::string& path);
    void BGImageFileOpenExecute();

    // ---- overlay, mouse tools, texture browser and drops (editor/canvas_*.cpp,
    // editor/texture_browser.cpp; these forward to the controllers) ----
    TCanvasTools& CanvasTools() { return *canvas_tools_; }
    TTextureBrowser& TextureBrowser() { return *texture_browser_; }
    TCanvasDrops& CanvasDrops() { return *canvas_drops_; }
    void LinePaintBoxPaint(TCanvas& canvas);
    // doubleClick defaults to false, so a plain press passes only the button, modifiers and
    // position; a separate handler also takes the double click.
    void LinePaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                               bool doubleClick = false);
    void LinePaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y);
    void LinePaintBoxMouseUp(Qt::MouseButton button, int x, int y);
    void LinePaintBoxDblClick(int x, int y);
    // The rectangle is taken by non-const reference, so the call can change it in place from the
    // point.
    void TrackManipulation(TRect& rect, const TPoint& p);
    int CurrentTool() const;
    void MediaDrawGridDrawCell(QPainter& painter, int column, int row, const QRect& rect);
    // Unlike the line paint box press, this press answers with a bool; doubleClick again defaults
    // to false.
    bool MediaDrawGridMouseDown(Qt::MouseButton button, int x, int y, bool doubleClick = false);
    void MediaDrawGridEndDrag();
    void MediaDrawGridDblClick(int x, int y);
    void SelectMediaCell(int column, int row);
    void ClearDragPreview();
    // leaving defaults to false; a caller passes true when the drag leaves the screen image.
    bool ScreenImageDragOver(const CDragObject* source, int x, int y, bool leaving = false);
    void ScreenImageDragDrop(const CDragObject* source, int x, int y);
    void PlaceCellSprite(int x, int y, int n);
    void AddImageFileOpenExecute();
    void AddImageFileOpenAccept(const std::string& path);
    bool IsTextureLoaded(const std::string& path) const;
    void AddTextureFile(const std::string& path);
    // Takes every dropped path in one call, as a vector of strings.
    void WMDropFiles(const std::vector<std::string>& paths);

    // ---- settings (animation_form_settings.cpp; these forward to the settings controller) ----
    TEditorSettings& EditorSettings() { return *editor_settings_; }
    void LoadSettings();
    void SaveSettings();
    void SetGridVisible(bool visible);
    bool IsGridVisible() const;
    void SetGridSize(int size);
    bool IsGuideVisible() const;
    void GridSize_ComboBoxChange();
    void ToggleShowGridActionExecute();
    void RotateThresholdComboBoxChange();
    void FrameGuide_CheckBoxClick();

    // ---- key-frame editors, time-line actions and playback (animation_form_editing.cpp) ----
    TKeyEditors& KeyEditors() { return *key_editors_; }
    TPlayback& Playback() { return *playback_; }
    void ScreenWidth_NumberEditKeyUp(int key);
    void ScreenHeight_NumberEditKeyUp(int key);
    void AlphaBlendRatioNumberEditKeyUp(int key);
    void RotAngle_NumberEditKeyUp(int key);
    void SpriteUserData_NumberEditKeyUp(int key);
    void VisibleKey_CheckBoxClick();
    void HFlip_CheckBoxClick();
    void VFlip_CheckBoxClick();
    void ResetPivot_ButtonClick();
    void SpriteDrawOpType_ComboBoxSelect();
    void SpriteHandlingType_ComboBoxSelect();
    void SpriteInterpolationFilter_ComboBoxSelect();
    void SpriteMoveEditKeyDown(int key);
    void SpriteMoveEditKeyUp(int key);
    void SpriteMoveEditEnter();
    void SpriteMoveEditExit();
    void SpriteMoveRepeateTimerTimer();
    void Nudge();
    // Returns the snap as long double rather than int, unlike the other combo-box values read
    // here.
    long double RotationSnap() const;
    // Point in the grid's viewport; answers whether the popup was shown.
    bool TimeListGridMouseUp(Qt::MouseButton button, const QPoint& point);
    void TimeListGridDblClick(const QPoint& point);
    void MI_DeleteSpriteClick();
    void MI_AddKeyFrameClick();
    void MI_DelKeyFrameClick();
    void MI_AddMarkerClick();
    void MI_DelMarkerClick();
    void Play_ButtonClick();
    void PlayTimerTimer();
    int FrameInterval() const;
    int LastFrameColumn() const;

    // Both accessors dereference without a check, so the constructor must leave prompts_ and
    // clock_ non-null for Guard and every handler that prompts or reads time.
    TPrompts& Prompts() { return *prompts_; }
    TClock& Clock() { return *clock_; }

    // Runs a handler so that nothing it throws leaves it: the error is shown instead.
    template <class F>
    void Guard(F&& handler);

protected:
    // Installed as a filter, this sees events for watched objects before they do; returning true
    // stops an event there.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Receives the close event, so it can act before the window closes or refuse the close.
    void closeEvent(QCloseEvent* event) override;

private:
    // Build steps create the control groups named in the public section, and Connect steps wire
    // their events to the handlers. A control has to be built before it is wired, since every
    // control pointer starts null.
    void BuildMenus();
    void BuildToolPanel();
    void BuildCanvas();
    void BuildMediaPanel();
    void BuildTimeLine();
    void BuildAnimationList();
    void ConnectHandlers();
    void ConnectCanvasTools();
    void ConnectTimeLine();
    void ConnectDocumentActions();
    void ConnectHistoryActions();
    void ConnectEditing();
    void ConnectTransfers();

    // Members are destroyed in reverse declaration order, so playback_ goes first and
    // timeline_view_ last. A controller that keeps a reference to one declared above it therefore
    // never outlives it; reordering these lines changes that.
    std::unique_ptr<TTimeLineView> timeline_view_;
    std::unique_ptr<TDocumentActions> document_actions_;
    std::unique_ptr<THistoryActions> history_actions_;
    std::unique_ptr<TCanvasOverlay> overlay_;
    std::unique_ptr<TCanvasTools> canvas_tools_;
    std::unique_ptr<TTextureBrowser> texture_browser_;
    std::unique_ptr<TCanvasDrops> canvas_drops_;
    std::unique_ptr<TCanvasViewer> canvas_viewer_;
    std::unique_ptr<TEditorSettings> editor_settings_;
    // own_prompts_ holds the default prompts only when the constructor got none, and prompts_
    // points at whichever prompts are in use. There is no owning member for the clock, so clock_
    // only refers to it.
    std::unique_ptr<TPrompts> own_prompts_;
    TPrompts* prompts_ = nullptr;
    TClock* clock_ = nullptr;
    // Members are initialised in declaration order whatever order the constructor's initialiser
    // list uses, so these controllers are built after prompts_ and clock_ are set.
    std::unique_ptr<TTimeLineDrags> timeline_drags_;
    std::unique_ptr<TClipboardActions> clipboard_actions_;
    std::unique_ptr<TFrameExport> frame_export_;
    std::unique_ptr<TKeyEditors> key_editors_;
    std::unique_ptr<TTimeLineActions> timeline_actions_;
    std::unique_ptr<TPlayback> playback_;
};

// Defined in the header so each file that calls Guard with its own handler type can instantiate
// it.
template <class F>
void TAnimationForm::Guard(F&& handler) {
    // Hands the handler, forwarded as the same kind of reference it arrived as, to Guarded
    // together with the prompts it will use to show any error; this needs prompts_ to be set.
    Guarded(*prompts_, std::forward<F>(handler));
}
