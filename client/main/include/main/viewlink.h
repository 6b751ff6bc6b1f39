// A view link: how a data view asks the client for an action. It is a link target of the form
// "about:blank//" + action + "/x" + identifier + "x", anything after the last "x" ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrune {

inline constexpr std::string_view ViewLinkPrefix = "about:blank//";

struct ViewLink {
    std::string action; // lower case; may be empty
    int32_t identifier = 0;
    bool operator==(const ViewLink &) const = default;
};

// Whether the text is a view link at all: it begins with the prefix, in that exact case.
bool IsViewLink(std::string_view url);

// The action and identifier of a view link; nothing for one that is malformed (no separator, no
// terminator, an identifier that is not a number). The identifier is any number with blanks
// around it, taken to the nearest whole number (a half to the even one); one outside the 32-bit
// range throws com::Error (overflow).
std::optional<ViewLink> ParseViewLink(std::string_view url);

} // namespace Kestrune
