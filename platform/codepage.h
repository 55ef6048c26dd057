// UTF-8 and UTF-16 conversion. Ill-formed input is never refused: each maximal ill-formed
// subsequence becomes one U+FFFD, so a broken name still shows as much as it can.
#pragma once

#include <string>
#include <string_view>

namespace quill {

inline constexpr char16_t kReplacementChar = u'\uFFFD';

// Unpaired surrogates and ill-formed byte sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view in);
std::string Utf16ToUtf8(std::u16string_view in);

}  // namespace quill
