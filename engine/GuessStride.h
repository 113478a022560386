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

// The largest step from `step` to kMostTableStride, a multiple of `step`,
// at whose multiples the hits at `positions` (hits at `step` of pointers of
// `width` bytes in a block of `size` bytes) stand as a table's do: at least
// StrideLead times as many, beyond the margin of StepMargin and StepSigmas,
// as at any other residue of the stride (where chance and windows that
// straddle two entries put theirs), and each kept one with room for a whole
// stride behind it. `step` where no larger one does.
int32_t TableStride(const std::vector<uint32_t>& positions, int32_t step, int width, int64_t size,
                    const TGuessSettings& settings);

// Moves each counted encoding whose hits share a larger stride than its
// step to that stride: its step, the positions it examines and keeps, and
// the chance it is measured against. `recount` is called with each one
// moved, whose strings and pointers it must count anew.
void MoveToTableStrides(const TGuessFacts& facts, std::vector<TGuessCounted>& counted,
                        const std::function<void(TGuessCandidate&)>& recount);
