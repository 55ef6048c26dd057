// The questions the editor puts to the user: message boxes, a one-line text query and the
// colour, file and folder dialogs. The program answers them with real dialogs; tests
// answer them from a script. Texts are UTF-8.
#pragma once

#include <string>

#include "platform/types.h"

enum class TMessageButtons { Ok, YesNo, YesNoCancel };
enum class TMessageResult { Ok, Yes, No, Cancel };

struct TFileDialogOptions {
    std::string title;
    // "description|pattern;pattern", as many pairs as needed, separated by "|".
    std::string filter;
    // The extension added to a name typed without one, e.g. "*.bmp" or "saml".
    std::string default_ext;
    std::string initial_dir;
};

class TPrompts {
public:
    virtual ~TPrompts() = default;

    virtual TMessageResult MessageBox(const std::string& text, const std::string& caption,
                                      TMessageButtons buttons) = 0;
    // A message box that tells of an error: the error icon and an OK button.
    virtual void ErrorBox(const std::string& text, const std::string& caption) {
        MessageBox(text, caption, TMessageButtons::Ok);
    }
    // False when the user cancels; value holds the default on entry and the answer on return.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                            std::string& value) = 0;
    // False when the user cancels; colour holds the current colour on entry.
    virtual bool ChooseColor(TColor& color) = 0;
    virtual bool OpenFile(const TFileDialogOptions& options, std::string& path) = 0;
    virtual bool SaveFile(const TFileDialogOptions& options, std::string& path) = 0;
    virtual bool SelectFolder(const std::string& caption, std::string& folder) = 0;
};
