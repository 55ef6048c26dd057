// The view settings kept between runs: the handlers forward to the settings controller.
#include "editor/animation_form.h"

#include "editor/editor_settings.h"

// Passes settings loading and saving, grid visibility and size, the guide, the rotate threshold
// and the frame guide straight to editor_settings_, returning its values unchanged. None of these
// methods checks editor_settings_, so it must exist before any of them is called.
void TAnimationForm::LoadSettings() { editor_settings_->LoadSettings(); }
void TAnimationForm::SaveSettings() { editor_settings_->SaveSettings(); }
void TAnimationForm::SetGridVisible(bool visible) { editor_settings_->SetGridVisible(visible); }
bool TAnimationForm::IsGridVisible() const { return editor_settings_->IsGridVisible(); }
void TAnimationForm::SetGridSize(int size) { editor_settings_->SetGridSize(size); }
bool TAnimationForm::IsGuideVisible() const { return editor_settings_->IsGuideVisible(); }
void TAnimationForm::GridSize_ComboBoxChange() { editor_settings_->GridSize_ComboBoxChange(); }
void TAnimationForm::ToggleShowGridActionExecute() { editor_settings_->ToggleShowGridActionExecute(); }
void TAnimationForm::RotateThresholdComboBoxChange() { editor_settings_->RotateThresholdComboBoxChange(); }
void TAnimationForm::FrameGuide_CheckBoxClick() { editor_settings_->FrameGuide_CheckBoxClick(); }
