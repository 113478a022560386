#pragma once

#include "engine/PointerScan.h"
#include "engine/TextWalk.h"

#include <cstdint>

// How many string starts one pass over the pointer block serves, and how the
// pass finds its candidates. The pass's memory grows with the first two; a
// walk with more string starts makes more passes.
struct TSearchBatchLimits {
    int64_t MaxStarts = int64_t{1} << 22; // string starts per pass
    int64_t MaxSpan = int64_t{1} << 27;   // bytes of text between a pass's first and last start
    TScanPath Scan = TScanPath::Best;
};

// SearchPointers with the string starts taken in groups within `limits`
// (each at least 1): the walk collects a group, finds the pointers to all of
// its starts in one pass over the pointer block, then reports, searches and
// lists each start of the group in turn, exactly as SearchPointers describes.
void SearchPointersInBatches(std::vector<std::string>& results, TSearchData data,
                             const std::string& notFoundText, TProgressProc progress,
                             TSearchBatchLimits limits);
