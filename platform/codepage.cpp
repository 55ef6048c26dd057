/*
 * Converts between UTF-8 and UTF-16 by decoding each input into a code point and re-encoding it
 * with the two local append helpers. Utf8ToUtf16 checks each byte sequence against the well-formed
 * ranges and emits one U+FFFD per rejected stretch. Utf16ToUtf8 joins surrogate pairs and replaces
 * any lone surrogate, and neither function rejects input.
 */
#include "platform/codepage.h"

#include <cstddef>
#include <cstdint>

namespace quill {

namespace {

void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(char16_t(c));
    } else {
        // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits, 0x3D, give 0xD83D, and its
        // low ten bits, 0x200, give 0xDE00.
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    const auto byte = [&](std::size_t i) { return std::uint8_t(in[i]); };
    std::size_t i = 0;
    while (i < in.size()) {
        const std::uint8_t b0 = byte(i);
        if (b0 < 0x80) {
            out.push_back(char16_t(b0));
            ++i;
            continue;
        }
        // Lead byte: sequence length and the allowed range of the second byte, which
        // excludes overlong forms, surrogates and values above U+10FFFF.
        std::size_t len = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        char32_t c = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            c = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            c = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            out.push_back(kReplacementChar);  // a stray continuation or a byte never used
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < len; ++k) {
            if (i + k >= in.size())
                break;
            const std::uint8_t b = byte(i + k);
            // For E0 the second byte must be at least A0. So E0 80 80, an overlong form, stops at
            // k == 1 and yields one U+FFFD for E0, then one more for each stray 80.
            const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
            if (!ok)
                break;
            c = (c << 6) | (b & 0x3F);
        }
        if (k == len) {
            append_utf16(out, c);
        } else {
            out.push_back(kReplacementChar);  // the valid prefix read so far counts as one
        }
        // Advancing by k rather than len leaves the byte that broke the sequence to be read again
        // as the start of the next one: E2 82 41 gives U+FFFD and then 'A'.
        i += k;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    // Three bytes per unit is the worst case, because a BMP unit needs at most three bytes and a
    // surrogate pair turns two units into four bytes.
    out.reserve(in.size() * 3);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t u = in[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, kReplacementChar);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace quill
