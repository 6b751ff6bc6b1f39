/*
 * Decodes RIFF WAVE files by passing the data chunk's bytes through unchanged. OpenStream takes
 * the stream, checks the RIFF header, and walks the sub-chunks to find "fmt " and "data". It
 * copies the first 16 bytes of the format chunk into m_format without checking them. Read seeks to
 * the data chunk plus m_readPosition on every call and reads what remains. Close runs on every
 * failure and on destruction, and closes the stream.
 */
#include "sound/sounddecoder.h"

#include <array>
#include <cstring>
#include <optional>

namespace installer {

namespace {

// The last byte is widened before its shift, so it lands in the top bits of an unsigned value.
uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Chunk {
    // This is the file offset of the chunk's body, just after its 8-byte header.
    uint64_t dataOffset = 0;
    uint32_t size = 0;
};

} // namespace

struct WavDecoder::Private {
    std::FILE *file = nullptr;
    uint64_t fileSize = 0;
    uint64_t riffEnd = 0;  // end of the RIFF chunk's data, within the file
    Chunk data;

    // The first chunk named `id` among the RIFF chunk's sub-chunks.
    std::optional<Chunk> FindChunk(const char *id) const
    {
        uint64_t offset = 12;  // after "RIFF", its size and its form type
        while (offset + 8 <= riffEnd) {
            std::array<uint8_t, 8> header{};
            if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
                std::fread(header.data(), 1, header.size(), file) != header.size())
                return std::nullopt;
            const Chunk chunk{offset + 8, Le32(header.data() + 4)};
            if (std::memcmp(header.data(), id, 4) == 0)
                return chunk;
            // Example: a chunk of size 3 whose header is at 12 has its body at 20, and the next
            // header is at 24.
            offset = chunk.dataOffset + chunk.size + (chunk.size & 1);  // chunks are word aligned
        }
        return std::nullopt;
    }
};

WavDecoder::WavDecoder() : d(std::make_unique<Private>()) {}

WavDecoder::~WavDecoder() { Close(0); }

int WavDecoder::Open(const std::string &fileName)
{
    Close(0);
    std::FILE *file = OpenSoundFile(fileName);
    if (file == nullptr)
        return OpenCannotOpen;
    return OpenStream(file);
}

int WavDecoder::OpenStream(std::FILE *file)
{
    Close(0);
    if (file == nullptr)
        return OpenCannotOpen;
    // The stream is stored first, so every failure below closes it through Close.
    d->file = file;
    std::array<uint8_t, 12> riff{};
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0 || std::fread(riff.data(), 1, riff.size(), file) != riff.size() ||
        std::memcmp(riff.data(), "RIFF", 4) != 0)
        return Close(OpenWrongKind);
    d->fileSize = static_cast<uint64_t>(size);
    // Writers often get the RIFF size wrong; the file's own end bounds every chunk.
    d->riffEnd = std::min<uint64_t>(8 + uint64_t(Le32(riff.data() + 4)), d->fileSize);

    const auto fmt = d->FindChunk("fmt ");
    std::array<uint8_t, 16> format{};
    // Only the first 16 bytes are read, and any extra bytes in a longer format chunk are ignored.
    if (!fmt || fmt->size < format.size() || std::fseek(file, static_cast<long>(fmt->dataOffset), SEEK_SET) != 0 ||
        std::fread(format.data(), 1, format.size(), file) != format.size())
        return Close(OpenWrongKind);
    m_format.formatTag = Le16(&format[0]);
    m_format.channels = Le16(&format[2]);
    m_format.samplesPerSec = Le32(&format[4]);
    m_format.avgBytesPerSec = Le32(&format[8]);
    m_format.blockAlign = Le16(&format[12]);
    m_format.bitsPerSample = Le16(&format[14]);

    // A data chunk that claims more than the file holds is a truncated file: refused, not
    // played with a read past its end.
    const auto data = d->FindChunk("data");
    if (!data || data->dataOffset + data->size > d->fileSize)
        return Close(OpenWrongKind);
    d->data = *data;
    Rewind();
    return OpenOk;
}

void WavDecoder::Rewind()
{
    m_readPosition = 0;
    // A closed decoder has no data.
    m_dataSize = d->file != nullptr ? d->data.size : 0;
}

size_t WavDecoder::Read(uint8_t *buffer, size_t length, bool loop)
{
    if (d->file == nullptr)
        return 0;
    return CompleteRead(buffer, length, loop, [this](uint8_t *out, size_t n) -> size_t {
        const uint64_t want = std::min<uint64_t>(n, m_dataSize - m_readPosition);
        // Seeking on every call keeps reads independent of where FindChunk left the stream.
        if (std::fseek(d->file, static_cast<long>(d->data.dataOffset + m_readPosition), SEEK_SET) != 0)
            return 0;
        return std::fread(out, 1, want, d->file);
    });
}

// Returns its argument, so OpenStream can fail with return Close(OpenWrongKind).
int WavDecoder::Close(int code)
{
    if (d->file != nullptr) {
        std::fclose(d->file);
        d->file = nullptr;
    }
    m_dataSize = 0;
    m_readPosition = 0;
    return code;
}

} // namespace installer
