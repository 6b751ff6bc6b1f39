// The bytes of a generated file, made again from a few numbers whenever they are needed: the
// data's checksum is taken from the same bytes that the machine gets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace collection::detail {

struct FileContent {
    int64_t size = 0;
    uint64_t seed = 0;   // tells this file's bytes from every other's
    bool versioned = false;
    std::array<uint16_t, 4> version{}; // the file version of a Windows program, when versioned
};

// Random bytes shared by every file, cut at a place its seed chooses; made once.
class Pool {
public:
    explicit Pool(uint64_t seed);
    std::string_view Slice(uint64_t seed, size_t length) const;

private:
    std::string m_bytes;
};

// The file's bytes into `out`: a Windows program with its version resource when versioned, then
// bytes of the pool, and the seed in the last eight bytes where they are free.
void Bytes(const FileContent &content, const Pool &pool, std::string &out);
// The CRC-32 of those bytes.
uint32_t Crc(const FileContent &content, const Pool &pool);
// "6.14.10.6444"
std::string VersionText(const std::array<uint16_t, 4> &version);

} // namespace collection::detail
