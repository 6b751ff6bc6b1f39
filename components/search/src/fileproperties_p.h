// The readers of a found file's properties, as the version matching compares them with the
// application data. Paths are Windows paths (C:\Games\Foo\foo.exe, \\SERVER\share\foo.exe)
// resolved through the file-system object. A reading that fails is reported under "Compare" and
// gives the reader's empty result.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace files {
class PathResolver;
}

namespace brcLocator {

class CRC;

// One found file as the matching reads it, each property read from the disk once for the whole
// job however many versions test it. The path is a Windows path (C:\Games\Foo\foo.exe,
// \\SERVER\share\foo.exe) found through the job's resolver. A reading that fails is reported
// under its reader's name and gives the reader's empty result; each later use makes the same report
// again, as a reading made anew would.
class FileReadings {
public:
    FileReadings(files::PathResolver &resolver, std::string path);

    const std::string &Path() const { return m_path; }
    // A regular file (links followed) lies there.
    bool Exists() const { return m_regular; }
    // The size in bytes; nothing when it cannot be read. 64-bit: files of 2 GiB and more compare
    // correctly.
    std::optional<uint64_t> Size() const;
    // The CRC-32 of the whole file in upper-case hexadecimal without leading zeros; "0" for an
    // empty file. Nothing for a file that cannot be read, so that it never passes for an empty one.
    std::optional<std::string> Checksum(CRC &crc);
    // The creation date, local time, "yyyy-mm-dd hh:nn:ss"; the zero date "1899-12-30 00:00:00"
    // when it cannot be read.
    std::string Date();
    // "major.minor.build.revision" from the program's version resource; "" when it has none.
    std::string Version();
    // Takes the checksum and the date, as asked, reporting nothing: each use then reports what
    // failed. True when none of them failed.
    bool Prepare(CRC &crc, bool checksum, bool date);

private:
    template <typename T>
    struct Reading {
        bool taken = false;
        T value{};
        std::exception_ptr failure;
    };
    template <typename T, typename Read>
    void TakeQuietly(Reading<T> &reading, T empty, Read read);
    template <typename T, typename Read>
    T Take(Reading<T> &reading, std::string_view procedure, T empty, Read read);
    std::string ReadDate() const;

    std::string m_path;
    std::optional<std::string> m_linuxPath;
    bool m_regular = false;
    uint64_t m_size = 0;
    Reading<std::optional<int32_t>> m_crc;
    Reading<std::string> m_date;
    Reading<std::string> m_version;
};

// A date as the application data writes it ("yyyy-mm-dd", "yyyy-mm-dd hh:nn", "yyyy-mm-dd
// hh:nn:ss", "/" also accepted between the date's parts) in the "yyyy-mm-dd hh:nn:ss" form;
// nothing for text that is no valid date.
std::optional<std::string> NormaliseDate(std::string_view text);

} // namespace brcLocator
