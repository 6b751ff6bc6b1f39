/*
 * Gives the host name up to its first dot, or nothing when gethostname fails or leaves an empty
 * name.
 */
#include "sysinfo/sysinfo.h"

#include <array>
#include <unistd.h>

namespace sysinfo {

std::optional<std::string> ComputerName()
{
    std::array<char, 256> name{};
    // Passing size minus one keeps the zeroed last byte as a terminator.
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return std::nullopt;
    std::string host(name.data());
    host = host.substr(0, host.find('.'));
    if (host.empty())
        return std::nullopt;
    return host;
}

} // namespace sysinfo
