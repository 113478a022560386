#pragma once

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
inline constexpr size_t LinkedValueCap = size_t{1} << 18;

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
