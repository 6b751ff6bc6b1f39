/*
 * Helpers for the transfer on names, paths, the file system and an answer's header fields.
 * PartialPath places the partial file, DiskFreeSpace and WriteFailureNumber report room and write
 * failures, and ValidHeader, AfterBytesUnit and ParseContentRange read an answer's status and
 * range. ValidatorOf picks a version mark from an answer's ETag, Last-Modified and Date, using
 * ParseHttpDate and ImfFixdate so that any date is kept in the IMF-fixdate form. WriteValidator
 * stores that mark as one "name: value" line, and ReadValidator reads it back with the same checks
 * and the same date form.
 */
#include "general_p.h"

#include "qvxTransfer/http.h"

#include "com/error.h"
#include "com/text.h"
#include "files/wholefile.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>

namespace qvxTransfer {

namespace {

// The names an HTTP date uses, in English whatever the locale.
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by tm_wday with Sunday as 0, as kMonths is indexed by tm_mon, so the order of both
// arrays must stay as it is.
constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace

std::string ExtractFilename(std::string_view path)
{
    // A '/' anywhere wins over a later backslash: "a\\b/c" gives "c", while "dir/a\\b" gives
    // "a\\b".
    auto cut = path.rfind('/');
    if (cut == std::string_view::npos)
        cut = path.rfind('\\');
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(cut + 1));
}

std::string PartialPath(std::string_view destination, std::string_view fileName, std::string_view tempFolder,
                        std::string_view prefix, std::string_view suffix)
{
    std::string partialName = std::string(prefix) + std::string(fileName) + std::string(suffix);
    if (!tempFolder.empty()) {
        std::string path(tempFolder);
        // tempFolder is not empty here, so back() is safe; "tmp" and "x.zip" with the default
        // prefix and suffix give "tmp/qvx_tmp_x.zip.tmp".
        if (path.back() != '/')
            path += '/';
        return path + partialName;
    }
    // Only the file's own name is changed: a folder of the same name stays where it is.
    const auto slash = destination.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string path(destination.substr(0, nameStart));
    const std::string_view name = destination.substr(nameStart);
    // An empty fileName would be found at `at` again and again without moving on, so the
    // destination is returned unchanged.
    if (fileName.empty())
        return std::string(destination);
    for (size_t at = 0;;) {
        const auto found = name.find(fileName, at);
        if (found == std::string_view::npos) {
            path.append(name.substr(at));
            break;
        }
        path.append(name.substr(at, found - at)).append(partialName);
        // Searching goes on after the match, so replaced text is never searched again: "/dl/a.zip"
        // with "a.zip", "p_" and ".t" gives "/dl/p_a.zip.t".
        at = found + fileName.size();
    }
    return path;
}

std::optional<double> DiskFreeSpace(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(path), ec).parent_path();
    if (ec)
        return std::nullopt;
    // The partial file's folder may not exist yet; its free space is that of the nearest one that does.
    while (!fs::is_directory(folder, ec) && folder.has_relative_path())
        folder = folder.parent_path();
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to an unprivileged user, and f_frsize is their size in
    // bytes.
    return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
}

int32_t WriteFailureNumber(const std::error_code &error)
{
    // ENOSPC and the others are errno values, so they mean something only in the generic or system
    // category.
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return com::UnspecifiedError;
    const int code = error.value();
    return code == ENOSPC || code == EDQUOT || code == EFBIG ? kDiskFull : com::UnspecifiedError;
}

std::string ValidHeader(int32_t status, std::string_view headerBlock)
{
    switch (status) {
    case 206:
        return {};
    case 200:
        return "The server is unable to resume this download";
    case 204:
        return "Nothing to download - no content found";
    case 401:
        return "Authorization failed";
    case 404:
        return "The requested link was not found";
    default:
        break;
    }
    // Only the status line is shown, up to and including its first '\r'; a block with no '\r'
    // shows "<nothing>".
    const auto cr = headerBlock.find('\r');
    return "The server returned the following response:\r\n\r\n" +
           (cr == std::string_view::npos ? std::string("<nothing>") : std::string(headerBlock.substr(0, cr + 1)));
}

std::optional<std::string_view> AfterBytesUnit(std::string_view value)
{
    constexpr std::string_view unit = "bytes ";
    // The unit is matched case-insensitively, trailing space included: "Bytes 0-9/10" is read, and
    // "bytes0-9/10" is not.
    if (value.size() < unit.size() || !com::EqualsNoCase(value.substr(0, unit.size()), unit))
        return std::nullopt;
    return value.substr(unit.size());
}

std::optional<ContentRange> ParseContentRange(std::string_view value)
{
    const auto afterUnit = AfterBytesUnit(value);
    if (!afterUnit)
        return std::nullopt;
    value = *afterUnit;
    // Reads a number up to `stop`; the rest of the value stays in `value`.
    const auto number = [&value](char stop) -> std::optional<int64_t> {
        int64_t n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The number must be followed by `stop`: "0-99/100" gives 0, then 99, and leaves "100" in
        // value.
        if (ec != std::errc() || end == value.data() + value.size() || *end != stop || n < 0)
            return std::nullopt;
        value.remove_prefix(static_cast<size_t>(end - value.data()) + 1);
        return n;
    };
    const auto first = number('-');
    const auto last = first ? number('/') : std::nullopt;
    if (!last || *last < *first)
        return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    if (value == "*")
        return range;
    int64_t complete = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), complete);
    // The whole length must go past the last byte: "bytes 0-99/99" is refused, while "bytes
    // 0-99/100" is read.
    if (ec != std::errc() || end != value.data() + value.size() || complete <= *last)
        return std::nullopt;
    range.complete = complete;
    return range;
}

