#pragma once

#include "engine/SearchData.h"

#include <cstdint>

// The string start that follows the string start `t` (0 to TextBlockSize):
// just past the first terminator that stands after t, rounded up to
// TextMultiply, plus TextSkip. A terminator that would reach past the end of
// the text block does not count; without one the result lies past
// TextBlockSize, which ends the walk. The result may exceed the 32-bit range.
int64_t NextStringStart(const TSearchData& data, int64_t t);
