// A minimal Windows program for the file-version tests: headers, one .rsrc section whose resource
// tree leads by RT_VERSION, name 1 and language 1033 to a VS_VERSIONINFO block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace brcLocator::testing {

// Major and minor fill the fixed info's high version word, and build and revision fill the low
// one. For example, (1, 0, 0, 0) stores 0x00010000 and 0. Every byte not written stays zero.
inline std::string ProgramWithVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision)
{
    std::vector<uint8_t> b;
    // Writes little-endian at any offset. It first grows the vector with zero bytes, so fields can
    // be set in any order.
    auto put16 = [](std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
        if (bytes.size() < at + 2)
            bytes.resize(at + 2);
        bytes[at] = static_cast<uint8_t>(value);
        bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    auto put32 = [&](std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
        put16(bytes, at, value & 0xFFFF);
        put16(bytes, at + 2, value >> 16);
    };
    constexpr uint32_t sectionRva = 0x1000, sectionFile = 0x200, subdirectory = 0x80000000u;
    constexpr size_t optionalHeader = 0x58, optionalSize = 224;

    b.resize(0x44);
    b[0] = 'M', b[1] = 'Z';
    // Offset 0x3C of the DOS header points to the PE signature at 0x40, and the file header
    // follows at 0x44.
    put32(b, 0x3C, 0x40);
    std::memcpy(&b[0x40], "PE\0\0", 4);
    put16(b, 0x44, 0x14C); // i386
    put16(b, 0x46, 1);     // one section
    put16(b, 0x54, optionalSize);
    put16(b, 0x56, 0x2102);
    put16(b, optionalHeader, 0x10B);
    put32(b, optionalHeader + 92, 16); // data directories
    // The resource table is data directory index 2, and each directory is eight bytes.
    const size_t resourceDirectory = optionalHeader + 96 + 2 * 8;
    const size_t sectionTable = optionalHeader + optionalSize;

    // Resource tree, offsets from the section's start: root -> 16 -> 1 -> 1033 -> data entry.
    std::vector<uint8_t> r;
    // Each directory is 16 bytes, with its count of ID entries at offset 14. Eight-byte entries of
    // ID and offset follow it. The high bit marks a subdirectory, so the last entry's plain 72
    // reaches the data entry.
    put16(r, 14, 1), put32(r, 16, 16), put32(r, 20, subdirectory | 24);
    put16(r, 24 + 14, 1), put32(r, 40, 1), put32(r, 44, subdirectory | 48);
    put16(r, 48 + 14, 1), put32(r, 64, 1033), put32(r, 68, 72);
    const size_t block = 88;
    // The data entry gives the block's RVA, 0x1000 + 88 = 0x1058, and its size of 92 bytes.
    put32(r, 72, sectionRva + block), put32(r, 76, 92);
    put16(r, block, 92);
    put16(r, block + 2, 52);
    const char *key = "VS_VERSION_INFO";
    // The key is written as UTF-16 with its terminator: 16 characters from +6 end at +38. The
    // fixed info then starts four-aligned at +40.
    for (size_t c = 0; c <= std::strlen(key); ++c)
        put16(r, block + 6 + 2 * c, static_cast<uint8_t>(key[c]));
    put32(r, block + 40, 0xFEEF04BD);
    put32(r, block + 44, 0x00010000);
    put32(r, block + 48, (uint32_t{major} << 16) | minor);
    put32(r, block + 52, (uint32_t{build} << 16) | revision);
    // Writing zero at +88 stretches the tree to 180 bytes. That makes the block 92 bytes, holding
    // the 52-byte fixed info from +40.
    put32(r, block + 88, 0);

    put32(b, resourceDirectory, sectionRva);
    put32(b, resourceDirectory + 4, static_cast<uint32_t>(r.size()));
    b.resize(sectionTable + 40);
    std::memcpy(&b[sectionTable], ".rsrc\0\0\0", 8);
    put32(b, sectionTable + 8, static_cast<uint32_t>(r.size()));
    put32(b, sectionTable + 12, sectionRva);
    put32(b, sectionTable + 16, static_cast<uint32_t>(r.size()));
    put32(b, sectionTable + 20, sectionFile);
    // Zero padding up to 0x200 places the tree exactly at the raw-data offset that the section
    // header gives.
    b.resize(sectionFile);
    b.insert(b.end(), r.begin(), r.end());
    return std::string(b.begin(), b.end());
}

} // namespace brcLocator::testing
