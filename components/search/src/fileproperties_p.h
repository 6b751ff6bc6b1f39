// The readers of a found file's properties, as the version matching compares them with the
// application data. Paths are Windows paths (C:\Games\Foo\foo.exe, \\SERVER\share\foo.exe)
// resolved through the file-system object. A reading that fails is reported under "Compare" and
// gives the reader's empty result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace files {
class FileSystem;
}

namespace brcLocator {

class CRC;

// The size in bytes; nothing when it cannot be read. 64-bit: files of 2 GiB and more compare
// correctly.
std::optional<uint64_t> GetFileSize(const files::FileSystem &fileSystem, std::string_view path);

// The CRC-32 of the whole file in upper-case hexadecimal without leading zeros; "0" for an empty
// file. Nothing for a file that cannot be read, so that it never passes for an empty one.
std::optional<std::string> GetFileChecksum(const files::FileSystem &fileSystem, CRC &crc, std::string_view path);

// The creation date, local time, "yyyy-mm-dd hh:nn:ss"; the zero date "1899-12-30 00:00:00" when
// it cannot be read.
std::string GetFileDate(const files::FileSystem &fileSystem, std::string_view path);

// "major.minor.build.revision" from the program's version resource; "" when it has none.
std::string GetFileVersion(const files::FileSystem &fileSystem, std::string_view path);

// A date as the application data writes it ("yyyy-mm-dd", "yyyy-mm-dd hh:nn", "yyyy-mm-dd
// hh:nn:ss", "/" also accepted between the date's parts) in the "yyyy-mm-dd hh:nn:ss" form;
// nothing for text that is no valid date.
std::optional<std::string> NormaliseDate(std::string_view text);

} // namespace brcLocator
