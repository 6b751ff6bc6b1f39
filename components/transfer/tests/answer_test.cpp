#include "answer_p.h"

#include <gtest/gtest.h>

namespace qvxTransfer {
namespace {

constexpr std::string_view kCannotResume = "The server is unable to resume this download";
constexpr std::string_view kMultipart =
    "The server sent this file in pieces (multipart/byteranges) instead of the one range asked for, so it cannot be "
    "saved";

// The refusal of a range that is not the one asked for.
std::string OtherRange(const char *contentRange, int64_t start)
{
    return "The server sent a range other than the one asked for, from byte " + std::to_string(start) +
           " to the end of the file (" + contentRange + ")";
}

TEST(CheckAnswer, TakesOnlyWhatCanBeWrittenAtTheAskedOffset)
{
    struct Case {
        const char *name;
        AnswerHead head;
        Asked asked;
        std::string refusal;
        bool hasLength;
        int64_t length;
        int64_t rangeEnd;
        bool emptyFile = false;
        bool dropPartial = false;
        bool askAgain = false;
    };
    const Case cases[] = {
        // Regression: a 200 was taken as the file, whatever its body: a slice of the file, a page
        // about an error. Only a range is taken, also for a fresh request.
        {"fresh, whole file", {200, "HTTP/1.1 200 OK\r\n", "3000", {}, {}, {}}, {false, 0}, std::string(kCannotResume),
         true, 3000, -1},
        {"fresh, a page", {200, "HTTP/1.1 200 OK\r\n", "1234", {}, {}, {}, "text/html; charset=utf-8"}, {false, 0},
         std::string(kCannotResume), true, 1234, -1},
        {"fresh, whole file without length", {200, "HTTP/1.1 200 OK\r\n", {}, {}, {}, {}}, {false, 0},
         std::string(kCannotResume), false, 0, -1},
        // No range of an empty file can be satisfied; some servers say so with a 200 of no bytes.
        {"fresh, empty file sent whole", {200, "HTTP/1.1 200 OK\r\n", "0", {}, {}, {}}, {false, 0}, "", false, 0, -1,
         true},
        {"fresh, ranged from 0", {206, "HTTP/1.1 206 Partial\r\n", "3000", "bytes 0-2999/3000", {}, {}}, {false, 0}, "",
         true, 3000, 3000},
        {"resumed at the asked offset", {206, "HTTP/1.1 206 Partial\r\n", "2900", "bytes 100-2999/3000", {}, {}},
         {true, 100}, "", true, 2900, 3000},
        {"resumed, no length but the range's", {206, "HTTP/1.1 206 Partial\r\n", {}, "bytes 100-2999/3000", {}, {}},
         {true, 100}, "", false, 0, 3000},
        // Regression: a range that did not say where the file ends, or could not be read, or was not
        // there at all was taken, and a body that stopped short of the file's end was Complete.
        // Regression: each was refused as "unable to resume", also on a fresh request; the refusal
        // names what the server sent.
        {"range with the file's length untold", {206, "HTTP/1.1 206 Partial\r\n", {}, "bytes 100-2999/*", {}, {}},
         {true, 100}, OtherRange("Content-Range: bytes 100-2999/*", 100), false, 0, -1},
        {"range unreadable", {206, "HTTP/1.1 206 Partial\r\n", {}, "bytes x", {}, {}}, {true, 100},
         OtherRange("Content-Range: bytes x", 100), false, 0, -1},
        {"fresh, ranged answer without its range", {206, "HTTP/1.1 206 Partial\r\n", "3000", {}, {}, {}}, {false, 0},
         OtherRange("no Content-Range", 0), true, 3000, -1},
        // Regression: the pieces of a multipart body, their heads and separators, were saved as the
        // file and reported Complete.
        {"fresh, multipart",
         {206, "HTTP/1.1 206 Partial\r\n", "3100", {}, {}, {}, "multipart/byteranges; boundary=SEP"}, {false, 0},
         std::string(kMultipart), true, 3100, -1},
        {"resumed, multipart with a range of its own",
         {206, "HTTP/1.1 206 Partial\r\n", "3000", "bytes 100-2999/3000", {}, {}, " Multipart/ByteRanges;b=x"},
         {true, 100}, std::string(kMultipart), true, 3000, -1},
        // The version the partial file holds is gone, or the server continues nothing: refused, and
        // the partial file goes.
        {"resume answered whole", {200, "HTTP/1.1 200 OK\r\n", "3000", {}, {}, {}}, {true, 100},
         std::string(kCannotResume), true, 3000, -1, false, true},
        // Regression: the asked slice with a 200 was saved as the whole file and reported Complete.
        {"resume answered with the slice as a 200",
         {200, "HTTP/1.1 200 OK\r\n", "528384", "bytes 520192-1048575/1048576", {}, {}}, {true, 520192},
         std::string(kCannotResume), true, 528384, -1, false, true},
        {"resume answered with no bytes", {200, "HTTP/1.1 200 OK\r\n", "0", {}, {}, {}}, {true, 100},
         std::string(kCannotResume), true, 0, -1, false, true},
        // Regression: a unit in other letters ("Bytes") was no unit, and the range was refused.
        {"range unit in capitals", {206, "HTTP/1.1 206 Partial\r\n", "2900", "Bytes 100-2999/3000", {}, {}},
         {true, 100}, "", true, 2900, 3000},
        {"range for another offset", {206, "HTTP/1.1 206 Partial\r\n", "3000", "bytes 0-2999/3000", {}, {}}, {true, 100},
         OtherRange("Content-Range: bytes 0-2999/3000", 100), true, 3000, -1},
        {"fresh, range for another offset", {206, "HTTP/1.1 206 Partial\r\n", "44", "bytes 56-99/100", {}, {}},
         {false, 0}, OtherRange("Content-Range: bytes 56-99/100", 0), true, 44, -1},
        {"range one byte after the asked offset",
         {206, "HTTP/1.1 206 Partial\r\n", "2899", "bytes 101-2999/3000", {}, {}}, {true, 100},
         OtherRange("Content-Range: bytes 101-2999/3000", 100), true, 2899, -1},
        {"range short of the end", {206, "HTTP/1.1 206 Partial\r\n", "1400", "bytes 100-1499/3000", {}, {}},
         {true, 100}, OtherRange("Content-Range: bytes 100-1499/3000", 100), true, 1400, -1},
        {"length short of the range", {206, "HTTP/1.1 206 Partial\r\n", "10", "bytes 100-2999/3000", {}, {}},
         {true, 100}, "The server sent a length (Content-Length: 10) short of the range it named (bytes 100-2999/3000)",
         true, 10, -1},
        // Regression: the first of two lengths was taken, the library went by the second; an error,
        // and then "Download completed!". A length is digits, or the same digits listed again.
        {"two different lengths", {206, "HTTP/1.1 206 Partial\r\n", "3000, 100", "bytes 0-2999/3000", {}, {}},
         {false, 0}, "The server sent two different lengths for this file (Content-Length: 3000, 100)", false, 0, -1},
        {"the same length twice", {206, "HTTP/1.1 206 Partial\r\n", "3000, 3000", "bytes 0-2999/3000", {}, {}},
         {false, 0}, "", true, 3000, 3000},
        // Regression: a length past any signed 64-bit number read as 0, refused as "unable to resume".
        {"length of 2^63",
         {206, "HTTP/1.1 206 Partial\r\n", "9223372036854775808", "bytes 0-2999/3000", {}, {}}, {false, 0},
         "The server sent a length too large for any file (Content-Length: 9223372036854775808)", false, 0, -1},
        {"length that is no number", {206, "HTTP/1.1 206 Partial\r\n", "3000abc", "bytes 0-2999/3000", {}, {}},
         {false, 0}, "The server sent a length that is no number of bytes (Content-Length: 3000abc)", false, 0, -1},
        {"fresh, empty file sent whole, its length twice", {200, "HTTP/1.1 200 OK\r\n", "0, 0", {}, {}, {}},
         {false, 0}, "", false, 0, -1, true},
        {"fresh, whole answer with two lengths", {200, "HTTP/1.1 200 OK\r\n", "0, 3000", {}, {}, {}}, {false, 0},
         std::string(kCannotResume), false, 0, -1},
        // Regression: a body longer than its range was taken for "the server cannot resume".
        {"length beyond the range", {206, "HTTP/1.1 206 Partial\r\n", "12000", "bytes 100-2999/3000", {}, {}},
         {true, 100}, "The server sent more than the range it named (bytes 100-2999/3000)", true, 12000, -1},
        // The file is now shorter than the partial file: asked for again from byte 0.
        {"resume beyond the end", {416, "HTTP/1.1 416 Range Not Satisfiable\r\n", {}, "bytes */50", {}, {}},
         {true, 100}, "", false, 0, -1, false, false, true},
        {"fresh, empty file", {416, "HTTP/1.1 416 Range Not Satisfiable\r\n", "17", "bytes */0", {}, {}}, {false, 0},
         "", false, 0, -1, true},
        {"fresh, empty file, unit in capitals",
         {416, "HTTP/1.1 416 Range Not Satisfiable\r\n", {}, "BYTES */0", {}, {}}, {false, 0}, "", false, 0, -1, true},
        {"fresh, nothing at 0 of a longer file",
         {416, "HTTP/1.1 416 Range Not Satisfiable\r\n", {}, "bytes */100", {}, {}}, {false, 0},
         "The server returned the following response:\r\n\r\nHTTP/1.1 416 Range Not Satisfiable\r", false, 0, -1},
        {"not found", {404, "HTTP/1.1 404 Not Found\r\n", {}, {}, {}, {}}, {true, 100},
         "The requested link was not found", false, 0, -1},
        // Regression: a compressed copy sent whatever was asked (nginx's "gzip_static always") was
        // saved as the file and reported Complete.
        {"fresh, compressed", {200, "HTTP/1.1 200 OK\r\n", "71889", {}, "gzip", {}}, {false, 0},
         "The server sent this file encoded (gzip) instead of as it is stored, so it cannot be saved", true, 71889, -1},
        {"resumed, compressed range", {206, "HTTP/1.1 206 Partial\r\n", "2900", "bytes 100-2999/3000", "GZIP", {}},
         {true, 100}, "The server sent this file encoded (GZIP) instead of as it is stored, so it cannot be saved",
         true, 2900, 3000},
        {"resume answered whole, compressed", {200, "HTTP/1.1 200 OK\r\n", "900", {}, "identity, br", {}},
         {true, 100}, "The server sent this file encoded (br) instead of as it is stored, so it cannot be saved", true,
         900, -1, false, true},
        {"compressed in transfer", {200, "HTTP/1.1 200 OK\r\n", {}, {}, {}, "gzip, chunked"}, {false, 0},
         "The server sent this file encoded (gzip) instead of as it is stored, so it cannot be saved", false, 0, -1},
        {"identity and chunked change nothing",
         {206, "HTTP/1.1 206 Partial\r\n", {}, "bytes 0-2999/3000", " Identity ", "chunked"}, {false, 0}, "", false, 0,
         3000},
        {"an empty file has no body to encode",
         {416, "HTTP/1.1 416 Range Not Satisfiable\r\n", {}, "bytes */0", "gzip", {}}, {false, 0}, "", false, 0, -1,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerCheck check = CheckAnswer(c.head, c.asked);
        EXPECT_EQ(check.refusal, c.refusal);
        EXPECT_EQ(check.hasLength, c.hasLength);
        EXPECT_EQ(check.length, c.length);
        EXPECT_EQ(check.rangeEnd, c.rangeEnd);
        EXPECT_EQ(check.emptyFile, c.emptyFile);
        EXPECT_EQ(check.dropPartial, c.dropPartial);
        EXPECT_EQ(check.askAgain, c.askAgain);
    }
}

TEST(SilenceMessage, TellsTheTimeOutInSeconds)
{
    struct Case {
        int32_t milliseconds;
        const char *message;
    };
    constexpr Case cases[] = {
        {30000, "The server sent nothing for 30 seconds"},
        {1000, "The server sent nothing for 1 second"},
        {1500, "The server sent nothing for 1.5 seconds"},
        {250, "The server sent nothing for 0.25 seconds"},
        {5, "The server sent nothing for 0.005 seconds"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(SilenceMessage(c.milliseconds), c.message);
    }
    EXPECT_EQ(SlowMessage(1024, 30000), "The server sends too slowly: fewer than 1024 bytes in 30 seconds");
    EXPECT_EQ(SlowMessage(1, 1500), "The server sends too slowly: fewer than 1 byte in 1.5 seconds");
    EXPECT_EQ(HeadTooSlowMessage(30000), "The server did not send the headers of its answer within 30 seconds");
}

TEST(ProgressOf, RateTimeAndPercentage)
{
    struct Case {
        const char *name;
        int64_t start, received, total;
        double elapsed;
        int64_t rateRaw, timeRaw;
        int16_t percentage;
    };
    constexpr Case cases[] = {
        {"first chunk", 0, 1024, 3000, 1, 1024'0000, 1'9297, 34},
        {"rate counts from the start offset", 2000, 3000, 3000, 2, 500'0000, 0, 100},
        {"no time passed yet counts as a second", 0, 512, 1024, 0, 512'0000, 1'0000, 50},
        {"nothing received", 100, 100, 1000, 3, 0, 0, 10},
        {"past an untold total", 5904, 6000, 5904, 1, 96'0000, 0, 100},
        {"no total", 0, 700, 0, 1, 700'0000, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Progress p = ProgressOf(c.start, c.received, c.total, c.elapsed);
        EXPECT_EQ(p.rate.Raw(), c.rateRaw);
        EXPECT_EQ(p.time.Raw(), c.timeRaw);
        EXPECT_EQ(p.percentage, c.percentage);
    }
}

} // namespace
} // namespace qvxTransfer
