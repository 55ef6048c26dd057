/*
 * Forwards recorded commands to the document's undo list and runs Undo and Redo on it, then
 * repaints every view that shows document state and reloads the screen-size edits from the current
 * animation. UpdateActions ties the Undo and Redo actions' enabled state to whether each list is
 * empty, cancelling any running canvas drag first.
 */
#include "editor/history_actions.h"

#include <QAction>

#include "document/animation.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/canvas_tools.h"
#include "editor/canvas_viewer.h"
#include "editor/canvas_view.h"
#include "editor/components/number_edit.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/timeline_view.h"

void THistoryActions::PushCommand(CommandPtr command) {
    // With no document module the command is dropped and nothing is recorded.
    if (SpriteDataModule)
        SpriteDataModule->PushUndo(std::move(command));
}

void THistoryActions::RefreshAfterStep() {
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
    form_.CanvasViewer().RepaintOverlay();
    form_.MediaDrawGrid->viewport()->update();
    form_.RefreshAnimationList();
    // The size edits are set only when there is a current animation; otherwise they keep their
    // previous values.
    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    if (animation) {
        form_.ScreenWidth_NumberEdit->SetValue(std::int32_t(animation->rect.Width()));
        form_.ScreenHeight_NumberEdit->SetValue(std::int32_t(animation->rect.Height()));
    }
    form_.ShowCurrentSprite();
}

void THistoryActions::Undo() {
    if (!SpriteDataModule || SpriteDataModule->UndoList.empty())
        return;
    SpriteDataModule->Undo();
    RefreshAfterStep();
}

void THistoryActions::Redo() {
    if (!SpriteDataModule || SpriteDataModule->RedoList.empty())
        return;
    SpriteDataModule->Redo();
    RefreshAfterStep();
}

void THistoryActions::UpdateActions() {
    // A running grab ends whenever the history changes.
    form_.CanvasTools().CancelDrag();
    form_.UndoAction->setEnabled(SpriteDataModule && !SpriteDataModule->UndoList.empty());
    form_.RedoAction->setEnabled(SpriteDataModule && !SpriteDataModule->RedoList.empty());
}
