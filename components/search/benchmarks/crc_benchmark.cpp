// CRC-32 throughput: a whole file read from disk (or the page cache), and bytes in memory.
//
// The file is $CRC_BENCH_FILE when set; otherwise a file of $CRC_BENCH_MIB MiB (default 1024) of
// pseudo-random bytes is made in the temporary folder and removed at the end.
#include "crc_p.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fills the buffer eight bytes at a time from a generator with a fixed seed, so every run sees the
// same bytes; when size is not a multiple of eight, the tail shorter than eight bytes stays zero.
std::vector<uint8_t> RandomBytes(size_t size)
{
    std::mt19937_64 random(42);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = random();
        std::memcpy(&bytes[i], &v, 8);
    }
    return bytes;
}

class BenchFile {
public:
    BenchFile()
    {
        // A given file is used as it stands and never removed, because m_owned stays false.
        if (const char *given = std::getenv("CRC_BENCH_FILE")) {
            m_path = given;
            return;
        }
        const char *mib = std::getenv("CRC_BENCH_MIB");
        // The MiB count is shifted into bytes, so CRC_BENCH_MIB=3 gives 3 << 20 = 3145728 bytes; a
        // value atol cannot read gives 0 and an empty file.
        const size_t size = static_cast<size_t>(mib ? std::atol(mib) : 1024) << 20;
        m_path = (std::filesystem::temp_directory_path() / ("crc_bench_" + std::to_string(::getpid()) + ".bin"))
                     .string();
        m_owned = true;
        // One 1 MiB block is written repeatedly, and min cuts the last write to what is left of
        // size.
        const auto block = RandomBytes(1 << 20);
        std::ofstream out(m_path, std::ios::binary);
        for (size_t written = 0; written < size; written += block.size())
            out.write(reinterpret_cast<const char *>(block.data()),
                      static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
    ~BenchFile()
    {
        if (m_owned)
            std::filesystem::remove(m_path);
    }
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
    bool m_owned = false;
};

void CalculateFile(benchmark::State &state)
{
    // The static is built on the first call only, so the file is made once for every run of this
    // benchmark and removed when the program exits.
    static BenchFile file;
    const auto size = static_cast<int64_t>(std::filesystem::file_size(file.Path()));
    brcLocator::CRC crc;
    std::optional<int32_t> value;
    for (auto _ : state) {
        value = crc.CalculateFile(file.Path());
        benchmark::DoNotOptimize(value);
    }
    // Iterations times the file size lets the library report throughput per second of real time.
    state.SetBytesProcessed(state.iterations() * size);
    char label[32];
    // The checksum of the last run is shown as eight hex digits, or 0 when CalculateFile returned
    // no value.
    std::snprintf(label, sizeof label, "crc32=%08x", value ? static_cast<uint32_t>(*value) : 0u);
    state.SetLabel(label);
}
BENCHMARK(CalculateFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void CalculateBytes(benchmark::State &state)
{
    // The bytes are made before the timed loop, so their generation is not measured.
    const auto bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    brcLocator::CRC crc;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.CalculateBytes(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Each size in Arg runs as its own benchmark.
BENCHMARK(CalculateBytes)->Arg(64 << 10)->Arg(16 << 20);

// The one-look-up-per-byte loop, for comparison.
void TableLoop(benchmark::State &state)
{
    const auto bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(brcLocator::crc_detail::UpdateCrc32ByTable(0xFFFFFFFF, bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TableLoop)->Arg(16 << 20);

} // namespace

BENCHMARK_MAIN();
