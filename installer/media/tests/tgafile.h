// TGA files for tests, byte by byte, so that a test can also write the broken ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace installer::test {

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
};

inline std::string TgaBytes(const TgaHeader &h, const std::vector<uint8_t> &payload)
{
    std::string bytes(18, '\0');
    bytes[0] = static_cast<char>(h.idLength);
    bytes[1] = static_cast<char>(h.colourMapType);
    bytes[2] = static_cast<char>(h.imageType);
    bytes[12] = static_cast<char>(h.width & 0xFF);
    bytes[13] = static_cast<char>(h.width >> 8);
    bytes[14] = static_cast<char>(h.height & 0xFF);
    bytes[15] = static_cast<char>(h.height >> 8);
    bytes[16] = static_cast<char>(h.depth);
    bytes[17] = static_cast<char>(h.descriptor);
    bytes.append(payload.begin(), payload.end());
    return bytes;
}

// Pixels numbered 1, 2, 3 ... byte by byte, so that every byte tells where it came from.
inline std::vector<uint8_t> Numbered(size_t count, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

} // namespace installer::test
