#pragma once

#include "engine/SearchData.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Pointer values are 32-bit numbers computed modulo 2^32; `width` is 1 to 4.

// These are inline: the search, the index and the guess call them per
// position or per string start.

// The number whose `width` low bytes are all ones.
constexpr uint32_t MaskOfWidth(unsigned width) {
    return width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8u * width)) - 1u;
}

// The value with every byte from `width` upward cleared.
inline uint32_t MaskToSize(uint32_t value, uint8_t width) {
    return value & MaskOfWidth(width);
}

// The low `width` bytes of `value` in reverse order; higher bytes are 0.
inline uint32_t ReverseBytes(uint32_t value, uint8_t width) {
    uint32_t result = 0;
    for (uint8_t k = 0; k < width && k < 4; ++k)
        result = (result << 8) | ((value >> (8u * k)) & 0xFFu);
    return result;
}

// The stored number of the candidate at `at`: `width` bytes read with the
// lowest address as the least significant.
inline uint32_t StoredNumber(const uint8_t* at, uint8_t width) {
    switch (width) {
    case 1:
        return at[0];
    case 2:
        return uint32_t{at[0]} | uint32_t{at[1]} << 8;
    case 3:
        return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16;
    default:
        return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 |
               uint32_t{at[3]} << 24;
    }
}

// Four bytes from `at` as one number, the lowest address as the least
// significant, on every processor.
inline uint32_t Load32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

// The set bits of `word`, inline on every processor: the library's
// fallback for processors without the instruction is a call.
inline uint32_t CountBits(uint64_t word) {
#ifdef __POPCNT__
    return static_cast<uint32_t>(__builtin_popcountll(word));
#else
    word -= (word >> 1) & 0x5555555555555555ull;
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((word * 0x0101010101010101ull) >> 56);
#endif
}

// One pass over a pointer block looks at the positions 0, Stride, 2 * Stride
// ... up to Last and gives each a key: its stored number of Width bytes,
// byte-reversed back for Motorola, minus Base, masked to Width bytes. A
// position is a candidate when its key is at most Limit, so a short run of
// keys starting at Base rejects most positions of a file at once.
struct TKeyWindow {
    const uint8_t* Block = nullptr;
    int64_t BlockSize = 0; // below 2^31
    uint8_t Width = 1;     // 1 to 4
    bool Motorola = false;
    uint32_t Base = 0;
    uint32_t Limit = 0;
    int64_t Stride = 1; // at least 1
    int64_t Last = -1;  // at most BlockSize - Width
};

// How the candidates are found; both give the same answers.
enum class TScanPath : uint8_t {
    Portable, // plain C++, for every processor
    Best,     // the vector instructions of this processor, where it has some
};

// Whether TScanPath::Best uses vector instructions on this processor.
bool VectorScanAvailable();

// Writes the candidates among the examined positions from `first` (a
// multiple of Stride) to `last` (at most Last) into `positions` and their
// keys into `keys`, in increasing order, and answers their number. Both
// arrays need room for every examined position of the range.
size_t FindCandidates(const TKeyWindow& window, int64_t first, int64_t last, uint32_t* positions,
                      uint32_t* keys, TScanPath path = TScanPath::Best);
