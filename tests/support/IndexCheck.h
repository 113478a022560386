#pragma once

#include "engine/PointerScan.h"
#include "engine/SearchData.h"
#include "tests/support/SearchCase.h"

#include <cstdint>
#include <string>
#include <vector>

// The index of a group of string starts against FindPointer's chains: for
// every start, the hits that FindPointer finds from scan position 0 and then
// from each hit plus PtrInterval plus PtrStep, and whether the chain ended
// with a scan that found nothing. `data` has its PtrBlock set and PtrStep
// already 1 or more. Empty when all agree, else the first difference.
std::string IndexDifference(const TSearchData& data, const std::vector<int64_t>& starts,
                            TScanPath path);

// String starts for a group that a walk would never make: in any order,
// with duplicates, spread over up to 2^31 bytes of text or packed, so that
// their values run in every shape the index knows.
std::vector<int64_t> MakeGroupStarts(TCaseBytes& bytes);

// The candidates of the pass found by FindCandidates on `path` against every
// examined position checked one by one. Empty when they agree.
std::string CandidateDifference(const TKeyWindow& window, TScanPath path);
