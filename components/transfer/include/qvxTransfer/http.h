// qvxTransfer.HTTP: downloads one URL into one file with a single ranged GET, through a partial
// file that a later transfer can continue.
//
// A continued transfer asks only for the version of the file the partial file holds: the first
// answer's validator is kept beside it ("<partial>.validator") and sent as If-Range, the answer
// must carry the same one, and the roll-back bytes fetched again are compared with the partial
// file's before they are written over. The validator is a strong ETag or, when the answer has no
// ETag at all, a Last-Modified at least a second older than the answer's Date (a file changed
// again within that second would keep the date). A partial file without one is not continued but
// written over from byte 0 (Started, not resumed): nothing could show it is the start of the
// server's file. A partial file of another version is refused by the server (a 200 to If-Range,
// above), or written over by asking again from byte 0 in the same transfer (a second Started, not
// resumed) when the answer tells another version or its roll-back bytes differ.
//
// Before anything is written, the body must fit the free space of the partial file's disk: its
// size is its Content-Length, else (chunked, or ended by the connection) the range its
// Content-Range names; one that does not fit ends the transfer with Error 19004, then Stopped.
//
// A ranged answer's body is written up to the end its Content-Range names and no further: a body
// that goes on past it (or a Content-Length that says it will) ends the transfer with an Error,
// the range's bytes kept for a later transfer.
//
// Every request asks for a range, also a fresh one (from byte 0), and only a ranged answer (206) is
// taken: a 200 may bring the whole file, a slice of it or a page about an error, and nothing in it
// tells which, so it is refused with an Error; a 200 to a continued transfer also deletes the
// partial file, which the server does not continue. The one 200 taken is an empty file's: a fresh
// request answered with Content-Length 0 (no range of an empty file can be satisfied; a 416 with
// "bytes */0" says the same).
//
// A ranged answer (206) is taken only when its Content-Range is the range asked: from the asked
// offset to the file's end, the file's length told. Several ranges in one body
// (multipart/byteranges) are refused with an Error, and so is any other range; a partial file is
// then left as it was.
//
// The file is asked for as it is stored ("Accept-Encoding: identity"); an answer encoded all the
// same (a compressed copy sent whatever was asked) is refused with an Error, since its bytes are
// not the file's and its lengths and ranges count other bytes. So is an answer whose length cannot
// be told: a Content-Length given twice with different values, or past any file.
//
// Every Error says what the server did. An answer that breaks off (a connection closed or reset
// early, a head or trailer fields past 300 KB, a header line past 100 KB) ends the transfer with an
// Error, then Stopped (Interrupted) once Started was raised, the bytes that came kept for a later
// transfer. Once Started has been raised, every ending but a raised failure raises Stopped, also a
// refusal of the request from byte 0 that a partial file of another version leads to.
//
// The whole transfer runs inside StartTransfer() on the caller's thread, which pumps the thread's
// message loop between its steps; StopTransfer(), called from an event handler or from work run
// by the loop meanwhile, makes it stop at its next step. Every event is raised before
// StartTransfer() returns.
#pragma once

#include "com/currency.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace qvxTransfer {

using com::Currency;

enum class Status : int16_t { Idle = 0, Started = 1, Complete = 2, Cancelled = 3, Interrupted = 4 };

// Error numbers of the Error event: com::ObjectError() of these.
inline constexpr int32_t kDestinationExists = 19001;
inline constexpr int32_t kNoFileName = 19002;
inline constexpr int32_t kAnswerRefused = 19003;
inline constexpr int32_t kNoDiskSpace = 19004;

// The number of the error StartTransfer raises when a file it writes (the partial file, its
// validator, a copy onto the destination) cannot grow: the disk, the user's quota or the process's
// file-size limit is full (the system's "disk full").
inline constexpr int32_t kDiskFull = static_cast<int32_t>(0x80070070u);

// Removes a partial file and what a transfer keeps beside it (the validator of the version it
// holds), so that neither is left taking room; what is not there is no failure. Answers the first
// failure, none when both are gone.
std::error_code RemovePartialFile(const std::string &partial);

