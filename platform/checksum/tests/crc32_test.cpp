// The fast CRC-32 against one table look-up per byte: every path of the folding, every alignment.
#include "checksum/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto &b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(CrcTables, EveryLengthAndAlignmentEqualsTheTable)
{
    const auto bytes = RandomBytes(3 * 4096 + 64, 1);
    const std::span<const uint8_t> all(bytes);
    for (size_t offset : {0, 1, 3, 63}) {
        for (size_t length : {0, 1, 7, 64, 255, 1000, 4095, 4096, 4097, 8191, 3 * 4096}) {
            const auto part = all.subspan(offset, length);
            SCOPED_TRACE(::testing::Message() << "offset " << offset << " length " << length);
            for (uint32_t reg : {0xFFFFFFFFu, 0x12345678u})
                EXPECT_EQ(checksum::UpdateCrc32(reg, part), checksum::detail::UpdateCrc32ByTable(reg, part));
        }
    }
    // The standard check value: "123456789".
    const std::string check = "123456789";
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t *>(check.data()), check.size());
    EXPECT_EQ(~checksum::UpdateCrc32(0xFFFFFFFF, text), 0xCBF43926u);
}

TEST(CrcTables, WideFoldingEqualsTheTableAtEveryLengthAndAlignment)
{
    // Without the instruction the folding never runs on this processor: there is nothing to hold to
    // the table, and that is no fault of the code (UpdateCrc32 is held to the table above either way).
    if (!checksum::detail::HaveWideCarryless()) {
        RecordProperty("wide_folding", "not on this processor");
        return;
    }
    const auto bytes = RandomBytes(8192 + 64, 2);
    const std::span<const uint8_t> all(bytes);
    // Every path of the folding: the 256-byte loop, the 64-byte and 16-byte steps, the last bytes.
    std::vector<size_t> lengths = {0, 1, 255, 4096, 4097, 8192};
    for (size_t length = 256; length <= 1300; length += 7)
        lengths.push_back(length);
    for (size_t offset : {0, 1, 5, 63}) {
        for (size_t length : lengths) {
            const auto part = all.subspan(offset, length);
            SCOPED_TRACE(::testing::Message() << "offset " << offset << " length " << length);
            for (uint32_t reg : {0xFFFFFFFFu, 0u, 0x12345678u})
                EXPECT_EQ(checksum::detail::UpdateCrc32Wide(reg, part), checksum::detail::UpdateCrc32ByTable(reg, part));
        }
    }
}

} // namespace
