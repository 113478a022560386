#pragma once

#include "engine/PointerScan.h"

#include <cstddef>
#include <cstdint>

// The first test of the relative search's pass: which rounds of positions
// may hold a word at all, 8-bit or 16-bit in either byte order, told from
// three of its letters of one case. The few rounds it flags are then looked
// at position by position.

// Positions a round takes.
inline constexpr size_t kRelativeRound = 128;

// Three letters of a word: their distances in characters from its start,
// X below Y and Z (Y may equal Z), and the differences of their units at Y
// and at Z from that at X, modulo 256.
struct TRoundTest {
    size_t X = 0, Y = 0, Z = 0;
    uint8_t D1 = 0, D2 = 0;
};

// Position p passes when the bytes b hold the differences as 8-bit units of
// a word at p,
//     b[p + Y] - b[p + X] == D1 and b[p + Z] - b[p + X] == D2,
// or as the low bytes of 16-bit units of a word at p - X little-endian
// (p - X - 1 big-endian):
//     b[p + 2Y - X] - b[p + X] == D1 and b[p + 2Z - X] - b[p + X] == D2.
// Writes into `flagged` the start of each round from `from` below `to` that
// holds a passing position, in increasing order, and answers how many.
// `from` and `to` are multiples of kRelativeRound; the bytes below
// to + 2 * max(Y, Z) - X are read, and `flagged` needs room for every round.
size_t FlagRelativeRounds(const uint8_t* bytes, size_t from, size_t to, const TRoundTest& test,
                          size_t* flagged, TScanPath path = TScanPath::Best);
