// The user prompts answered by Qt's own dialogs.
#pragma once

#include "platform/prompts.h"

class QWidget;

// Holds a non-owning parent pointer that may be null; Qt shows dialogs with a null parent as
// top-level windows.
class TQtPrompts final : public TPrompts {
public:
    explicit TQtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    // Each later dialog uses the new parent; main clears it to null before reporting a failure
    // from building the form.
    void SetParent(QWidget* parent) { parent_ = parent; }

    TMessageResult MessageBox(const std::string& text, const std::string& caption,
                              TMessageButtons buttons) override;
    void ErrorBox(const std::string& text, const std::string& caption) override;
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& value) override;
    bool ChooseColor(TColor& color) override;
    bool OpenFile(const TFileDialogOptions& options, std::string& path) override;
    bool SaveFile(const TFileDialogOptions& options, std::string& path) override;
    bool SelectFolder(const std::string& caption, std::string& folder) override;

    // "desc|*.a;*.b|desc2|*.c" as a Qt name filter list "desc (*.a *.b);;desc2 (*.c)".
    static std::string QtFilter(const std::string& filter);

private:
    // Not owned; a widget set here must outlive any prompt shown while it is set.
    QWidget* parent_;
};
