/*
 * Implements the two text filters on top of one strict UTF-8 decoder. DecodeOne measures the
 * sequence at the front of the remaining text, and each filter then copies that sequence, rewrites
 * it, or writes U+FFFD and moves on. AppendEscapedText also rejects code points outside XML's
 * character ranges and escapes markup characters. OneLogField keeps every well-formed character
 * and only flattens tabs and line breaks.
 */
#include "eventstext_p.h"

#include <cstdint>

namespace logger::detail {

namespace {

// The UTF-8 form of U+FFFD, written in place of rejected input.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the front of `s` and its code point; 0 when the
// front byte does not start one (bad lead byte, bad continuation, overlong form, surrogate or
// beyond U+10FFFF).
size_t DecodeOne(std::string_view s, char32_t &cp)
{
    // s[0] is read unchecked, so callers pass only non-empty text; both loops below stop when the
    // text is empty.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    // Example: "é" is C3 A9; the lead C3 gives cp 0x03, the continuation adds (0x03 << 6) | 0x29 =
    // 0xE9, which is at least 0x80, so the length is 2.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text fails here instead of reading past it.
    if (s.size() < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it returns 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool XmlMayCarry(char32_t cp)
{
    // Follows XML 1.0's Char production, so control characters such as 0x07 and NUL fail.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           cp >= 0x10000;
}

} // namespace

void AppendEscapedText(std::string &out, std::string_view text)
{
    while (!text.empty()) {
        char32_t cp = 0;
        const size_t len = DecodeOne(text, cp);
        if (len == 0 || !XmlMayCarry(cp)) {
            out += Replacement;
            // A bad byte is replaced and skipped alone, so a valid character right after it
            // survives; "caf\xE9.exe" keeps ".exe". An allowed sequence holding a forbidden
            // character is replaced as a whole.
            text.remove_prefix(len == 0 ? 1 : len);
            continue;
        }
        switch (cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default: out.append(text.substr(0, len));
        }
        text.remove_prefix(len);
    }
}

std::string OneLogField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t cp = 0;
        const size_t len = DecodeOne(text, cp);
        // Unlike AppendEscapedText, control characters other than tab, LF and CR pass through
        // unchanged.
        if (len == 0) {
            out += Replacement;
            text.remove_prefix(1);
            continue;
        }
        if (cp == '\t' || cp == '\n' || cp == '\r')
            out += ' ';
        else
            out.append(text.substr(0, len));
        text.remove_prefix(len);
    }
    return out;
}

} // namespace logger::detail
