// CRC-32 folded 512 bits at a time with carry-less multiplication (VPCLMULQDQ), where the processor
// and the system have it: about four times libdeflate's 128-bit folding, which leaves reading a
// file from the page cache as the only real cost of its checksum.
//
// Folding keeps a remainder congruent to the message so far; moving a 128-bit lane forward by D
// bits multiplies its low half by x^(D+32) mod P and its high half by x^(D-32) mod P (bit-reflected,
// as the register is). Once folded down to 16 bytes, the register of those 16 bytes from zero is
// the register of the whole message, so no final reduction constants are needed.
#include "checksum/crc32.h"

#include <cstring>

#if defined(__x86_64__)
// GCC 12's 512-bit intrinsics start from an uninitialised register it then warns about.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace checksum::detail {

#if defined(__x86_64__)

namespace {

#define KESTRUNE_WIDE_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

// {low-half factor, high-half factor} for a move of D bits: x^(D+32), x^(D-32) mod P, reflected.
struct Factors {
    uint64_t low;
    uint64_t high;
};
constexpr Factors Move2048{0x11542778a, 0x1322d1430};
constexpr Factors Move512{0x154442bd4, 0x1c6e41596};
constexpr Factors Move384{0x3db1ecdc, 0x174359406};
constexpr Factors Move256{0xf1da05aa, 0x15a546366};
constexpr Factors Move128{0x1751997d0, 0xccaa009e};

KESTRUNE_WIDE_TARGET __m128i Lane(Factors f) { return _mm_set_epi64x(static_cast<long long>(f.high), static_cast<long long>(f.low)); }

KESTRUNE_WIDE_TARGET __m512i Fold(__m512i x, __m512i factors, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, factors, 0x00),
                                     _mm512_clmulepi64_epi128(x, factors, 0x11), next, 0x96);
}

KESTRUNE_WIDE_TARGET __m128i Fold(__m128i x, __m128i factors, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, factors, 0x00), _mm_clmulepi64_si128(x, factors, 0x11)),
                         next);
}

} // namespace

bool HaveWideCarryless()
{
    // The compiler's check covers the system's saving of the 512-bit registers too.
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                             __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
    return have;
}

KESTRUNE_WIDE_TARGET uint32_t UpdateCrc32Wide(uint32_t reg, std::span<const uint8_t> bytes)
{
    const uint8_t *p = bytes.data();
    size_t n = bytes.size();
    if (n < WideMinimum)
        return UpdateCrc32ByTable(reg, bytes);

    // The register enters as the first four bytes of the message.
    __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i x1 = _mm512_loadu_si512(p + 64);
    __m512i x2 = _mm512_loadu_si512(p + 128);
    __m512i x3 = _mm512_loadu_si512(p + 192);
    p += 256;
    n -= 256;

    const __m512i move2048 = _mm512_broadcast_i32x4(Lane(Move2048));
    for (; n >= 256; p += 256, n -= 256) {
        x0 = Fold(x0, move2048, _mm512_loadu_si512(p));
        x1 = Fold(x1, move2048, _mm512_loadu_si512(p + 64));
        x2 = Fold(x2, move2048, _mm512_loadu_si512(p + 128));
        x3 = Fold(x3, move2048, _mm512_loadu_si512(p + 192));
    }
    const __m512i move512 = _mm512_broadcast_i32x4(Lane(Move512));
    x1 = Fold(x0, move512, x1);
    x2 = Fold(x1, move512, x2);
    x3 = Fold(x2, move512, x3);
    for (; n >= 64; p += 64, n -= 64)
        x3 = Fold(x3, move512, _mm512_loadu_si512(p));

    // The four lanes onto the last one, then 16 bytes at a time.
    __m128i remainder = _mm512_extracti32x4_epi32(x3, 3);
    remainder = Fold(_mm512_extracti32x4_epi32(x3, 0), Lane(Move384), remainder);
    remainder = Fold(_mm512_extracti32x4_epi32(x3, 1), Lane(Move256), remainder);
    remainder = Fold(_mm512_extracti32x4_epi32(x3, 2), Lane(Move128), remainder);
    const __m128i move128 = Lane(Move128);
    for (; n >= 16; p += 16, n -= 16)
        remainder = Fold(remainder, move128, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));

    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(last), remainder);
    const uint32_t folded = UpdateCrc32ByTable(0, last);
    return UpdateCrc32ByTable(folded, {p, n});
}

#pragma GCC diagnostic pop

#else

bool HaveWideCarryless() { return false; }

uint32_t UpdateCrc32Wide(uint32_t reg, std::span<const uint8_t> bytes) { return UpdateCrc32ByTable(reg, bytes); }

#endif

} // namespace checksum::detail
