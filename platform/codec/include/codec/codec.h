// The encryption, Base64 and compression objects: text in, text out.
//
// Texts are byte strings: every byte, NUL included, survives a round trip. Encrypted and compressed
// texts are binary. Byte formats, the same for client and server:
//   Compress:  one zlib stream (RFC 1950) of the whole text.
//   Encrypt:   "KSE1" | 12-byte random nonce | AES-256-GCM ciphertext | 16-byte tag, with "KSE1" as
//              the authenticated data. A wrong key, a changed byte or a cut-short text fails the tag
//              check: Decrypt never hands back garbage.
//   Base64:    the standard alphabet with "=" padding, no line breaks; decoding skips white space.
//
// Every failure throws com::Error: InvalidDataError for input that is not what the operation can
// undo, com::UnspecifiedError when the key or the crypto library fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace codec {

class KeySource;

// "The data is invalid", the number a corrupt encrypted, compressed or Base64 text raises.
inline constexpr int32_t InvalidDataError = static_cast<int32_t>(0x8007000Du);

class Encryptor {
public:
    Encryptor(); // the key comes from the codec's registry setting (RegistryKeySource)
    explicit Encryptor(std::shared_ptr<KeySource> keys);

    // The number is reserved and must be 0, as every caller passes it.
    std::string Encrypt(std::string_view text, int32_t mode = 0) const;
    std::string Decrypt(std::string_view text, int32_t mode = 0) const;

private:
    std::shared_ptr<KeySource> m_keys;
};

class Encoder {
public:
    std::string Base64Encode(std::string_view text) const;
    std::string Base64Decode(std::string_view text) const;
};

class Compressor {
public:
    static constexpr size_t DefaultMaxDecompressedSize = size_t{1} << 30;

    explicit Compressor(size_t maxDecompressedSize = DefaultMaxDecompressedSize)
        : m_maxDecompressedSize(maxDecompressedSize) {}

    std::string Compress(std::string_view text) const;
    // Refuses a stream that is cut short, has bytes after its end, or unpacks to more than the
    // largest size this compressor accepts.
    std::string Decompress(std::string_view text) const;

private:
    size_t m_maxDecompressedSize;
};

} // namespace codec
