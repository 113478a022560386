#pragma once

#include "engine/GuessSettings.h"
#include "engine/GuessValues.h"
#include "engine/PointerScan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The guess's first narrowing step for a large pointer block: the values
// that stand a table distance from a value close to them. A table of
// pointers into a text keeps such neighbours; random bytes almost never do.

// What to look for links in: one width and byte order.
struct TLinkRule {
    int Width = 4; // 1 to 4
    bool Motorola = false;
    uint32_t Window = 0;    // largest distance of two addresses of the text
    uint32_t Alignment = 1; // a power of two dividing every such distance
};

// The distances at which pointers of a table of `width`-byte pointers stand
// from each other: packed, padded to four bytes, or in records of eight.
std::vector<int> TableDistances(int width);

// The most values LinkedValueSets keeps for one rule.
inline constexpr size_t LinkedValueCap = TGuessSettings{}.LinkedValueCap;

// For each rule, the values of `block` (`size` bytes, below 2^32) at the two ends of a
// link: positions p and p + d, d one of TableDistances(Width), both values
// inside the block, whose difference modulo 2^(8 * Width) lies, either way,
// between 1 and Window and is a multiple of Alignment. Each value comes with
// the residues of the positions where it is an end. A rule whose links
// random bytes would give too often (more than one position in twenty), or
// whose Window is not below 2^(8 * Width - 8), is not searched: its set is
// empty with Searched false; every other set has Searched true. Above
// LinkedValueCap values, only the values at the ends of two links or more
// are kept, and above that again, LinkedValueCap of them evenly spread over
// their order; the ends of 2^22 links per rule at most are looked at.
// `stop` is asked now and then; when it answers true the sets are left
// empty. Both paths give the same sets.
std::vector<TValues> LinkedValueSets(const uint8_t* block, int64_t size,
                                     const std::vector<TLinkRule>& rules,
                                     const std::function<bool()>& stop,
                                     TScanPath path = TScanPath::Best);

// Random bytes link at one distance with this chance per position: the
// values within the window of a value either way, at its alignment.
double LinkChanceOf(const TLinkRule& rule);

// The largest block ChainedValues looks at: the largest images of the
// banked consoles, whose pointers of 3 bytes and fewer are the ones that need
// it. It reads every position at every distance.
inline constexpr int64_t ChainedBlockLimit = TGuessSettings{}.ChainedBlockLimit;

// The fewest entries of a run that ChainedValues keeps in a block of `size`
// bytes: the fewest whose runs random bytes give about LinkedValueCap / 16
// entries or fewer, at most 16; 0 where it looks for none.
int ChainEntries(const TLinkRule& rule, int64_t size);

// The values of runs of a table, where one link is too common to tell a
// table by (3-byte pointers into a script of some banks link random bytes
// one time in twenty or more): n or more positions a table distance apart,
// each linked with the next by the rule, where n is ChainEntries (a chance c
// per link gives runs of n entries a chance of c^(n - 1)). Links
// with an end from `textFirst` to `textEnd` (positions in the block: the
// text, whose letters link with each other) do not count. Each value comes
// with the residues of the positions where it stands in a run; above
// LinkedValueCap values, that many evenly spread over their order. Searched
// is false where ChainEntries is 0. `stop` is asked
// now and then; when it answers true the set is left empty.
TValues ChainedValues(const uint8_t* block, int64_t size, const TLinkRule& rule, int64_t textFirst,
                      int64_t textEnd, const std::function<bool()>& stop);
