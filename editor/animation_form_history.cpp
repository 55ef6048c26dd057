// The window's forwards to the history actions, and the wiring of Undo and Redo.
#include <QAction>

#include "editor/animation_form.h"
#include "editor/history_actions.h"

void TAnimationForm::PushCommand(CommandPtr command) { history_actions_->PushCommand(std::move(command)); }
void TAnimationForm::UndoActionExecute() { history_actions_->Undo(); }
void TAnimationForm::RedoActionExecute() { history_actions_->Redo(); }
void TAnimationForm::UpdateUndoRedoActions() { history_actions_->UpdateActions(); }

void TAnimationForm::ConnectHistoryActions() {
    connect(UndoAction, &QAction::triggered, this, [this] { Guard([&] { UndoActionExecute(); }); });
    connect(RedoAction, &QAction::triggered, this, [this] { Guard([&] { RedoActionExecute(); }); });
}
