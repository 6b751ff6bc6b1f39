/*
 * Tests the two decoders and how one is chosen by extension. WAV files are written by helpers or
 * built byte by byte, then read back whole, looped, past their end and after damage. Malformed and
 * truncated files must be refused and then read nothing. Ogg decoding is compared byte for byte
 * with vorbisfile called directly. Damaged Ogg files must either fail to open or finish a long
 * looping read.
 */
#include "soundtest.h"

#include "sound/sounddecoder.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <fstream>
#include <random>

using installer::CreateSoundDecoder;
using installer::OggDecoder;
using installer::SoundDecoder;
using installer::WavDecoder;

namespace {

std::vector<uint8_t> ReadAll(SoundDecoder &decoder, size_t length, bool loop)
{
    // 0xEE marks bytes the decoder did not write.
    std::vector<uint8_t> out(length, 0xEE);
    // Read must fill the whole request, past the end of the data too.
    EXPECT_EQ(decoder.Read(out.data(), out.size(), loop), length);
    return out;
}

std::string WriteBytes(const testsupport::TempDir &dir, const std::string &name, const std::vector<uint8_t> &bytes)
{
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

} // namespace

TEST(SoundDecoderChoice, ByExtensionInAnyCase)
{
    struct Case {
        const char *name;
        const char *kind;  // "wav", "ogg" or ""
    };
    // a.b.wav shows that the last dot counts. folder.ogg/file has ogg/file after its dot and gets
    // no decoder, and the empty name has no dot.
    const Case cases[] = {
        {"Back.ogg", "ogg"}, {"BACK.OGG", "ogg"}, {"click.Wav", "wav"}, {"a.b.wav", "wav"},
        {"song.mp3", ""},    {"noextension", ""}, {"folder.ogg/file", ""}, {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoder = CreateSoundDecoder(c.name);
        const std::string kind = dynamic_cast<OggDecoder *>(decoder.get())   ? "ogg"
                                 : dynamic_cast<WavDecoder *>(decoder.get()) ? "wav"
                                                                             : "";
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(WavDecoder, DecodesTheDataChunkThenLoopsOrFallsSilent)
{
    testsupport::TempDir dir;
    struct Case {
        soundsamples::PcmLayout layout;
        std::vector<uint8_t> data;
        uint8_t silence;
    };
    // Silence is 0 for 16-bit samples and 0x80 for unsigned 8-bit ones.
    const Case cases[] = {
        {{2, 44100, 16}, soundtest::CounterPcm(1000), 0},
        {{1, 22050, 8}, std::vector<uint8_t>{1, 2, 3, 4, 5}, 0x80},  // odd size: a pad byte follows
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout.bits);
        const auto path = dir / "sound.wav";
        ASSERT_TRUE(soundsamples::WriteWav(path, c.layout, c.data));
        WavDecoder decoder;
        ASSERT_EQ(decoder.Open(path), SoundDecoder::OpenOk);
        EXPECT_EQ(decoder.Format().channels, c.layout.channels);
        EXPECT_EQ(decoder.Format().samplesPerSec, c.layout.rate);
        EXPECT_EQ(decoder.Format().bitsPerSample, c.layout.bits);
        EXPECT_EQ(decoder.DataSize(), c.data.size());

        // Looping: the data, then the data again from its start, with nothing between.
        auto looped = ReadAll(decoder, c.data.size() * 2 + 3, true);
        std::vector<uint8_t> expected = c.data;
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        expected.insert(expected.end(), c.data.begin(), c.data.begin() + 3);
        EXPECT_EQ(looped, expected);

        decoder.Rewind();
        // Without looping, the same 5 bytes are followed by 7 bytes of silence.
        auto once = ReadAll(decoder, c.data.size() + 7, false);
        expected.assign(c.data.begin(), c.data.end());
        expected.insert(expected.end(), 7, c.silence);
        EXPECT_EQ(once, expected);
    }
}

TEST(WavDecoder, SkipsOtherChunks)
{
    // A LIST chunk of odd size before "fmt " and a "fact" chunk before "data".
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 3, 0, 0, 0,
                                 'a', 'b', 'c', 0};
    const auto plain = soundsamples::WavBytes({1, 8000, 8}, {10, 20, 30, 40});
    // The offsets take the plain file's "fmt " chunk as bytes 12..35 and its data chunk as
    // starting at 36.
    file.insert(file.end(), plain.begin() + 12, plain.begin() + 36);  // the "fmt " chunk
    const uint8_t fact[] = {'f', 'a', 'c', 't', 4, 0, 0, 0, 4, 0, 0, 0};
    file.insert(file.end(), std::begin(fact), std::end(fact));
    file.insert(file.end(), plain.begin() + 36, plain.end());  // "data"
    const uint32_t riffSize = static_cast<uint32_t>(file.size() - 8);
    std::memcpy(&file[4], &riffSize, 4);

    testsupport::TempDir dir;
    WavDecoder decoder;
    ASSERT_EQ(decoder.Open(WriteBytes(dir, "chunks.wav", file)), SoundDecoder::OpenOk);
    EXPECT_EQ(ReadAll(decoder, 4, false), (std::vector<uint8_t>{10, 20, 30, 40}));
}

TEST(WavDecoder, RefusesMalformedAndTruncatedFiles)
{
    const auto good = soundsamples::WavBytes({2, 44100, 16}, soundtest::CounterPcm(100));
    auto withoutFmt = good;
    // Offsets in the plain file: 12 is the "fmt " id, 16 the low byte of its size, 36 the data id,
    // and 40 and 41 the low bytes of the data size.
    std::memcpy(&withoutFmt[12], "fmtx", 4);
    auto withoutData = good;
    std::memcpy(&withoutData[36], "datx", 4);
    auto shortFmt = good;
    shortFmt[16] = 12;  // a "fmt " chunk too short for a format
    auto notRiff = good;
    std::memcpy(&notRiff[0], "RIFX", 4);
    auto lyingData = good;
    lyingData[40] = 0xFF;  // the data chunk claims more than the file holds
    lyingData[41] = 0xFF;

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    // "riff header only" leaves no chunk to find, and "cut inside data" is one byte short of what
    // the data chunk claims.
    const Case cases[] = {
        {"empty", {}},
        {"riff header only", {good.begin(), good.begin() + 12}},
        {"cut inside fmt", {good.begin(), good.begin() + 30}},
        {"cut inside data", {good.begin(), good.end() - 1}},
        {"no fmt chunk", withoutFmt},
        {"no data chunk", withoutData},
        {"short fmt chunk", shortFmt},
        {"not riff", notRiff},
        {"data size past the end", lyingData},
    };
    testsupport::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WavDecoder decoder;
        EXPECT_EQ(decoder.Open(WriteBytes(dir, "bad.wav", c.bytes)), SoundDecoder::OpenWrongKind);
        std::vector<uint8_t> out(16);
        // A decoder whose open failed reads nothing, even when asked to loop.
        EXPECT_EQ(decoder.Read(out.data(), out.size(), true), 0u);
    }
    WavDecoder decoder;
    // A file that does not exist fails earlier, in OpenSoundFile.
    EXPECT_EQ(decoder.Open(dir / "missing.wav"), SoundDecoder::OpenCannotOpen);
}

// Random damage to a good file: every result is a refusal or a decode that stays inside the data.
TEST(WavDecoder, SurvivesRandomDamage)
{
    const auto good = soundsamples::WavBytes({2, 44100, 16}, soundtest::CounterPcm(64));
    // A fixed seed makes every round repeat from run to run.
    std::mt19937 random(20240521);
    for (int round = 0; round < 3000; ++round) {
        auto bytes = good;
        // Each round changes 1 to 4 random bytes. In one round of three it also cuts the file to a
        // random shorter length.
        const int damage = 1 + int(random() % 4);
        for (int i = 0; i < damage; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (random() % 3 == 0)
            bytes.resize(random() % bytes.size());
        // The decoder takes the stream and closes it. A stream that fmemopen could not make
        // arrives as null and is refused.
        std::FILE *file = ::fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
        WavDecoder decoder;
        if (decoder.OpenStream(file) == SoundDecoder::OpenOk) {
            // An accepted file never claims more data than its own size, and a looping read still
            // fills all 1000 bytes.
            ASSERT_LE(decoder.DataSize(), bytes.size());
            std::vector<uint8_t> out(1000);
            ASSERT_EQ(decoder.Read(out.data(), out.size(), true), out.size());
        }
    }
}

namespace {

// What vorbisfile itself gives for the whole file.
std::vector<uint8_t> DecodeDirectly(const std::string &path)
{
    OggVorbis_File file;
    EXPECT_EQ(ov_fopen(path.c_str(), &file), 0);
    std::vector<uint8_t> out;
    char chunk[4096];
    int bitstream = 0;
    long got;
    // Uses the same ov_read settings as OggDecoder (16-bit, signed, little-endian), so the bytes
    // can be compared exactly.
    while ((got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &bitstream)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    ov_clear(&file);
    return out;
}

// This is the directory of the sample files, given by the build.
const std::string Samples = KESTRUNE_SOUND_SAMPLES;

} // namespace

TEST(OggDecoder, DecodesWhatVorbisfileDecodes)
{
    for (const char *name : {"chime.ogg", "Back.ogg"}) {
        SCOPED_TRACE(name);
        const std::string path = Samples + "/" + name;
        const auto expected = DecodeDirectly(path);
        OggDecoder decoder;
        ASSERT_EQ(decoder.Open(path), SoundDecoder::OpenOk);
        EXPECT_EQ(decoder.Format().channels, 2);
        EXPECT_EQ(decoder.Format().samplesPerSec, 44100u);
        EXPECT_EQ(decoder.DataSize(), expected.size());

        // In uneven pieces, past the end: the data, then silence.
        std::vector<uint8_t> got;
        // Pieces of 3001 bytes are not a multiple of the 4-byte stereo frame, so they end inside a
        // frame. Reading goes on 10000 bytes past the end.
        while (got.size() < expected.size() + 10000) {
            std::vector<uint8_t> piece(3001);
            decoder.Read(piece.data(), piece.size(), false);
            got.insert(got.end(), piece.begin(), piece.end());
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
        // Past the end of the data, a non-looping read gives zero bytes.
        EXPECT_TRUE(std::all_of(got.begin() + std::ptrdiff_t(expected.size()), got.end(), [](uint8_t b) { return b == 0; }));

        // Looping: the start follows the end directly.
        decoder.Rewind();
        std::vector<uint8_t> looped(expected.size() + 5000);
        decoder.Read(looped.data(), looped.size(), true);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), looped.begin()));
        // The 5000 bytes after the data must repeat its first 5000.
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 5000, looped.begin() + std::ptrdiff_t(expected.size())));
    }
}

