#pragma once

#include "engine/TextWalk.h"

// The walk in its plainest form, kept as the reference that the engine's
// walk is compared with: for every string start, FindPointer over the
// pointer block from 0, and after each hit again from the hit plus
// PtrInterval plus PtrStep, looking for the address that the mapping gives
// the string's file offset (none inside the file header: no hit); each
// hit's value read back from the block's bytes in the pointer's byte order.
// Same events, arguments and requirements as WalkText, the run control's
// block check aside (it has no passes).
void LiteralWalkText(TSearchData data, THitSink& sink, TRunControl& run);

// SearchPointers over the literal walk: for every string start, test
// StopRequested, call the progress routine, search it.
void LiteralSearchPointers(std::vector<std::string>& results, TSearchData data,
                           const std::string& notFoundText, TProgressProc progress);
