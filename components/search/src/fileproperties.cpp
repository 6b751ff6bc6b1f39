#include "fileproperties_p.h"

#include "crc_p.h"
#include "eventhandler_p.h"

#include "files/filedate.h"
#include "files/filesystem.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Compare";
constexpr std::string_view ZeroDate = "1899-12-30 00:00:00";

[[noreturn]] void Fail(std::string_view procedure, std::string_view what, std::string_view path)
{
    throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, procedure),
                     std::string(what) + " of '" + std::string(path) + "' could not be read");
}

// Reads `digits` decimal digits at `pos`; false when they are not there.
bool Digits(std::string_view text, size_t &pos, size_t digits, int &out)
{
    if (pos + digits > text.size())
        return false;
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + pos + digits, out);
    if (error != std::errc() || end != text.data() + pos + digits)
        return false;
    pos += digits;
    return true;
}

bool Expect(std::string_view text, size_t &pos, std::string_view accepted)
{
    if (pos >= text.size() || accepted.find(text[pos]) == std::string_view::npos)
        return false;
    ++pos;
    return true;
}

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

std::optional<uint64_t> GetFileSize(const files::FileSystem &fileSystem, std::string_view path)
{
    std::optional<uint64_t> size;
    Procedure(Module, "GetFileSize").Run([&] {
        size = fileSystem.FileSize(path);
        if (!size)
            Fail("GetFileSize", "The size", path);
    });
    return size;
}

std::optional<std::string> GetFileChecksum(const files::FileSystem &fileSystem, CRC &crc, std::string_view path)
{
    std::optional<std::string> text;
    Procedure(Module, "GetFileChecksum").Run([&] {
        const auto local = fileSystem.LinuxPath(path);
        if (!local)
            Fail("GetFileChecksum", "The checksum", path);
        auto checksum = crc.CalculateFile(*local);
        // CalculateFile gives nothing for an empty file and for one it could not read (and reported).
        if (!checksum && fileSystem.FileSize(path) != uint64_t{0})
            return;
        const uint32_t value = static_cast<uint32_t>(checksum.value_or(0));
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value));
        text = buffer;
    });
    return text;
}

std::string GetFileDate(const files::FileSystem &fileSystem, std::string_view path)
{
    std::string text(ZeroDate);
    Procedure(Module, "GetFileDate").Run([&] {
        const auto created = fileSystem.DateCreated(path);
        if (!created)
            Fail("GetFileDate", "The creation date", path);
        text = files::FormatLocalTime(*created);
    });
    return text;
}

std::string GetFileVersion(const files::FileSystem &fileSystem, std::string_view path)
{
    std::string version;
    Procedure(Module, "GetFileVersion").Run([&] { version = fileSystem.FileVersion(path); });
    return version;
}

std::optional<std::string> NormaliseDate(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::tm time{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    size_t pos = 0;
    if (!Digits(text, pos, 4, year) || !Expect(text, pos, "-/") || !Digits(text, pos, 2, month) ||
        !Expect(text, pos, "-/") || !Digits(text, pos, 2, day))
        return std::nullopt;
    if (pos < text.size()) {
        if (!Expect(text, pos, " T") || !Digits(text, pos, 2, hour) || !Expect(text, pos, ":") ||
            !Digits(text, pos, 2, minute))
            return std::nullopt;
        if (pos < text.size() && (!Expect(text, pos, ":") || !Digits(text, pos, 2, second)))
            return std::nullopt;
        if (pos != text.size())
            return std::nullopt;
    }
    static constexpr int DaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return files::FormatDateTime(time);
}

} // namespace brcLocator
