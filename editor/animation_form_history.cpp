// The window's side of the history: recording commands, Undo and Redo with the refresh
// that follows them.
#include <QAction>

#include "document/animation.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/canvas_view.h"
#include "editor/canvas_viewer.h"
#include "editor/components/number_edit.h"
#include "editor/draw_grid.h"

// Records edits as commands in the sprite data module's undo list, and runs Undo and Redo from the
// window's actions. Every view that shows document state is then repainted or reloaded. Without a
// SpriteDataModule all three methods do nothing. Undo and Redo also do nothing when their list is
// empty, and then no refresh runs.
void TAnimationForm::PushCommand(CommandPtr command) {
    if (SpriteDataModule)
        SpriteDataModule->PushUndo(std::move(command));
}

void TAnimationForm::RefreshAfterHistoryStep() {
    TimeListGrid->viewport()->update();
    RedrawScreen();
    canvas_viewer_->RepaintOverlay();
    MediaDrawGrid->viewport()->update();
    RefreshAnimationList();
    // The current animation can be gone after a step, so the screen-size edits are updated only
    // when one exists. Otherwise they keep their last values.
    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    if (animation) {
        ScreenWidth_NumberEdit->SetValue(std::int32_t(animation->rect.Width()));
        ScreenHeight_NumberEdit->SetValue(std::int32_t(animation->rect.Height()));
    }
    // Outside scene mode the key-frame editors are reloaded, and only when the current row holds a
    // sprite.
    if (!FSceneMode) {
        if (CSpriteBase* sprite = CurrentSprite())
            RefreshKeyFrameEditors(sprite);
    }
}

void TAnimationForm::UndoActionExecute() {
    // Checked before the call, so an empty history neither calls Undo nor triggers the full
    // refresh.
    if (!SpriteDataModule || SpriteDataModule->UndoList.empty())
        return;
    SpriteDataModule->Undo();
    RefreshAfterHistoryStep();
}

void TAnimationForm::RedoActionExecute() {
    if (!SpriteDataModule || SpriteDataModule->RedoList.empty())
        return;
    // The refresh runs after Redo has changed the model, so the views read the new state.
    SpriteDataModule->Redo();
    RefreshAfterHistoryStep();
}

void TAnimationForm::ConnectHistoryActions() {
    connect(UndoAction, &QAction::triggered, this, [this] { Guard([&] { UndoActionExecute(); }); });
    connect(RedoAction, &QAction::triggered, this, [this] { Guard([&] { RedoActionExecute(); }); });
}
