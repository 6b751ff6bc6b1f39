#include "inet/url.h"

#include "com/text.h"

#include <curl/curl.h>

#include <memory>

namespace inet {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> Get(const UrlHandle &url, CURLUPart part, unsigned int flags = 0)
{
    char *text = nullptr;
    if (curl_url_get(url.get(), part, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// Where a URL leads: the host and port it names, and whether it carries a user name or password.
struct Place {
    std::string host;
    std::string port;
    bool credentials = false;
    std::string url;
};

std::optional<Place> PlaceOf(const std::string &text)
{
    UrlHandle url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    Place place;
    auto host = Get(url, CURLUPART_HOST);
    // The scheme's own port when none is written, so that "host" and "host:80" are one place.
    auto port = Get(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto whole = Get(url, CURLUPART_URL);
    if (!host || !port || !whole)
        return std::nullopt;
    place.host = std::move(*host);
    place.port = std::move(*port);
    place.credentials = Get(url, CURLUPART_USER).has_value() || Get(url, CURLUPART_PASSWORD).has_value();
    place.url = std::move(*whole);
    return place;
}

} // namespace

std::optional<std::string> UrlOnServer(std::string_view scheme, std::string_view server, std::string_view path)
{
    const std::string start = std::string(scheme) + "://" + std::string(server);
    const auto home = PlaceOf(start + "/");
    const auto address = PlaceOf(start + std::string(path));
    if (!home || !address || home->credentials || address->credentials || home->port != address->port ||
        !com::EqualsNoCase(home->host, address->host))
        return std::nullopt;
    return address->url;
}

} // namespace inet
