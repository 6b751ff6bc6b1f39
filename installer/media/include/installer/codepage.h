// Character sets and code pages of the installer's texts: the Windows character-set names that a
// language's strings name, the code page each one means, and conversions through iconv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace installer {

inline constexpr int kAnsiCharset = 0;
inline constexpr int kEastEuropeCharset = 238;

// The character-set number of one of the 19 names ("RUSSIAN_CHARSET" -> 204); exact, case-sensitive.
std::optional<int> CharsetFromName(std::string_view name);

// The iconv name of the code page that texts of a character set are written in ("CP1251" for 204);
// CP1252 for a number without a code page of its own.
const char *CodePageOfCharset(int charset);

// The character sets whose code pages have two-byte characters (Japanese, Chinese, Korean).
bool IsDoubleByteCharset(int charset);

// The font character set that every font built from now on uses; EASTEUROPE_CHARSET until a
// language sets it.
int FontCharset();
void SetFontCharset(int charset);

// Conversions; nothing when the text is not valid in its encoding.
std::optional<std::u16string> DecodeCodePage(std::string_view bytes, const char *codePage);
std::optional<std::string> EncodeCodePage(std::u16string_view text, const char *codePage);
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Bytes of the UTF-8 character that starts at `at`; 1 for a byte that starts none, so that damaged
// text is still walked one byte at a time.
size_t Utf8CharLength(std::string_view text, size_t at);
// Where the character before `at` starts.
size_t Utf8PreviousChar(std::string_view text, size_t at);

// UTF-8 text for a font that draws one code page: each character as that page writes it, "?" for
// a character the page has not and for a byte that is no UTF-8.
std::string ShownInCodePage(std::string_view utf8, const char *codePage);

} // namespace installer
