#pragma once

#include "engine/GuessFacts.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Split tables the guess tries beside tables and code, where the pointer
// block starts the file: a low table of n bytes at L and its high table
// right after it at L + n (cc65's .lobytes and .hibytes), PtrSize 2 and
// PtrStep 1, each entry's number the address the map gives its string
// less a reference, modulo 2^16.

struct TSplitProposal {
    int MapIndex = 0;
    int64_t Low = 0;        // L, a file offset
    int64_t Entries = 0;    // n
    uint32_t Reference = 0; // below 2^16: each entry's number is its string's address minus it
    uint32_t Target = 0;    // the address of the string its first entry points at
    // The chance that a table of these high bytes has every entry's low
    // byte point at a string start, log10, over the placements looked at.
    double Log10Chance = 0;
};

// The longest table tried, as a byte index (the 6502's X and Y) reaches.
inline constexpr int64_t kMostSplitEntries = 256;

// Per map (those with strings, not left out, whose strings' addresses span
// fewer than kMostSplitHighs high bytes, with at most kMostSplitStrings
// distinct 16-bit addresses and at most kMostSplitDifferences distinct
// differences between two of them), the tables of at least
// kLeastSplitEntries entries whose every entry points at a string start:
// the entries' high bytes a run of bytes that are high bytes of strings,
// n the length of the run of pairs at that distance that point at strings,
// counted from where that run starts. A table is kept where the chance of
// its low bytes (each entry that of a string having its low byte among the
// strings sharing its high byte), times the placements looked at over
// every map, stays below the guess's FalseAlarm; of tables of one map that
// overlap, only the least likely by chance. None where the pointer block
// does not start the file or is larger than kMostCodeBlock. `facts.Stop()`
// is asked between maps.
inline constexpr int64_t kLeastSplitEntries = 4;
inline constexpr uint32_t kMostSplitHighs = 16;
inline constexpr int64_t kMostSplitDifferences = 1 << 14;
inline constexpr size_t kMostSplitStrings = 4096;
std::vector<TSplitProposal> ProposeSplitTables(const TGuessFacts& facts);
