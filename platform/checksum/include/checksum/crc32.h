// CRC-32 (zlib's, ISO-HDLC: reflected polynomial 0xEDB88320) at memory speed, for every deliverable
// that checks files: runs of 4 KiB and more folded 512 bits at a time with carry-less
// multiplication where the processor has it, libdeflate's folding otherwise.
//
// The register is kept as the algorithm runs it, without the final complement: start from
// 0xFFFFFFFF and the checksum is the complement of the last register.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace checksum {

uint32_t UpdateCrc32(uint32_t reg, std::span<const uint8_t> bytes);

namespace detail {

constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t r = n;
        for (int bit = 0; bit < 8; ++bit)
            r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0u);
        table[n] = r;
    }
    return table;
}
inline constexpr std::array<uint32_t, 256> Crc32Table = MakeCrc32Table();

// One table look-up per byte: the reference the others are held to.
uint32_t UpdateCrc32ByTable(uint32_t reg, std::span<const uint8_t> bytes);
// The 512-bit folding, only where HaveWideCarryless(); below WideMinimum bytes it falls back to the table.
inline constexpr size_t WideMinimum = 256;
bool HaveWideCarryless();
uint32_t UpdateCrc32Wide(uint32_t reg, std::span<const uint8_t> bytes);

} // namespace detail

} // namespace checksum
