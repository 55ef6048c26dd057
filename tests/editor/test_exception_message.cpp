// What the user reads for an exception that ends an action.
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "editor/exception_guard.h"
#include "imagelib/image_file.h"
#include "platform/message_text.h"

namespace {

template <typename E>
std::string MessageOf(const E& error) {
    return ExceptionMessage(std::make_exception_ptr(error));
}

// A failed save says which file and why; other library errors keep the generic text.
TEST(ExceptionMessage, FailedSavesNameTheFileAndTheReason) {
    const std::string generic = MessageOf(42);
    EXPECT_EQ(MessageOf(quill::CFileWriteException("Cannot save \"/a/b.png\": disk full.")),
              "Cannot save \"/a/b.png\": disk full.");
    EXPECT_EQ(MessageOf(MessageText("text")), "text");
    EXPECT_EQ(MessageOf(quill::CErrCodeException(2)), generic);
}

}  // namespace
