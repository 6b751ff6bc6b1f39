// File dates: the creation date where the file system keeps one, and the "yyyy-mm-dd hh:nn:ss"
// text in which dates are stored and compared.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace files {

using FileTime = std::chrono::system_clock::time_point;

// The birth time (statx STATX_BTIME) of a file or folder, following links; the modification time
// where the file system keeps no birth time. Nothing when the path cannot be examined.
std::optional<FileTime> CreationTime(const std::string &linuxPath);

// "yyyy-mm-dd hh:nn:ss" of broken-down time, four-digit year, 24-hour clock.
std::string FormatDateTime(const std::tm &time);

// The same in the local time zone, to the second.
std::string FormatLocalTime(FileTime time);

} // namespace files
