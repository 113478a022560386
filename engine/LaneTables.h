#pragma once

#include <cstdint>

// What the vector passes over a pointer block share (the table's scan and
// the relative form's): a 32-byte load is eight 32-bit lanes, lane i the
// position 4 * i after the load's first, and a chunk is 32 positions. Each
// pass keeps its own stride pattern beside its loop: a routine of that file
// only is compiled into the loop as it stands, where a shared inline one
// changes the loop's use of registers.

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
