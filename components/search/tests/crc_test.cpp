/*
 * Tests the CRC class and its lookup tables. It covers the table entries, the fast CRC-32 path
 * against the table path, the check values of both algorithms, continuing a sum with the Add
 * calls, selecting an algorithm, the value register, and what is reported for empty or unreadable
 * input. A CRC object keeps one running register: Calculate calls clear it and Add calls extend
 * it, so each test selects an algorithm and then calculates. The report assertions read what the
 * ReportsTest fixture collected from the code under test.
 */
#include "crc_p.h"
#include "reports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace brcLocator {
namespace {

using fixture::ReportsTest;

// These are the values Algorithm() reads back. Any nonzero selection reads back as -1, as the
// table below shows.
constexpr int32_t Crc16 = 0;
constexpr int32_t Crc32 = -1;

// A seeded generator gives the same bytes on every run. Only the low 8 bits of each draw are kept.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto &b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// In an MSB-first 16-bit table, entry 1 equals the generator polynomial. In a reflected 32-bit
// table, entry 128 does. So these entries pin down which polynomials the tables were built from.
TEST(CrcTables, HoldTheStandardEntries)
{
    EXPECT_EQ(crc_detail::Crc16Table[1], 0x1021u);
    EXPECT_EQ(crc_detail::Crc32Table[1], 0x77073096u);
    EXPECT_EQ(crc_detail::Crc32Table[128], 0xEDB88320u);
    EXPECT_EQ(crc_detail::Crc32Table[255], 0x2D02EF8Du);
}

// Offsets 1, 3 and 7 start the span off word alignment. The lengths include zero and sit on and
// around 8 and 64, so any multi-byte stepping meets unaligned heads and short tails. The 64 spare
// bytes keep offset 7 plus length 4096, ending at 4103, inside the 4160-byte buffer.
TEST(CrcTables, FastCrc32EqualsTheTableAtEveryLengthAndAlignment)
{
    const auto bytes = RandomBytes(4096 + 64, 1);
    const std::span<const uint8_t> all(bytes);
    for (size_t offset : {0, 1, 3, 7}) {
        for (size_t length : {0, 1, 2, 7, 8, 15, 31, 63, 64, 65, 255, 1000, 4096}) {
            const auto part = all.subspan(offset, length);
            SCOPED_TRACE(::testing::Message() << "offset " << offset << " length " << length);
            // A second starting register besides all ones shows that UpdateCrc32 carries in
            // whatever register it is given.
            EXPECT_EQ(crc_detail::UpdateCrc32(0xFFFFFFFF, part), crc_detail::UpdateCrc32ByTable(0xFFFFFFFF, part));
            EXPECT_EQ(crc_detail::UpdateCrc32(0x12345678, part), crc_detail::UpdateCrc32ByTable(0x12345678, part));
        }
    }
}

TEST(Crc, GivesTheCheckValuesOfBothAlgorithms)
{
    // -873187034 is 0xCBF43926 read as a signed 32-bit value (3421780262 minus 4294967296).
    // Algorithm 1 gives the CRC-32 value, so any nonzero selection means CRC-32.
    const std::pair<int32_t, int32_t> cases[] = {{Crc16, 0x31C3}, {Crc32, -873187034}, {1, -873187034}};
    for (const auto &[algorithm, check] : cases) {
        SCOPED_TRACE(algorithm);
        CRC crc;
        crc.SetAlgorithm(algorithm);
        EXPECT_EQ(crc.CalculateString("123456789"), check);
        // Value() holds the same result that the calculation returned.
        EXPECT_EQ(crc.Value(), check);
    }
    EXPECT_EQ(CRC().CalculateString("123456789"), -873187034) << "a new object computes CRC-32";
}

// Calculating a prefix and then adding the rest must equal calculating the joined buffer in one
// call. This is checked for bytes and for strings under each algorithm.
TEST(Crc, AddingContinuesTheCalculation)
{
    const auto a = RandomBytes(1000, 2);
    const auto b = RandomBytes(333, 3);
    auto ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    for (int32_t algorithm : {Crc16, Crc32}) {
        SCOPED_TRACE(algorithm);
        CRC crc;
        crc.SetAlgorithm(algorithm);
        const auto whole = crc.CalculateBytes(ab);
        crc.CalculateBytes(a);
        EXPECT_EQ(crc.AddBytes(b), whole);

        crc.CalculateString("12345");
        const auto continued = crc.AddString("6789");
        EXPECT_EQ(continued, crc.CalculateString("123456789"));
    }
}

TEST(Crc, AlgorithmReadsBackAsMinusOneOrZero)
{
    // Each nonzero input reads back as -1, including 5 and the most negative 16-bit value.
    const std::pair<int32_t, int32_t> cases[] = {{5, -1}, {0, 0}, {1, -1}, {-1, -1}, {-32768, -1}};
    CRC crc;
    for (const auto &[written, read] : cases) {
        crc.SetAlgorithm(written);
        EXPECT_EQ(crc.Algorithm(), read) << written;
    }
}

// Value() is 0 after every selection, even after reselecting the algorithm already in use. So
// SetAlgorithm both switches the algorithm and resets the register.
TEST(Crc, SelectingAnAlgorithmClearsBothRegisters)
{
    CRC crc;
    crc.CalculateString("abc");
    crc.SetAlgorithm(Crc16);
    EXPECT_EQ(crc.Value(), 0);
    crc.CalculateString("abc");
    crc.SetAlgorithm(Crc32);
    EXPECT_EQ(crc.Value(), 0);
    crc.CalculateString("abc");
    crc.SetAlgorithm(Crc32);
    EXPECT_EQ(crc.Value(), 0) << "selecting the same algorithm clears too";
}

// Under CRC-32, Value() returns the bitwise complement of what SetValue stored, so 0 reads back as
// -1. Under CRC-16, only the low 16 bits are kept and nothing is complemented, so 0x12345 reads
// back as 0x2345.
TEST(Crc, ValueIsStoredWithoutComplement)
{
    CRC crc;
    crc.SetValue(0);
    EXPECT_EQ(crc.Value(), -1);
    crc.SetValue(static_cast<int32_t>(0x340BC6D9)); // ~0xCBF43926
    EXPECT_EQ(crc.Value(), -873187034);
    crc.SetAlgorithm(Crc16);
    crc.SetValue(0x12345);
    EXPECT_EQ(crc.Value(), 0x2345);
}

using CrcReports = ReportsTest;

// Empty input returns nullopt and files one report under the public call that received it.
// AddString leaves the register as it was, while CalculateBytes has already cleared it to 0.
TEST_F(CrcReports, EmptyTextGivesNothingAndReportsUnderTheCallingOperation)
{
    CRC crc;
    crc.CalculateString("abc");
    const int32_t before = crc.Value();
    EXPECT_EQ(crc.AddString(""), std::nullopt);
    EXPECT_EQ(crc.Value(), before);
    EXPECT_EQ(crc.CalculateBytes({}), std::nullopt);
    EXPECT_EQ(crc.Value(), 0) << "cleared before the bytes were added";

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].module, "clsCRC");
    EXPECT_EQ(reports[0].procedure, "AddString");
    EXPECT_EQ(reports[1].procedure, "CalculateBytes");
}

