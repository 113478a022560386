#pragma once

#include "engine/GuessFacts.h"
#include "engine/GuessSettings.h"
#include "engine/GuessStats.h"
#include "engine/KeyIndex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The guess's exact count: what a search with an encoding finds, at every
// step, for many encodings of one width and byte order in the same passes.

// Where each value of a set stands in it. The values lie on the circle of
// numbers below mask + 1; the arc from Base over Limit more (the circle
// without its widest gap) holds them all, and the arc's keys (value - Base)
// are numbered by a TKeyIndex in the order of the arc.
class TValueIndex final {
public:
    static constexpr uint32_t kNone = TKeyIndex::kNone;

    TValueIndex() = default;
    // `sorted`: ascending, each value once, every one at most `mask`.
    TValueIndex(const std::vector<uint32_t>& sorted, uint32_t mask);

    uint32_t Base() const { return base_; }
    uint32_t Limit() const { return limit_; }

    // The place of `value` in the set, or kNone.
    uint32_t Find(uint32_t value) const {
        if (size_ == 0)
            return kNone;
        const uint32_t key = (value - base_) & mask_;
        if (key > limit_)
            return kNone;
        const uint32_t k = keys_.Find(key);
        if (k == kNone)
            return kNone;
        const uint32_t place = first_ + k;
        return place < size_ ? place : place - size_;
    }

private:
    uint32_t mask_ = 0;
    uint32_t size_ = 0;
    uint32_t first_ = 0; // the place of base_
    uint32_t base_ = 0;
    uint32_t limit_ = 0;
    TKeyIndex keys_;
};

// The exact hits of one encoding at every step.
struct TExactCount {
    std::array<int64_t, kStepCount> Strings{};
    std::array<int64_t, kStepCount> Pointers{};
    std::array<uint64_t, kStepCount> Hash{};        // of the hits' positions and strings
    std::array<uint32_t, kStepCount> FirstString{}; // lowest string index with a pointer
    std::vector<uint32_t> Positions;                // of the hits at any step, ascending
    bool AllPositions = true;                       // false: only the first MaxHitPositions
};

// Counts several encodings of one width and byte order in the same passes
// over the block. Under one map every encoding's pointer values are the
// same addresses minus its reference, so each map's addresses are kept once
// (their low Width bytes, as a table) and an encoding is a table and a
// reference: a value v points at an address a of the table when
// v + reference = a. The values of all encodings lie in a few short runs
// (pointers into one text are close together); one vector pass per run
// finds the positions whose value falls inside it, and a bitmap of every
// value the run's encodings look for turns most of those away.
class TExactCounter final {
public:
    TExactCounter(int width, bool motorola, const TGuessSettings& settings)
        : width_(width), motorola_(motorola), maxHitPositions_(settings.MaxHitPositions),
          passCost_(settings.PassCost), checkedOneByOne_(settings.CheckedOneByOne) {}

    // Keeps the addresses of `mapped` as a table for Add; returns its number.
    size_t Table(const TMappedStrings& mapped);

    // Adds the encoding of the table's addresses with `reference`; returns
    // its number, its place in what Results gives. Only with `keepPositions`
    // do its Results have the hits' positions.
    size_t Add(size_t table, uint32_t reference, bool keepPositions = true);

    // Positions that are multiples of 4 (all that steps 4 and 8 examine), or
    // all the others (which steps 1 and 2 add). Asks `stop` now and then and
    // ends early when it answers true. With `pieces` above 1 the block is
    // read in that many stretches on as many cores, or fewer where the
    // tallies of so many would take more than kPieceTallyBytes; the counts
    // are the same. `stop` must then be safe to call from any thread.
    void Scan(const uint8_t* block, int64_t size, bool aligned, const std::function<bool()>& stop,
              size_t pieces = 1);

    // The memory the tallies of the stretches beyond the first may take.
    static constexpr size_t kPieceTallyBytes = size_t{64} << 20;

    // The counts of every encoding, in the order they were added; the hits'
    // positions only `withPositions`.
    std::vector<TExactCount> Results(bool withPositions = true) const;

private:
    // The addresses of one map, each once, ascending, with what the strings
    // at each have in common.
    struct TTable {
        std::vector<uint32_t> Address;
        std::vector<uint32_t> Count;      // string starts at the address
        std::vector<uint64_t> StringHash; // of their indexes
        std::vector<uint32_t> First;      // the lowest of their indexes
        TValueIndex Index;
    };

    // What the hits of one encoding add up to, over the block or a stretch of it.
    struct TTally {
        std::vector<uint8_t> Flags; // per address, bit s: a pointer at a position step s examines
        std::array<int64_t, kStepCount> Pointers{};
        std::array<uint64_t, kStepCount> Hash{};
        std::vector<uint32_t> Positions; // of the hits, the first MaxHitPositions
    };

    struct TEncoding {
        size_t Table = 0;
        uint32_t Reference = 0;
        bool KeepsPositions = true;
        TTally Tally;
    };

    // The values from Base to Base + Limit (modulo 2^(8 * Width)) that one
    // pass looks for, and the encodings that may have pointers among them.
    struct TRun {
        uint32_t Base = 0;
        uint32_t Limit = 0;
        std::vector<uint32_t> Encodings;
        // Bit k: Base + k is a pointer of one of them; empty: no bitmap.
        std::vector<uint64_t> Wanted;
        // Where many encodings share a short run: per key, its pointers as
        // (encoding, place in its table), from Begin[key] to Begin[key + 1].
        std::vector<uint32_t> Begin;
        std::vector<std::pair<uint32_t, uint32_t>> Pointers;
    };

    // A run of values with the encodings looking for them.
    struct TSpan {
        uint32_t Start;
        uint64_t Length; // values, 2^(8 * Width) for the whole circle
        std::vector<uint32_t> Encodings;
    };

    // Where the hits of a scan go: each encoding's tally, by its number.
    using TTallies = std::vector<TTally*>;

    void Hit(const TTallies& tallies, uint32_t e, uint32_t address, uint32_t position,
             int64_t size) const {
        const uint32_t a = tables_[encodings_[e].Table].Index.Find(address);
        if (a != TValueIndex::kNone)
            HitAt(*tallies[e], e, a, position, size);
    }
    // A pointer of encoding `e` at `position` to the address of place `a` in its table.
    void HitAt(TTally& tally, uint32_t e, uint32_t a, uint32_t position, int64_t size) const;
    // The positions from `from` to `to` (both multiples of 4 where `aligned`).
    void ScanRun(const TRun& run, const uint8_t* block, int64_t size, bool aligned, int64_t from,
                 int64_t to, const TTallies& tallies, const std::function<bool()>& stop,
                 bool& stopped) const;
    // The stretches `pieces` may split the positions of a scan into.
    size_t PiecesWithin(size_t pieces, int64_t positions) const;
    std::vector<TSpan> ChooseSpans(int64_t size) const;
    TRun RunOfSpan(TSpan& span) const;
    void ChooseRuns(int64_t size);

    int width_;
    bool motorola_;
    size_t maxHitPositions_;
    double passCost_;
    size_t checkedOneByOne_;
    std::vector<TTable> tables_;
    std::vector<TEncoding> encodings_;
    std::vector<TRun> runs_; // empty until the first Scan after an Add
};
