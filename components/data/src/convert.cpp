/*
 * Reads numeric attributes of XML elements as whole numbers or currency, and formats numbers as
 * decimal text with a "." separator and file sizes with a unit. Every reader goes through
 * ParseNumber, which trims whitespace before com::ParseDecimal. A missing, non-numeric or
 * out-of-range attribute throws com::Error, with a message naming the attribute and its element.
 */
#include "convert_p.h"

#include "errors_p.h"
#include "general_p.h"

#include "com/text.h"
#include "xml/xml.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kstData {

namespace {

std::string Describe(const xml::Node &element, std::string_view name)
{
    return "attribute " + std::string(name) + " of element " + element.NodeName();
}

double ReadNumber(const xml::Node &element, std::string_view name)
{
    const std::optional<std::string> value = element.GetAttribute(name);
    if (!value)
        throw com::Error(TypeMismatchError, {}, "Type mismatch: the " + Describe(element, name) + " is missing");
    const std::optional<double> number = ParseNumber(*value);
    if (!number)
        throw com::Error(TypeMismatchError, {},
                         "Type mismatch: the " + Describe(element, name) + " is not a number: \"" + *value + "\"");
    return *number;
}

template <class T>
T ReadWhole(const xml::Node &element, std::string_view name)
{
    // Rounding comes before the range check, so the check sees the value that is cast: 32767.4
    // still fits an int16_t and becomes 32767.
    const double rounded = std::nearbyint(ReadNumber(element, name));
    if (rounded < std::numeric_limits<T>::min() || rounded > std::numeric_limits<T>::max())
        throw com::Error(OverflowError, {}, "Overflow: the " + Describe(element, name) + " is out of range");
    return static_cast<T>(rounded);
}

// The value with at most the given decimals, trailing zeros and a bare separator dropped, "."
// whatever the locale; without a digit before the separator below 1 when asked.
std::string FormatDecimals(double value, int decimals, bool digitBeforeSeparator)
{
    std::array<char, 400> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, decimals);
    // If to_chars fails, the text becomes "0".
    std::string text = ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
    // Zeros are trimmed only after a separator, so "100" stays whole while 2.5000 gives "2.5" and
    // 3.0000 gives "3".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative such as -0.00001 at 4 decimals becomes "-0.0000", then "-0", and is shown as
    // "0".
    if (text == "-0")
        text = "0";
    // Here 0.5 gives ".5", -0.5 gives "-.5", and 0 gives the empty string.
    if (!digitBeforeSeparator) {
        if (text.starts_with("0."))
            text.erase(0, 1);
        else if (text.starts_with("-0."))
            text.erase(1, 1);
        else if (text == "0")
            text.clear();
    }
    return text;
}

} // namespace

std::optional<double> ParseNumber(std::string_view text) { return com::ParseDecimal(com::Trim(text, " \t\r\n")); }

int32_t ReadLong(const xml::Node &element, std::string_view name) { return ReadWhole<int32_t>(element, name); }

int32_t ReadLong(const xml::Node &element, std::string_view name, int32_t whenMissing)
{
    // A value that comes back empty yields whenMissing. Any other value takes the two-argument
    // path, so a non-number still throws.
    const std::string value = FixNulls(element.GetAttribute(name), "");
    return value.empty() ? whenMissing : ReadWhole<int32_t>(element, name);
}

int16_t ReadInteger(const xml::Node &element, std::string_view name) { return ReadWhole<int16_t>(element, name); }

com::Currency ReadCurrency(const xml::Node &element, std::string_view name)
{
    // Scaling comes before rounding, so the result keeps kScale fractional units. FitsRaw runs
    // before the cast, which keeps an out-of-range double from reaching int64_t.
    const double scaled = std::nearbyint(ReadNumber(element, name) * com::Currency::kScale);
    if (!com::Currency::FitsRaw(scaled))
        throw com::Error(OverflowError, {}, "Overflow: the " + Describe(element, name) + " is out of range");
    return com::Currency::FromRaw(static_cast<int64_t>(scaled));
}

std::string FormatFourDecimals(double value) { return FormatDecimals(value, 4, true); }

std::string FormatFilesize(std::string_view size)
{
    static constexpr std::array<std::string_view, 5> units = {"Bytes", "KB", "MB", "GB", "TB"};
    // Text that is not a number counts as 0 and shows as "0 Bytes".
    double value = ParseNumber(size).value_or(0);
    if (value < 0) {
        // A negative size has no unit; one that rounds to nothing still shows its digit.
        const std::string number = FormatDecimals(value, 2, false);
        return (number.empty() ? "0" : number) + " ";
    }
    size_t unit = 0;
    // Decide on the rounded number, so 999999 bytes show as "1 MB", never as "1000 KB".
    while (unit + 1 < units.size() && std::round(value * 100) >= 1000 * 100) {
        value /= 1000;
        ++unit;
    }
    std::string number = FormatDecimals(value, 2, false);
    if (number.empty())
        number = "0";
    return number + " " + std::string(units[unit]);
}

} // namespace kstData
