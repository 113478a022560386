// A table's evidence per hit: the length of the run of found pointers that
// a hit belongs to. A position of the pointer block is found when the
// search's scan examines it and its pointer points at a string start of the
// text block (any one: the entries of a table point at different strings).
// Chance gives a block scattered single found positions; a table gives
// them one after the other.
//
// A run is a maximal set of found positions in which
//   - table-like forms (Table, Split, Relative): each lies PtrStep bytes
//     after the one before (for Split, the low bytes' positions);
//   - the forms in code (ImmediatePair, Operand, HiLo): each lies at most
//     RunGap bytes after the one before, which makes the pointers of one
//     routine one run.
// A position standing alone has a run of 1. A position found for several
// strings (or, in code, for several numbers) counts once.

#pragma once

#include "engine/SearchData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// How found positions join into runs; exactly one of the two is above 0.
struct TRunRule {
    int64_t Step = 0; // table-like: the next entry lies exactly this far on
    int64_t Gap = 0;  // in code: the next pointer lies at most this far on
};

// The gap in bytes that joins two pointers in code into one run: the
// form's CodeWindow (HiLo counts it in instructions of 4 bytes), and 16
// bytes where the form has none (Operand without a CodeWindow row).
int64_t RunGap(const TSearchData& data);

// The rule of `data`'s form; `data.PtrStep` is already 1 or more.
TRunRule RunRuleOf(const TSearchData& data);

// Writes into runs[k] the run length of positions[k]. `positions` are
// increasing, a position repeated as often as it was found (each repeat
// gets the same length); `runs` has room for as many. Time linear in the
// positions.
void RunLengths(std::span<const uint32_t> positions, TRunRule rule, uint32_t* runs);

// The found positions of a whole walk and their run lengths, for a walk in
// several groups: a run may join positions that different groups found.
class TFoundPointers final {
public:
    TFoundPointers() = default;
    // `positions` in any order, repeats allowed.
    TFoundPointers(std::vector<uint32_t> positions, TRunRule rule);

    // Writes into runs[k] the run length of positions[k], which are
    // increasing (repeats allowed) and each one of the found positions.
    void RunsOf(std::span<const uint32_t> positions, uint32_t* runs) const;

private:
    std::vector<uint32_t> positions_; // increasing, each once
    std::vector<uint32_t> runs_;
};
