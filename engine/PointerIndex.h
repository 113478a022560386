#pragma once

#include "engine/SearchData.h"

#include <cstdint>
#include <vector>

// The positions of the pointer block that hold a pointer to one of a group of
// string starts, gathered in one pass over the block, so that each step of a
// string start's chain of hits is a lookup instead of a scan.
//
// Only the positions a chain can examine are kept: those that FindPointer
// would compare from some scan position the chain reaches. Memory: about 3
// bits per byte of text the group spans (at most 2^(8 * PtrSize) bytes),
// 4 to 8 bytes per distinct encoded value and 4 to 16 bytes per kept
// position, of which at most `maxPositions` are kept. When the pointer
// values of the group fill the block beyond that (narrow pointers over a
// block of few distinct bytes), the values with the fewest positions are
// kept and the chains of the others scan the block as FindPointer does.
class TPointerIndex final {
public:
    // `data` meets the search's requirements, with PtrStep already 1 or more.
    // `starts` holds the text indexes of the group in any order, duplicates
    // allowed, all within 2^31 of each other. `maxPositions` is at least 1.
    TPointerIndex(const TSearchData& data, const std::vector<int64_t>& starts,
                  int64_t maxPositions);

    // What s + FindPointer(fileOffset of t, PtrBlock + s, format,
    // PtrBlockSize - s) answers, or -1 for none, where t is one of the
    // group's string starts and s is 0 or a scan position a chain moves to
    // after a hit (the hit plus PtrInterval plus PtrStep).
    int64_t Find(int64_t t, int64_t s) const;

private:
    // A string start's key: its distance from the group's lowest start, in
    // the pointer's width, so that starts which encode alike share one key.
    uint32_t KeyOf(int64_t t) const;
    // Whether `key`, below the domain, is the key of one of the group's starts.
    bool HasKey(uint32_t key) const;
    // The number of keys of the group below `key`.
    uint32_t RankOf(uint32_t key) const;
    // Which of the step's residues that a chain reaches `position` has.
    uint32_t ClassOf(int64_t position) const;

    // For the keys whose chains scan the block.
    const uint8_t* Block = nullptr;
    int64_t BlockSize = 0;
    uint32_t TextOffset = 0; // low 32 bits of TextBlockOffset
    TPointerFormat Format;

    int64_t Step = 1;
    int64_t ClassWidth = 1; // the residues a chain reaches are the multiples of this
    uint32_t Mask = 0;
    int64_t Lowest = 0;
    std::vector<uint64_t> KeyBits;    // bit k: k is the key of a string start of the group
    std::vector<uint32_t> KeysBefore; // per word of KeyBits: keys in the words before it
    std::vector<uint32_t> Begin;      // per key rank: its first position in Positions
    std::vector<uint32_t> Positions;  // per key, ordered by class, then position
    std::vector<bool> Scanned;        // per key rank, when not empty: no positions kept
};
