#pragma once

#include <cstdint>
#include <vector>

// Runs of a table's entries: pointers `step` bytes apart that each point at
// a string start. Random bytes seldom give a few such pointers in a row; a
// table gives one run per stretch of its entries, however common a single
// value is.

// The fewest entries of a run that counts as a table's.
inline constexpr int kLeastRun = 4;

// Of the hit `positions` (ascending, each once, in a block of `size` bytes
// of pointers of `width` bytes), those that a search at `step` examines
// (`phase` bytes on from multiples of it, with room for a whole step and
// pointer behind them) and that lie in a run of at least `least` of them,
// each `step` after the last.
int64_t HitsInRuns(const std::vector<uint32_t>& positions, int32_t step, int width, int64_t size,
                   int32_t phase = 0, int least = kLeastRun);

// The positions HitsInRuns counts, ascending.
std::vector<uint32_t> PositionsInRuns(const std::vector<uint32_t>& positions, int32_t step,
                                      int width, int64_t size, int32_t phase = 0,
                                      int least = kLeastRun);

// The hits that random bytes put in runs of at least kLeastRun entries
// among `positions` consecutive positions of a table's step, where each
// points at a string start with chance `hitChance`: a run of exactly n entries starts
// at a position with chance (1 - q)^2 q^n, summed over n from kLeastRun.
double RunChance(double hitChance, int64_t positions);
