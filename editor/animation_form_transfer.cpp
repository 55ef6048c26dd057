// The window's forwards to the time-line drags, the clipboard actions and the frame
// exports, and their wiring to the controls.
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>

#include "editor/animation_form.h"
#include "editor/clipboard_actions.h"
#include "editor/event_hook.h"
#include "editor/frame_export.h"
#include "editor/timeline_drags.h"

// The form hands its time-line drags, clipboard actions and frame exports to three helper objects
// built here, each holding a reference to the form, and its own handlers only forward to them.
// ConnectTransfers must run before any forwarder below is called, because each one calls through
// its helper pointer without a check. The Copy, Paste and two export actions are connected here,
// and each runs its handler inside Guard. An event hook on SpriteMoveEdit claims the Copy and
// Paste shortcuts so that the actions receive them instead of that edit.
void TAnimationForm::ConnectTransfers() {
    timeline_drags_ = std::make_unique<TTimeLineDrags>(*this);
    clipboard_actions_ = std::make_unique<TClipboardActions>(*this);
    frame_export_ = std::make_unique<TFrameExport>(*this);
    // The form's two clipboard members are set from the clipboard helper's members once, here,
    // right after that helper is built.
    KeyFrame_Clipboard = clipboard_actions_->KeyFrame_Clipboard;
    Sprite_Clipboard = clipboard_actions_->Sprite_Clipboard;
    // The drag helper is connected only after all three helpers exist.
    timeline_drags_->Connect();
    // The canvas's focus edit would take Copy and Paste for its own (empty) text.
    new TEventHook(SpriteMoveEdit, [](QEvent* event) {
        // Only shortcut-override events are considered, and every other event type yields false.
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Yields true only when the key matches the platform's Copy or Paste sequence.
        return key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste);
    });
    // The four connections all have the same shape: the form is the context object, and the body
    // runs inside Guard.
    connect(CopyAction, &QAction::triggered, this, [this] { Guard([&] { EditCopyKeyFrameExecute(); }); });
    connect(PasteAction, &QAction::triggered, this, [this] { Guard([&] { EditPasteKeyFrameExecute(); }); });
    connect(NumberBmpFileSaveAs, &QAction::triggered, this,
            [this] { Guard([&] { frame_export_->NumberBmpFileSaveAsExecute(); }); });
    connect(NumberPNGFileSaveAs, &QAction::triggered, this,
            [this] { Guard([&] { frame_export_->NumberPNGFileSaveAsExecute(); }); });
}

// The drag and clipboard forwarders keep the form's own handler names, so callers of the form need
// no knowledge of the helpers.
bool TAnimationForm::TimeListGridStartDrag() { return timeline_drags_->TimeListGridStartDrag(); }

bool TAnimationForm::TimeListGridDragOver(const std::string& sourceClass, int x, int y, TDragState state) {
    return timeline_drags_->TimeListGridDragOver(sourceClass, x, y, state);
}

void TAnimationForm::TimeListGridDragDrop(const std::string& sourceClass, int x, int y) {
    timeline_drags_->TimeListGridDragDrop(sourceClass, x, y);
}

void TAnimationForm::TimeListGridEndDrag() { timeline_drags_->TimeListGridEndDrag(); }

void TAnimationForm::EditCopyKeyFrameExecute() { clipboard_actions_->EditCopyKeyFrameExecute(); }

void TAnimationForm::EditPasteKeyFrameExecute() { clipboard_actions_->EditPasteKeyFrameExecute(); }

// The export forwarders pass the chosen path through unchanged.
void TAnimationForm::NumberBmpFileSaveAsAccept(const std::string& path) {
    frame_export_->NumberBmpFileSaveAsAccept(path);
}

void TAnimationForm::NumberPNGFileSaveAsAccept(const std::string& path) {
    frame_export_->NumberPNGFileSaveAsAccept(path);
}

void TAnimationForm::ExportPngFrames(const std::string& path) { frame_export_->ExportPngFrames(path); }