// The listener of an HTTP object; every event is called on the transfer's thread, inside
// StartTransfer(). Handlers may call StopTransfer() but not StartTransfer() on the same object.
class HTTPEvents {
public:
    virtual ~HTTPEvents() = default;
    virtual void Started(const std::string &source, const std::string &destination, const std::string &tempPath,
                         Currency totalBytes, bool resumed);
    virtual void Update(Currency bytesReceived, Currency totalBytes, Currency rate, Currency time, int16_t percentage);
    virtual void Stopped(Status status, Currency bytesReceived, Currency totalBytes, Currency rate, Currency time);
    virtual void Error(int32_t number, const std::string &message, const std::string &source);
};

// What the transfer takes from the system; tests put fakes in.
struct Environment {
    // Seconds on a monotonic clock, for the rate and the time-outs.
    std::function<double()> seconds;
    // Free bytes of the file system that holds a path; nothing when unknown.
    std::function<std::optional<double>(const std::string &path)> freeSpace;
    // Certificates trusted in place of the system's store (PEM); empty: the system's store.
    std::string trustedCaPem;
};

class HTTP {
public:
    explicit HTTP(HTTPEvents *events = nullptr, Environment environment = {});
    ~HTTP();
    HTTP(const HTTP &) = delete;
    HTTP &operator=(const HTTP &) = delete;

    void SetEvents(HTTPEvents *events);

    // Bytes asked for in each read of the body (at least 1 is read).
    int32_t ChunkSize() const;
    void SetChunkSize(int32_t size);
    // Bytes taken back from the end of a partial file that a transfer continues (negative counts as 0).
    int32_t Rollback() const;
    void SetRollback(int32_t rollback);
    // Folder of the partial file; empty: beside the destination.
    const std::string &TempFolder() const;
    void SetTempFolder(const std::string &folder);
    const std::string &TempFilePrefix() const;
    void SetTempFilePrefix(const std::string &prefix);
    const std::string &TempFileSuffix() const;
    void SetTempFileSuffix(const std::string &suffix);
    // An existing destination is replaced when the new file is complete; when off, it refuses the transfer.
    bool Overwrite() const;
    void SetOverwrite(bool overwrite);
    // A non-empty partial file is continued; when off, it is deleted and the file fetched from its start.
    bool AutoResume() const;
    void SetAutoResume(bool resume);
    // Milliseconds a transfer may receive nothing, waiting for the answer or for more of its body,
    // before it ends with Error 19003 "The server sent nothing for N seconds" (then Stopped,
    // Interrupted, once Started was raised); 0 or less (the default): it waits until stopped. The
    // answer's head (status line, headers, interim answers) must come whole within it too, or the
    // transfer ends the same way with "The server did not send the headers of its answer within N
    // seconds": however it trickles, none of it is the file.
    int32_t IdleTimeout() const;
    void SetIdleTimeout(int32_t milliseconds);
    // Bytes of the body a transfer with an idle time-out must receive over each stretch of that
    // time-out, from the head's end on, or it ends the same way with "The server sends too slowly:
    // fewer than N bytes in T seconds": a server that sends a byte now and then is given up on, a
    // slow link that keeps delivering never is. 1024 by default; 0 or less: only a silence ends it.
    int32_t LowSpeedLimit() const;
    void SetLowSpeedLimit(int32_t bytes);

    // The partial file a transfer of `source` to `destination` writes, as the properties name it;
    // empty when the source names no file.
    std::string TempPath(const std::string &source, const std::string &destination) const;

    // Runs the whole transfer and returns after its last event; always false (the events tell the
    // outcome). Failures other than those the Error event reports throw com::Error, with no
    // Stopped: among them a partial file that cannot be written (a full disk, a file-size limit:
    // kDiskFull), which keeps the bytes written while the destination stays as it was.
    bool StartTransfer(const std::string &source, const std::string &destination);
    // Asks a running transfer to stop at its next step; always false.
    bool StopTransfer();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qvxTransfer
