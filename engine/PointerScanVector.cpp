// The classifying pass over a pointer block. It is the one loop of the search
// that reads every byte of a file, so it runs in vector registers where the
// processor has them (chosen at run time: one program serves every x86-64),
// and in plain C++ everywhere else.
#include "engine/LaneTables.h"
#include "engine/PointerScan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace {

// What every path computes for one position.
struct TKeyRule {
    uint32_t Mask;
    uint32_t Base;
    uint32_t Limit;
    unsigned Shift; // Motorola: bits to drop after the swap
    bool Motorola;

    explicit TKeyRule(const TKeyWindow& window)
        : Mask(MaskOfWidth(window.Width)), Base(window.Base), Limit(window.Limit),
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

// For each set of eight lanes, the lanes in it in order, then zeros, and
// their number: what packs a vector's chosen lanes to its start.
struct TLeftPack {
    alignas(8) uint8_t Lanes[256][8];
    uint8_t Count[256];
    constexpr TLeftPack() : Lanes(), Count() {
        for (uint32_t m = 0; m < 256; ++m)
            for (uint8_t i = 0; i < 8; ++i)
                if (m & (1u << i))
                    Lanes[m][Count[m]++] = i;
    }
};
constexpr TLeftPack LeftPack;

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

// What one 32-byte load gives: a lane per fourth position, set where the
// key of that position is outside the window. The stored number is moved to
// the top of its lane with zeros below, so that the subtraction wraps modulo
// 2^(8 * Width) by itself, and the sign bit is folded into both sides, so that
// one signed comparison compares unsigned keys.
struct TAvx2Rule {
    __m256i Shuffle, Base, Limit;
};

__attribute__((target("avx2"))) inline __m256i OutsideLanes(const TAvx2Rule& rule,
                                                            const uint8_t* at) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i key = _mm256_sub_epi32(_mm256_shuffle_epi8(bytes, rule.Shuffle), rule.Base);
    return _mm256_cmpgt_epi32(key, rule.Limit);
}

__attribute__((target("avx2"))) inline uint32_t LanesOf(__m256i outside) {
    return ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(outside))) & 0xFFu;
}

// The chunks of 32 positions from `chunk` on while they lie before
// `lastChunk`, four at a time, so that a stretch without candidates costs
// the loads and one test. `Loads` of the four byte offsets of a chunk hold
// examined positions: all four for odd strides, two for strides of 2 mod 4,
// one for multiples of 4. Answers the first chunk not done.
template <int Loads>
__attribute__((target("avx2,bmi"))) int64_t
Avx2Chunks(const TAvx2Rule& rule, const TKeyRule& keyRule, const TKeyWindow& window,
           const TStridePattern* pattern, int64_t chunk, int64_t lastChunk, int64_t& phase,
           uint32_t* positions, uint32_t* keys, size_t& count) {
    constexpr int LoadStep = 4 / Loads;
    const uint8_t* const block = window.Block;
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i down = _mm_cvtsi32_si128(static_cast<int>(8 * (4 - window.Width)));
    const __m256i fourths = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    for (; chunk + 96 <= lastChunk; chunk += 128) {
        // Most stretches of a file hold no candidate: one test for four
        // chunks, the lanes worked out again only where it fails.
        __m256i all = OutsideLanes(rule, block + chunk);
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
#pragma GCC unroll 4
            for (int load = c == 0 ? 1 : 0; load < Loads; ++load)
                all = _mm256_and_si256(
                    all, OutsideLanes(rule, block + chunk + 32 * c + load * LoadStep));
        if (LanesOf(all) == 0) {
            if (pattern != nullptr)
                for (int c = 0; c < 4; ++c) {
                    phase += pattern->Advance;
                    if (phase >= pattern->Stride)
                        phase -= pattern->Stride;
                }
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            const int64_t at = chunk + 32 * c;
            if constexpr (Loads == 1) {
                // Every lane is an examined position: the chosen ones are
                // packed and stored whole, without a branch per candidate.
                // The arrays have room for all of them.
                if (pattern == nullptr) {
                    const __m256i bytes =
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + at));
                    const __m256i lane =
                        _mm256_sub_epi32(_mm256_shuffle_epi8(bytes, rule.Shuffle), rule.Base);
                    const uint32_t inside = LanesOf(_mm256_cmpgt_epi32(lane, rule.Limit));
                    const __m256i pick = _mm256_cvtepu8_epi32(
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(LeftPack.Lanes[inside])));
                    // The lane is the key moved up by `low` bits with its sign bit flipped.
                    const __m256i key = _mm256_srl_epi32(_mm256_xor_si256(lane, sign), down);
                    const __m256i position =
                        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(at)), fourths);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + count),
                                        _mm256_permutevar8x32_epi32(key, pick));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(positions + count),
                                        _mm256_permutevar8x32_epi32(position, pick));
                    count += LeftPack.Count[inside];
                    continue;
                }
            }
            uint32_t found = 0;
            for (int load = 0; load < Loads; ++load)
                found |=
                    kLaneSpread
                        .Bits[LanesOf(OutsideLanes(rule, block + chunk + 32 * c + load * LoadStep))]
                    << (load * LoadStep);
            if (pattern != nullptr) {
                found &= pattern->Bits[phase];
                phase += pattern->Advance;
                if (phase >= pattern->Stride)
                    phase -= pattern->Stride;
            }
            while (found != 0) {
                const int64_t position = at + std::countr_zero(found);
                found &= found - 1;
                positions[count] = static_cast<uint32_t>(position);
                keys[count] = keyRule.KeyOf(Load32(block + position) & keyRule.Mask);
                ++count;
            }
        }
    }
    return chunk;
}

