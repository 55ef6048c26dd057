/*
 * The application object installs Qt's Japanese translations when it is constructed. Its notify
 * wraps every event delivery in a catch-all that reports the exception through the prompts if they
 * are set, and otherwise on standard error. A separate check tests the environment for a display.
 */
#include "editor/application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "editor/exception_guard.h"

TQuilletApplication::TQuilletApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallQtTranslations(*this);
}

bool InstallQtTranslations(QCoreApplication& app) {
    // The whole interface is Japanese, whatever the system's language.
    auto* translator = new QTranslator(&app);
    // The translator is parented to the application. If loading fails it is deleted at once and
    // nothing is installed.
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

bool TQuilletApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (prompts_)
            ReportException(*prompts_, std::current_exception());
        else
            std::fprintf(stderr, "%s\n", ExceptionMessage(std::current_exception()).c_str());
        // Returns false, so the event counts as not handled, after any escaped exception.
        return false;
    }
}

bool DisplayAvailable() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        // A variable that is set but empty counts as absent.
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}
