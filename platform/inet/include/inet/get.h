// One HTTP(S) GET: request headers out; the status line and headers, then the body in chunks, in.
//
// Nothing here owns a thread: the request moves on only while the caller is inside
// StillExecuting() or ReadChunk(), which wait in short steps so that the caller can pump its
// message loop between them. At most about one chunk of the body is held in memory: the
// connection is paused while the caller has not taken what was read. The head (interim answers
// included) and the trailer fields after a chunked body are each bounded by kHeadLimit; trailer
// fields are read past, never kept as the answer's headers nor counted as its body.
#pragma once

#include "inet/headlines.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace inet {

class Get {
public:
    // Prepares the request; `headers` are whole lines without the line break ("Range: bytes=0-").
    // Only http and https URLs are fetched; certificates and host names are checked, against
    // `trustedCaPem` (PEM certificates, for tests with their own authority) when it is given, else
    // against the system's authorities or those SSL_CERT_FILE / SSL_CERT_DIR name instead.
    Get(const std::string &url, const std::vector<std::string> &headers, const std::string &trustedCaPem = {});
    ~Get();
    Get(const Get &) = delete;
    Get &operator=(const Get &) = delete;

    // Moves the request on for at most `step`. True while neither the answer's header block has
    // arrived nor the request has failed.
    bool StillExecuting(std::chrono::milliseconds step = std::chrono::milliseconds(20));

    // The answer's header block as received, from the status line to the line that ends it, line
    // breaks kept; empty when no answer came.
    const std::string &HeaderBlock() const;
    // The code of that block's status line, as the library read it; 0 when no answer came.
    long Status() const;
    // The value of the answer's field of that name (case-insensitive), as the library files it for
    // the answer's own head (not an interim answer's, nor the trailer's): of the lines between its
    // status line and the line that ends it, the name before the colon and the value; a line that
    // begins with a blank goes on with the field before it. The library drops the white space a
    // value ends with; the white space it begins with is passed over too (the library keeps a blank
    // before a value that goes on from a line of its own, and the CR of an empty first line). The
    // values of several such fields are joined by ", ", as one list (RFC 9110, 5.3), so that a
    // second field that says otherwise is seen.
    std::optional<std::string> Header(std::string_view name) const;

    // Hands out up to `into.size()` bytes of the body. Waits until that many are at hand or the
    // body has ended; `idle` runs between the waiting steps and abandons the wait (returning 0)
    // when it answers false. 0 otherwise means the body has ended.
    size_t ReadChunk(std::span<std::byte> into, const std::function<bool()> &idle = {});

    // Bytes of the answer's body that have come from the network so far: the progress.
    uint64_t Received() const;
    // Bytes of the answer of every kind so far, its head and trailer fields too: while it does not
    // grow, the server is sending nothing.
    uint64_t Heard() const;

    // Why the request or its body ended early; nothing while it runs or after a body that ended
    // normally. What the server did is said in our words ("The server closed the connection before
    // the end of its answer", "... before the end of the headers of its answer", "... more than 300
    // KB of headers"); a connection that could not be made, in the library's.
    std::optional<std::string> Failure() const;
    // Whether the request reached the server: a failure before that is a connection that could not
    // be made.
    bool Reached() const;

    // Drops the connection; later reads return 0.
    void Cancel();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace inet
