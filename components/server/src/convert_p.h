// Whole numbers read from reply attributes.
#pragma once

#include "general_p.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace kstSOAP::detail {

// An optional sign and digits, blanks around allowed; TypeMismatchError for anything else (a
// missing attribute included), OverflowError outside the type's range.
template <class Int>
Int ToWhole(const std::optional<std::string> &text, std::string_view what)
{
    std::string_view s = text ? std::string_view(*text) : std::string_view();
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw com::Error(TypeMismatchError, "", std::string(what) + " is not a whole number: \"" + text.value_or("") + "\"");
    if (ec == std::errc::result_out_of_range || value < std::numeric_limits<Int>::min() ||
        value > std::numeric_limits<Int>::max())
        throw com::Error(OverflowError, "", std::string(what) + " is out of range: " + *text);
    return static_cast<Int>(value);
}

} // namespace kstSOAP::detail
