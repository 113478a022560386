#pragma once

#include "core/ParamRows.h"
#include "engine/SearchData.h"

// Reads the parameter rows into `data`: every field but TextBlock, PtrBlock
// and TextSkip, each from the value of its key (a missing key reads as the
// empty text). Checks no range and never fails.
void ReadSearchParams(const TParamRows& rows, TSearchData& data);

// Refuses, with EParamError naming the parameter and its value, a record the
// engine cannot search: a PtrSize other than 1 to 4, or a PtrStep (taken as
// PtrSize where it is 0 or below) plus PtrInterval below 1. Both front ends
// call it after ReadSearchParams, before any file is opened.
void CheckSearchable(const TSearchData& data);
