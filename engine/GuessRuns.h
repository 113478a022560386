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
