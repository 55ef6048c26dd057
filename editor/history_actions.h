// The window's side of the history: recording commands, Undo and Redo with the refresh
// that follows them, and the actions' enabled state that follows the document's lists.
#pragma once

#include "document/command.h"

class TAnimationForm;

class THistoryActions {
public:
    explicit THistoryActions(TAnimationForm& form) : form_(form) {}
    THistoryActions(const THistoryActions&) = delete;
    THistoryActions& operator=(const THistoryActions&) = delete;

    // A null command records nothing, but the redo list is emptied all the same.
    void PushCommand(CommandPtr command);
    // Neither runs on an empty list.
    void Undo();
    void Redo();
    // Each action enabled exactly while its list is not empty.
    void UpdateActions();

private:
    void RefreshAfterStep();

    TAnimationForm& form_;
};
