// The generator's one source of chance: SplitMix64, with our own range and pick functions, so that
// a seed gives the same collection with every compiler and standard library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace collection::detail {

// A 64-bit value of the seed and any number of parts (an application, a version, a file ...): the
// seed of a stream that depends on those parts alone, not on how much was drawn before.
constexpr uint64_t Mix(uint64_t seed, std::initializer_list<uint64_t> parts)
{
    uint64_t h = seed ^ 0x9E3779B97F4A7C15ull;
    for (uint64_t part : parts) {
        h ^= part + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        h ^= h >> 31;
    }
    return h;
}

class Rng {
public:
    explicit Rng(uint64_t state) : m_state(state) {}

    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // lo to hi, both included.
    int64_t Range(int64_t lo, int64_t hi)
    {
        const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        return lo + static_cast<int64_t>(Next() % span);
    }
    // True once in `outOf` draws on average, `times` in `outOf`.
    bool Chance(int times, int outOf) { return Range(1, outOf) <= times; }
    // Sizes spread over the orders of magnitude between lo and hi, as file sizes are.
    int64_t LogRange(int64_t lo, int64_t hi)
    {
        int bits = 0;
        while ((int64_t{1} << bits) < hi)
            ++bits;
        for (;;) {
            const int b = static_cast<int>(Range(0, bits));
            const int64_t top = std::min<int64_t>(hi, (int64_t{1} << b) - 1);
            const int64_t bottom = b == 0 ? 0 : int64_t{1} << (b - 1);
            if (top >= lo && bottom <= hi)
                return Range(std::max(lo, bottom), std::max(std::max(lo, bottom), top));
        }
    }
    template <typename Items>
    const auto &Pick(const Items &items)
    {
        return items[static_cast<size_t>(Range(0, static_cast<int64_t>(std::size(items)) - 1))];
    }

private:
    uint64_t m_state;
};

} // namespace collection::detail
