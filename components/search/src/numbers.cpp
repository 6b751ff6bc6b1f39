#include "numbers_p.h"

#include "com/error.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace brcLocator {

namespace {

// The run-time's numbers for a text that is no number and for one that does not fit.
constexpr int32_t TypeMismatch = 13;
constexpr int32_t Overflow = 6;

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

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

std::optional<int64_t> ParseWhole(std::string_view text)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

int32_t ReadLong(std::string_view text, std::string_view what, std::string_view source)
{
    return ReadWhole<int32_t>(text, what, source);
}

int16_t ReadInteger(std::string_view text, std::string_view what, std::string_view source)
{
    return ReadWhole<int16_t>(text, what, source);
}

std::optional<double> ParseDecimal(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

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
