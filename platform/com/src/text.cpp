/*
 * Byte-level text helpers built on string_view and std::from_chars, so no result depends on the
 * locale; the parsers read a leading sign themselves and reject any text not read to its end.
 */
#include "com/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace com {

std::string_view Trim(std::string_view text, std::string_view blanks)
{
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot be npos once some byte is not a blank: " \t a b \t " gives first 3,
    // last 5, length 3, "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads b for a's whole length.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = Lower(c);
    return lower;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string replaced(text);
    if (from.empty())
        return replaced;
    // The search resumes past the inserted text: "aaa" with a→aa replaces at 0, 2 and 4 and ends
    // as "aaaaaa".
    for (size_t at = replaced.find(from); at != std::string::npos; at = replaced.find(from, at + to.size()))
        replaced.replace(at, from.size(), to);
    return replaced;
}

std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        // A last line without a line feed gets npos, clamped to the end; a final line feed moves
        // start to the size and ends the loop with no empty line.
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<int64_t> ParseWhole(std::string_view text)
{
    bool negative = false;
    // The sign is taken here because from_chars reads no "+" for integers; the digits are parsed
    // alone and negated after.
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

std::optional<double> ParseDecimal(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes a "-" of its own: "+-5" would read as -5.
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0;
    // from_chars reads "." in any locale: "1,5" stops at the comma and fails the end check, and
    // isfinite turns away "inf" and "nan".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace com
