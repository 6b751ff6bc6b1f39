#include "fileproperties_p.h"

#include "crc_p.h"
#include "eventhandler_p.h"

#include "files/filedate.h"
#include "files/pathresolver.h"
#include "files/version.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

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

FileReadings::FileReadings(files::PathResolver &resolver, std::string path) : m_path(std::move(path))
{
    m_linuxPath = resolver.LinuxPath(m_path);
    struct stat info {};
    if (m_linuxPath && ::stat(m_linuxPath->c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        m_regular = true;
        m_size = static_cast<uint64_t>(info.st_size);
    }
}

template <typename T, typename Read>
void FileReadings::TakeQuietly(Reading<T> &reading, T empty, Read read)
{
    if (reading.taken)
        return;
    reading.taken = true;
    reading.value = std::move(empty);
    try {
        reading.value = read();
    } catch (...) {
        reading.failure = std::current_exception();
    }
}

template <typename T, typename Read>
T FileReadings::Take(Reading<T> &reading, std::string_view procedure, T empty, Read read)
{
    TakeQuietly(reading, std::move(empty), read);
    if (reading.failure)
        Procedure(Module, procedure).Run([&] { std::rethrow_exception(reading.failure); });
    return reading.value;
}

std::string FileReadings::ReadDate() const
{
    const auto created = m_linuxPath ? files::CreationTime(*m_linuxPath) : std::nullopt;
    if (!created)
        Fail("GetFileDate", "The creation date", m_path);
    return files::FormatLocalTime(*created);
}

bool FileReadings::Prepare(CRC &crc, bool checksum, bool date)
{
    bool read = true;
    if (checksum && m_linuxPath) {
        if (!m_crc.taken) {
            m_crc.taken = true;
            m_crc.value = crc.CalculateFileQuietly(*m_linuxPath, m_crc.failure);
        }
        read = read && !m_crc.failure;
    }
    if (date) {
        TakeQuietly(m_date, std::string(ZeroDate), [&] { return ReadDate(); });
        read = read && !m_date.failure;
    }
    return read;
}

std::optional<uint64_t> FileReadings::Size() const
{
    if (m_regular)
        return m_size;
    Procedure(Module, "GetFileSize").Run([&] { Fail("GetFileSize", "The size", m_path); });
    return std::nullopt;
}

std::optional<std::string> FileReadings::Checksum(CRC &crc)
{
    std::optional<std::string> text;
    Procedure(Module, "GetFileChecksum").Run([&] {
        if (!m_linuxPath)
            Fail("GetFileChecksum", "The checksum", m_path);
        if (!m_crc.taken) {
            m_crc.taken = true;
            m_crc.value = crc.CalculateFileQuietly(*m_linuxPath, m_crc.failure);
        }
        CRC::ReportAgain(m_crc.failure);
        // CalculateFile gives nothing for an empty file and for one it could not read (and reported).
        if (!m_crc.value && !(m_regular && m_size == 0))
            return;
        const uint32_t value = static_cast<uint32_t>(m_crc.value.value_or(0));
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value));
        text = buffer;
    });
    return text;
}

std::string FileReadings::Date()
{
    return Take(m_date, "GetFileDate", std::string(ZeroDate), [&] { return ReadDate(); });
}

std::string FileReadings::Version()
{
    return Take(m_version, "GetFileVersion", std::string(),
                [&] { return m_linuxPath ? files::FileVersion(*m_linuxPath) : std::string(); });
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
