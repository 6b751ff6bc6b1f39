// Text in the encodings a document from outside may come in, for the rows that show every reader
// reads it alike: UTF-8 test text converted by the C library, with the byte-order marks at hand.
#pragma once

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <string_view>

namespace testsupport {

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// `utf8` in `encoding` (an iconv name: "UTF-16LE", "ISO-8859-1", "CP1252" ...), without a mark.
inline std::string Encoded(std::string_view utf8, const char *encoding)
{
    const iconv_t cd = ::iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no converter to " << encoding;
        return {};
    }
    std::string out(utf8.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *to = out.data();
    size_t toLeft = out.size();
    if (::iconv(cd, &in, &inLeft, &to, &toLeft) == static_cast<size_t>(-1))
        ADD_FAILURE() << "the text cannot be written in " << encoding;
    ::iconv_close(cd);
    out.resize(out.size() - toLeft);
    return out;
}

// The same with its byte-order mark in front.
inline std::string Utf16Le(std::string_view utf8) { return std::string(kUtf16LeMark) + Encoded(utf8, "UTF-16LE"); }
inline std::string Utf16Be(std::string_view utf8) { return std::string(kUtf16BeMark) + Encoded(utf8, "UTF-16BE"); }

} // namespace testsupport
