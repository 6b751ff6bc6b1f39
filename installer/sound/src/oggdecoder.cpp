/*
 * Decodes Ogg Vorbis through vorbisfile into 16-bit signed little-endian PCM. OpenStream gives the
 * stdio stream to vorbisfile, checks the stream's layout, and sets a PCM format and a byte size.
 * Read passes CompleteRead a callback that first serves bytes left in the carry and only then
 * decodes more. Rewind seeks back to the first frame and drops the carry. Close clears vorbisfile,
 * which closes the stream, and runs before each open and on destruction.
 */
#include "sound/sounddecoder.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

namespace installer {

struct OggDecoder::Private {
    OggVorbis_File file{};
    bool open = false;
    // vorbisfile delivers whole frames only: the rest of a frame that a short read split.
    std::vector<uint8_t> carry;
};

OggDecoder::OggDecoder() : d(std::make_unique<Private>()) {}

OggDecoder::~OggDecoder() { Close(0); }

int OggDecoder::Open(const std::string &fileName)
{
    Close(0);
    std::FILE *file = OpenSoundFile(fileName);
    if (file == nullptr)
        return OpenCannotOpen;
    return OpenStream(file);
}

int OggDecoder::OpenStream(std::FILE *file)
{
    Close(0);
    if (file == nullptr)
        return OpenCannotOpen;
    // A failed ov_open leaves the stream open, so it is closed here before the wrong kind is
    // reported.
    if (ov_open(file, &d->file, nullptr, 0) != 0) {
        std::fclose(file);
        return OpenWrongKind;
    }
    d->open = true;  // from here ov_clear closes the file
    const vorbis_info *info = ov_info(&d->file, 0);
    const ogg_int64_t frames = ov_pcm_total(&d->file, 0);
    // Channels are kept to 1..255 so that they and blockAlign (at most 510) fit the 16-bit fields,
    // and a negative total is vorbisfile reporting an error.
    if (info == nullptr || info->channels < 1 || info->channels > 255 || info->rate <= 0 || frames < 0) {
        Close(0);
        return OpenWrongKind;
    }
    m_format.formatTag = 1;
    m_format.channels = static_cast<uint16_t>(info->channels);
    m_format.samplesPerSec = static_cast<uint32_t>(info->rate);
    m_format.bitsPerSample = 16;
    // Example: stereo at 44100 Hz gives blockAlign 4 and avgBytesPerSec 176400, and m_dataSize is
    // frames × 4.
    m_format.blockAlign = static_cast<uint16_t>(m_format.channels * 2);
    m_format.avgBytesPerSec = m_format.samplesPerSec * m_format.blockAlign;
    m_dataSize = static_cast<uint64_t>(frames) * m_format.channels * 2;
    Rewind();
    return OpenOk;
}

void OggDecoder::Rewind()
{
    m_readPosition = 0;
    d->carry.clear();
    if (d->open)
        ov_pcm_seek(&d->file, 0);
}

size_t OggDecoder::Read(uint8_t *buffer, size_t length, bool loop)
{
    if (!d->open)
        return 0;
    return CompleteRead(buffer, length, loop, [this](uint8_t *out, size_t n) -> size_t {
        // Each call decodes at most 1 MiB and never past m_dataSize.
        const size_t want = static_cast<size_t>(std::min<uint64_t>({n, m_dataSize - m_readPosition, 1u << 20}));
        if (!d->carry.empty()) {
            const size_t take = std::min(want, d->carry.size());
            std::memcpy(out, d->carry.data(), take);
            d->carry.erase(d->carry.begin(), d->carry.begin() + static_cast<std::ptrdiff_t>(take));
            return take;
        }
        // Less than a frame wanted: decode into a frame of our own and keep what is left.
        const size_t frame = m_format.blockAlign;
        // Example: 3 bytes are wanted from a stereo stream whose frame is 4 bytes. Up to 4096
        // bytes are decoded into staging, 3 of them go out, and the rest wait in carry for the
        // next call.
        std::vector<uint8_t> staging(want < frame ? 4096 : 0);
        char *target = want < frame ? reinterpret_cast<char *>(staging.data()) : reinterpret_cast<char *>(out);
        const int length = static_cast<int>(want < frame ? staging.size() : want);
        // A hole (a lost page) is skipped; a few in a row, or any other error, end the data.
        for (int attempt = 0; attempt < 16; ++attempt) {
            int bitstream = 0;
            // The arguments ask for little-endian, 16-bit, signed samples, which matches formatTag
            // 1 and bitsPerSample 16 set at open.
            const long got = ov_read(&d->file, target, length, 0, 2, 1, &bitstream);
            if (got == OV_HOLE)
                continue;
            if (got <= 0)
                return 0;
            if (want >= frame)
                return static_cast<size_t>(got);
            const size_t take = std::min(want, static_cast<size_t>(got));
            std::memcpy(out, staging.data(), take);
            d->carry.assign(staging.begin() + static_cast<std::ptrdiff_t>(take), staging.begin() + got);
            return take;
        }
        return 0;
    });
}

int OggDecoder::Close(int code)
{
    if (d->open) {
        ov_clear(&d->file);
        d->open = false;
    }
    return code;
}

} // namespace installer
