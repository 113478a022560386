#pragma once

#include "engine/SearchData.h"

#include <cstdint>
#include <string>
#include <vector>

// Set by a caller to end a running search before its next string start.
// A plain flag on the caller's thread: the search only reads it.
extern bool StopRequested;

// Called with the text index of every string start before it is searched.
using TProgressProc = void (*)(int32_t textIndex);

// The file offset of a found pointer as a result line: upper-case
// hexadecimal of the unsigned 64-bit value, at least eight digits.
std::string FormatResultLine(uint64_t value);

// Walks every string start of the text block and appends one result line to
// `results` for every pointer to it, in the order of the string starts and,
// within one, of the pointer positions. A string start without any pointer
// adds `notFoundText` unless it is empty. Before each string start the walk
// tests StopRequested, then calls `progress` (may be null).
// `data` must meet the requirements listed at TSearchData; the search works
// on its own copy. Errors of appending propagate; lines already added stay.
void SearchPointers(std::vector<std::string>& results, TSearchData data,
                    const std::string& notFoundText, TProgressProc progress);
