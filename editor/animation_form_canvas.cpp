// The canvas and its view: the handlers forward to the canvas viewer.
#include "editor/animation_form.h"

#include "editor/canvas_viewer.h"

// Each of these window methods passes its call and its arguments straight to the canvas viewer and
// returns the viewer's result unchanged. So the scale factor, the view origin, the background
// drawing and nudging, the redraws, the render-time display, the background-image loading and the
// scroll-box resize are all handled by that object. The wheel handlers pass on the keyboard
// modifiers and return the viewer's bool. None of these methods checks canvas_viewer_, so it must
// exist before any of them is called.
int TAnimationForm::ScaleFactor() const { return canvas_viewer_->ScaleFactor(); }
void TAnimationForm::SetScaleFactor(int factor) { canvas_viewer_->SetScaleFactor(factor); }
TPoint TAnimationForm::ViewOrigin() const { return canvas_viewer_->ViewOrigin(); }
void TAnimationForm::WrapScreenImage() { canvas_viewer_->WrapScreenImage(); }
void TAnimationForm::DrawBackground() { canvas_viewer_->DrawBackground(); }
void TAnimationForm::RedrawScreen() { canvas_viewer_->RedrawScreen(); }
void TAnimationForm::ShowRenderTime(std::uint32_t ms) { canvas_viewer_->ShowRenderTime(ms); }
void TAnimationForm::ScaleComboBoxSelect() { canvas_viewer_->ScaleComboBoxSelect(); }
bool TAnimationForm::FormMouseWheelDown(Qt::KeyboardModifiers shift) { return canvas_viewer_->WheelDown(shift); }
bool TAnimationForm::FormMouseWheelUp(Qt::KeyboardModifiers shift) { return canvas_viewer_->WheelUp(shift); }
void TAnimationForm::BG_UpButtonClick() { canvas_viewer_->BG_UpButtonClick(); }
void TAnimationForm::BG_DownButtonClick() { canvas_viewer_->BG_DownButtonClick(); }
void TAnimationForm::BG_LeftButtonClick() { canvas_viewer_->BG_LeftButtonClick(); }
void TAnimationForm::BG_RightButtonClick() { canvas_viewer_->BG_RightButtonClick(); }
void TAnimationForm::BG_CenterButtonClick() { canvas_viewer_->BG_CenterButtonClick(); }
void TAnimationForm::BGImageFileOpenExecute() { canvas_viewer_->BGImageFileOpenExecute(); }
void TAnimationForm::BGImageFileOpenAccept(const std::string& path) { canvas_viewer_->BGImageFileOpenAccept(path); }
void TAnimationForm::ScreenScrollBoxResize() { canvas_viewer_->ScreenScrollBoxResize(); }
