// Numbers read from and written to the documents. Stored data must not depend on the user's
// locale, so nothing here consults it: the decimal separator is always ".".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brcLocator {

// A whole number as data write it: blanks around, an optional sign, decimal digits (leading zeros
// allowed). Nothing for anything else or a value out of range.
std::optional<int64_t> ParseWhole(std::string_view text);

// The same, converted to the width the documents give the value; a failure throws com::Error
// (type mismatch, or overflow) with `source` (project.module.procedure) and names the text.
int32_t ReadLong(std::string_view text, std::string_view what, std::string_view source);
int16_t ReadInteger(std::string_view text, std::string_view what, std::string_view source);

// A decimal number with "." as separator (an exponent allowed); nothing for anything else.
std::optional<double> ParseDecimal(std::string_view text);

// At most 15 significant digits, no trailing zeros, "." as separator: 0.75, 1, 0.333333333333333.
std::string FormatDecimal(double value);

} // namespace brcLocator
