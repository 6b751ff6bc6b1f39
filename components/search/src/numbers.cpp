#include "numbers_p.h"

#include "com/error.h"
#include "com/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace brcLocator {

namespace {

// The run-time's numbers for a text that is no number and for one that does not fit.
constexpr int32_t TypeMismatch = 13;
constexpr int32_t Overflow = 6;

template <typename T>
T ReadWhole(std::string_view text, std::string_view what, std::string_view source)
{
    const auto value = ParseWhole(text);
    if (!value)
        throw com::Error(TypeMismatch, std::string(source),
                         std::string(what) + " '" + std::string(text) + "' is not a whole number");
    if (*value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
        throw com::Error(Overflow, std::string(source),
                         std::string(what) + " '" + std::string(text) + "' is out of range");
    return static_cast<T>(*value);
}

} // namespace

std::optional<int64_t> ParseWhole(std::string_view text) { return com::ParseWhole(com::Trim(text)); }

int32_t ReadLong(std::string_view text, std::string_view what, std::string_view source)
{
    return ReadWhole<int32_t>(text, what, source);
}

int16_t ReadInteger(std::string_view text, std::string_view what, std::string_view source)
{
    return ReadWhole<int16_t>(text, what, source);
}

std::optional<double> ParseDecimal(std::string_view text) { return com::ParseDecimal(com::Trim(text)); }

std::string FormatDecimal(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (error != std::errc())
        return "0";
    std::string text(buffer, end);
    return text == "-0" ? "0" : text;
}

} // namespace brcLocator
