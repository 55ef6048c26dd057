// Shared by the tests of the key-frame editors, the time-line actions and playback: a
// window with the small two-animation project loaded, and the user's gestures.
#pragma once

#include "document_actions_support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>

#include "document/animation.h"
#include "editor/components/number_edit.h"

namespace edtest {

// Main (320 x 240): layer 0 "back", a polygon with keys at 0 and 4 (hidden from 4), tag 3;
// layer 1 "front", a locked polygon with one key at frame 2. Second: no layers.
struct EditingFixture : ActionsFixture {
    EditingFixture() { form->OpenProject(FixturePath("timeline.saml")); }
    CSpriteAnimation& Main() { return *document->Animations.Current(); }
    CSpriteBase* Layer(int layer) { return Main().ChildAt(layer); }
    std::size_t UndoCount() const { return document->UndoList.size(); }
    void Select(int layer, int frame) {
        form->SetLayer(layer);
        form->SetFrame(frame);
    }
};

inline void SendKey(QWidget* target, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

// Types a text into a number edit and releases Enter, as the user finishes an entry.
inline void Enter(TNumberEdit* edit, const QString& text, int key = Qt::Key_Return) {
    edit->setText(text);
    SendKey(edit, QEvent::KeyRelease, key);
}

// Answers the next modal dialog once its event loop runs.
inline void WhenShown(const std::function<void()>& answer) { QTimer::singleShot(0, answer); }

}  // namespace edtest