std::optional<int64_t> ParseHttpDate(std::string_view text)
{
    const std::string s(com::Trim(text, " \t"));
    char weekday[16] = {};
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // %n is set only when every literal before it matched, so it tells a whole match.
    const auto whole = [&s](int used) { return used > 0 && static_cast<size_t>(used) == s.size(); };
    int used = 0;
    bool twoDigitYear = false;
    if (std::sscanf(s.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", weekday, &day, month, &year, &hour,
                    &minute, &second, &used) == 7 &&
        whole(used)) {
    } else if (used = 0; std::sscanf(s.c_str(), "%9[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", weekday, &day,
                                     month, &year, &hour, &minute, &second, &used) == 7 &&
                         whole(used)) {
        // This form (RFC 850) carries only two digits of the year.
        twoDigitYear = true;
    } else if (used = 0; std::sscanf(s.c_str(), "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", weekday, month, &day,
                                     &hour, &minute, &second, &year, &used) == 7 &&
                         whole(used)) {
    } else {
        return std::nullopt;
    }
    const auto named = std::find_if(std::begin(kMonths), std::end(kMonths),
                                    [&](std::string_view m) { return com::EqualsNoCase(m, month); });
    // A second of 60 lets a leap second through. The weekday is read but never checked against the
    // date.
    if (named == std::end(kMonths) || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 0)
        return std::nullopt;
    if (twoDigitYear) {
        // A two-digit year more than 50 years ahead is the last one before now with those digits.
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        ::gmtime_r(&now, &today);
        const int thisYear = today.tm_year + 1900;
        // The digits are put in this century first: 94 read in a year ending in 25 lies more than
        // 50 years ahead, so it falls back one century.
        year += thisYear / 100 * 100;
        if (year > thisYear + 50)
            year -= 100;
    }
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = static_cast<int>(named - std::begin(kMonths));
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    // timegm normalises tm, so a 31st of a thirty-day month rolls into the next month and its
    // tm_mday then differs from `day`.
    const std::time_t seconds = ::timegm(&when);
    if (when.tm_mday != day) // the 31st of a shorter month
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

std::string ImfFixdate(int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    // An IMF-fixdate with a four-digit year takes 29 characters, well within 40.
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday].data(), utc.tm_mday,
                  kMonths[utc.tm_mon].data(), utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::optional<Validator> ValidatorOf(const std::optional<std::string> &etag,
                                     const std::optional<std::string> &lastModified,
                                     const std::optional<std::string> &date)
{
    if (etag && !etag->empty()) {
        // A weak ETag gives nothing at all; it does not fall back to Last-Modified.
        if (etag->starts_with("W/"))
            return std::nullopt;
        return Validator{"ETag", *etag};
    }
    if (!lastModified || !date)
        return std::nullopt;
    const auto modified = ParseHttpDate(*lastModified);
    const auto answered = ParseHttpDate(*date);
    // The check requires modified <= answered - 1: a Last-Modified equal to Date is refused.
    if (!modified || !answered || *modified > *answered - 1)
        return std::nullopt;
    return Validator{"Last-Modified", ImfFixdate(*modified)};
}

std::optional<Validator> ReadValidator(const std::string &path)
{
    // Written by the transfer, one line of a header's value: anything else there (a link, a pipe,
    // a file larger than a header line may be) is no validator.
    constexpr uint64_t kMaxValidatorBytes = 128 * 1024;
    std::string text;
    // A result that tests true ends the read with nothing, the same as a file that is not there.
    if (files::ReadPlainFile(path, kMaxValidatorBytes, text))
        return std::nullopt;
    // Only the first line counts, so a trailing "\n" or anything after it is ignored.
    const std::string line = text.substr(0, text.find('\n'));
    const auto colon = line.find(": ");
    if (colon == std::string::npos)
        return std::nullopt;
    Validator v{line.substr(0, colon), line.substr(colon + 2)};
    // A line we did not write is no validator: sending it could ask for anything.
    if ((v.name != "ETag" && v.name != "Last-Modified") || v.value.empty() ||
        v.value.find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    if (v.name == "Last-Modified") {
        const auto seconds = ParseHttpDate(v.value);
        if (!seconds)
            return std::nullopt;
        // An older form of the date is rewritten, so If-Range always sends an IMF-fixdate.
        v.value = ImfFixdate(*seconds);
    }
    return v;
}

void WriteValidator(const std::string &path, const Validator &validator)
{
    // Not synced: the partial file it describes is not either, and one without the other is
    // written over from byte 0.
    const auto failure =
        files::ReplaceFile(path, validator.name + ": " + validator.value + "\n", {.syncToDisk = false});
    if (failure)
        throw com::Error(WriteFailureNumber(failure->error), "",
                         "Cannot write '" + failure->file.string() + "': " + failure->error.message());
}

} // namespace qvxTransfer
