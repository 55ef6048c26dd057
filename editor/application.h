// The application object: a last guard so that nothing a handler throws crosses the event
// loop, even where a handler was not wrapped itself.
#pragma once

#include <QApplication>

class TPrompts;

class TQuilletApplication : public QApplication {
public:
    TQuilletApplication(int& argc, char** argv);
    // Where escaped exceptions are shown; null shows them on standard error only.
    void SetPrompts(TPrompts* prompts) { prompts_ = prompts; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    TPrompts* prompts_ = nullptr;
};

// Loads Qt's Japanese translations (its dialogs' and buttons' own texts) into the
// application; false when they are not installed, and the texts then stay English.
bool InstallQtTranslations(QCoreApplication& app);

// Whether a display server can be reached, or an explicit Qt platform was chosen.
bool DisplayAvailable();
