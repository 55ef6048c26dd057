// Conversion between byte text and UTF-16. Byte text is UTF-8 whatever the process
// locale says, so both code-page choices convert UTF-8.
#pragma once

#include <string>

namespace quill {

// Converts up to the first zero byte and replaces out. Ill-formed input becomes U+FFFD
// instead of failing, so the result is always true.
bool ToWideString(std::u16string& out, const std::string& in, bool utf8);
// Converts up to the first zero unit and replaces out; unpaired surrogates become
// U+FFFD. Always true.
bool ToMultiByteString(std::string& out, const std::u16string& in, bool utf8);

// True when the classifier answers non-zero for every character. Each character is
// passed as a signed byte widened to int, so bytes from 128 up arrive negative.
bool AllCharsSatisfy(const std::string& in, int (*classifier)(int));

}  // namespace quill