// Writes the bytes as a binary file in the fixture's directory m_dir and returns its path for
// CalculateFile.
class CrcFile : public ReportsTest {
protected:
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        const auto path = m_dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
};

TEST_F(CrcFile, StreamedFileEqualsTheBytesInMemory)
{
    // Sizes around the read block, so that the seams between blocks are crossed.
    for (size_t size : {1, 262143, 262144, 262145, 800000}) {
        const auto bytes = RandomBytes(size, static_cast<uint32_t>(size));
        const std::string path = Write("data.bin", bytes);
        for (int32_t algorithm : {Crc16, Crc32}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " algorithm " << algorithm);
            CRC crc;
            crc.SetAlgorithm(algorithm);
            const auto expected = crc.CalculateBytes(bytes);
            ASSERT_TRUE(expected);
            // The algorithm is selected again so that the file sum starts from a cleared register,
            // like the in-memory sum did.
            crc.SetAlgorithm(algorithm);
            EXPECT_EQ(crc.CalculateFile(path), expected);
            EXPECT_EQ(crc.Value(), *expected);
        }
    }
    EXPECT_TRUE(Reports().empty());
}

// Unlike empty text, an empty file yields nullopt without filing any report.
TEST_F(CrcFile, EmptyFileGivesNothingWithoutAnError)
{
    CRC crc;
    EXPECT_EQ(crc.CalculateFile(Write("empty.bin", {})), std::nullopt);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CrcFile, UnreadableFileGivesNothingAndReportsAnError)
{
    // Regression: a file that could not be read gave the cleared value 0 as its checksum.
    std::filesystem::create_directory(m_dir / "folder");
    // The paths are a missing file, a directory and a FIFO. Each object first holds the sum of
    // "abc", so a leftover or cleared register returned as a checksum would fail the nullopt
    // check.
    ASSERT_EQ(::mkfifo((m_dir / "pipe").c_str(), 0600), 0);
    const std::string paths[] = {(m_dir / "missing.bin").string(), (m_dir / "folder").string(),
                                 (m_dir / "pipe").string()};
    for (const auto &path : paths) {
        SCOPED_TRACE(path);
        CRC crc;
        crc.CalculateString("abc");
        EXPECT_EQ(crc.CalculateFile(path), std::nullopt);
    }
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), std::size(paths));
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].type, "Error");
        EXPECT_EQ(reports[i].module, "clsCRC");
        EXPECT_EQ(reports[i].procedure, "CalculateFile");
        // Each Error report comes from CalculateFile in clsCRC, and its description must contain
        // the path that failed.
        EXPECT_NE(reports[i].description.find(paths[i]), std::string::npos) << reports[i].description;
    }
}

} // namespace
} // namespace brcLocator
