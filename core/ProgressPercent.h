#pragma once

#include <cstdint>

// The percentage the progress line shows at text index `textIndex` of a text
// block of `size` bytes: textIndex / size * 100 as 80-bit extended arithmetic
// gives it (a 64-bit significand, the quotient and the product each rounded
// to the nearest, a tie to the even one), then rounded to a whole number, a
// half to the even neighbour. So 59 of 200 gives 29, where the exact 29.5 or
// double arithmetic would give 30. Integer arithmetic only: the same answer
// on every processor, whatever its long double is. Any int32 values are
// taken; a `size` of 0 (an empty text block, the walk done) gives 100.
int64_t ProgressPercent(int32_t textIndex, int32_t size);
