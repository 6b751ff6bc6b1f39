// Writes the installer's sample sounds into a folder: "Back.ogg" (the background music, long
// enough to stream), "chime.ogg" and "click.wav" (short sounds), and "ramp22k-mono8.wav"
// (8-bit mono at 22,050 Hz, a rising ramp).
#include "samplewriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <vector>

namespace {

constexpr double Rate = 44100.0;

// A soft bell: a sine with two overtones and an exponential decay, added into stereo samples.
void AddNote(std::vector<float> &mix, double start, double length, double hz, double pan, double level)
{
    const size_t first = static_cast<size_t>(start * Rate);
    const size_t count = static_cast<size_t>(length * Rate);
    for (size_t i = 0; i < count && (first + i) * 2 + 1 < mix.size(); ++i) {
        const double t = i / Rate;
        const double envelope = std::min(1.0, t * 200.0) * std::exp(-3.0 * t / length);
        const double w = 2.0 * std::numbers::pi * hz * t;
        const double v = level * envelope * (std::sin(w) + 0.3 * std::sin(2 * w) + 0.1 * std::sin(3 * w));
        mix[(first + i) * 2] += static_cast<float>(v * (1.0 - pan) / 2.0);
        mix[(first + i) * 2 + 1] += static_cast<float>(v * (1.0 + pan) / 2.0);
    }
}

std::vector<int16_t> ToPcm(const std::vector<float> &mix)
{
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32000.0f));
    return out;
}

std::vector<int16_t> Music()
{
    // Eight seconds of a slow arpeggio over two chords: 1.4 MB decoded, so the engine streams it.
    std::vector<float> mix(static_cast<size_t>(8.0 * Rate) * 2, 0.0f);
    const double chords[2][4] = {{220.0, 277.18, 329.63, 440.0}, {196.0, 246.94, 293.66, 392.0}};
    for (int bar = 0; bar < 4; ++bar)
        for (int step = 0; step < 8; ++step) {
            const double hz = chords[bar % 2][step % 4] * (step >= 4 ? 2.0 : 1.0);
            AddNote(mix, bar * 2.0 + step * 0.25, 1.2, hz, step % 2 == 0 ? -0.5 : 0.5, 0.35);
        }
    return ToPcm(mix);
}

std::vector<int16_t> Chime()
{
    std::vector<float> mix(static_cast<size_t>(0.6 * Rate) * 2, 0.0f);
    AddNote(mix, 0.0, 0.6, 880.0, 0.0, 0.5);
    AddNote(mix, 0.05, 0.55, 1318.5, 0.0, 0.3);
    return ToPcm(mix);
}

std::vector<int16_t> Click()
{
    std::vector<float> mix(static_cast<size_t>(0.03 * Rate) * 2, 0.0f);
    AddNote(mix, 0.0, 0.03, 2000.0, 0.0, 0.6);
    return ToPcm(mix);
}

std::vector<uint8_t> Ramp()
{
    std::vector<uint8_t> data(22050);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    using namespace soundsamples;
    const bool ok = WriteOgg((folder / "Back.ogg").string(), Music(), 2, 44100) &&
                    WriteOgg((folder / "chime.ogg").string(), Chime(), 2, 44100) &&
                    WriteWav((folder / "click.wav").string(), {}, Pcm16Bytes(Click())) &&
                    WriteWav((folder / "ramp22k-mono8.wav").string(), {1, 22050, 8}, Ramp());
    if (!ok) {
        std::fprintf(stderr, "cannot write the sounds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
