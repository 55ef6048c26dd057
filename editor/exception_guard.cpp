#include "editor/exception_guard.h"

#include "imagelib/image_file.h"
#include "platform/ini_file.h"
#include "platform/message_text.h"
#include "platform/prompts.h"

const char* const kGenericErrorText = "予期しないエラーが発生しました。";

const std::string& ApplicationTitle() {
    static const std::string title = "Quillet";
    return title;
}

std::string ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const MessageText& e) {
        return e.what();
    } catch (const TIniFileError& e) {
        return e.what();
    } catch (const quill::CFileWriteException& e) {
        return e.GetText();  // a failed save names the file and the reason
    } catch (...) {
        return kGenericErrorText;
    }
}

void ReportException(TPrompts& prompts, std::exception_ptr error) {
    const std::string text = ExceptionMessage(error);
    try {
        prompts.MessageBox(text, ApplicationTitle(), TMessageButtons::Ok);
    } catch (...) {
        // A failing message box has nowhere left to report to.
    }
}
