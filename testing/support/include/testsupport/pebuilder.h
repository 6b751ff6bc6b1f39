// A minimal Windows program for file-version tests: headers, one .rsrc section whose resource tree
// leads, by RT_VERSION, name 1 and one entry per language, to a VS_VERSIONINFO block. The last
// block ends the file. PeImage keeps where the parts stand, so that a test can corrupt one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

inline void Put16(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    if (bytes.size() < at + 2)
        bytes.resize(at + 2);
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

// One half of a fixed file version: major and minor, or build and revision.
constexpr uint32_t Version(uint16_t a, uint16_t b) { return (uint32_t{a} << 16) | b; }

struct Language {
    uint32_t id;
    uint32_t versionMs;
    uint32_t versionLs;
};

struct PeImage {
    std::vector<uint8_t> bytes;
    size_t optionalHeader = 0x58;
    size_t numberOfRvaAndSizes = 0;
    size_t resourceDirectory = 0; // the data directory entry: RVA, size
    size_t sectionTable = 0;
    size_t root = 0x200;
    size_t versionEntry = 0x200 + 16 + 16; // third entry of the root: id 16
    size_t types = 0x200 + 40;
    size_t languages = 0x200 + 64;
    size_t firstDataEntry = 0;
    size_t firstBlock = 0;
};

inline constexpr uint32_t kSectionRva = 0x1000;
inline constexpr uint32_t kSectionFile = 0x200;
inline constexpr uint32_t kSubdirectory = 0x80000000u;

// PE32, or PE32+ where plus.
inline PeImage BuildPe(bool plus, const std::vector<Language> &languages)
{
    PeImage pe;
    std::vector<uint8_t> &b = pe.bytes;
    b.resize(0x40);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, 0x40);
    b.resize(0x44);
    std::memcpy(&b[0x40], "PE\0\0", 4);
    const uint32_t optionalSize = plus ? 240 : 224;
    Put16(b, 0x44, plus ? 0x8664 : 0x14C);
    Put16(b, 0x46, 1); // sections
    Put16(b, 0x54, optionalSize);
    Put16(b, 0x56, 0x2102);
    Put16(b, pe.optionalHeader, plus ? 0x20B : 0x10B);
    pe.numberOfRvaAndSizes = pe.optionalHeader + (plus ? 108 : 92);
    Put32(b, pe.numberOfRvaAndSizes, 16);
    pe.resourceDirectory = pe.optionalHeader + (plus ? 112 : 96) + 2 * 8;
    pe.sectionTable = pe.optionalHeader + optionalSize;

    // Resource tree, offsets from the section's start.
    std::vector<uint8_t> r;
    Put16(r, 12, 1); // one named entry
    Put16(r, 14, 2); // two id entries
    Put32(r, 16, kSubdirectory | 0x100), Put32(r, 20, kSubdirectory | 40);
    Put32(r, 24, 3), Put32(r, 28, kSubdirectory | 40); // RT_ICON, before RT_VERSION
    Put32(r, 32, 16), Put32(r, 36, kSubdirectory | 40);
    Put16(r, 40 + 14, 1);
    Put32(r, 56, 1), Put32(r, 60, kSubdirectory | 64);
    Put16(r, 64 + 14, static_cast<uint32_t>(languages.size()));
    size_t dataEntries = 80 + 8 * languages.size();
    size_t blocks = dataEntries + 16 * languages.size();
    for (size_t i = 0; i < languages.size(); ++i) {
        size_t entry = dataEntries + 16 * i;
        size_t block = blocks + 92 * i;
        Put32(r, 80 + 8 * i, languages[i].id);
        Put32(r, 84 + 8 * i, static_cast<uint32_t>(entry));
        Put32(r, entry, kSectionRva + static_cast<uint32_t>(block));
        Put32(r, entry + 4, 92);
        Put16(r, block, 92);
        Put16(r, block + 2, 52);
        const char *key = "VS_VERSION_INFO";
        for (size_t c = 0; c <= std::strlen(key); ++c)
            Put16(r, block + 6 + 2 * c, static_cast<uint8_t>(key[c]));
        Put32(r, block + 40, 0xFEEF04BD);
        Put32(r, block + 44, 0x00010000);
        Put32(r, block + 48, languages[i].versionMs);
        Put32(r, block + 52, languages[i].versionLs);
        Put32(r, block + 56, Version(9, 9));
        Put32(r, block + 88, 0);
    }
    pe.firstDataEntry = kSectionFile + dataEntries;
    pe.firstBlock = kSectionFile + blocks;

    Put32(b, pe.resourceDirectory, kSectionRva);
    Put32(b, pe.resourceDirectory + 4, static_cast<uint32_t>(r.size()));
    std::memcpy(&b[pe.sectionTable], ".rsrc\0\0\0", 8);
    Put32(b, pe.sectionTable + 8, static_cast<uint32_t>(r.size()));
    Put32(b, pe.sectionTable + 12, kSectionRva);
    Put32(b, pe.sectionTable + 16, static_cast<uint32_t>(r.size()));
    Put32(b, pe.sectionTable + 20, kSectionFile);
    b.resize(kSectionFile);
    b.insert(b.end(), r.begin(), r.end());
    return pe;
}

// A PE32 program of file version 6.14.10.6444 (or PE32+ where plus), language 1033.
inline PeImage BuildPe(bool plus = false)
{
    return BuildPe(plus, {{1033, Version(6, 14), Version(10, 6444)}});
}

// The bytes of a PE32 program of file version major.minor.build.revision, language 1033.
inline std::string ProgramWithVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision)
{
    const PeImage pe = BuildPe(false, {{1033, Version(major, minor), Version(build, revision)}});
    return std::string(pe.bytes.begin(), pe.bytes.end());
}

} // namespace testsupport
