#include "answer_p.h"

#include "general_p.h"

#include "com/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qvxTransfer {

namespace {

// The first coding of a Content-Encoding or Transfer-Encoding value that changes the bytes, or
// nothing: a compressed body is not the file, and its length and ranges count other bytes.
std::optional<std::string> ChangingCoding(const std::optional<std::string> &value, bool transfer)
{
    if (!value)
        return std::nullopt;
    std::string_view rest = *value;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view coding = com::Trim(rest.substr(0, comma), " \t");
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!coding.empty() && !com::EqualsNoCase(coding, "identity") &&
            !(transfer && com::EqualsNoCase(coding, "chunked")))
            return std::string(coding);
    }
    return std::nullopt;
}

// Whether a Content-Type value names that media type, whatever its parameters and case.
bool MediaTypeIs(std::string_view value, std::string_view type)
{
    return com::EqualsNoCase(com::Trim(value.substr(0, value.find(';')), " \t"), type);
}

// A Content-Length value read as RFC 9110 (8.6) has it: digits, or a list of the same digits
// (several fields, or one with commas); anything else makes the answer invalid.
struct Length {
    std::optional<int64_t> bytes;
    std::string refusal; // why the value cannot be taken
};

Length ReadLength(std::string_view value)
{
    const auto refused = [value](std::string_view why) {
        return Length{std::nullopt, "The server sent " + std::string(why) + " (Content-Length: " + std::string(value) +
                                        ")"};
    };
    std::optional<int64_t> length;
    std::string_view rest = value;
    for (;;) {
        const auto comma = rest.find(',');
        const std::string_view item = com::Trim(rest.substr(0, comma), " \t");
        if (item.empty() || item.find_first_not_of("0123456789") != std::string_view::npos)
            return refused("a length that is no number of bytes");
        int64_t bytes = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), bytes);
        if (ec != std::errc() || end != item.data() + item.size())
            return refused("a length too large for any file");
        if (length && *length != bytes)
            return refused("two different lengths for this file");
        length = bytes;
        if (comma == std::string_view::npos)
            return Length{length, {}};
        rest = rest.substr(comma + 1);
    }
}

// A fresh request for an empty file: the server found no byte at 0 to send.
bool EmptyFile(const AnswerHead &head, const Length &length, const Asked &asked)
{
    if (asked.resume)
        return false;
    if (head.status == 416) {
        const auto unsatisfied = head.contentRange ? AfterBytesUnit(*head.contentRange) : std::nullopt;
        return unsatisfied == "*/0";
    }
    // Only a body said to be empty: a 200 with any byte is not the range asked for.
    return head.status == 200 && length.bytes == 0;
}

} // namespace

