// The desktop's proxy, as the three proxy settings hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kstConfig::detail {

struct ProxySetting {
    bool inUse = false;
    std::string host;
    int32_t port = 0;
};

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// http_proxy (else https_proxy; either spelling case), "[scheme://][user@]host:port[/]", taken in
// lower case. The proxy is in use unless no_proxy covers `server` ("*", the host, or a domain it
// lies in). Raises InvalidArgumentError when no port follows the host and TypeMismatchError when
// the port is not a whole number.
ProxySetting ReadProxy(const EnvironmentLookup &environment, std::string_view server);

} // namespace kstConfig::detail
