/*
 * Reads a file's creation time with statx and turns file times into local-time text of the form
 * YYYY-MM-DD hh:mm:ss. Each step gives nothing or empty text when the system call or the
 * local-time conversion fails.
 */
#include "filedate_p.h"

#include <cstdio>
#include <fcntl.h>

namespace files {

namespace detail {

FileTime CreationTimeOf(const struct statx &info)
{
    const auto &stamp = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    // Seconds and nanoseconds are summed, then cast to FileTime's own tick with duration_cast,
    // which truncates toward zero.
    return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                   std::chrono::nanoseconds(stamp.tv_nsec)));
}

} // namespace detail

std::optional<FileTime> CreationTime(const std::string &linuxPath)
{
    struct statx info {};
    if (::statx(AT_FDCWD, linuxPath.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    return detail::CreationTimeOf(info);
}

std::string FormatDateTime(const std::tm &time)
{
    char text[64];
    // tm_year counts from 1900 and tm_mon from zero, hence the two offsets.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1,
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

std::string FormatLocalTime(FileTime time)
{
    // Whole seconds, rounded down also before 1970, so the text never shows a second not yet reached.
    auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    std::time_t stamp = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&stamp, &local) == nullptr)
        return {};
    return FormatDateTime(local);
}

} // namespace files
