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
// that the hits at `positions` share (hits at `step` of pointers of `width`
// bytes in a block of `size` bytes, where random bytes give `chanceHits`):
// `step` must not explain more above chance than the stride does by the
// margin that a smaller step must clear (StepMargin, StepSigmas) and
// StrayShare of its excess (windows that straddle two entries). Every hit
// kept has room for a whole stride behind it. `step` where none does.
int32_t TableStride(const std::vector<uint32_t>& positions, int32_t step, int width, int64_t size,
                    double chanceHits, const TGuessSettings& settings);

// Moves each counted encoding whose hits share a larger stride than its
// step to that stride: its step, the positions it examines and keeps, and
// the chance it is measured against. `recount` is called with each one
// moved, whose strings and pointers it must count anew.
void MoveToTableStrides(const TGuessFacts& facts, std::vector<TGuessCounted>& counted,
                        const std::function<void(TGuessCandidate&)>& recount);
