// A relative pointer's key is the address it points at: its number shifted
// back, plus its own address and PtrReference. The low PtrShift bits of the
// difference, which the stored number drops, must make the address a
// multiple of 2^PtrShift, so they are what the sum lacks of one. Every map
// gives the addresses of a run of file offsets as the offsets plus one
// number, so the pass takes the block a run at a time with that number.
#include "engine/PointerFormsRelative.h"

#include "engine/AddressMap.h"
#include "engine/LaneTables.h"
#include "engine/PointerForms.h"

#include <algorithm>
#include <bit>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_RELATIVE_AVX2 1
#include <immintrin.h>
#endif

namespace {

struct TRelativeRule {
    uint32_t Mask;
    uint32_t Unit; // the bits below 2^PtrShift
    // A 4-byte number shifted back loses its top bits; a number with any set
    // there is no difference of two 32-bit addresses.
    uint32_t Lost;
    uint32_t Reference;
    uint32_t Base;
    uint32_t Limit;
    unsigned Shift;
    uint8_t Width;
    bool Motorola;

    TRelativeRule(const TSearchData& data, const TKeyWindow& window)
        : Mask(FormKeyMask(data)), Unit((uint32_t{1} << data.PtrShift) - 1),
          Lost(data.PtrSize == 4 && data.PtrShift > 0 ? ~(0xFFFFFFFFu >> data.PtrShift) : 0),
          Reference(data.PtrReference), Base(window.Base), Limit(window.Limit),
          Shift(static_cast<unsigned>(data.PtrShift)), Width(static_cast<uint8_t>(data.PtrSize)),
          Motorola(data.Motorola) {}

    uint32_t KeyOf(uint32_t number, uint32_t ownAddress) const {
        const uint32_t base = ownAddress + Reference;
        const uint32_t address = (number << Shift) + ((0u - base) & Unit) + base;
        return (address - Base) & Mask;
    }
};

// One run of positions whose own address is their position plus `delta`.
struct TRelativeRun {
    const uint8_t* Block;
    int64_t BlockSize;
    int64_t First, Last, Stride;
    uint32_t Delta;
};

template <uint8_t Width>
size_t PortableRun(const TRelativeRule& rule, const TRelativeRun& run, uint32_t* positions,
                   uint32_t* keys) {
    size_t found = 0;
    for (int64_t p = run.First; p <= run.Last; p += run.Stride) {
        uint32_t number = StoredNumber(run.Block + p, Width);
        if (rule.Motorola)
            number = ReverseBytes(number, Width);
        const uint32_t key = rule.KeyOf(number, static_cast<uint32_t>(p) + run.Delta);
        positions[found] = static_cast<uint32_t>(p);
        keys[found] = key;
        // Without a branch on the key, as the table's pass.
        found += (key <= rule.Limit) & ((number & rule.Lost) == 0);
    }
    return found;
}

size_t PortableRun(const TRelativeRule& rule, const TRelativeRun& run, uint32_t* positions,
                   uint32_t* keys) {
    switch (rule.Width) {
    case 1:
        return PortableRun<1>(rule, run, positions, keys);
    case 2:
        return PortableRun<2>(rule, run, positions, keys);
    case 3:
        return PortableRun<3>(rule, run, positions, keys);
    default:
        return PortableRun<4>(rule, run, positions, keys);
    }
}

#ifdef VORLIX_RELATIVE_AVX2

// The rule in 32-bit lanes, each a position P + 4 * i of one load. The key
// is worked out moved up by `Low` bits, 32 less the bits of FormKeyMask, so
// that the sums wrap modulo the mask by themselves, with its sign bit
// flipped, so that one signed comparison compares unsigned keys:
//   (number << Up) + (((P + Ahead) << Low) & Kept) + After
// where Ahead rounds the base up to a multiple of 2^PtrShift, Kept drops the
// bits below it, and After subtracts window.Base and flips the sign. The
// shuffle moves a number's Width bytes to the top of its lane (in reverse for
// Motorola); Up shifts a 4-byte number, which has no room above it.
struct TAvx2Relative {
    __m256i Shuffle, Lanes, Kept, After, Limit, Lost;
    __m128i Up;
    uint32_t Ahead;
    unsigned Low;
    bool Shifted, Losing;
};

__attribute__((target("avx2"))) TAvx2Relative Avx2RuleOf(const TRelativeRule& rule,
                                                         uint32_t delta) {
    const int width = rule.Width;
    alignas(32) uint8_t control[32];
    for (int lane = 0; lane < 8; ++lane)
        for (int j = 0; j < 4; ++j) {
            const int i = j - (4 - width);
            const int source = rule.Motorola ? width - 1 - i : i;
            control[4 * lane + j] = i >= 0 ? static_cast<uint8_t>((lane % 4) * 4 + source) : 0x80;
        }
    const unsigned bits = static_cast<unsigned>(std::popcount(rule.Mask));
    TAvx2Relative v;
    v.Low = 32 - bits;
    const uint32_t sign = 0x80000000u;
    v.Shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
    v.Lanes = _mm256_sll_epi32(_mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28),
                               _mm_cvtsi32_si128(static_cast<int>(v.Low)));
    v.Kept = _mm256_set1_epi32(static_cast<int>(~rule.Unit << v.Low));
    v.After = _mm256_set1_epi32(static_cast<int>(sign - (rule.Base << v.Low)));
    const uint32_t highest = std::min(rule.Limit, rule.Mask);
    const uint32_t limit =
        ((highest << v.Low) | static_cast<uint32_t>((uint64_t{1} << v.Low) - 1)) ^ sign;
    v.Limit = _mm256_set1_epi32(static_cast<int>(limit));
    v.Lost = _mm256_set1_epi32(static_cast<int>(rule.Lost));
    v.Up = _mm_cvtsi32_si128(width == 4 ? static_cast<int>(rule.Shift) : 0);
    v.Ahead = delta + rule.Reference + rule.Unit;
    v.Shifted = rule.Shift > 0;
    v.Losing = rule.Lost != 0;
    return v;
}

