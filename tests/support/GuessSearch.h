#pragma once

#include "engine/EncodingGuess.h"
#include "engine/SearchData.h"

// The search that a guessed candidate stands for, as the user runs it next:
// `data` with the candidate's PtrSize, Motorola, PtrReference, PtrStep,
// PtrInterval 0 and address map, and for a table off the block's steps
// (PtrPhase) the pointer block moved on to where its entries start.
TSearchData WithEncoding(TSearchData data, const TGuessCandidate& candidate);
