/*
 * Tests the three codec objects and the key helpers with GoogleTest. Every text in kTexts must
 * survive each object alone and the chain of all three. Cut, corrupt, wrongly padded or oversized
 * input must throw com::Error with the expected number. The encryptor tests use FixedKeySource
 * keys filled with one byte value, so no registry is read.
 */
#include "codec/codec.h"
#include "codec/keysource.h"

#include "com/error.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

std::string AllBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s;
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char &c : s)
        c = static_cast<char>(gen());
    return s;
}

codec::Key KeyOf(uint8_t fill)
{
    codec::Key key{};
    key.fill(fill);
    return key;
}

codec::Encryptor EncryptorWith(uint8_t fill)
{
    return codec::Encryptor(std::make_shared<codec::FixedKeySource>(KeyOf(fill)));
}

// Runs f, expecting com::Error with the number; returns the description.
template <class F>
std::string ErrorOf(F &&f, int32_t number = codec::InvalidDataError)
{
    // When nothing is thrown, a failure is recorded and the description is empty. An exception
    // that is not com::Error escapes the test.
    try {
        f();
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Number(), number) << e.Description();
        return e.Description();
    }
    ADD_FAILURE() << "no error";
    return {};
}

// Covers the empty text, one byte, embedded NULs, all 256 byte values, UTF-8 and 300000 random
// bytes. The length 11 is given because the literal would otherwise end at its first NUL.
const std::vector<std::string> kTexts = {
    "", "a", "<kst_gamedata/>", std::string("nul\0inside\0", 11), AllBytes(), "ünïcödé ✓",
    RandomBytes(300000, 7),
};

} // namespace

TEST(Codec, EveryObjectRoundTripsEveryByte)
{
    const codec::Encryptor encryptor = EncryptorWith(1);
    const codec::Compressor compressor;
    const codec::Encoder encoder;
    for (const std::string &text : kTexts) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(encryptor.Decrypt(encryptor.Encrypt(text, 0), 0), text);
        EXPECT_EQ(compressor.Decompress(compressor.Compress(text)), text);
        EXPECT_EQ(encoder.Base64Decode(encoder.Base64Encode(text)), text);
        // the order the data store and the server reply use
        EXPECT_EQ(compressor.Decompress(encryptor.Decrypt(encoder.Base64Decode(
                      encoder.Base64Encode(encryptor.Encrypt(compressor.Compress(text)))))),
                  text);
    }
}

TEST(Encryptor, SameTextEncryptsDifferentlyEachTime)
{
    const codec::Encryptor encryptor = EncryptorWith(1);
    const std::string a = encryptor.Encrypt("same");
    EXPECT_NE(a, encryptor.Encrypt("same")); // a fresh nonce every time
    EXPECT_EQ(a.substr(0, 4), "KSE1");
    // Magic, nonce, the four bytes of "same" and the tag: 36 bytes.
    EXPECT_EQ(a.size(), 4 + 12 + 4 + 16u);
}

TEST(Encryptor, RefusesWrongKeyChangedByteAndCutShortText)
{
    const std::string plain = "<kst_applicationdata created=\"2026-01-02 03:04:05\"/>";
    const std::string sealed = EncryptorWith(1).Encrypt(plain);
    const codec::Encryptor right = EncryptorWith(1);

    EXPECT_NE(ErrorOf([&] { EncryptorWith(2).Decrypt(sealed); }).find("another key"), std::string::npos);
    // Byte 4 is the first nonce byte, 16 the first ciphertext byte, 20 lies inside the ciphertext,
    // and the last byte is in the tag. Flipping any of them fails the tag check.
    for (size_t at : {size_t{4}, size_t{16}, size_t{20}, sealed.size() - 1}) {
        SCOPED_TRACE(at);
        std::string changed = sealed;
        changed[at] ^= 0x01;
        ErrorOf([&] { right.Decrypt(changed); });
    }
    // Cuts of 0, 3 and 31 bytes fail the length check. A 32-byte cut passes it as an empty
    // ciphertext whose last 16 bytes are taken as the tag, which then fails.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{31}, size_t{32}, sealed.size() - 1}) {
        SCOPED_TRACE(cut);
        ErrorOf([&] { right.Decrypt(sealed.substr(0, cut)); });
    }
    EXPECT_NE(ErrorOf([&] { right.Decrypt(plain); }).find("not encrypted"), std::string::npos);
    // Any mode other than 0 is refused with UnspecifiedError before the key is read.
    ErrorOf([&] { right.Encrypt(plain, 1); }, com::UnspecifiedError);
}

TEST(Encryptor, KeyFailureReachesTheCaller)
{
    struct Broken : codec::KeySource {
        codec::Key GetKey() override { throw com::Error(com::UnspecifiedError, "test", "no key"); }
    };
    // Encrypt fetches the key after its mode and size checks. The key source's error reaches the
    // caller with its own number and description.
    const codec::Encryptor encryptor(std::make_shared<Broken>());
    EXPECT_EQ(ErrorOf([&] { encryptor.Encrypt("x"); }, com::UnspecifiedError), "no key");
}