// Lanes set where the position's key is outside the window, for the 8
// positions at, at + 4 ... at + 28.
template <bool Shifted>
__attribute__((target("avx2"))) inline __m256i Outside(const TAvx2Relative& v, const uint8_t* block,
                                                       int64_t at) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + at));
    const __m256i number = _mm256_shuffle_epi8(bytes, v.Shuffle);
    const uint32_t ahead = (static_cast<uint32_t>(at) + v.Ahead) << v.Low;
    const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(ahead)), v.Lanes);
    if constexpr (!Shifted)
        return _mm256_cmpgt_epi32(_mm256_add_epi32(_mm256_add_epi32(number, own), v.After),
                                  v.Limit);
    const __m256i key = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_sll_epi32(number, v.Up), _mm256_and_si256(own, v.Kept)), v.After);
    const __m256i outside = _mm256_cmpgt_epi32(key, v.Limit);
    const __m256i lost = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(_mm256_and_si256(number, v.Lost), _mm256_setzero_si256()),
        _mm256_set1_epi32(-1));
    return v.Losing ? _mm256_or_si256(outside, lost) : outside;
}

__attribute__((target("avx2"))) inline uint32_t InsideLanes(__m256i outside) {
    return ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(outside))) & 0xFFu;
}

// Positions P + j (j < 32) that are examined, for each phase (P - First)
// modulo a stride of at most 32.
struct TStridePattern {
    uint32_t Bits[32] = {};
    int64_t Stride = 1;
    int64_t Advance = 0; // 32 modulo the stride
};

TStridePattern PatternOf(int64_t stride) {
    TStridePattern pattern;
    pattern.Stride = stride;
    pattern.Advance = 32 % stride;
    for (int64_t phase = 0; phase < stride; ++phase)
        for (int64_t j = 0; j < 32; ++j)
            if ((phase + j) % stride == 0)
                pattern.Bits[phase] |= uint32_t{1} << j;
    return pattern;
}

// The chunks of 32 positions of the run while they lie before `lastChunk`,
// four chunks to one test where none has a candidate. `Loads` of a chunk's
// first four byte offsets hold its examined positions: all four for odd
// strides, two for strides of 2 mod 4, one for multiples of 4. Answers the
// first chunk not done.
template <int Loads, bool Shifted>
__attribute__((target("avx2"))) int64_t
Avx2Chunks(const TAvx2Relative& v, const TRelativeRule& rule, const TRelativeRun& run,
           const TStridePattern* pattern, int64_t lastChunk, int64_t& phase, uint32_t* positions,
           uint32_t* keys, size_t& count) {
    constexpr int LoadStep = 4 / Loads;
    const uint8_t* const block = run.Block;
    const auto advance = [&] {
        if (pattern == nullptr)
            return;
        phase += pattern->Advance;
        if (phase >= pattern->Stride)
            phase -= pattern->Stride;
    };
    int64_t chunk = run.First;
    for (; chunk <= lastChunk; chunk += 32) {
        if (chunk + 96 <= lastChunk) {
            __m256i all = Outside<Shifted>(v, block, chunk);
#pragma GCC unroll 16
            for (int k = 1; k < 4 * Loads; ++k)
                all = _mm256_and_si256(
                    all,
                    Outside<Shifted>(v, block, chunk + 32 * (k / Loads) + LoadStep * (k % Loads)));
            if (InsideLanes(all) == 0) {
                for (int c = 0; c < 4; ++c)
                    advance();
                chunk += 96;
                continue;
            }
        }
        uint32_t found = 0;
        for (int load = 0; load < Loads; ++load)
            found |=
                kLaneSpread.Bits[InsideLanes(Outside<Shifted>(v, block, chunk + load * LoadStep))]
                << (load * LoadStep);
        if (pattern != nullptr)
            found &= pattern->Bits[phase];
        advance();
        while (found != 0) {
            const int64_t position = chunk + std::countr_zero(found);
            found &= found - 1;
            uint32_t number = StoredNumber(block + position, rule.Width);
            if (rule.Motorola)
                number = ReverseBytes(number, rule.Width);
            positions[count] = static_cast<uint32_t>(position);
            keys[count] = rule.KeyOf(number, static_cast<uint32_t>(position) + run.Delta);
            ++count;
        }
    }
    return chunk;
}

