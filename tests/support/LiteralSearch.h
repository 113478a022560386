#pragma once

#include "engine/TextWalk.h"

// The search in its plainest form, kept as the reference that the engine's
// search is compared with: for every string start, FindPointer over the
// pointer block from 0, and after each hit again from the hit plus
// PtrInterval plus PtrStep, looking for the address that the mapping gives
// the string's file offset (none inside the file header: no hit). Same
// arguments and requirements as SearchPointers.
void LiteralSearchPointers(std::vector<std::string>& results, TSearchData data,
                           const std::string& notFoundText, TProgressProc progress);