__attribute__((target("avx2,bmi"))) size_t Avx2Candidates(const TKeyWindow& window, int64_t first,
                                                          int64_t last, uint32_t* positions,
                                                          uint32_t* keys) {
    const TKeyRule keyRule(window);
    const int64_t stride = window.Stride;
    const bool patterned = stride != 1 && stride != 2 && stride != 4;
    std::optional<TStridePattern> pattern;
    if (patterned)
        pattern.emplace(stride);

    // The stored number of a lane as the key rule reads it, in one shuffle:
    // the low Width bytes kept, in reverse for Motorola, the others zero.
    const int width = window.Width;
    const unsigned low = 8u * (4u - static_cast<unsigned>(width)); // bits below the number
    alignas(32) uint8_t control[32];
    for (int lane = 0; lane < 8; ++lane)
        for (int j = 0; j < 4; ++j) {
            // Byte j of the lane is byte i of the number, i = j - (4 - width).
            const int i = j - (4 - width);
            const int source = window.Motorola ? width - 1 - i : i;
            control[4 * lane + j] = i >= 0 ? static_cast<uint8_t>((lane % 4) * 4 + source) : 0x80;
        }
    const uint32_t sign = 0x80000000u;
    const uint32_t base = (keyRule.Base << low) ^ sign;
    // Keys never exceed the mask, so a larger limit takes them all.
    const uint32_t highest = std::min(keyRule.Limit, keyRule.Mask);
    const uint32_t limit =
        ((highest << low) | static_cast<uint32_t>((uint64_t{1} << low) - 1)) ^ sign;
    TAvx2Rule rule;
    rule.Shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
    rule.Base = _mm256_set1_epi32(static_cast<int>(base));
    rule.Limit = _mm256_set1_epi32(static_cast<int>(limit));

    size_t count = 0;
    int64_t phase = 0;
    // A chunk of 32 positions from P reads the bytes from P to P + 34.
    const int64_t lastChunk = std::min(last - 31, window.BlockSize - 35);
    const TStridePattern* const usePattern = patterned ? &*pattern : nullptr;
    int64_t chunk;
    if (stride % 4 == 0)
        chunk = Avx2Chunks<1>(rule, keyRule, window, usePattern, first, lastChunk, phase, positions,
                              keys, count);
    else if (stride % 2 == 0)
        chunk = Avx2Chunks<2>(rule, keyRule, window, usePattern, first, lastChunk, phase, positions,
                              keys, count);
    else
        chunk = Avx2Chunks<4>(rule, keyRule, window, usePattern, first, lastChunk, phase, positions,
                              keys, count);
    // The rest from the first examined position at or after the last chunk.
    if (patterned && phase != 0)
        chunk += stride - phase;
    return count + PortableCandidates(window, chunk, last, positions + count, keys + count);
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
