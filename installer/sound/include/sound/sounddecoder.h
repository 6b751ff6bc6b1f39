// Decoders that turn a sound file into 16- or 8-bit PCM for the mixer: Ogg Vorbis and RIFF WAV.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace installer {

// The PCM format of a decoder's output, as a WAV file's "fmt " chunk states it.
struct WaveFormat {
    uint16_t formatTag = 0;  // 1: PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// A sound file opened as a stream for reading, when it is a plain file: a link, a named pipe or a
// device in its place is refused, never waited on. Null when it cannot be read.
std::FILE *OpenSoundFile(const std::string &fileName);

class SoundDecoder {
public:
    // Results of Open.
    static constexpr int OpenOk = 0;
    static constexpr int OpenCannotOpen = 1;
    static constexpr int OpenWrongKind = 2;

    virtual ~SoundDecoder() = default;
    virtual int Open(const std::string &fileName) { (void)fileName; return OpenCannotOpen; }
    virtual void Rewind() {}
    // Fills all `length` bytes: the data, then (at its end) the data again from its start when
    // `loop` is set, else silence (zero samples: 0x80 bytes for 8-bit data, which is unsigned). Returns `length`, or 0 before a successful Open.
    virtual size_t Read(uint8_t *buffer, size_t length, bool loop) { (void)buffer; (void)length; (void)loop; return 0; }
    virtual int Close(int code) { return code; }

    const WaveFormat &Format() const { return m_format; }
    // Decoded bytes in the whole sound.
    uint64_t DataSize() const { return m_dataSize; }
    // Bytes delivered since the last rewind.
    uint64_t ReadPosition() const { return m_readPosition; }

protected:
    // Read's completion, shared by the decoders: `fill` delivers up to n bytes of data from the
    // current position (0 at the end of the data or on a decoding error).
    template <typename Fill>
    size_t CompleteRead(uint8_t *buffer, size_t length, bool loop, Fill fill);

    WaveFormat m_format;
    uint64_t m_dataSize = 0;
    uint64_t m_readPosition = 0;
};

class OggDecoder : public SoundDecoder {
public:
    OggDecoder();
    ~OggDecoder() override;
    int Open(const std::string &fileName) override;
    // Takes the open file (closed on failure as well); for readers of memory streams.
    int OpenStream(std::FILE *file);
    void Rewind() override;
    size_t Read(uint8_t *buffer, size_t length, bool loop) override;
    int Close(int code) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class WavDecoder : public SoundDecoder {
public:
    WavDecoder();
    ~WavDecoder() override;
    int Open(const std::string &fileName) override;
    // Takes the open file (closed on failure as well); for readers of memory streams.
    int OpenStream(std::FILE *file);
    void Rewind() override;
    size_t Read(uint8_t *buffer, size_t length, bool loop) override;
    int Close(int code) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The decoder for the file name's extension ("wav" or "ogg", any letter case); none for others.
std::unique_ptr<SoundDecoder> CreateSoundDecoder(const std::string &fileName);

template <typename Fill>
size_t SoundDecoder::CompleteRead(uint8_t *buffer, size_t length, bool loop, Fill fill)
{
    size_t delivered = 0;
    bool progressSinceRewind = m_readPosition > 0;
    while (delivered < length) {
        size_t got = 0;
        if (m_readPosition < m_dataSize)
            got = fill(buffer + delivered, length - delivered);
        if (got > 0) {
            delivered += got;
            m_readPosition += got;
            progressSinceRewind = true;
            continue;
        }
        // The end of the data (or a stream that ends early). Loop only when the data gave
        // something since its start, so an empty or broken sound cannot loop for ever.
        if (!loop || !progressSinceRewind)
            break;
        Rewind();
        progressSinceRewind = false;
    }
    std::fill(buffer + delivered, buffer + length, m_format.bitsPerSample == 8 ? uint8_t(0x80) : uint8_t(0));
    return length;
}

} // namespace installer
