// The reply's way back must refuse any text with com::Error, never crash or hang.
#include "unwrap_p.h"

#include "codec/codec.h"
#include "codec/keysource.h"
#include "com/error.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the request element to answer, so both matching and wrong names are seen.
    static const char *const names[] = {"kst_user_login", "kst_getpatchdata", "kst_a", "n:kst_a"};
    const std::string reply(reinterpret_cast<const char *>(data) + 1, size - 1);
    const codec::Encryptor encryptor(std::make_shared<codec::FixedKeySource>(codec::Key{}));
    const codec::Encoder encoder;
    const codec::Compressor compressor(size_t{1} << 24);
    try {
        kstSOAP::detail::UnwrapReply(reply, names[data[0] % 4], {encryptor, encoder, compressor});
    } catch (const com::Error &) {
    }
    return 0;
}
