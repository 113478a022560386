#pragma once

#include "engine/GuessCount.h"
#include "engine/GuessFacts.h"
#include "engine/GuessSettings.h"

#include <array>
#include <cstdint>
#include <vector>

// Tables that only their runs tell from chance. Over a block of hundreds of
// KiB nearly every 2-byte value stands somewhere, so that at any reference
// nearly every string start has a pointer by chance and no count of strings
// rises above it. A table's entries still stand one after the other, each
// pointing at a string start, and random bytes give a run of k such entries
// with a chance of q^k per position (q: the share of values that point at a
// string start).

// The steps a 2-byte table's entries are looked for at: packed, and beside
// a word of their own (a bank or flags).
inline constexpr std::array<int32_t, 2> kRunTableSteps = {2, 4};

// Longer runs are not asked for: a filter that needs them tells nothing.
inline constexpr int kMostTableRun = 48;

// A table found by its run.
struct TRunTable {
    TGuessFamily Family;    // width 2
    uint32_t Reference = 0; // below 2^16
    uint32_t Target = 0;    // the address of a string start its run points at
    int32_t Step = 2;
    int32_t Phase = 0;   // below Step: where its entries stand, from the block's start
    int64_t Longest = 0; // entries of its longest run
    double Trials = 0;   // the encodings the runs were looked for among
};

// The fewest entries of a run that random bytes give with probability below
// `falseAlarm` over `trials` encodings of `positions` positions each, where
// a position points at a string start with chance `hitChance`; 0 where no
// run of at most `most` entries is that rare.
int LeastTableRun(double hitChance, double positions, double trials, double falseAlarm, int most);

// The 2-byte tables of facts.Data's pointer block, both byte orders, every
// map the guess looks at (whether or not single values can rise there), at
// each of kRunTableSteps and each phase: those with a run of consecutive
// entries that each point at a string start, at least as long as the
// LeastTableRun of all these encodings (random bytes' chance of a hit),
// whose references next to theirs
// (NeighbourOffsets) give clearly fewer entries in runs there
// (CrowdSigmas, CrowdSlack). Runs are looked for where consecutive values
// lie within the map's span of the text's addresses of each other, the
// text block itself left out; where the text spans half the 2-byte values
// or more, none are. Each encoding once, by its longest run; `facts.Stop()`
// is asked now and then, and a stopped search returns what it has.
std::vector<TRunTable> FindRunTables(const TGuessFacts& facts);

// Whether `share` of `inRuns` (positions, ascending) lie inside the entries
// of `table` (the positions of its hits, each with its width behind it): a
// run that reads a table already found, at another step, in part, or
// through a map that agrees with its own over the text. False where the
// table kept no positions.
bool LiesInTable(const std::vector<uint32_t>& inRuns, const TGuessCounted& table,
                 const TGuessShare& share);
