// Attribute values read as the numbers the merges compare, and numbers written as text.
// Stored numbers use "." whatever the locale.
#pragma once

#include "com/currency.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xml {
class Node;
}

namespace kstData {

// A decimal number with optional sign, fraction and exponent, blanks around it allowed.
std::optional<double> ParseNumber(std::string_view text);

// Whole numbers are taken to the nearest, ties to even. A missing attribute or one that is not a
// number throws com::Error TypeMismatchError, one out of range OverflowError; the description
// names the attribute.
int32_t ReadLong(const xml::Node &element, std::string_view name);
int32_t ReadLong(const xml::Node &element, std::string_view name, int32_t whenMissing); // missing or empty

int16_t ReadInteger(const xml::Node &element, std::string_view name);

// To the nearest ten-thousandth (ties to even); out of range throws OverflowError.
com::Currency ReadCurrency(const xml::Node &element, std::string_view name);

// The value to the nearest ten-thousandth (ties to even), up to four decimals, no trailing zeros.
std::string FormatFourDecimals(double value);

// A size in bytes for people: the value divided by 1000 until it is below 1000 (TB at most), the
// unit that matches the divisions, at most two decimals.
std::string FormatFilesize(std::string_view size);

} // namespace kstData
