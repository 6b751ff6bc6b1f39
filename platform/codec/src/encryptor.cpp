/*
 * Seals and opens texts with AES-256-GCM through OpenSSL, asking the KeySource for the key on
 * every call. Encrypt writes the magic, a random nonce, the ciphertext and the tag straight into
 * one string sized in advance. Decrypt checks the length and the magic, then runs the same steps
 * in reverse. Both feed the magic in as authenticated data, so the tag covers the header too. A
 * bad mode, a bad size, or a key or library failure throws com::UnspecifiedError; a text that
 * fails the length, magic or tag check throws InvalidDataError.
 */
#include "codec/codec.h"
#include "codec/keysource.h"

#include "com/error.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace codec {

namespace {

constexpr std::string_view kMagic = "KSE1";
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

[[noreturn]] void Fail(std::string_view procedure, int32_t number, std::string description)
{
    throw com::Error(number, com::Source("codec", "Encryptor", procedure), std::move(description));
}

void CheckMode(std::string_view procedure, int32_t mode)
{
    if (mode != 0)
        Fail(procedure, com::UnspecifiedError, "Unknown encryption mode " + std::to_string(mode));
}

void CheckSize(std::string_view procedure, size_t size)
{
    // Keeps every length within the int that OpenSSL takes, with room left for the header and tag.
    if (size > static_cast<size_t>(INT_MAX) - 64)
        Fail(procedure, com::UnspecifiedError, "The text is too large to encrypt");
}

const unsigned char *Bytes(std::string_view s) { return reinterpret_cast<const unsigned char *>(s.data()); }
unsigned char *Bytes(std::string &s) { return reinterpret_cast<unsigned char *>(s.data()); }

CipherContext NewContext(std::string_view procedure)
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        Fail(procedure, com::UnspecifiedError, "The cipher context cannot be created");
    return ctx;
}

} // namespace

Encryptor::Encryptor() : m_keys(RegistryKeySource()) {}

Encryptor::Encryptor(std::shared_ptr<KeySource> keys) : m_keys(std::move(keys)) {}

std::string Encryptor::Encrypt(std::string_view text, int32_t mode) const
{
    constexpr std::string_view proc = "Encrypt";
    CheckMode(proc, mode);
    CheckSize(proc, text.size());
    const Key key = m_keys->GetKey();

    // GCM ciphertext is as long as its input, so the output is exactly 4 + 12 + n + 16 bytes; a
    // 4-byte text gives 36.
    std::string out(kMagic.size() + kNonceSize + text.size() + kTagSize, '\0');
    out.replace(0, kMagic.size(), kMagic);
    unsigned char *nonce = Bytes(out) + kMagic.size();
    if (RAND_bytes(nonce, kNonceSize) != 1)
        Fail(proc, com::UnspecifiedError, "No random nonce could be had");

    CipherContext ctx = NewContext(proc);
    int len = 0;
    unsigned char *cipher = nonce + kNonceSize;
    // Passing the magic with a null output buffer makes it authenticated data only. The tag is
    // written into the last 16 bytes.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(kMagic), static_cast<int>(kMagic.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), cipher, &len, Bytes(text), static_cast<int>(text.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + text.size()) != 1)
        Fail(proc, com::UnspecifiedError, "The text could not be encrypted");
    return out;
}

std::string Encryptor::Decrypt(std::string_view text, int32_t mode) const
{
    constexpr std::string_view proc = "Decrypt";
    CheckMode(proc, mode);
    CheckSize(proc, text.size());
    // This check runs before the key is fetched. The shortest text it accepts is 32 bytes: an
    // empty ciphertext with its header and tag.
    if (text.size() < kMagic.size() + kNonceSize + kTagSize || text.substr(0, kMagic.size()) != kMagic)
        Fail(proc, InvalidDataError, "The text is not encrypted data");
    const Key key = m_keys->GetKey();

    const unsigned char *nonce = Bytes(text) + kMagic.size();
    const unsigned char *cipher = nonce + kNonceSize;
    const size_t cipherSize = text.size() - kMagic.size() - kNonceSize - kTagSize;
    std::string tag(text.substr(text.size() - kTagSize));
    std::string out(cipherSize, '\0');

    CipherContext ctx = NewContext(proc);
    int len = 0;
    // The expected tag must be set before EVP_DecryptFinal_ex, which compares against it. A
    // failure up to here comes from the library, not the data.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(kMagic), static_cast<int>(kMagic.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), Bytes(out), &len, cipher, static_cast<int>(cipherSize)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
        Fail(proc, com::UnspecifiedError, "The text could not be decrypted");
    // A mismatched tag, whether from a wrong key or from changed or cut bytes, only shows up here,
    // so this is the one step that reports InvalidDataError.
    if (EVP_DecryptFinal_ex(ctx.get(), Bytes(out) + len, &len) != 1)
        Fail(proc, InvalidDataError,
             "The encrypted data is corrupt, cut short or was encrypted with another key");
    return out;
}

} // namespace codec
