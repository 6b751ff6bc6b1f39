/*
 * Turns the process environment, read through a lookup function, into the host, port and in-use
 * flag that the proxy settings store. ReadProxy takes the first non-blank of the http then https
 * proxy variables, lowers it, strips the scheme, path and user part, splits host from port and
 * checks the port. The login server's host, cut out by HostOf, is then matched against each
 * no_proxy entry by NoProxyCovers. Nothing is kept between calls, and with no proxy variable set
 * the result is the default: not in use, empty host, port 0.
 */
#include "proxy_p.h"

#include "errors_p.h"

#include "com/text.h"

#include <charconv>

namespace kstConfig::detail {

namespace {

// Both spellings are in use; the lower-case one is the usual one and wins.
std::string Variable(const EnvironmentLookup &environment, std::string_view lower, std::string_view upper)
{
    // A value that is set but blank counts as unset, so "HTTP_PROXY" is consulted when
    // "http_proxy" holds only spaces.
    for (auto name : {lower, upper})
        if (auto value = environment(name); value && !com::Trim(*value).empty()) return std::string(com::Trim(*value));
    return {};
}

bool NoProxyCovers(std::string_view noProxy, const std::string &server)
{
    if (server.empty()) return false;
    while (!noProxy.empty()) {
        size_t comma = noProxy.find(',');
        // Each comma-separated entry is trimmed and lowered. "*.example.com", ".example.com" and
        // "example.com:8080" all reduce to "example.com", while an entry containing ']' keeps its
        // colon.
        std::string entry = com::Lower(com::Trim(noProxy.substr(0, comma)));
        noProxy = comma == std::string_view::npos ? std::string_view() : noProxy.substr(comma + 1);
        if (entry == "*") return true;
        if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        if (size_t colon = entry.rfind(':'); colon != std::string::npos && entry.find(']') == std::string::npos)
            entry.erase(colon);
        if (entry.empty()) continue;
        if (server == entry) return true;
        // A suffix counts only after a dot, so "example.com" covers "login.example.com" but not
        // "myexample.com".
        if (server.size() > entry.size() && server.compare(server.size() - entry.size(), entry.size(), entry) == 0 &&
            server[server.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

// The host of a login server as the settings keep it: "host", "host:port" or "https://host:port".
std::string HostOf(std::string_view server)
{
    if (size_t scheme = server.find("://"); scheme != std::string_view::npos) server.remove_prefix(scheme + 3);
    server = server.substr(0, server.find('/'));
    if (!server.empty() && server.front() == '[') return std::string(server.substr(0, server.find(']') + 1));
    return std::string(server.substr(0, server.find(':')));
}

} // namespace

ProxySetting ReadProxy(const EnvironmentLookup &environment, std::string_view server)
{
    std::string text = Variable(environment, "http_proxy", "HTTP_PROXY");
    if (text.empty()) text = Variable(environment, "https_proxy", "HTTPS_PROXY");
    if (text.empty()) return {};
    text = com::Lower(text);

    std::string_view authority = text;
    if (size_t scheme = authority.find("://"); scheme != std::string_view::npos) authority.remove_prefix(scheme + 3);
    authority = authority.substr(0, authority.find('/'));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    size_t colon = std::string_view::npos;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = authority.find(':');
    }
    // A bracketed host takes its port only from a colon right after ']'. A colon at position 0, as
    // in ":3128", means no host.
    if (colon == std::string_view::npos || colon == 0)
        Raise(InvalidArgumentError, "The proxy \"" + text + "\" names no host and port (host:port)");

    std::string_view portText = authority.substr(colon + 1);
    int32_t port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars takes no plus sign and no trailing text, so "+80" and "80x" both raise a type
    // mismatch, as does a port too large for 32 bits.
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size())
        Raise(TypeMismatchError, "The port of the proxy \"" + text + "\" is not a whole number");
    if (port < 1 || port > 65535)
        Raise(InvalidArgumentError, "The port of the proxy \"" + text + "\" is not between 1 and 65535");

    ProxySetting proxy;
    proxy.host = std::string(authority.substr(0, colon));
    proxy.port = port;
    proxy.inUse = !NoProxyCovers(Variable(environment, "no_proxy", "NO_PROXY"), com::Lower(HostOf(server)));
    return proxy;
}

} // namespace kstConfig::detail
