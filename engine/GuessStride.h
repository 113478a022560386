#pragma once

#include "engine/GuessCount.h"
#include "engine/GuessFacts.h"

#include <cstdint>
#include <vector>

// A table's stride as the step of its search: a table of 3-byte pointers or
// of 5- or 6-byte records is searched every few bytes, not at every byte,
// so that no window straddling two entries adds a stray line.

// The most steps a table's stride is taken up to.
inline constexpr int32_t kMostTableStride = 16;

// A table's stride and where its entries stand: `Phase` bytes on from the
// pointer block's start, modulo `Stride`.
struct TTableStride {
    int32_t Stride = 1;
    int32_t Phase = 0;
};

// The largest step from `step` to kMostTableStride, a multiple of `step`,
// at one residue of which (its phase, a multiple of `step`) the hits at
// `positions` (hits at `step` of pointers of `width` bytes in a block of
// `size` bytes) stand as a table's do: at least StrideLead times as many,
// beyond the margin of StepMargin and StepSigmas, as at any other residue
// of the stride (where chance and windows that straddle two entries put
// theirs), and each kept one with room for a whole stride behind it. A
// table's entries need not start at a multiple of its stride from the
// block's start. `step` at phase 0 where no larger one does.
TTableStride TableStride(const std::vector<uint32_t>& positions, int32_t step, int width,
                         int64_t size, const TGuessSettings& settings);

// Moves each counted encoding whose hits share a larger stride than its
// step to that stride: its step and phase, the positions it examines and
// keeps (still counted from the block's start), and the chance it is
// measured against. `recount` is called with each one
// moved, whose strings and pointers it must count anew.
void MoveToTableStrides(const TGuessFacts& facts, std::vector<TGuessCounted>& counted,
                        const std::function<void(TGuessCandidate&)>& recount);
