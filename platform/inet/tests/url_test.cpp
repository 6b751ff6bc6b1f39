#include "inet/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Regression: the data update's address was the login server and the header's path joined as
// text, so a path such as "@other.host/x" made the other host the server.
TEST(UrlOnServer, KeepsThePathOnTheServer)
{
    struct Case {
        const char *server;
        const char *path;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"data.example", "/data/appdata.ks", "http://data.example/data/appdata.ks"},
        {"127.0.0.1:8080", "/data/appdata.ks?v=2", "http://127.0.0.1:8080/data/appdata.ks?v=2"},
        {"127.0.0.1:8080/failing", "/data/appdata.ks", "http://127.0.0.1:8080/failing/data/appdata.ks"},
        {"Data.Example", "/x", "http://Data.Example/x"},
        {"data.example:80", "/x", "http://data.example:80/x"},
        {"data.example", "//other.host/x", "http://data.example//other.host/x"}, // a path, on the server
        {"data.example", "@other.host/x", std::nullopt},
        {"data.example", ".other.host/x", std::nullopt},
        {"data.example", "x.other.host/x", std::nullopt},
        {"data.example", ":81/x", std::nullopt},
        {"data.example", ":pass@other.host/x", std::nullopt},
        {"user@data.example", "/x", std::nullopt},
        {"data.example", "/has space", std::nullopt},
        {"", "/x", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.server) + " + " + c.path);
        EXPECT_EQ(inet::UrlOnServer("http", c.server, c.path), c.url);
    }
    EXPECT_EQ(inet::UrlOnServer("https", "data.example", "/x"), "https://data.example/x");
    EXPECT_EQ(inet::UrlOnServer("https", "data.example:443", "/x"), "https://data.example:443/x");
}

} // namespace
