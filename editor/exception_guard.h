// No exception may cross the Qt event loop: every handler runs inside Guarded, and what
// escapes is shown in a message box captioned with the application title.
#pragma once

#include <exception>
#include <string>
#include <utility>

class TPrompts;

// "Quillet": the caption of the exception box and the start of the window caption.
const std::string& ApplicationTitle();

// Our own exceptions show their text; anything else a fixed generic text.
std::string ExceptionMessage(std::exception_ptr error);
extern const char* const kGenericErrorText;

void ReportException(TPrompts& prompts, std::exception_ptr error);

template <class F>
void Guarded(TPrompts& prompts, F&& handler) {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        ReportException(prompts, std::current_exception());
    }
}