TEST(Compressor, RefusesCutShortCorruptAndTrailingData)
{
    const codec::Compressor compressor;
    const std::string packed = compressor.Compress(RandomBytes(5000, 3) + std::string(5000, 'a'));
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, packed.size() / 2, packed.size() - 1}) {
        SCOPED_TRACE(cut);
        ErrorOf([&] { compressor.Decompress(packed.substr(0, cut)); });
    }
    std::string corrupt = packed;
    corrupt[packed.size() / 2] ^= 0x55;
    ErrorOf([&] { compressor.Decompress(corrupt); });
    ErrorOf([&] { compressor.Decompress("<plain text, not compressed/>"); });
    // FastDecompress gives up unless all input is consumed, so the trailing-byte reason comes from
    // the step-by-step path.
    EXPECT_NE(ErrorOf([&] { compressor.Decompress(packed + "x"); }).find("after its end"), std::string::npos);
}

TEST(Compressor, RefusesDataThatUnpacksBeyondTheLimit)
{
    // One byte past the limit must fail and exactly the limit must pass. The second limit spans
    // more than two 4 MiB unpacking steps and is not a multiple of one, so the last step is cut to
    // fit.
    for (const size_t limit : {size_t{100000}, (size_t{8} << 20) + 3}) {
        SCOPED_TRACE(limit);
        const codec::Compressor compressor(limit);
        const std::string bomb = compressor.Compress(std::string(limit + 1, '\0'));
        EXPECT_NE(ErrorOf([&] { compressor.Decompress(bomb); }).find("more than"), std::string::npos);
        EXPECT_EQ(compressor.Decompress(compressor.Compress(std::string(limit, '\0'))).size(), limit);
    }
}

// Large texts, and texts that unpack to many times their size, come back whole: every byte in its
// place, at the edges of a step of unpacking too.
TEST(Compressor, LargeTextsComeBackWhole)
{
    const codec::Compressor compressor;
    // Sizes at and around one 4 MiB unpacking step, and one past two steps with an odd remainder.
    for (const size_t size : {(size_t{4} << 20) - 1, size_t{4} << 20, (size_t{4} << 20) + 1, (size_t{9} << 20) + 7}) {
        SCOPED_TRACE(size);
        std::string text = RandomBytes(size, static_cast<unsigned>(size));
        for (size_t at = 0; at < size; at += 3)
            text[at] = 'x'; // compressible, but not all alike
        const std::string packed = compressor.Compress(text);
        EXPECT_EQ(compressor.Decompress(packed), text);
        // Peers and files written before read it with zlib itself.
        std::string unpacked(size, '\0');
        // Plain zlib uncompress must read the output too, showing it is a standard zlib stream.
        uLongf unpackedSize = size;
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(unpacked.data()), &unpackedSize,
                             reinterpret_cast<const Bytef *>(packed.data()), packed.size()),
                  Z_OK);
        EXPECT_EQ(unpackedSize, size);
        EXPECT_EQ(unpacked, text);
    }
    // Far more than sixteen times its packed size.
    std::string repeated;
    // Some 5 MiB of a short repeating pattern packs to far less than a sixteenth of its size.
    // FastDecompress therefore starts with too little room and has to double it.
    for (int i = 0; repeated.size() < (size_t{5} << 20); ++i)
        repeated += "<a a_id=\"" + std::to_string(i % 100) + "\"/>";
    EXPECT_EQ(compressor.Decompress(compressor.Compress(repeated)), repeated);
}

TEST(Encoder, EncodesTheStandardVectors)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
    };
    const codec::Encoder encoder;
    for (const auto &[plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(encoder.Base64Encode(plain), encoded);
        EXPECT_EQ(encoder.Base64Decode(encoded), plain);
    }
    EXPECT_EQ(encoder.Base64Decode(" Zm9v\r\nYmFy\n"), "foobar");
}

TEST(Encoder, RefusesWhatIsNotBase64)
{
    const codec::Encoder encoder;
    // Covers cut-short groups, characters outside the alphabet, padding at the start or in the
    // second place, text after a padded group, and a padded group one character short.
    for (const char *bad : {"Zm9", "Z", "Zm9v!", "Z===", "=Zm9", "Zg==Zg==", "Zg=a", "Zm9vYg=", "Zm-v"}) {
        SCOPED_TRACE(bad);
        ErrorOf([&] { encoder.Base64Decode(bad); });
    }
}

TEST(KeySource, HexParsesOnlySixtyFourDigits)
{
    const std::string good = std::string(62, '0') + "aF";
    const std::optional<codec::Key> key = codec::ParseKeyHex(good);
    ASSERT_TRUE(key);
    // The digits "aF" make the last byte, showing either case is read.
    EXPECT_EQ((*key)[31], 0xAF);
    EXPECT_EQ(codec::KeyToHex(*key), std::string(62, '0') + "af");
    for (const std::string &bad : {std::string(), std::string(63, '0'), std::string(65, '0'),
                                   std::string(63, '0') + "g", std::string(62, '0') + " 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(codec::ParseKeyHex(bad));
    }
    EXPECT_NE(codec::RandomKey(), codec::RandomKey());
}
