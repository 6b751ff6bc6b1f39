#include "codec/codec.h"

#include "com/error.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace codec {

namespace {

[[noreturn]] void Fail(std::string_view procedure, int32_t number, std::string description)
{
    throw com::Error(number, com::Source("codec", "Compressor", procedure), std::move(description));
}

Bytef *Bytes(std::string_view s) { return reinterpret_cast<Bytef *>(const_cast<char *>(s.data())); }

// What one step of unpacking writes into at most.
constexpr size_t kBlockSize = size_t{4} << 20;

std::string StreamDecompress(std::string_view text, size_t maxDecompressedSize);

struct CompressorFree {
    void operator()(libdeflate_compressor *compressor) const { libdeflate_free_compressor(compressor); }
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor *decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// The whole stream at once, about twice as fast as zlib, into room guessed from the packed size
// and doubled while it is too small. Nothing for a stream it cannot take whole and alone: the
// step-by-step reading then gives the answer and the reason.
std::optional<std::string> FastDecompress(std::string_view text, size_t maxDecompressedSize)
{
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return std::nullopt;
    // Room for one byte beyond the limit tells a stream that is too large from one that fits exactly.
    const size_t limit = maxDecompressedSize + 1;
    size_t room = std::min(std::max<size_t>(text.size() * 16, 4096), limit);
    for (;;) {
        // Pages of the room that nothing is written to are never taken from the system.
        const auto out = std::make_unique_for_overwrite<char[]>(room);
        size_t in = 0, written = 0;
        const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), text.data(), text.size(),
                                                                       out.get(), room, &in, &written);
        if (result == LIBDEFLATE_SUCCESS && in == text.size() && written <= maxDecompressedSize)
            return std::string(out.get(), written);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room == limit)
            return std::nullopt;
        room = room > limit / 2 ? limit : room * 2;
    }
}

// Owns a z_stream for its inflate life.
class InflateStream {
public:
    InflateStream() = default;
    ~InflateStream()
    {
        if (m_open)
            inflateEnd(&z);
    }
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;

    bool Open()
    {
        m_open = inflateInit(&z) == Z_OK;
        return m_open;
    }

    z_stream z{};

private:
    bool m_open = false;
};

} // namespace

std::string Compressor::Compress(std::string_view text) const
{
    constexpr std::string_view proc = "Compress";
    if (text.size() > UINT_MAX)
        Fail(proc, com::UnspecifiedError, "The text is too large to compress");
    // zlib's own format at its default level, about twice as fast as zlib writes it.
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(6));
    if (!compressor)
        Fail(proc, com::UnspecifiedError, "The compressor cannot be set up");
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), text.size()), '\0');
    const size_t written = libdeflate_zlib_compress(compressor.get(), text.data(), text.size(), out.data(), out.size());
    if (written == 0)
        Fail(proc, com::UnspecifiedError, "The text could not be compressed");
    out.resize(written);
    return out;
}

std::string Compressor::Decompress(std::string_view text) const
{
    constexpr std::string_view proc = "Decompress";
    if (text.size() > UINT_MAX)
        Fail(proc, InvalidDataError, "The compressed text is too large");
    if (std::optional<std::string> out = FastDecompress(text, m_maxDecompressedSize))
        return std::move(*out);
    return StreamDecompress(text, m_maxDecompressedSize);
}

namespace {

// zlib, a step at a time: the reference, and the one that tells what is wrong with a stream.
std::string StreamDecompress(std::string_view text, size_t maxDecompressedSize)
{
    constexpr std::string_view proc = "Decompress";
    InflateStream stream;
    if (!stream.Open())
        Fail(proc, com::UnspecifiedError, "The decompressor cannot be set up");
    stream.z.next_in = Bytes(text);
    stream.z.avail_in = static_cast<uInt>(text.size());

    // The unpacked size is known only at the end: the output goes into blocks, then once into a
    // text of its exact size. A large text is thus neither grown by copies nor held in memory
    // taken for more than it needs.
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t used;
    };
    std::vector<Block> blocks;
    size_t total = 0;
    // One byte beyond the limit tells a stream that is too large from one that fits exactly.
    const size_t room = maxDecompressedSize + 1;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (total >= room)
            Fail(proc, InvalidDataError, "The compressed data unpacks to more than the largest data file");
        const size_t wanted = blocks.empty() ? std::clamp<size_t>(text.size() * 4, 4096, kBlockSize) : kBlockSize;
        const size_t size = std::min(wanted, room - total);
        Block &block = blocks.emplace_back(Block{std::make_unique_for_overwrite<char[]>(size), 0});
        stream.z.next_out = reinterpret_cast<Bytef *>(block.bytes.get());
        stream.z.avail_out = static_cast<uInt>(size);
        while (stream.z.avail_out > 0 && rc != Z_STREAM_END) {
            rc = inflate(&stream.z, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR && stream.z.avail_in == 0)
                Fail(proc, InvalidDataError, "The compressed data is cut short");
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                Fail(proc, InvalidDataError,
                     std::string("The compressed data is corrupt") +
                         (stream.z.msg ? std::string(": ") + stream.z.msg : ""));
            if (rc == Z_OK && stream.z.avail_in == 0 && stream.z.avail_out > 0)
                Fail(proc, InvalidDataError, "The compressed data is cut short");
        }
        block.used = size - stream.z.avail_out;
        total += block.used;
    }
    if (total > maxDecompressedSize)
        Fail(proc, InvalidDataError, "The compressed data unpacks to more than the largest data file");
    if (stream.z.avail_in != 0)
        Fail(proc, InvalidDataError, "The compressed data has bytes after its end");

    std::string out(total, '\0');
    size_t at = 0;
    for (Block &block : blocks) {
        std::memcpy(out.data() + at, block.bytes.get(), block.used);
        at += block.used;
        block.bytes.reset();
    }
    return out;
}

} // namespace

} // namespace codec
