// The client's dates: a calendar date and time without a time zone (as the stored texts carry
// them), read from text, written through a pattern, and moved by hours or days.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrune {

struct DateTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime &) const = default;
};

// The working format "yyyy-mm-dd HH:nn:ss", also with "T" in place of the blank, and the date
// alone ("yyyy-mm-dd", midnight). Nothing for any other text or an impossible date.
std::optional<DateTime> ParseDate(std::string_view text);

DateTime AddHours(const DateTime &date, int64_t hours);
DateTime AddDays(const DateTime &date, int64_t days);

// Writes the date through a pattern of the client's letters: yyyy/yy year; m, mm month (minutes
// right after an hour); mmm, mmmm the month's name; d, dd day; ddd, dddd the weekday's name;
// h, hh, H, HH hour (12-hour when the pattern holds AMPM); n, nn minutes; s, ss seconds; AMPM the
// AM or PM designator. Text in quotes and a character after "\" are written as they are; any
// other character too. Case does not matter but for "AMPM".
struct DateNames {
    std::string months[12] = {"January", "February", "March", "April", "May", "June",
                              "July", "August", "September", "October", "November", "December"};
    std::string weekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::string am = "AM";
    std::string pm = "PM";
};
std::string FormatDate(const DateTime &date, std::string_view pattern, const DateNames &names = {});

// A Qt date or time format (QLocale's) in the system's pattern letters: AM/PM markers ("AP", "ap",
// "A", "a") become "tt", an hour "h" of a 24-hour clock becomes "H", time zones ("t") and
// milliseconds ("z") go, quoted text stays quoted.
std::string PatternFromQt(std::string_view qtFormat);

} // namespace Kestrune
