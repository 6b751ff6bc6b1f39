/*
 * Makes a generated file's bytes on demand from its FileContent: a pool of random words made once
 * from the seed, a slice of it chosen by the file's own seed, a program with its version resource
 * in front when the file is versioned, and that seed stamped over the last eight bytes. Crc hashes
 * exactly those bytes with zlib's crc32, so the checksum in the data is that of the file written
 * to the drive.
 */
#include "content_p.h"

#include "random_p.h"

#include "testsupport/pebuilder.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace collection::detail {

namespace {

// 8 << 20 is 8,388,608 bytes; a file cannot be longer, and Slice throws if one is.
constexpr size_t kPoolSize = size_t{8} << 20;

} // namespace

Pool::Pool(uint64_t seed) : m_bytes(kPoolSize, '\0')
{
    Rng rng(Mix(seed, {0x9001}));
    // The pool is filled eight bytes at a time, and its size is a multiple of eight, so no word is
    // cut short.
    for (size_t at = 0; at < m_bytes.size(); at += 8) {
        const uint64_t word = rng.Next();
        std::memcpy(&m_bytes[at], &word, 8);
    }
}

std::string_view Pool::Slice(uint64_t seed, size_t length) const
{
    if (length > m_bytes.size())
        throw std::logic_error("a generated file is larger than the byte pool");
    // The start lies between 0 and size−length, so the slice always fits; a length equal to the
    // pool allows only 0.
    const size_t at = static_cast<size_t>(seed % (m_bytes.size() - length + 1));
    return std::string_view(m_bytes).substr(at, length);
}

void Bytes(const FileContent &content, const Pool &pool, std::string &out)
{
    const size_t size = static_cast<size_t>(content.size);
    out.clear();
    if (content.versioned) {
        const auto &v = content.version;
        out = testsupport::ProgramWithVersion(v[0], v[1], v[2], v[3]);
        if (out.size() > size)
            throw std::logic_error("a generated program is smaller than its headers");
    }
    // The pool fills what follows the header: a 50,000-byte program with a 3,000-byte header takes
    // 47,000 bytes from it.
    const size_t head = out.size();
    out += pool.Slice(content.seed, size - head);
    // Two files cut from the same place of the pool still differ.
    if (size >= head + 8)
        std::memcpy(&out[size - 8], &content.seed, 8);
}

uint32_t Crc(const FileContent &content, const Pool &pool)
{
    std::string bytes;
    Bytes(content, pool, bytes);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t at = 0; at < bytes.size();) {
        // Fed in pieces of at most 2^30 bytes because crc32 takes a uInt length.
        const uInt piece = static_cast<uInt>(std::min<size_t>(bytes.size() - at, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.data() + at), piece);
        at += piece;
    }
    return static_cast<uint32_t>(crc);
}

std::string VersionText(const std::array<uint16_t, 4> &version)
{
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
           std::to_string(version[3]);
}

} // namespace collection::detail
