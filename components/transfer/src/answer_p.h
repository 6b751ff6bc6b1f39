// The decisions of a transfer that need no network or disk: whether an answer can be written into
// the partial file, and the figures an Update reports.
#pragma once

#include "com/currency.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvxTransfer {

// The parts of an answer's header block the check looks at.
struct AnswerHead {
    int32_t status = 0;
    std::string_view block; // the whole header block, for the refusal text
    // The fields' values as the HTTP layer reads them, without the white space around them;
    // several fields of a name come as one list, joined by ", ".
    std::optional<std::string> contentLength;
    std::optional<std::string> contentRange;
    std::optional<std::string> contentEncoding;
    std::optional<std::string> transferEncoding;
    std::optional<std::string> contentType = {};
};

// What a request asked for.
struct Asked {
    bool resume = false; // a continued transfer: only the range from `start` will do
    int64_t start = 0;
};

struct AnswerCheck {
    // Empty when the answer is taken; else why it is refused, as the Error event says it.
    std::string refusal;
    // A continued transfer was answered 200: whatever its body is (the whole file, a slice of it, a
    // page about an error), the server does not continue the partial file, which goes with the
    // refusal so that the next transfer starts from byte 0.
    bool dropPartial = false;
    // A continued transfer asked beyond the file's end (416): the file is now shorter than the
    // partial file. It is asked for again from byte 0.
    bool askAgain = false;
    // A fresh request met an empty file: no body is read. No range of an empty file can be
    // satisfied, so a server answers 416 with "bytes */0", or 200 with Content-Length 0.
    bool emptyFile = false;
    bool hasLength = false;
    int64_t length = 0;
    // Where a ranged answer's body ends (the file's end); -1 for a whole answer. Nothing past it
    // is written: a body that goes on is the server's fault.
    int64_t rangeEnd = -1;
    std::string rangeNamed; // the answer's Content-Range, for the message of a body that runs on
};

AnswerCheck CheckAnswer(const AnswerHead &head, const Asked &asked);

// Why a transfer ended that received nothing for `milliseconds`: "The server sent nothing for 30
// seconds", the time in seconds with "." whatever the locale.
std::string SilenceMessage(int32_t milliseconds);
// Why a transfer ended that received fewer than `bytes` over `milliseconds`: "The server sends too
// slowly: fewer than 1024 bytes in 30 seconds".
std::string SlowMessage(int32_t bytes, int32_t milliseconds);
// Why a transfer ended whose answer's head did not come whole within `milliseconds` (interim
// answers and header lines that trickle): "The server did not send the headers of its answer
// within 30 seconds".
std::string HeadTooSlowMessage(int32_t milliseconds);
// Why a ranged answer for other bytes than those asked for is refused: "The server sent a range
// other than the one asked for, from byte 0 to the end of the file (Content-Range: bytes
// 56-99/100)"; "no Content-Range" when it named none.
std::string OtherRangeMessage(const std::optional<std::string> &contentRange, int64_t start);
// Why a transfer ended whose answer brings more than the range it names: "The server sent more than
// the range it named (bytes 0-2999/3000)".
std::string BeyondRangeMessage(std::string_view contentRange);
// Why a transfer ended whose answer ended normally short of the range it names: "The server ended
// its answer at byte 1500, before the end of the range it named (bytes 0-2999/3000)".
std::string ShortOfRangeMessage(int64_t endedAt, std::string_view contentRange);

// What an Update tells after `received` bytes, `elapsed` seconds after the first byte asked for.
struct Progress {
    com::Currency rate; // bytes a second
    com::Currency time; // seconds left
    int16_t percentage = 0;
};

Progress ProgressOf(int64_t start, int64_t received, int64_t total, double elapsed);

} // namespace qvxTransfer
