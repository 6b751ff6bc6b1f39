#include "main/viewlink.h"

#include "com/error.h"
#include "com/text.h"

#include <cmath>
#include <limits>

namespace Kestrune {

bool IsViewLink(std::string_view url)
{
    return url.starts_with(ViewLinkPrefix);
}

std::optional<ViewLink> ParseViewLink(std::string_view url)
{
    if (!IsViewLink(url))
        return std::nullopt;
    const std::string_view rest = url.substr(ViewLinkPrefix.size());
    const size_t separator = rest.find("/x");
    if (separator == std::string_view::npos)
        return std::nullopt;
    const size_t start = separator + 2;
    const size_t terminator = rest.find('x', start);
    if (terminator == std::string_view::npos)
        return std::nullopt;
    const auto number = com::ParseDecimal(com::Trim(rest.substr(start, terminator - start), " \t\r\n"));
    if (!number)
        return std::nullopt;
    // The default rounding mode takes a half to the even neighbour.
    const double whole = std::nearbyint(*number);
    if (whole < double(std::numeric_limits<int32_t>::min()) || whole > double(std::numeric_limits<int32_t>::max()))
        throw com::Error(com::OverflowError, "Kestrune", "Overflow");
    ViewLink link;
    link.action = com::Lower(rest.substr(0, separator));
    link.identifier = int32_t(whole);
    return link;
}

} // namespace Kestrune
