#include "checksum/crc32.h"

#include <libdeflate.h>


namespace checksum {

namespace {

// Below this the wider folding does not pay for its set-up.
constexpr size_t WideWorthIt = 4096;

} // namespace

uint32_t UpdateCrc32(uint32_t reg, std::span<const uint8_t> bytes)
{
    if (bytes.size() >= WideWorthIt && detail::HaveWideCarryless())
        return detail::UpdateCrc32Wide(reg, bytes);
    // libdeflate complements before and after; the register is kept without the final complement.
    return ~libdeflate_crc32(~reg, bytes.data(), bytes.size());
}

namespace detail {

uint32_t UpdateCrc32ByTable(uint32_t reg, std::span<const uint8_t> bytes)
{
    for (uint8_t b : bytes)
        reg = (reg >> 8) ^ Crc32Table[(reg ^ b) & 0xFF];
    return reg;
}

} // namespace detail

} // namespace checksum
