#pragma once

#include "engine/HitRuns.h"
#include "engine/KeyIndex.h"
#include "engine/PointerScan.h"
#include "engine/SearchData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The pointers to a group of string starts, found in one pass over the
// pointer block, so that each string start's chain of hits is a walk over a
// list instead of scans of the block.
//
// The group's string starts may point at any values: each takes its value
// from PointerTarget, several may share one, and a start without one has no
// pointers. The pass keeps every
// position that holds one of the values and that a chain can examine, as a
// (value, position) pair; a counting sort then lists the positions of each
// value in the order the chains visit them.
//
// Time: one pass over the block plus a constant per kept position, and per
// string start a walk over its value's list. Memory beyond the blocks: about
// 12 bytes per kept position (20 where PtrInterval moves a chain off the
// step's multiples), 8 to 12 bytes per string start, and for the values a
// bitmap of about 3 bits per key of their shortest run, or a hash table of 16
// bytes per distinct value where that run is sparse.
// The pass keeps its (value, position) pairs in chunks, so that keeping
// them never copies them: chunk `chunk` (from 0) has room for this many,
// doubling from 8 Ki up to 4 Mi and 4 Mi for every chunk after that, however
// many there are.
size_t PairChunkPairs(size_t chunk);

// The pass over code takes this many positions of the pointer block at a
// time, so that its list of pointers stays the size of theirs.
constexpr int64_t kCodePassPositions = int64_t{1} << 16;

class TPointerIndex final {
public:
    // `data` meets the search's requirements, with PtrStep already 1 or more.
    // `starts` holds the text indexes of the group in any order, duplicates
    // allowed. `found`, when not null, holds the found positions of every
    // group of the walk (this one's among them), which the runs are taken
    // from; else the runs are this group's own (HitRuns.h).
    TPointerIndex(const TSearchData& data, const std::vector<int64_t>& starts,
                  TScanPath path = TScanPath::Best, const TFoundPointers* found = nullptr);

    // Calls hit(position, run) for every pointer of the chain of starts[k],
    // in order: the position, counted from the block's start, that
    // FindPointer finds from scan position 0, then from each hit plus
    // PtrInterval plus PtrStep, and the length of its run of found positions.
    // Answers true when the chain ends with a scan that finds nothing, false
    // when no further pointer would fit.
    template <class THit>
    bool WalkChain(size_t k, THit&& hit) const;

    // Appends every position this group found, in any order, repeats allowed.
    void AppendFound(std::vector<uint32_t>& positions) const;

    // The number the pointers to starts[k] hold, read in their byte order
    // (not reversed for Motorola), as PointerNumber gives it; 0 for a start
    // without one, which has no pointers.
    uint32_t Number(size_t k) const { return StartNumber[k]; }

    // At least the number of hits of the chain of starts[k], and exactly that
    // when PtrInterval is 0.
    size_t HitBound(size_t k) const {
        const uint32_t value = StartValue[k];
        return value == NoValue ? 0 : Begin[value + 1] - Begin[value];
    }

private:
    static constexpr uint32_t NoValue = TKeyIndex::kNone;

    // Shared by the constructor's stages.
    struct TBuild;
    bool ChooseKeyWindow(TBuild& build); // false: no start has a target
    void IndexKeys(TBuild& build);
    void CollectPairs(TBuild& build, TScanPath path);
    void CollectCodePairs(TBuild& build);
    // Per pair, in the order kept, its run length.
    std::vector<uint32_t> PairRuns(TBuild& build, const TFoundPointers* found) const;
    // Lists the pairs by value; with `runsOnTheWay`, tells their runs on the
    // way (the pairs kept in increasing position; for a step, every kept
    // position a multiple of it, each once), else takes PairRuns.
    void SortPairsByValue(TBuild& build, bool runsOnTheWay, const TFoundPointers* found);

    // The first kept position of `value` from the list entry `from` on that
    // is at least `s`, as its entry, or the list's end.
    size_t NextEntry(uint32_t value, size_t from, int64_t s) const;
    // The same for one residue class of the step: the first kept position
    // at least `s` whose residue modulo the step is `residue`.
    size_t NextEntryInClass(uint32_t value, uint32_t residue, int64_t s) const;

    int64_t BlockSize = 0;
    int64_t Step = 1;
    int64_t Interval = 0;
    uint8_t Width = 1;
    bool Motorola = false;
    // After a hit a chain moves on by PtrInterval + PtrStep, which moves its
    // residue modulo the step by this much.
    uint32_t Shift = 0;

    TKeyWindow Window;

    // The value number of each key of the window.
    TKeyIndex Keys;

    std::vector<uint32_t> StartValue;  // per string start of the group
    std::vector<uint32_t> StartNumber; // per string start of the group
    std::vector<uint32_t> Begin;       // per value: its first list entry; one more at the end
    // Per value, run << 32 | position, by increasing position (Shift 0): the
    // length of the position's run beside it, so that a chain's hit reads
    // one word, where a look into RunSizes would miss the cache at every hit.
    std::vector<uint64_t> Positions;
    std::vector<uint64_t> Entries; // per value, residue << 32 | position, increasing (Shift > 0)
    // Per entry of Entries (Shift > 0): where RunSizes has its run's length,
    // which the entries of one run may share.
    std::vector<uint32_t> Runs;
    std::vector<uint32_t> RunSizes;
};

template <class THit>
bool TPointerIndex::WalkChain(size_t k, THit&& hit) const {
    const uint32_t value = StartValue[k];
    if (value == NoValue)
        return true;
    int64_t s = 0;
    if (Shift == 0) {
        // Every scan position is a multiple of the step, as every kept one is.
        size_t entry = Begin[value];
        for (;;) {
            // Most often the next entry itself, found without the call.
            if (entry == Begin[value + 1] || static_cast<uint32_t>(Positions[entry]) < s)
                entry = NextEntry(value, entry, s);
            if (entry == Begin[value + 1])
                return true;
            const uint64_t kept = Positions[entry];
            const int64_t position = static_cast<uint32_t>(kept);
            hit(position, static_cast<uint32_t>(kept >> 32));
            s = position + Interval + Step;
            if (s + Width > BlockSize)
                return false;
            // PtrStep + PtrInterval >= 1 moves the chain past this entry.
            ++entry;
        }
    }
    uint32_t residue = 0;
    for (;;) {
        const size_t entry = NextEntryInClass(value, residue, s);
        if (entry == Begin[value + 1])
            return true;
        const uint64_t found = Entries[entry];
        const int64_t position = static_cast<uint32_t>(found);
        hit(position, RunSizes[Runs[entry]]);
        s = position + Interval + Step;
        if (s + Width > BlockSize)
            return false;
        residue = static_cast<uint32_t>(found >> 32) + Shift;
        if (residue >= Step)
            residue -= static_cast<uint32_t>(Step);
    }
}
