/*
 * Converts keys to and from hexadecimal text and draws random keys from OpenSSL.
 */
#include "codec/keysource.h"

#include "com/error.h"
#include "com/text.h"

#include <openssl/rand.h>

namespace codec {

std::optional<Key> ParseKeyHex(std::string_view text)
{
    if (text.size() != KeySize * 2)
        return std::nullopt;
    Key key{};
    for (size_t i = 0; i < KeySize; ++i) {
        const int hi = com::HexDigit(text[2 * i]);
        const int lo = com::HexDigit(text[2 * i + 1]);
        // A negative com::HexDigit result marks a character that is not a hexadecimal digit.
        if (hi < 0 || lo < 0)
            return std::nullopt;
        key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return key;
}

std::string KeyToHex(const Key &key)
{
    // Always writes lower case, so "aF" read by ParseKeyHex comes back out as "af".
    constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    out.reserve(KeySize * 2);
    for (const uint8_t b : key) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Key RandomKey()
{
    Key key{};
    // Throws rather than return a key that was not filled with random bytes.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw com::Error(com::UnspecifiedError, com::Source("codec", "KeySource", "RandomKey"),
                         "No random key could be had");
    return key;
}

} // namespace codec
