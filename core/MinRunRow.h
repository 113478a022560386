#pragma once

#include "core/ParamRows.h"
#include "engine/SearchData.h"

#include <string_view>

// The row after the twelfth that keeps only the hits of tables: MinRun, the
// shortest run of found pointers (engine/HitRuns.h) whose hits a search
// reports, 1 (the default: every hit) to 2147483647. Found by key in any
// letter case; an empty value counts as the row not given.
inline constexpr std::string_view kMinRunKey = "MinRun";

// Reads the row into data.MinRun. Throws EParamError, naming the row and its
// value as written, for a value that is no number of that range.
void ReadMinRunRow(const TParamRows& rows, TSearchData& data);
