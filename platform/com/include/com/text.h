// The run-time's small text routines that every layer shares. Bytes, not the locale: the texts are
// keys, protocol words and stored numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace com {

// The text without `blanks` at either end.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");

// Equal but for the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// A whole number: an optional "+" or "-", then digits and nothing else (blanks included); nothing
// for any other text or one out of range.
std::optional<int64_t> ParseWhole(std::string_view text);

// A decimal number with "." whatever the locale: an optional "+", then what std::from_chars reads
// (sign, fraction, exponent) and nothing else; nothing for any other text or one that is not finite.
std::optional<double> ParseDecimal(std::string_view text);

} // namespace com
