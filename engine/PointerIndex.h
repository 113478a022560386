#pragma once

#include "engine/SearchData.h"

#include <cstdint>
#include <vector>

// The positions of the pointer block that hold a pointer to one of a group of
// string starts, gathered in one pass over the block, so that each step of a
// string start's chain of hits is a lookup instead of a scan.
//
// Only the positions a chain can examine are kept: those that FindPointer
// would compare from some scan position the chain reaches. Memory: the group's
// string starts take one bit per byte of the text they span (at most 2^(8 *
// PtrSize) bits), each kept position 12 bytes.
class TPointerIndex final {
public:
    // `data` meets the search's requirements, with PtrStep already 1 or more.
    // `starts` holds the text indexes of the group in any order, duplicates
    // allowed, all within 2^31 of each other.
    TPointerIndex(const TSearchData& data, const std::vector<int64_t>& starts);

    // What s + FindPointer(fileOffset of t, PtrBlock + s, format,
    // PtrBlockSize - s) answers, or -1 for none, where t is one of the
    // group's string starts and s is 0 or a scan position a chain moves to
    // after a hit (the hit plus PtrInterval plus PtrStep).
    int64_t Find(int64_t t, int64_t s) const;

private:
    struct TEntry {
        uint32_t Key;   // of the string starts the position points at
        uint32_t Class; // which residue of the step the position has
        uint32_t Position;
    };

    uint32_t KeyOf(int64_t t) const;
    uint32_t ClassOf(int64_t position) const;

    int64_t Step = 1;
    int64_t ClassWidth = 1; // the residues a chain can reach are the multiples of this
    uint32_t Mask = 0;
    int64_t Lowest = 0;
    std::vector<TEntry> Entries; // ordered by Key, Class, Position
};
