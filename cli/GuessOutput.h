#pragma once

#include "core/ParamRows.h"
#include "engine/EncodingGuess.h"

#include <string>

// The reference as the grid takes it: "$" and upper-case hexadecimal.
std::string ReferenceText(uint32_t reference);

// The ranked table of --guess, a header line and one line per candidate.
std::string FormatGuessTable(const TGuessReport& report);

// The json of --guess: an array, best first, of objects with the keys
// PtrSize, Motorola, PtrReference, PtrStep, AddressMap, strings, pointers, chance.
std::string FormatGuessJson(const TGuessReport& report);

// `rows` with the candidate's encoding: PtrSize, PtrReference, PtrStep,
// PtrInterval 0, Motorola, and an AddressMap row after the twelfth (added
// when the map is not Linear, set where the rows have one).
TParamRows RowsWithEncoding(TParamRows rows, const TGuessCandidate& candidate);
