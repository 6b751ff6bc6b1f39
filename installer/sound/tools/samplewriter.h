// Writes sound files of known content: RIFF WAV of any PCM layout, and Ogg Vorbis through libvorbisenc.
// The test programs and the sample generator share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundsamples {

struct PcmLayout {
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
};

// A WAV file with the raw sample bytes `data`; false when the file cannot be written.
bool WriteWav(const std::string &path, const PcmLayout &layout, const std::vector<uint8_t> &data);
// The bytes of such a file.
std::vector<uint8_t> WavBytes(const PcmLayout &layout, const std::vector<uint8_t> &data);
// Interleaved 16-bit samples as little-endian bytes.
std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t> &samples);
// An Ogg Vorbis file of interleaved 16-bit samples (`channels` of them per frame) at `rate` Hz,
// quality 0.4; false when the encoder or the file fails.
bool WriteOgg(const std::string &path, const std::vector<int16_t> &samples, int channels, long rate);

} // namespace soundsamples
