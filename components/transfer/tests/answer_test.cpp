#include "answer_p.h"

#include <gtest/gtest.h>

namespace qvxTransfer {
namespace {

constexpr std::string_view kCannotResume = "The server is unable to resume this download";
constexpr std::string_view kDeleted = "\r\n\r\nThe partial download was deleted; the next attempt starts from the beginning.";

TEST(CheckAnswer, TakesOnlyWhatCanBeWrittenAtTheAskedOffset)
{
    struct Case {
        const char *name;
        AnswerHead head;
        Asked asked;
        std::string refusal;
        bool dropPartial;
        bool hasLength;
        int64_t length;
        int64_t rangeEnd;
        bool emptyFile = false;
    };
    const Case cases[] = {
        {"fresh, whole file", {200, "HTTP/1.1 200 OK\r\n", "3000", {}}, {false, 0}, "", false, true, 3000, -1},
        {"fresh, ranged from 0", {206, "HTTP/1.1 206 Partial\r\n", "3000", "bytes 0-2999/3000"}, {false, 0}, "", false,
         true, 3000, 3000},
        {"resumed at the asked offset", {206, "HTTP/1.1 206 Partial\r\n", "2900", "bytes 100-2999/3000"}, {true, 100},
         "", false, true, 2900, 3000},
        {"resumed, length untold", {206, "HTTP/1.1 206 Partial\r\n", {}, "bytes 100-2999/*"}, {true, 100}, "", false,
         false, 0, 3000},
        {"resumed, range unreadable", {206, "HTTP/1.1 206 Partial\r\n", {}, "bytes x"}, {true, 100}, "", false, false, 0,
         -1},
        {"resume answered whole", {200, "HTTP/1.1 200 OK\r\n", "3000", {}}, {true, 100}, std::string(kCannotResume),
         true, true, 3000, -1},
        {"range for another offset", {206, "HTTP/1.1 206 Partial\r\n", "3000", "bytes 0-2999/3000"}, {true, 100},
         std::string(kCannotResume), false, true, 3000, 3000},
        {"range short of the end", {206, "HTTP/1.1 206 Partial\r\n", "1400", "bytes 100-1499/3000"}, {true, 100},
         std::string(kCannotResume), false, true, 1400, 1500},
        {"length other than the range", {206, "HTTP/1.1 206 Partial\r\n", "10", "bytes 100-2999/3000"}, {true, 100},
         std::string(kCannotResume), false, true, 10, 3000},
        {"resume beyond the end", {416, "HTTP/1.1 416 Range Not Satisfiable\r\n", {}, "bytes */50"}, {true, 100},
         "The server returned the following response:\r\n\r\nHTTP/1.1 416 Range Not Satisfiable\r" + std::string(kDeleted),
         true, false, 0, -1},
        {"fresh, empty file", {416, "HTTP/1.1 416 Range Not Satisfiable\r\n", "17", "bytes */0"}, {false, 0}, "", false,
         false, 0, -1, true},
        {"fresh, nothing at 0 of a longer file", {416, "HTTP/1.1 416 Range Not Satisfiable\r\n", {}, "bytes */100"},
         {false, 0}, "The server returned the following response:\r\n\r\nHTTP/1.1 416 Range Not Satisfiable\r", false,
         false, 0, -1},
        {"not found", {404, "HTTP/1.1 404 Not Found\r\n", {}, {}}, {true, 100}, "The requested link was not found", false,
         false, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerCheck check = CheckAnswer(c.head, c.asked);
        EXPECT_EQ(check.refusal, c.refusal);
        EXPECT_EQ(check.dropPartial, c.dropPartial);
        EXPECT_EQ(check.hasLength, c.hasLength);
        EXPECT_EQ(check.length, c.length);
        EXPECT_EQ(check.rangeEnd, c.rangeEnd);
        EXPECT_EQ(check.emptyFile, c.emptyFile);
    }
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
