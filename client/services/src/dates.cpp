#include "services/dates.h"

#include "com/text.h"

#include <chrono>
#include <cstdio>

namespace Kestrune {

namespace {

using namespace std::chrono;

bool Digits(std::string_view text, size_t at, size_t count, int &value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

sys_seconds ToSeconds(const DateTime &date)
{
    const sys_days day = year_month_day(year(date.year), month(static_cast<unsigned>(date.month)),
                                        std::chrono::day(static_cast<unsigned>(date.day)));
    return day + hours(date.hour) + minutes(date.minute) + seconds(date.second);
}

DateTime FromSeconds(sys_seconds when)
{
    const sys_days day = floor<days>(when);
    const year_month_day ymd(day);
    const hh_mm_ss time(when - day);
    return DateTime{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                    static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(time.hours().count()),
                    static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

std::string Number(int value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

size_t RunLength(std::string_view text, size_t at, bool exactCase)
{
    size_t end = at;
    while (end < text.size() && (exactCase ? text[end] == text[at] : com::Lower(text[end]) == com::Lower(text[at])))
        ++end;
    return end - at;
}

} // namespace

std::optional<DateTime> ParseDate(std::string_view text)
{
    DateTime date;
    if (text.size() != 10 && text.size() != 19)
        return std::nullopt;
    if (!Digits(text, 0, 4, date.year) || text[4] != '-' || !Digits(text, 5, 2, date.month) || text[7] != '-' ||
        !Digits(text, 8, 2, date.day))
        return std::nullopt;
    if (text.size() == 19) {
        if ((text[10] != ' ' && text[10] != 'T') || !Digits(text, 11, 2, date.hour) || text[13] != ':' ||
            !Digits(text, 14, 2, date.minute) || text[16] != ':' || !Digits(text, 17, 2, date.second))
            return std::nullopt;
    } else {
        date.hour = date.minute = date.second = 0;
    }
    const year_month_day ymd(year(date.year), month(static_cast<unsigned>(date.month)),
                             day(static_cast<unsigned>(date.day)));
    if (!ymd.ok() || date.hour > 23 || date.minute > 59 || date.second > 59)
        return std::nullopt;
    return date;
}

DateTime AddHours(const DateTime &date, int64_t count) { return FromSeconds(ToSeconds(date) + hours(count)); }

DateTime AddDays(const DateTime &date, int64_t count) { return FromSeconds(ToSeconds(date) + days(count)); }

std::string FormatDate(const DateTime &date, std::string_view pattern, const DateNames &names)
{
    const bool twelveHour = pattern.find("AMPM") != std::string_view::npos;
    std::string out;
    bool afterHour = false; // an "m" right after an hour (separators between) means minutes
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const char lower = com::Lower(c);
        if (pattern.substr(i, 4) == "AMPM") {
            out += date.hour < 12 ? names.am : names.pm;
            i += 4;
            continue;
        }
        if (c == '\\' && i + 1 < pattern.size()) {
            out += pattern[i + 1];
            i += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            const size_t end = pattern.find(c, i + 1);
            const size_t stop = end == std::string_view::npos ? pattern.size() : end;
            out.append(pattern.substr(i + 1, stop - i - 1));
            i = end == std::string_view::npos ? pattern.size() : end + 1;
            continue;
        }
        const size_t run = RunLength(pattern, i, false);
        switch (lower) {
        case 'y':
            out += run <= 2 ? Number(date.year % 100, 2) : Number(date.year, 4);
            break;
        case 'm':
            if (afterHour && run <= 2)
                out += Number(date.minute, static_cast<int>(run));
            else if (run <= 2)
                out += Number(date.month, static_cast<int>(run));
            else
                out += run == 3 ? names.months[date.month - 1].substr(0, 3) : names.months[date.month - 1];
            break;
        case 'd':
            if (run <= 2) {
                out += Number(date.day, static_cast<int>(run));
            } else {
                const weekday wd{sys_days(year_month_day(year(date.year), month(static_cast<unsigned>(date.month)),
                                                         day(static_cast<unsigned>(date.day))))};
                const std::string &name = names.weekdays[wd.c_encoding()];
                out += run == 3 ? name.substr(0, 3) : name;
            }
            break;
        case 'h': {
            int hour = date.hour;
            if (twelveHour) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += Number(hour, run >= 2 ? 2 : 1);
            break;
        }
        case 'n':
            out += Number(date.minute, run >= 2 ? 2 : 1);
            break;
        case 's':
            out += Number(date.second, run >= 2 ? 2 : 1);
            break;
        default:
            out.append(pattern.substr(i, run));
            break;
        }
        if (lower == 'h')
            afterHour = true;
        else if (lower == 'm' || lower == 'n' || lower == 's' || lower == 'y' || lower == 'd')
            afterHour = false;
        i += run;
    }
    return out;
}

std::string PatternFromQt(std::string_view qt)
{
    bool hasAmPm = false;
    for (size_t i = 0; i < qt.size(); ++i) {
        if (qt[i] == '\'') {
            const size_t end = qt.find('\'', i + 1);
            i = end == std::string_view::npos ? qt.size() : end;
        } else if (qt[i] == 'a' || qt[i] == 'A') {
            hasAmPm = true;
        }
    }
    std::string out;
    for (size_t i = 0; i < qt.size();) {
        const char c = qt[i];
        if (c == '\'') {
            const size_t end = qt.find('\'', i + 1);
            const size_t stop = end == std::string_view::npos ? qt.size() : end + 1;
            out.append(qt.substr(i, stop - i));
            i = stop;
            continue;
        }
        const size_t run = RunLength(qt, i, true);
        switch (c) {
        case 'a':
        case 'A':
            out += "tt";
            // "AP" and "ap" are one marker.
            if (i + 1 < qt.size() && com::Lower(qt[i + 1]) == 'p') {
                i += 2;
                continue;
            }
            break;
        case 'h':
            out.append(run, hasAmPm ? 'h' : 'H');
            break;
        case 't':
        case 'z':
            // No time zone or milliseconds in the system's patterns; drop the blank before them.
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            break;
        default:
            out.append(qt.substr(i, run));
            break;
        }
        i += run;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace Kestrune