TEST(OggDecoder, DamagedFilesGiveAnErrorOrEndWithoutLoopingForEver)
{
    std::ifstream in(Samples + "/Back.ogg", std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 4000u);
    auto garbled = good;
    // 400 bytes a third of the way in are XORed with 0x5A, and noHeaders zeroes the first 200
    // bytes.
    for (size_t i = good.size() / 3; i < good.size() / 3 + 400; ++i)
        garbled[i] ^= 0x5A;
    auto noHeaders = good;
    for (size_t i = 0; i < 200; ++i)
        noHeaders[i] = 0;

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"headers cut", {good.begin(), good.begin() + 100}, false},
        {"codebooks cut", {good.begin(), good.begin() + 3000}, false},
        {"first page wiped", noHeaders, false},
        {"half the file", {good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)}, true},
        {"garbled middle", garbled, true},
        {"a wav named ogg", soundsamples::WavBytes({}, soundtest::CounterPcm(10)), false},
    };
    testsupport::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OggDecoder decoder;
        const int result = decoder.Open(WriteBytes(dir, "bad.ogg", c.bytes));
        // The file always exists, so a failure here is OpenWrongKind, never OpenCannotOpen.
        EXPECT_EQ(result, c.opens ? SoundDecoder::OpenOk : SoundDecoder::OpenWrongKind);
        // Several laps' worth of looping reads end, and stay within the buffer.
        std::vector<uint8_t> out(good.size() * 60);
        decoder.Read(out.data(), out.size(), true);
    }
}
