// Minimal ELF files for file-version tests: one of our programs with its package note, and a
// kernel module with its module information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// `value` as `size` bytes at `at` in the byte order given, the bytes grown to hold them.
inline void PutNumber(std::vector<uint8_t> &b, size_t at, uint64_t value, size_t size, bool bigEndian)
{
    if (b.size() < at + size)
        b.resize(at + size);
    for (size_t i = 0; i < size; ++i)
        b[at + (bigEndian ? size - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A minimal ELF file with .shstrtab and one section holding `payload`; the section headers end
// the file.
inline std::vector<uint8_t> BuildElfWith(bool is64, bool bigEndian, const std::string &sectionName,
                                         const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> b;
    auto put = [&](size_t at, uint64_t value, size_t size) { PutNumber(b, at, value, size, bigEndian); };
    const size_t headerSize = is64 ? 64 : 52;
    const size_t entrySize = is64 ? 64 : 40;
    b.resize(headerSize);
    std::memcpy(b.data(), "\x7F" "ELF", 4);
    b[4] = is64 ? 2 : 1;
    b[5] = bigEndian ? 2 : 1;
    b[6] = 1;

    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + std::string(1, '\0');
    size_t namesAt = b.size();
    b.insert(b.end(), names.begin(), names.end());
    while (b.size() % 4)
        b.push_back(0);

    size_t payloadAt = b.size();
    b.insert(b.end(), payload.begin(), payload.end());
    while (b.size() % 8)
        b.push_back(0);

    size_t table = b.size();
    b.resize(table + 3 * entrySize);
    auto section = [&](size_t index, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        size_t at = table + index * entrySize;
        put(at, name, 4);
        put(at + 4, type, 4);
        put(at + (is64 ? 24 : 16), offset, is64 ? 8 : 4);
        put(at + (is64 ? 32 : 20), size, is64 ? 8 : 4);
    };
    section(1, 1, 3, namesAt, names.size());
    section(2, 11, 7, payloadAt, payload.size());
    put(is64 ? 0x28 : 0x20, table, is64 ? 8 : 4);
    put(is64 ? 0x3A : 0x2E, entrySize, 2);
    put(is64 ? 0x3C : 0x30, 3, 2);
    put(is64 ? 0x3E : 0x32, 1, 2);
    return b;
}

// .note.package with a GNU note first, then the FDO note.
inline std::vector<uint8_t> BuildElf(bool is64, bool bigEndian, const std::string &json)
{
    std::vector<uint8_t> b;
    auto put = [&](size_t at, uint64_t value, size_t size) { PutNumber(b, at, value, size, bigEndian); };
    put(0, 4, 4), put(4, 8, 4), put(8, 3, 4);
    std::memcpy(&b[12], "GNU\0", 4);
    put(16, 0x1122334455667788ull, 8);
    put(24, 4, 4), put(28, json.size(), 4), put(32, 0xcafe1a7e, 4);
    b.resize(40);
    std::memcpy(&b[36], "FDO\0", 4);
    b.insert(b.end(), json.begin(), json.end());
    while (b.size() % 4)
        b.push_back(0);
    return BuildElfWith(is64, bigEndian, ".note.package", b);
}

inline std::vector<uint8_t> BuildModule(const std::string &modinfo)
{
    return BuildElfWith(true, false, ".modinfo", std::vector<uint8_t>(modinfo.begin(), modinfo.end()));
}

} // namespace testsupport
