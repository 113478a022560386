// The classifying pass over a pointer block. It is the one loop of the search
// that reads every byte of a file, so it runs in vector registers where the
// processor has them (chosen at run time: one program serves every x86-64),
// and in plain C++ everywhere else.
#include "engine/PointerScan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace {

uint32_t MaskOf(uint8_t width) {
    return width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8u * width)) - 1u;
}

uint32_t Load32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

// What every path computes for one position.
struct TKeyRule {
    uint32_t Mask;
    uint32_t Base;
    uint32_t Limit;
    unsigned Shift; // Motorola: bits to drop after the swap
    bool Motorola;

    explicit TKeyRule(const TKeyWindow& window)
        : Mask(MaskOf(window.Width)), Base(window.Base), Limit(window.Limit),
          Shift(8u * (4u - window.Width)), Motorola(window.Motorola) {}

    uint32_t KeyOf(uint32_t stored) const {
        if (Motorola)
            stored = __builtin_bswap32(stored) >> Shift;
        return (stored - Base) & Mask;
    }
};

// Four bytes at once while they lie inside the block, else byte by byte.
uint32_t StoredAt(const TKeyWindow& window, const TKeyRule& rule, int64_t position) {
    return position + 4 <= window.BlockSize ? Load32(window.Block + position) & rule.Mask
                                            : StoredNumber(window.Block + position, window.Width);
}

size_t PortableCandidates(const TKeyWindow& window, int64_t first, int64_t last,
                          uint32_t* positions, uint32_t* keys) {
    const TKeyRule rule(window);
    size_t count = 0;
    // Written without a branch on the key, so that the rare candidate costs
    // nothing extra and a run of them does not mispredict.
    for (int64_t position = first; position <= last; position += window.Stride) {
        const uint32_t key = rule.KeyOf(StoredAt(window, rule, position));
        positions[count] = static_cast<uint32_t>(position);
        keys[count] = key;
        count += key <= rule.Limit;
    }
    return count;
}

#ifdef VORLIX_SCAN_AVX2

// Bit i of the index moved to bit 4 * i: the lanes of one 32-byte load are
// every fourth position.
struct TSpread {
    uint32_t Bits[256];
    constexpr TSpread() : Bits() {
        for (uint32_t m = 0; m < 256; ++m)
            for (uint32_t i = 0; i < 8; ++i)
                if (m & (1u << i))
                    Bits[m] |= 1u << (4 * i);
    }
};
constexpr TSpread Spread;

// Positions P + j (j < 32) that are examined, for each phase (P - first)
// modulo a stride of at most 32.
struct TStridePattern {
    uint32_t Bits[32];
    int64_t Stride;
    int64_t Advance; // 32 modulo the stride
    explicit TStridePattern(int64_t stride) : Bits(), Stride(stride), Advance(32 % stride) {
        for (int64_t phase = 0; phase < stride; ++phase)
            for (int64_t j = 0; j < 32; ++j)
                if ((phase + j) % stride == 0)
                    Bits[phase] |= uint32_t{1} << j;
    }
};

__attribute__((target("avx2,bmi"))) size_t Avx2Candidates(const TKeyWindow& window, int64_t first,
                                                          int64_t last, uint32_t* positions,
                                                          uint32_t* keys) {
    const TKeyRule rule(window);
    const int64_t stride = window.Stride;
    // Which of the four byte offsets of a 32-position chunk hold examined
    // positions: all four for odd strides, two for strides of 2 mod 4, one
    // for multiples of 4.
    const int loads = stride % 4 == 0 ? 1 : stride % 2 == 0 ? 2 : 4;
    const int loadStep = 4 / loads;
    const bool patterned = stride != 1 && stride != 2 && stride != 4;
    const TStridePattern pattern(patterned ? stride : 1);

    // The stored number of a lane as the key rule reads it, in one shuffle:
    // the low Width bytes kept, in reverse for Motorola, the others zero.
    alignas(32) uint8_t control[32];
    for (int lane = 0; lane < 8; ++lane)
        for (int j = 0; j < 4; ++j) {
            const int source = window.Motorola ? window.Width - 1 - j : j;
            control[4 * lane + j] =
                j < window.Width ? static_cast<uint8_t>((lane % 4) * 4 + source) : 0x80;
        }
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
    const __m256i base = _mm256_set1_epi32(static_cast<int>(rule.Base));
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(rule.Mask));
    const __m256i limit = _mm256_set1_epi32(static_cast<int>(rule.Limit));

    size_t count = 0;
    int64_t chunk = first;
    int64_t phase = 0;
    // A chunk reads the bytes from P to P + 34.
    const int64_t lastChunk = std::min(last - 31, window.BlockSize - 35);
    for (; chunk <= lastChunk; chunk += 32) {
        uint32_t found = 0;
        for (int load = 0; load < loads; ++load) {
            const int offset = load * loadStep;
            const __m256i bytes =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window.Block + chunk + offset));
            const __m256i key =
                _mm256_and_si256(_mm256_sub_epi32(_mm256_shuffle_epi8(bytes, shuffle), base), mask);
            const __m256i inside = _mm256_cmpeq_epi32(_mm256_min_epu32(key, limit), key);
            const auto lanes =
                static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(inside)));
            found |= Spread.Bits[lanes] << offset;
        }
        if (patterned) {
            found &= pattern.Bits[phase];
            phase += pattern.Advance;
            if (phase >= stride)
                phase -= stride;
        }
        while (found != 0) {
            const int64_t position = chunk + std::countr_zero(found);
            found &= found - 1;
            positions[count] = static_cast<uint32_t>(position);
            keys[count] = rule.KeyOf(Load32(window.Block + position) & rule.Mask);
            ++count;
        }
    }
    // The rest from the first examined position at or after the last chunk.
    int64_t rest = chunk;
    if (patterned && phase != 0)
        rest += stride - phase;
    return count + PortableCandidates(window, rest, last, positions + count, keys + count);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return has;
}

#endif

} // namespace

bool VectorScanAvailable() {
#ifdef VORLIX_SCAN_AVX2
    return HasAvx2();
#else
    return false;
#endif
}

size_t FindCandidates(const TKeyWindow& window, int64_t first, int64_t last, uint32_t* positions,
                      uint32_t* keys, TScanPath path) {
    if (last < first)
        return 0;
#ifdef VORLIX_SCAN_AVX2
    // Strides beyond 32 examine at most one position per chunk: the plain
    // loop reads no more bytes than the vector one would.
    if (path == TScanPath::Best && window.Stride <= 32 && HasAvx2())
        return Avx2Candidates(window, first, last, positions, keys);
#else
    (void)path;
#endif
    return PortableCandidates(window, first, last, positions, keys);
}
