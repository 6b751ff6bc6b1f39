/*
 * Tests the version readers on images made by the testsupport builders. ReadPeVersion reads a PE's
 * fixed file version and chooses among language entries. ReadElfPackageVersion reads the "version"
 * string from a JSON package note in an ELF, and ReadElfModuleVersion reads modinfo strings from a
 * kernel module. Each reader gets its bytes through MemorySource, and every truncated image and
 * every listed corruption must give an empty string. FileSystem::FileVersion then picks the reader
 * by the file's signature.
 */
#include "files/filesystem.h"
#include "files/version.h"

#include "testsupport/elfbuilder.h"
#include "testsupport/pebuilder.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using testsupport::BuildElf;
using testsupport::BuildModule;
using testsupport::BuildPe;
using testsupport::kSubdirectory;
using testsupport::Language;
using testsupport::PeImage;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::Version;

std::string PeVersion(const Bytes &bytes)
{
    // Wraps the bytes in a MemorySource so a reader sees no file, only the buffer.
    return files::ReadPeVersion(files::MemorySource(bytes));
}

} // namespace

TEST(PeVersion, ReadsTheFixedFileVersion)
{
    EXPECT_EQ(PeVersion(BuildPe(false).bytes), "6.14.10.6444");
    // PE32 and PE32+ images built from the same defaults must give the same version.
    EXPECT_EQ(PeVersion(BuildPe(true).bytes), "6.14.10.6444");
    // 40000 and 65535 are above the signed 16-bit limit of 32767; read as signed they would print
    // as -25536 and -1.
    EXPECT_EQ(PeVersion(BuildPe(false, {{1033, Version(1, 0), Version(40000, 65535)}}).bytes), "1.0.40000.65535")
        << "parts are unsigned 16-bit numbers";
}