template <bool Shifted>
__attribute__((target("avx2"))) int64_t
Avx2Chunks(const TAvx2Relative& v, const TRelativeRule& rule, const TRelativeRun& run,
           const TStridePattern* pattern, int64_t lastChunk, int64_t& phase, uint32_t* positions,
           uint32_t* keys, size_t& count) {
    if (run.Stride % 4 == 0)
        return Avx2Chunks<1, Shifted>(v, rule, run, pattern, lastChunk, phase, positions, keys,
                                      count);
    if (run.Stride % 2 == 0)
        return Avx2Chunks<2, Shifted>(v, rule, run, pattern, lastChunk, phase, positions, keys,
                                      count);
    return Avx2Chunks<4, Shifted>(v, rule, run, pattern, lastChunk, phase, positions, keys, count);
}

__attribute__((target("avx2"))) size_t Avx2Run(const TRelativeRule& rule, const TRelativeRun& run,
                                               uint32_t* positions, uint32_t* keys) {
    const TAvx2Relative v = Avx2RuleOf(rule, run.Delta);
    const bool patterned = run.Stride != 1 && run.Stride != 2 && run.Stride != 4;
    const TStridePattern pattern = patterned ? PatternOf(run.Stride) : TStridePattern{};
    const TStridePattern* const usePattern = patterned ? &pattern : nullptr;
    // A chunk of 32 positions from P reads the bytes from P to P + 34.
    const int64_t lastChunk = std::min(run.Last - 31, run.BlockSize - 35);
    size_t count = 0;
    int64_t phase = 0;
    int64_t chunk =
        v.Shifted
            ? Avx2Chunks<true>(v, rule, run, usePattern, lastChunk, phase, positions, keys, count)
            : Avx2Chunks<false>(v, rule, run, usePattern, lastChunk, phase, positions, keys, count);
    // The rest from the first examined position at or after the last chunk.
    if (patterned && phase != 0)
        chunk += run.Stride - phase;
    TRelativeRun rest = run;
    rest.First = chunk;
    return count + PortableRun(rule, rest, positions + count, keys + count);
}

#endif

size_t ScanRun(const TRelativeRule& rule, const TRelativeRun& run, uint32_t* positions,
               uint32_t* keys, TScanPath path) {
#ifdef VORLIX_RELATIVE_AVX2
    // Strides beyond 32 examine at most one position per chunk: the plain
    // loop reads no more bytes than the vector one would. A short run, as the
    // tiny banks of a Banked map give, is not worth the vector rule.
    if (path == TScanPath::Best && run.Stride <= 32 && run.Last - run.First >= 256 &&
        VectorScanAvailable())
        return Avx2Run(rule, run, positions, keys);
#else
    (void)path;
#endif
    return PortableRun(rule, run, positions, keys);
}

} // namespace

uint64_t AddressPieceLength(const TAddressMapping& mapping, uint64_t fileOffset) {
    uint64_t length = UINT64_MAX;
    uint64_t piece = 0;
    switch (mapping.Map) {
    case TAddressMap::Linear:
        break;
    case TAddressMap::LoROM:
    case TAddressMap::ExLoROM:
        piece = 0x8000;
        break;
    case TAddressMap::HiROM:
    case TAddressMap::ExHiROM:
        piece = 0x400000;
        break;
    case TAddressMap::GameBoy:
        piece = 0x4000;
        break;
    case TAddressMap::Banked:
        piece = mapping.BankSize;
        break;
    }
    if (fileOffset < mapping.FileHeader)
        length = mapping.FileHeader - fileOffset;
    else if (piece != 0)
        length = piece - (fileOffset - mapping.FileHeader) % piece;
    // Offsets are taken modulo 2^64, as MapAddress takes them: past the
    // last one, the header begins again.
    const uint64_t toWrap = 0 - fileOffset;
    return toWrap != 0 && toWrap < length ? toWrap : length;
}

size_t FindRelativeCandidates(const TSearchData& data, const TKeyWindow& window, int64_t first,
                              int64_t last, uint32_t* positions, uint32_t* keys, TScanPath path) {
    const TRelativeRule rule(data, window);
    const TAddressMapping& mapping = data.AddressMapping;
    const auto blockOffset = static_cast<uint64_t>(data.PtrBlockOffset);
    size_t found = 0;
    for (int64_t p = first; p <= last;) {
        const uint64_t own = blockOffset + static_cast<uint64_t>(p);
        const uint64_t length = AddressPieceLength(mapping, own);
        const int64_t runLast = length - 1 < static_cast<uint64_t>(last - p)
                                    ? p + static_cast<int64_t>(length - 1)
                                    : last;
        if (const std::optional<uint32_t> address = MapAddress(mapping, own)) {
            const TRelativeRun run{
                data.PtrBlock, window.BlockSize, p,
                runLast,       window.Stride,    *address - static_cast<uint32_t>(p)};
            found += ScanRun(rule, run, positions + found, keys + found, path);
        }
        p += ((runLast - p) / window.Stride + 1) * window.Stride;
    }
    return found;
}
