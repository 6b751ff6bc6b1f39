// Every decoder must refuse damaged input with com::Error, never crash or hand back garbage.
#include "codec/codec.h"
#include "codec/keysource.h"

#include "com/error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The same raw input goes to each decoder in turn. Only com::Error is caught, so any other
// exception, or a crash, ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    codec::Key key{};
    const codec::Encryptor encryptor(std::make_shared<codec::FixedKeySource>(key));
    // The argument is 1 << 24, that is 16,777,216.
    const codec::Compressor compressor(size_t{1} << 24);
    const codec::Encoder encoder;
    try {
        encoder.Base64Decode(input);
    } catch (const com::Error &) {
    }
    try {
        compressor.Decompress(input);
    } catch (const com::Error &) {
    }
    try {
        encryptor.Decrypt(input);
    } catch (const com::Error &) {
    }
    // libFuzzer expects 0 from every call.
    return 0;
}