AnswerCheck CheckAnswer(const AnswerHead &head, const Asked &asked)
{
    AnswerCheck check;
    const Length length = head.contentLength ? ReadLength(*head.contentLength) : Length{};
    check.emptyFile = EmptyFile(head, length, asked);
    check.hasLength = length.bytes.has_value() && !check.emptyFile;
    check.length = check.hasLength ? *length.bytes : 0;

    if (asked.resume && head.status == 416) {
        check.askAgain = true;
        return check;
    }
    // Every request asks for a range, so only a range (206) is taken: a 200 may carry the whole
    // file, a slice of it or a page about an error, and nothing in it tells which.
    check.refusal = check.emptyFile ? std::string() : ValidHeader(head.status, head.block);
    check.dropPartial = asked.resume && head.status == 200;
    if (check.refusal.empty() && head.status == 206) {
        const auto range = head.contentRange ? ParseContentRange(*head.contentRange) : std::nullopt;
        // Only the range from the asked offset to the file's end can be written at that offset and
        // taken for the rest of the file: another offset would land at the wrong place, and a range
        // that stops short (or does not say where the file ends) would be taken whole.
        const bool toTheEnd = range && range->first == asked.start && range->complete &&
                              range->last + 1 == *range->complete;
        const int64_t rangeLength = toTheEnd ? range->last + 1 - range->first : 0;
        const std::string named = head.contentRange.value_or("");
        if (!length.refusal.empty()) {
            // Which length the body has, nobody can tell: nothing of it is written.
            check.refusal = length.refusal;
        } else if (head.contentType && MediaTypeIs(*head.contentType, "multipart/byteranges")) {
            // Pieces of the file, each with its own head, in one body: not the bytes of the file.
            check.refusal = "The server sent this file in pieces (multipart/byteranges) instead of the one range "
                            "asked for, so it cannot be saved";
        } else if (!toTheEnd) {
            check.refusal = OtherRangeMessage(head.contentRange, asked.start);
        } else if (check.hasLength && check.length < rangeLength) {
            check.refusal = "The server sent a length (Content-Length: " + std::to_string(check.length) +
                            ") short of the range it named (" + named + ")";
        } else if (check.hasLength && check.length > rangeLength) {
            // The length says the body goes on past the range: nothing of it is taken.
            check.refusal = BeyondRangeMessage(named);
        } else {
            check.rangeEnd = asked.start + rangeLength;
            check.rangeNamed = named;
        }
    }
    // A file sent compressed whatever was asked comes whole (200) as a rule: that is the better
    // reason to give.
    if ((check.refusal.empty() || head.status == 200) && !check.emptyFile) {
        const auto coding = ChangingCoding(head.contentEncoding, false);
        const auto transferCoding = coding ? coding : ChangingCoding(head.transferEncoding, true);
        if (transferCoding)
            check.refusal = "The server sent this file encoded (" + *transferCoding +
                            ") instead of as it is stored, so it cannot be saved";
    }
    return check;
}

namespace {

// "30 seconds", "1 second", "0.25 seconds": the time in seconds with "." whatever the locale.
std::string SecondsText(int32_t milliseconds)
{
    std::string seconds = std::to_string(milliseconds / 1000);
    if (const int32_t fraction = milliseconds % 1000; fraction != 0) {
        std::string digits = std::to_string(1000 + fraction).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        seconds += "." + digits;
    }
    return seconds + (milliseconds == 1000 ? " second" : " seconds");
}

} // namespace

std::string SilenceMessage(int32_t milliseconds) { return "The server sent nothing for " + SecondsText(milliseconds); }

std::string SlowMessage(int32_t bytes, int32_t milliseconds)
{
    return "The server sends too slowly: fewer than " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
           " in " + SecondsText(milliseconds);
}

std::string HeadTooSlowMessage(int32_t milliseconds)
{
    return "The server did not send the headers of its answer within " + SecondsText(milliseconds);
}

std::string OtherRangeMessage(const std::optional<std::string> &contentRange, int64_t start)
{
    return "The server sent a range other than the one asked for, from byte " + std::to_string(start) +
           " to the end of the file (" +
           (contentRange ? "Content-Range: " + *contentRange : std::string("no Content-Range")) + ")";
}

std::string BeyondRangeMessage(std::string_view contentRange)
{
    return "The server sent more than the range it named (" + std::string(contentRange) + ")";
}

std::string ShortOfRangeMessage(int64_t endedAt, std::string_view contentRange)
{
    return "The server ended its answer at byte " + std::to_string(endedAt) + ", before the end of the range it named (" +
           std::string(contentRange) + ")";
}

Progress ProgressOf(int64_t start, int64_t received, int64_t total, double elapsed)
{
    if (elapsed <= 0)
        elapsed = 1;
    const double rate = static_cast<double>(received - start) / elapsed;
    // Without a length a resumed body runs past the total (the start offset): nothing remains
    // to be told then, and the percentage stops at 100.
    const double remaining = static_cast<double>(std::max<int64_t>(0, total - received));
    Progress p;
    p.rate = com::Currency::FromDouble(rate);
    p.time = com::Currency::FromDouble(rate > 0 ? remaining / rate : 0);
    p.percentage = static_cast<int16_t>(
        total > 0 ? std::clamp(std::nearbyint(static_cast<double>(received) / static_cast<double>(total) * 100), 0.0,
                               100.0)
                  : 0);
    return p;
}

} // namespace qvxTransfer
