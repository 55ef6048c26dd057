#include "imagelib/text.h"

#include <cstdint>
#include <string_view>

#include "platform/codepage.h"

namespace quill {

// Byte text is UTF-8 throughout the program, so the flag has no code page to choose.
bool ToWideString(std::u16string& out, const std::string& in, bool /*utf8*/) {
    std::string_view text(in);
    text = text.substr(0, text.find('\0'));  // the text ends at its first zero
    out = Utf8ToUtf16(text);
    return true;
}

bool ToMultiByteString(std::string& out, const std::u16string& in, bool /*utf8*/) {
    std::u16string_view text(in);
    text = text.substr(0, text.find(u'\0'));
    out = Utf16ToUtf8(text);
    return true;
}

bool AllCharsSatisfy(const std::string& in, int (*classifier)(int)) {
    for (const char c : in)
        if (classifier(int(std::int8_t(c))) == 0)
            return false;
    return true;
}

}  // namespace quill
