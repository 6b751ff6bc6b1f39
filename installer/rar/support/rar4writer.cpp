/*
 * Builds a RAR 4 archive in memory and writes it to disk, optionally cut short. The archive is the
 * marker, a main header block, one header block per entry with its data stored uncompressed after
 * it, and an end block. Each block starts with a 16-bit check taken from the CRC-32 of its body.
 */
#include "rar4writer.h"

#include <zlib.h>

#include <fstream>

namespace rar4 {

namespace {

constexpr uint8_t kMarker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kArchiveHeader = 0x73;
constexpr uint8_t kFileHeader = 0x74;
constexpr uint8_t kEndHeader = 0x7B;
constexpr uint16_t kLongBlock = 0x8000;
constexpr uint16_t kDirectoryFlags = 0x00E0;
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kVersion20 = 20;
constexpr uint8_t kMethodStore = 0x30;
// 1 January 2020, 12:00, DOS date and time.
constexpr uint32_t kDosTime = (40u << 25) | (1u << 21) | (1u << 16) | (12u << 11);

// Little-endian: 0x1234 appends 0x34, then 0x12.
void Put16(std::string &out, uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void Put32(std::string &out, uint32_t value)
{
    Put16(out, static_cast<uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

uint32_t Crc32(const std::string &bytes)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A block: its CRC (low half of the CRC-32 of everything after the CRC field), then the body.
std::string Block(const std::string &body)
{
    std::string out;
    Put16(out, static_cast<uint16_t>(Crc32(body) & 0xFFFF));
    return out + body;
}

std::string FileBlock(const Entry &entry)
{
    const bool directory = entry.kind == Entry::Directory;
    // Directories carry no data even if entry.data is set, so both size fields are 0.
    const std::string &data = directory ? std::string() : entry.data;
    uint32_t mode = 0100644;
    if (directory)
        mode = 040755;
    else if (entry.kind == Entry::Symlink)
        mode = 0120777;
    // The fixed fields, CRC field included, add up to 32 bytes, followed by the name: "a.txt"
    // gives 37.
    const uint16_t headSize = static_cast<uint16_t>(2 + 1 + 2 + 2 + 4 + 4 + 1 + 4 + 4 + 1 + 1 + 2 + 4 + entry.name.size());
    std::string body;
    body += static_cast<char>(kFileHeader);
    Put16(body, static_cast<uint16_t>(kLongBlock | (directory ? kDirectoryFlags : 0)));
    Put16(body, headSize);
    Put32(body, static_cast<uint32_t>(data.size())); // packed size
    Put32(body, static_cast<uint32_t>(data.size())); // unpacked size
    body += static_cast<char>(kHostUnix);
    // The complement never equals the real CRC, so the stored data fails its check.
    Put32(body, entry.badCrc ? ~Crc32(data) : Crc32(data));
    Put32(body, kDosTime);
    body += static_cast<char>(kVersion20);
    body += static_cast<char>(kMethodStore);
    Put16(body, static_cast<uint16_t>(entry.name.size()));
    Put32(body, mode);
    body += entry.name;
    return Block(body) + data;
}

} // namespace

std::string Archive(const std::vector<Entry> &entries)
{
    // The seven marker bytes go out as they are, with no CRC of their own.
    std::string out(reinterpret_cast<const char *>(kMarker), sizeof kMarker);
    std::string main;
    main += static_cast<char>(kArchiveHeader);
    Put16(main, 0);
    // 13 bytes: CRC 2, type 1, flags 2, size 2, then 2 and 4 zero bytes.
    Put16(main, 13);
    Put16(main, 0);
    Put32(main, 0);
    out += Block(main);
    for (const Entry &entry : entries)
        out += FileBlock(entry);
    std::string end;
    end += static_cast<char>(kEndHeader);
    Put16(end, 0x4000);
    // 7 bytes: the CRC, type, flags and size fields only.
    Put16(end, 7);
    out += Block(end);
    return out;
}

bool WriteArchive(const std::string &path, const std::vector<Entry> &entries, size_t truncateTo)
{
    std::string bytes = Archive(entries);
    // The default truncateTo is the largest size_t, so nothing is cut unless asked.
    if (truncateTo < bytes.size())
        bytes.resize(truncateTo);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed, so write and flush errors as well as open errors
    // give false.
    return static_cast<bool>(file.flush());
}

} // namespace rar4
