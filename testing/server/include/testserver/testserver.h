// A loopback HTTP server for tests: it serves files (from memory or from a folder) with byte
// ranges, records every request it receives and can be told to misbehave in the ways a client
// must survive. Each test makes its own server; it listens on 127.0.0.1 on a free port.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testserver {

// How the server answers the following file requests.
enum class Fault {
    None,            // 206 with Content-Range for "Range: bytes=N-" (or N-M), 200 without Range
    IgnoreRange,     // 200 with the whole file, whatever the Range header says
    NoContent,       // 204
    Unauthorized,    // 401
    NotFound,        // 404
    ServerError,     // 500
    DropHalfway,     // announces the full length, sends half of it, then closes the connection
    Hold,            // answers only after Release() (or when the server stops)
    HoldHalfway,     // sends half of the body, the rest only after Release()
    NoContentLength, // the ranged answer, chunked, without Content-Length
    RangeFromStart,  // 206 whose Content-Range starts at 0, whatever offset was asked
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers; // names as sent

    // The first header of that name (case-insensitive).
    std::optional<std::string> Header(std::string_view name) const;
};

class TestServer {
public:
    // port 0 takes a free one. Throws std::runtime_error when it cannot listen.
    explicit TestServer(int port = 0);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    int Port() const;
    // "http://127.0.0.1:<port>" + path
    std::string Url(std::string_view path) const;

    // Serves `content` at the URL path `path` ("/files/fix.exe").
    void AddFile(const std::string &path, std::string content);
    // Serves the files below `root` at the URL paths below "/": paths that leave the folder are not found.
    void ServeFolder(const std::filesystem::path &root);

    void SetFault(Fault fault);
    // Lets the answers held by Fault::Hold and Fault::HoldHalfway go on.
    void Release();

    std::vector<ReceivedRequest> Requests() const;
    size_t RequestCount() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace testserver
