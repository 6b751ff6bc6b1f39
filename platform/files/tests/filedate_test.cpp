/*
 * Tests the date helpers. CreationTimeOf takes a statx record and uses the birth time only when
 * the mask carries STATX_BTIME; otherwise it uses the modification time, nanoseconds included.
 * FormatDateTime writes a broken-down time as zero-padded "YYYY-MM-DD HH:MM:SS". FormatLocalTime
 * converts a FileTime in the process's time zone and drops the fraction of a second.
 */
#include "filedate_p.h"

#include "testsupport/scopedenv.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(FileDate, BirthTimeOnlyWhenTheFileSystemGivesIt)
{
    struct statx info {};
    info.stx_btime.tv_sec = 1000;
    info.stx_mtime.tv_sec = 2000;
    info.stx_mtime.tv_nsec = 500;
    info.stx_mask = STATX_MTIME | STATX_BTIME;
    EXPECT_EQ(files::detail::CreationTimeOf(info), files::FileTime(std::chrono::seconds(1000)));
    // Without STATX_BTIME the stored birth time of 1000 s must be ignored, so the result is the
    // modification time: 2000 s plus 500 ns.
    info.stx_mask = STATX_MTIME;
    EXPECT_EQ(files::detail::CreationTimeOf(info),
              files::FileTime(std::chrono::seconds(2000)) +
                  std::chrono::duration_cast<files::FileTime::duration>(std::chrono::nanoseconds(500)));
}

TEST(FileDate, FormatsAsStored)
{
    struct Case {
        std::tm time;
        const char *text;
    };
    auto tm = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        return t;
    };
    // The third case shows the year is padded to four digits: year 10 is written as "0010".
    const Case cases[] = {
        {tm(2004, 5, 24, 14, 3, 9), "2004-05-24 14:03:09"},
        {tm(1999, 12, 31, 23, 59, 59), "1999-12-31 23:59:59"},
        {tm(10, 1, 1, 0, 0, 0), "0010-01-01 00:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::FormatDateTime(c.time), c.text);
}

TEST(FileDate, LocalTimeToTheSecond)
{
    {
        // Pin the zone for this test; the caller's comes back after the scope.
        const testsupport::ScopedEnv zone("TZ", "UTC");
        ::tzset();
        // 1085407389 s is 12562 days (1,085,356,800 s) plus 50589 s, which gives 2004-05-24
        // 14:03:09 UTC; the extra 999 ms must not round this up to :10.
        auto time = files::FileTime(std::chrono::seconds(1085407389)) + std::chrono::milliseconds(999);
        EXPECT_EQ(files::FormatLocalTime(time), "2004-05-24 14:03:09") << "fractions are cut, not rounded";
        // -1 s + 500 ms is -0.5 s. Cutting toward the earlier second gives 23:59:59 of the day
        // before the epoch; cutting toward zero would wrongly give 1970-01-01 00:00:00.
        EXPECT_EQ(files::FormatLocalTime(files::FileTime(std::chrono::seconds(-1)) + std::chrono::milliseconds(500)),
                  "1969-12-31 23:59:59");
    }
    ::tzset();
}
