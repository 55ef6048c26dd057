// The view settings kept between runs in the per-user INI file.
#include "editor/animation_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

#include "document/sprite_data_module.h"
#include "editor/canvas_view.h"
#include "editor/components/number_edit.h"
#include "platform/ini_file.h"

namespace {
constexpr const char* kSection = "AnimationWindow";
}

void TAnimationForm::LoadSettings() {
    const TIniFile ini(TSpriteDataModule::IniFileName());
    SetGridVisible(ini.ReadBool(kSection, "GridVisibility", false));
    SetGridSize(ini.ReadInteger(kSection, "GridSize", 1));
    SetScaleFactor(ini.ReadInteger(kSection, "ScreenScale", 2));
    FBackgroundOffset = TPoint(ini.ReadInteger(kSection, "BGImageOffsetX", 0),
                               ini.ReadInteger(kSection, "BGImageOffsetY", 0));
    const int threshold = ini.ReadInteger(kSection, "RotateThreshold", 0);
    RotateThresholdComboBox->setCurrentIndex(
        threshold >= 0 && threshold < RotateThresholdComboBox->count() ? threshold : -1);
    FrameGuide_CheckBox->setChecked(ini.ReadInteger(kSection, "GuideFrameVisibility", 1) != 0);
    FPreviousScale = ScaleFactor();
}

void TAnimationForm::SaveSettings() {
    if (FLoadingSettings)
        return;
    TSpriteDataModule::EnsureAppDataDir();
    TIniFile ini(TSpriteDataModule::IniFileName());
    ini.WriteBool(kSection, "GridVisibility", IsGridVisible());
    ini.WriteInteger(kSection, "GridSize", FGridSize);
    ini.WriteInteger(kSection, "ScreenScale", ScaleFactor());
    ini.WriteInteger(kSection, "BGImageOffsetX", FBackgroundOffset.X);
    ini.WriteInteger(kSection, "BGImageOffsetY", FBackgroundOffset.Y);
    ini.WriteInteger(kSection, "RotateThreshold", RotateThresholdComboBox->currentIndex());
    ini.WriteInteger(kSection, "GuideFrameVisibility", IsGuideVisible() ? 1 : 0);
    ini.UpdateFile();
}

void TAnimationForm::SetGridVisible(bool visible) {
    ToggleShowGridAction->setChecked(visible);
    RepaintOverlay();
}

bool TAnimationForm::IsGridVisible() const { return ToggleShowGridAction->isChecked(); }

bool TAnimationForm::IsGuideVisible() const { return FrameGuide_CheckBox->isChecked(); }

void TAnimationForm::SetGridSize(int size) {
    if (size >= 1 && size <= 1024) {
        FGridSize = size;
        const QSignalBlocker block(GridSize_ComboBox);
        GridSize_ComboBox->setEditText(QString::number(size));
    }
    RepaintOverlay();
}

void TAnimationForm::GridSize_ComboBoxChange() {
    const int v = StrToIntDef(GridSize_ComboBox->currentText(), 0);
    if (v >= 1 && v <= 1024) {
        FGridSize = v;
    } else {
        const QSignalBlocker block(GridSize_ComboBox);
        GridSize_ComboBox->setEditText(QString::number(FGridSize));
    }
    RepaintOverlay();
    SaveSettings();
}

void TAnimationForm::ToggleShowGridActionExecute() {
    ToggleShowGridAction->setChecked(!ToggleShowGridAction->isChecked());
    RepaintOverlay();
    SaveSettings();
}

void TAnimationForm::RotateThresholdComboBoxChange() { SaveSettings(); }

void TAnimationForm::FrameGuide_CheckBoxClick() {
    if (FLoadingSettings)
        return;
    RedrawScreen();
    LinePaintBox->update();
    SaveSettings();
}
