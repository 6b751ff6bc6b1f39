// clsCRC: CRC-16/XMODEM and the standard CRC-32 over bytes, texts and files. Private to the
// library; Compare keeps one for the checksum file property.
#pragma once

#include "checksum/crc32.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brcLocator {

namespace crc_detail {

// CRC-16/XMODEM: polynomial 0x1021, most significant bit first, initial value 0.
constexpr std::array<uint32_t, 256> MakeCrc16Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = 0;
        uint32_t c = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            r = ((r ^ c) & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
            c <<= 1;
        }
        table[i] = r & 0xFFFF;
    }
    return table;
}

inline constexpr std::array<uint32_t, 256> Crc16Table = MakeCrc16Table();
// CRC-32 (zlib, ISO-HDLC): the platform's table.
using checksum::detail::Crc32Table;

// Registers are kept as the algorithms run them: CRC-32 without its final complement.
uint32_t UpdateCrc16(uint32_t reg, std::span<const uint8_t> bytes);
uint32_t UpdateCrc32(uint32_t reg, std::span<const uint8_t> bytes);        // the platform's fast CRC-32
uint32_t UpdateCrc32ByTable(uint32_t reg, std::span<const uint8_t> bytes); // one look-up per byte

} // namespace crc_detail

// A running checksum. Results are the checksum as a signed 32-bit number, or nullopt when none was
// computed: no bytes, or a file that is empty or cannot be read. Errors go to the library's error
// entry under "clsCRC" and the operation goes on.
class CRC {
public:
    CRC(); // CRC-32, cleared

    // Continues the running value. An empty array throws (a subscript error) to the caller.
    std::optional<int32_t> AddBytes(std::span<const uint8_t> bytes);
    std::optional<int32_t> AddString(std::string_view text);
    std::optional<int32_t> CalculateBytes(std::span<const uint8_t> bytes);
    std::optional<int32_t> CalculateString(std::string_view text);
    // Reads the file in blocks. Nothing for an empty file (no error), and nothing, with an error
    // reported, for a file that cannot be opened or read to its end.
    std::optional<int32_t> CalculateFile(const std::string &path);
    // The same for a caller that keeps the result: `failure` holds what was reported, and
    // ReportAgain makes that report once more, as a new reading of the file would.
    std::optional<int32_t> CalculateFile(const std::string &path, std::exception_ptr &failure);
    // The same reporting nothing: ReportAgain makes the report when the result is used.
    std::optional<int32_t> CalculateFileQuietly(const std::string &path, std::exception_ptr &failure);
    static void ReportAgain(const std::exception_ptr &failure);

    // -1 while CRC-32 is selected, 0 while CRC-16 is. Setting 0 selects CRC-16, anything else
    // CRC-32; either way both registers are cleared.
    int32_t Algorithm() const { return m_algorithm; }
    void SetAlgorithm(int32_t algorithm);

    // CRC-16: the low 16 bits of its register; CRC-32: the complement of its register, so a
    // checksum with its top bit set reads negative. SetValue stores the register as given, with no
    // complement.
    int32_t Value() const;
    void SetValue(int32_t value);

    void Clear();

private:
    uint32_t Update(uint32_t reg, std::span<const uint8_t> bytes) const;
    std::optional<int32_t> ChecksumOfFile(const std::string &path);

    int16_t m_algorithm = -1;
    uint32_t m_crc16 = 0;
    uint32_t m_crc32 = 0xFFFFFFFF;
};

} // namespace brcLocator
