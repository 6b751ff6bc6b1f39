// The run-time's small text routines that every layer shares. Bytes, not the locale: the texts are
// keys, protocol words and stored numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace com {

// The text without `blanks` at either end.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");

// Equal but for the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// ASCII letters lower-cased; every other byte, those of UTF-8 characters included, as it is.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string Lower(std::string_view text);

// Every occurrence of `from` replaced by `to`, from left to right; what `to` brings in is not
// searched again. An empty `from` replaces nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The lines of a text, each without its line feed (a carriage return before it stays); a last line
// without one is a line too, and a final line feed starts none.
std::vector<std::string> Lines(std::string_view text);

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A whole number: an optional "+" or "-", then digits and nothing else (blanks included); nothing
// for any other text or one out of range.
std::optional<int64_t> ParseWhole(std::string_view text);

// A decimal number with "." whatever the locale: an optional "+", then what std::from_chars reads
// (sign, fraction, exponent) and nothing else; nothing for any other text or one that is not finite.
std::optional<double> ParseDecimal(std::string_view text);

} // namespace com