TEST(PeVersion, ChoosesTheLanguage)
{
    struct Case {
        std::vector<Language> languages;
        const char *version;
    };
    // The entry for 1033 beats 1031, an entry for language 0 beats 1033 even when listed before
    // it, and with neither present the first entry is taken.
    const Case cases[] = {
        {{{1031, Version(1, 0), 0}, {1033, Version(2, 0), 0}}, "2.0.0.0"},
        {{{1031, Version(1, 0), 0}, {0, Version(3, 0), 0}, {1033, Version(2, 0), 0}}, "3.0.0.0"},
        {{{1031, Version(1, 0), 0}, {1036, Version(2, 0), 0}}, "1.0.0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(PeVersion(BuildPe(false, c.languages).bytes), c.version);
    }
}

TEST(PeVersion, EveryTruncationGivesNoVersion)
{
    for (bool plus : {false, true}) {
        auto pe = BuildPe(plus);
        // Every length short of the full image, from 0 up, must give nothing: no partial read may
        // yield a version.
        for (size_t length = 0; length < pe.bytes.size(); ++length) {
            Bytes cut(pe.bytes.begin(), pe.bytes.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_EQ(PeVersion(cut), "") << "cut at " << length << (plus ? " (PE32+)" : " (PE32)");
        }
    }
}

TEST(PeVersion, CorruptedImagesGiveNoVersion)
{
    struct Case {
        const char *fault;
        std::function<void(PeImage &)> corrupt;
    };
    // Each case breaks one field of a valid image, covering bounds, counts, wrapping offsets,
    // directory cycles and the version block.
    const Case cases[] = {
        {"no MZ", [](PeImage &pe) { pe.bytes[1] = 'X'; }},
        {"PE header beyond the file", [](PeImage &pe) { Put32(pe.bytes, 0x3C, 0xFFFFFFF0); }},
        {"no PE signature", [](PeImage &pe) { pe.bytes[0x42] = 'X'; }},
        {"no sections", [](PeImage &pe) { Put16(pe.bytes, 0x46, 0); }},
        {"more sections than the loader takes", [](PeImage &pe) { Put16(pe.bytes, 0x46, 97); }},
        {"unknown optional header", [](PeImage &pe) { Put16(pe.bytes, pe.optionalHeader, 0x107); }},
        {"optional header too short", [](PeImage &pe) { Put16(pe.bytes, 0x54, 100); }},
        {"no resource directory entry", [](PeImage &pe) { Put32(pe.bytes, pe.numberOfRvaAndSizes, 2); }},
        {"resource RVA 0", [](PeImage &pe) { Put32(pe.bytes, pe.resourceDirectory, 0); }},
        {"resource RVA outside every section", [](PeImage &pe) { Put32(pe.bytes, pe.resourceDirectory, 0x9000); }},
        {"section data beyond the file", [](PeImage &pe) { Put32(pe.bytes, pe.sectionTable + 20, 0xFFFFFF00); }},
        {"section size wraps the offset",
         [](PeImage &pe) { Put32(pe.bytes, pe.sectionTable + 16, 0xFFFFFFFF); Put32(pe.bytes, pe.sectionTable + 20, 0xFFFFFFF0); }},
        {"no RT_VERSION", [](PeImage &pe) { Put32(pe.bytes, pe.versionEntry, 4); }},
        {"RT_VERSION is no directory", [](PeImage &pe) { Put32(pe.bytes, pe.versionEntry + 4, 40); }},
        {"entry count beyond the section", [](PeImage &pe) { Put16(pe.bytes, pe.root + 14, 0xFFFF); }},
        {"name level points back at the root (cycle)",
         [](PeImage &pe) { Put32(pe.bytes, pe.types + 20, kSubdirectory | 0); }},
        {"language level points at itself (cycle)",
         [](PeImage &pe) { Put32(pe.bytes, pe.languages + 20, kSubdirectory | 64); }},
        {"language entry beyond the section", [](PeImage &pe) { Put32(pe.bytes, pe.languages + 20, 0x7FFFFFF0); }},
        {"empty language directory", [](PeImage &pe) { Put16(pe.bytes, pe.languages + 14, 0); }},
        {"data beyond the file", [](PeImage &pe) { Put32(pe.bytes, pe.firstDataEntry, 0xFFFFFFF0); }},
        {"data of size 0", [](PeImage &pe) { Put32(pe.bytes, pe.firstDataEntry + 4, 0); }},
        {"block shorter than its fixed information", [](PeImage &pe) { Put16(pe.bytes, pe.firstBlock, 60); }},
        {"no value", [](PeImage &pe) { Put16(pe.bytes, pe.firstBlock + 2, 0); }},
        {"key without its end",
         [](PeImage &pe) {
             // Everything after the key's start is filled with 'A' code units, so the UTF-16 key
             // never meets its zero terminator before the data ends.
             for (size_t at = pe.firstBlock + 6; at < pe.bytes.size(); at += 2)
                 Put16(pe.bytes, at, 'A');
         }},
        {"wrong signature", [](PeImage &pe) { Put32(pe.bytes, pe.firstBlock + 40, 0xFEEF04BC); }},
    };
    for (bool plus : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.fault) + (plus ? " (PE32+)" : " (PE32)"));
            // A fresh image for each case, so only one fault is present at a time.
            auto pe = BuildPe(plus);
            c.corrupt(pe);
            EXPECT_EQ(PeVersion(pe.bytes), "");
        }
    }
}

namespace {

std::string ElfVersion(const Bytes &bytes)
{
    return files::ReadElfPackageVersion(files::MemorySource(bytes));
}

} // namespace

TEST(ElfVersion, ReadsThePackageNote)
{
    const std::string json = R"({"type":"deb","name":"kestrune","version":"1.2.3","os":"debian"})";
    for (bool is64 : {false, true}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::to_string(is64) + std::to_string(bigEndian));
            // All four combinations of 32/64-bit class and byte order must reach the same note.
            EXPECT_EQ(ElfVersion(BuildElf(is64, bigEndian, json)), "1.2.3");
        }
    }
    struct Case {
        const char *json;
        const char *version;
    };
    // The escaped quote comes back unescaped. A missing key, "version" seen only as another key's
    // value, a numeric value and an unterminated string all give nothing.
    const Case cases[] = {
        {R"({ "version" : "2.0-rc\"1" })", "2.0-rc\"1"},
        {R"({"name":"x"})", ""},
        {R"({"os":"version","version":1})", ""},
        {R"({"version":"unterminated)", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ElfVersion(BuildElf(true, false, c.json)), c.version);
    }
}

