/*
 * Reads and writes the window's view settings in the AnimationWindow section of the INI file the
 * data module names. Most values live in the form's own controls (the grid toggle action, the
 * threshold combo and the guide check box); only the grid size is also kept here. Each change
 * handler repaints what depends on the value and then saves every setting. While loading_ is set,
 * SaveSettings and the guide handler do nothing, so control changes made during loading never
 * write back half-read values.
 */
#include "editor/editor_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/canvas_view.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "platform/ini_file.h"

namespace {
constexpr const char* kSection = "AnimationWindow";
}

// loading_ is cleared on the way out even when reading throws, so later saves are not blocked, and
// the exception goes on to the caller.
void TEditorSettings::LoadAtStartup() {
    loading_ = true;
    try {
        LoadSettings();
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
}

void TEditorSettings::LoadSettings() {
    TCanvasViewer& viewer = form_.CanvasViewer();
    const TIniFile ini(TSpriteDataModule::IniFileName());
    SetGridVisible(ini.ReadBool(kSection, "GridVisibility", false));
    SetGridSize(ini.ReadInteger(kSection, "GridSize", 1));
    viewer.SetScaleFactor(ini.ReadInteger(kSection, "ScreenScale", 2));
    viewer.SetBackgroundOffset(TPoint(ini.ReadInteger(kSection, "BGImageOffsetX", 0),
                                      ini.ReadInteger(kSection, "BGImageOffsetY", 0)));
    QComboBox* threshold_box = form_.RotateThresholdComboBox;
    const int threshold = ini.ReadInteger(kSection, "RotateThreshold", 0);
    // A stored index outside the combo's items clears the selection instead of picking an item.
    threshold_box->setCurrentIndex(threshold >= 0 && threshold < threshold_box->count() ? threshold : -1);
    form_.FrameGuide_CheckBox->setChecked(ini.ReadInteger(kSection, "GuideFrameVisibility", 1) != 0);
    viewer.SetPreviousScale(viewer.ScaleFactor());
}

void TEditorSettings::SaveSettings() {
    if (loading_)
        return;
    const TCanvasViewer& viewer = form_.CanvasViewer();
    // The data folder is made before the file is opened for writing.
    TSpriteDataModule::EnsureAppDataDir();
    TIniFile ini(TSpriteDataModule::IniFileName());
    ini.WriteBool(kSection, "GridVisibility", IsGridVisible());
    ini.WriteInteger(kSection, "GridSize", grid_size_);
    ini.WriteInteger(kSection, "ScreenScale", viewer.ScaleFactor());
    ini.WriteInteger(kSection, "BGImageOffsetX", viewer.BackgroundOffset().X);
    ini.WriteInteger(kSection, "BGImageOffsetY", viewer.BackgroundOffset().Y);
    ini.WriteInteger(kSection, "RotateThreshold", form_.RotateThresholdComboBox->currentIndex());
    ini.WriteInteger(kSection, "GuideFrameVisibility", IsGuideVisible() ? 1 : 0);
    ini.UpdateFile();
}

void TEditorSettings::SetGridVisible(bool visible) {
    form_.ToggleShowGridAction->setChecked(visible);
    form_.CanvasViewer().RepaintOverlay();
}

bool TEditorSettings::IsGridVisible() const { return form_.ToggleShowGridAction->isChecked(); }

bool TEditorSettings::IsGuideVisible() const { return form_.FrameGuide_CheckBox->isChecked(); }

// Sizes outside 1 to 1024 are ignored and the old size stays. The blocker keeps the combo from
// emitting change signals while its text is set.
void TEditorSettings::SetGridSize(int size) {
    if (size >= 1 && size <= 1024) {
        grid_size_ = size;
        const QSignalBlocker block(form_.GridSize_ComboBox);
        form_.GridSize_ComboBox->setEditText(QString::number(size));
    }
    form_.CanvasViewer().RepaintOverlay();
}

void TEditorSettings::GridSize_ComboBoxChange() {
    QComboBox* box = form_.GridSize_ComboBox;
    // A text that is no number gives 0, which fails the range test.
    const int v = StrToIntDef(box->currentText(), 0);
    if (v >= 1 && v <= 1024) {
        grid_size_ = v;
    } else {
        const QSignalBlocker block(box);
        box->setEditText(QString::number(grid_size_));
    }
    form_.CanvasViewer().RepaintOverlay();
    SaveSettings();
}

void TEditorSettings::ToggleShowGridActionExecute() {
    form_.ToggleShowGridAction->setChecked(!form_.ToggleShowGridAction->isChecked());
    form_.CanvasViewer().RepaintOverlay();
    SaveSettings();
}

void TEditorSettings::RotateThresholdComboBoxChange() { SaveSettings(); }

// Unlike the other handlers this returns early during loading, so setting the box while reading
// neither redraws nor saves.
void TEditorSettings::FrameGuide_CheckBoxClick() {
    if (loading_)
        return;
    form_.CanvasViewer().RedrawScreen();
    form_.LinePaintBox->update();
    SaveSettings();
}
