// Addresses put together from parts and checked with the HTTP library's URL parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inet {

// The URL `scheme` + "://" + `server` + `path`, the parts joined as they are given ("http",
// "host:8080" or "host:8080/folder", "/data/file"), when it still names that server's host and
// port: nothing when the whole is not a URL, or when `path` takes it to another host or port or
// adds a user name ("@other.host/x", ".other.host/x", ":81/x"). The URL comes back in the
// parser's normal form.
std::optional<std::string> UrlOnServer(std::string_view scheme, std::string_view server, std::string_view path);

} // namespace inet
