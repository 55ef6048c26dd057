// The editor's entry point: the main window first, then the document, then the event loop.
#include <QScreen>

#include <cstdio>
#include <exception>

#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/application.h"
#include "editor/exception_guard.h"
#include "editor/qt_prompts.h"

int main(int argc, char** argv) {
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "quillet: no display found. Set DISPLAY (or WAYLAND_DISPLAY) to a running "
                     "display server, or start it under xvfb-run.\n");
        return 1;
    }
    TQuilletApplication app(argc, argv);
    TQtPrompts prompts;
    app.SetPrompts(&prompts);
    try {
        TAnimationForm form(&prompts);
        prompts.SetParent(&form);
        // The size the form is built with, or the screen's free area when that is smaller.
        if (QScreen* screen = form.screen())
            form.resize(form.size().boundedTo(screen->availableGeometry().size()));
        {
            TSpriteDataModule document(&form, &form.SpriteDataObserver);
            form.show();
            app.exec();
            // The document goes before the window, the reverse of their creation.
        }
    } catch (...) {
        // Only a failing construction gets here; the loop's own handlers show theirs.
        prompts.SetParent(nullptr);
        ReportException(prompts, std::current_exception());
    }
    return 0;
}
