// The window's forwards to the animation list and the document actions, and the wiring
// of their controls.
#include <QAction>
#include <QCloseEvent>
#include <QListWidget>
#include <QMouseEvent>

#include "editor/animation_form.h"
#include "editor/document_actions.h"
#include "editor/event_hook.h"

// Forwards the window's animation-list, project-file and PSD-import handlers one for one to the
// document actions object, and wires the menu actions and the list's mouse events to them. Each
// triggered signal and each hooked event runs its handler inside Guard. The hook on the list's
// viewport takes the left double click, the right press and the right release, so the right button
// leaves the selection alone and the menu acts on it. Every other event still reaches the list.
void TAnimationForm::SyncCurrentAnimation() { document_actions_->SyncCurrentAnimation(); }
void TAnimationForm::SetSceneMode(bool scene) { document_actions_->SetSceneMode(scene); }
void TAnimationForm::RefreshAnimationList() { document_actions_->RefreshAnimationList(); }
void TAnimationForm::AddAnimationActionExecute() { document_actions_->AddAnimation(); }
void TAnimationForm::AnimationListBoxDblClick() { document_actions_->OpenSelectedAnimation(); }
bool TAnimationForm::AnimationListBoxMouseUp(Qt::MouseButton button, const QPoint& globalPoint) {
    return document_actions_->ListMouseUp(button, globalPoint);
}
void TAnimationForm::MI_DelAnimationClick() { document_actions_->DeleteSelectedAnimation(); }
void TAnimationForm::MI_RenameAnimationClick() { document_actions_->RenameSelectedAnimation(); }
void TAnimationForm::ProjectFileOpenExecute() { document_actions_->OpenExecute(); }
void TAnimationForm::ProjectFileOpenAccept(const std::string& path) { document_actions_->OpenAccept(path); }
void TAnimationForm::OpenProject(const std::string& path) { document_actions_->OpenProject(path); }
void TAnimationForm::ProjectFileSaveAsBeforeExecute(TFileDialogOptions& options) {
    document_actions_->SaveAsBeforeExecute(options);
}
void TAnimationForm::ProjectFileSaveAsExecute() { document_actions_->SaveAsExecute(); }
void TAnimationForm::ProjectFileSaveAsAccept(const std::string& path) { document_actions_->SaveAsAccept(path); }
void TAnimationForm::PSDImportFileOpenExecute() { document_actions_->PsdImportExecute(); }
void TAnimationForm::PSDImportFileOpenAccept(const std::string& path) { document_actions_->PsdImportAccept(path); }

// close starts false, so the window stays open unless QuerySaveChanges ran and returned true.
void TAnimationForm::closeEvent(QCloseEvent* event) {
    bool close = false;
    Guard([&] { close = document_actions_->QuerySaveChanges(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

// Connects each document action's triggered signal to its handler, and hooks the animation list's
// viewport, where the mouse events arrive.
void TAnimationForm::ConnectDocumentActions() {
    connect(AddAnimationAction, &QAction::triggered, this, [this] { Guard([&] { AddAnimationActionExecute(); }); });
    connect(MI_DelAnimation, &QAction::triggered, this, [this] { Guard([&] { MI_DelAnimationClick(); }); });
    connect(MI_RenameAnimation, &QAction::triggered, this, [this] { Guard([&] { MI_RenameAnimationClick(); }); });
    connect(ProjectFileOpen, &QAction::triggered, this, [this] { Guard([&] { ProjectFileOpenExecute(); }); });
    connect(ProjectFileSaveAs, &QAction::triggered, this, [this] { Guard([&] { ProjectFileSaveAsExecute(); }); });
    connect(PSDImportFileOpen, &QAction::triggered, this, [this] { Guard([&] { PSDImportFileOpenExecute(); }); });
    // Returning true keeps the event from the list view. Returning false lets the view handle it
    // as usual.
    new TEventHook(AnimationListBox->viewport(), [this](QEvent* event) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                Guard([&] { AnimationListBoxDblClick(); });
                // The list was refilled: the view's own handling of the double click
                // would select the new item under the pointer.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            // The right button leaves the selection as it is: the menu acts on it.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The release is only handled for the right button. Left releases fall through to the
            // view's normal selection handling.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                // The position is taken in screen coordinates and rounded to an integer point for
                // ListMouseUp. The bool that ListMouseUp returns is not used here.
                Guard([&] { AnimationListBoxMouseUp(mouse->button(), mouse->globalPosition().toPoint()); });
                // The right release is consumed whatever ListMouseUp returned.
                return true;
            }
        }
        // Left presses and releases, moves, and all other events go on to the list, so normal
        // clicking and selection keep working.
        return false;
    });
}
