/*
 * Builds sound files byte by byte. Small helpers append little-endian integers and four-character
 * ids to a byte vector; WavBytes uses them to put a RIFF header before the caller's raw sample
 * bytes, and WriteWav writes that whole buffer at once. WriteOgg instead streams interleaved
 * 16-bit samples through libvorbis in chunks and writes each Ogg page as it is produced, keeping
 * one ok flag so that a failed write still lets every encoder structure be cleared.
 */
#include "samplewriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace soundsamples {

namespace {

// Appends the low 16 bits of v, low byte first; higher bits are dropped.
void Put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    // Low half first, so 128000 (0x0001F400) becomes 00 F4 01 00.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutId(std::vector<uint8_t> &out, const char *id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(id[i]));
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

bool WriteAll(std::FILE *file, const unsigned char *data, long size)
{
    // A size of zero or less writes nothing and counts as success.
    return size <= 0 || std::fwrite(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
}

} // namespace

std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t> &samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples)
        Put16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<uint8_t> WavBytes(const PcmLayout &layout, const std::vector<uint8_t> &data)
{
    // Bytes per frame: stereo 16-bit gives 4, mono 8-bit gives 1.
    const uint16_t blockAlign = static_cast<uint16_t>(layout.channels * layout.bits / 8);
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    // Counts everything after this field: the WAVE id (4), the fmt header and body (8+16), the
    // data header (8), the data and its pad byte. For 22050 data bytes: 4+8+16+8+22050+0 = 22086.
    Put32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size() + (data.size() & 1)));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, layout.channels);
    Put32(out, layout.rate);
    Put32(out, layout.rate * blockAlign);
    Put16(out, blockAlign);
    Put16(out, layout.bits);
    PutId(out, "data");
    // The unpadded length; the pad byte below is counted only in the RIFF size.
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
    return out;
}

bool WriteWav(const std::string &path, const PcmLayout &layout, const std::vector<uint8_t> &data)
{
    const auto bytes = WavBytes(layout, data);
    File file(std::fopen(path.c_str(), "wb"), &std::fclose);
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

bool WriteOgg(const std::string &path, const std::vector<int16_t> &samples, int channels, long rate)
{
    File file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    // Fails for a channel count or rate the encoder rejects, before any other state exists, so
    // only info needs clearing.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "kestrune sample writer");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4b53);  // any serial number; fixed so the files are the same every build

    bool ok = true;
    ogg_packet header, headerComment, headerCode;
    // The three header packets must precede all audio; the flush puts them on pages of their own.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        ok = ok && WriteAll(file.get(), page.header, page.header_len) && WriteAll(file.get(), page.body, page.body_len);

    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool end = false;
    while (!end) {
        // At most 4096 frames per pass; once all are in, chunk becomes 0.
        const size_t chunk = std::min<size_t>(4096, frames - done);
        if (chunk > 0) {
            float **in = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            for (size_t i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    in[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));  // 0 marks the end
        done += chunk;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    ok = ok && WriteAll(file.get(), page.header, page.header_len) &&
                         WriteAll(file.get(), page.body, page.body_len);
                    if (ogg_page_eos(&page))
                        end = true;
                }
            }
        }
        // If the end-of-stream page has not come out yet, whatever the stream still holds is
        // flushed, so the loop ends once input is exhausted.
        if (chunk == 0 && !end) {
            while (ogg_stream_flush(&stream, &page) != 0)
                ok = ok && WriteAll(file.get(), page.header, page.header_len) &&
                     WriteAll(file.get(), page.body, page.body_len);
            end = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok;
}

} // namespace soundsamples
