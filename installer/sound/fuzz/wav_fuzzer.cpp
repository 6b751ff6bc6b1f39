// Arbitrary bytes as a WAV file: the reader must refuse or decode them, never read outside them.
#include "sound/sounddecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    std::FILE *file = ::fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
    installer::WavDecoder decoder;
    if (decoder.OpenStream(file) == installer::SoundDecoder::OpenOk) {
        std::vector<uint8_t> out(4096);
        decoder.Read(out.data(), out.size(), true);
        decoder.Read(out.data(), out.size(), false);
    }
    return 0;
}
