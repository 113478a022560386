#pragma once

#include <cstdint>

// The tables of the vector passes over a pointer block (the table's scan
// and the relative form's): a 32-byte load is eight 32-bit lanes, lane i
// the position 4 * i after the load's first, and a chunk is 32 positions.

// Bit i of the index moved to bit 4 * i: the lanes of one load that are set
// in the index, as positions of the chunk.
struct TLaneSpread {
    uint32_t Bits[256];
    constexpr TLaneSpread() : Bits() {
        for (uint32_t m = 0; m < 256; ++m)
            for (uint32_t i = 0; i < 8; ++i)
                if (m & (1u << i))
                    Bits[m] |= 1u << (4 * i);
    }
};
inline constexpr TLaneSpread kLaneSpread;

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