TEST(ElfVersion, EveryTruncationGivesNoVersion)
{
    auto elf = BuildElf(true, false, R"({"version":"1.2.3"})");
    // Truncation is checked only on the 64-bit little-endian image.
    for (size_t length = 0; length < elf.size(); ++length) {
        Bytes cut(elf.begin(), elf.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(ElfVersion(cut), "") << "cut at " << length;
    }
}

TEST(ElfVersion, ReadsAKernelModulesVersion)
{
    using namespace std::string_literals;
    struct Case {
        const char *what;
        std::string modinfo;
        const char *version;
    };
    // "version=" is preferred over vermagic, and vermagic gives its first space-separated word.
    // The last entry may lack its NUL, an empty version falls back to vermagic, and a key counts
    // only at the start of an entry.
    const Case cases[] = {
        {"own version", "license=GPL\0version=535.104.05\0vermagic=6.1.0-18-amd64 SMP preempt mod_unload\0"s,
         "535.104.05"},
        {"built with the kernel", "license=GPL and additional rights\0vermagic=6.1.0-18-amd64 SMP mod_unload\0"s,
         "6.1.0-18-amd64"},
        {"vermagic without flags", "vermagic=6.6.1\0"s, "6.6.1"},
        {"last entry without NUL", "vermagic=6.1.0\0version=2.0"s, "2.0"},
        {"empty version falls back", "version=\0vermagic=6.1.0 SMP\0"s, "6.1.0"},
        {"neither", "license=GPL\0author=x\0"s, ""},
        {"key inside a value", "description=version=9\0"s, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(files::ReadElfModuleVersion(files::MemorySource(BuildModule(c.modinfo))), c.version);
    }
    auto module = BuildModule("vermagic=6.1.0 SMP\0"s);
    // Every prefix of a valid module, including the empty one, must give nothing.
    for (size_t length = 0; length < module.size(); ++length) {
        Bytes cut(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(files::ReadElfModuleVersion(files::MemorySource(cut)), "") << "cut at " << length;
    }
}

TEST(FileVersion, ReadsFilesByTheirSignature)
{
    testsupport::TempDir tmp;
    auto write = [&](const std::string &name, const Bytes &bytes) {
        return tmp.Write(name, std::string(bytes.begin(), bytes.end()));
    };
    write("c/Game.exe", BuildPe(true).bytes);
    write("c/kestrune", BuildElf(true, false, R"({"version":"0.1.0"})"));
    // "vermagic=6.1.0-18-amd64 SMP" is 27 characters, and the length 28 keeps the NUL after it.
    write("c/amdgpu.ko", BuildModule(std::string("vermagic=6.1.0-18-amd64 SMP\0", 28)));
    // Starts with "MZ" but is no PE, so the PE reader must fail instead of the name or prefix
    // deciding.
    tmp.Write("c/readme.txt", "MZ but not a program");
    tmp.Write("c/empty.dll");

    // Only c: is mapped; every other field keeps its default.
    files::Environment environment;
    environment.drives = "c:=" + tmp / "c";
    files::FileSystem fileSystem(environment);
    EXPECT_EQ(fileSystem.FileVersion("C:\\GAME.EXE"), "6.14.10.6444");
    EXPECT_EQ(fileSystem.FileVersion("C:\\kestrune"), "0.1.0");
    EXPECT_EQ(fileSystem.FileVersion("C:\\amdgpu.ko"), "6.1.0-18-amd64");
    EXPECT_EQ(fileSystem.FileVersion("C:\\readme.txt"), "");
    EXPECT_EQ(fileSystem.FileVersion("C:\\empty.dll"), "");
    EXPECT_EQ(fileSystem.FileVersion("C:\\missing.exe"), "");
    // A folder, like a missing or empty file, gives an empty version rather than an error.
    EXPECT_EQ(fileSystem.FileVersion("C:\\"), "") << "a folder is no program";
}
