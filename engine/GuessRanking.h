#pragma once

#include "engine/EncodingGuess.h"
#include "engine/GuessCount.h"
#include "engine/GuessFacts.h"
#include "engine/GuessSettings.h"
#include "engine/GuessVotes.h"

#include <cstddef>
#include <vector>

// The guess's false friends weeded out, and the rest put in order. Echoes:
// a reference a few strings off the right one, or a map that agrees with it
// over part of the text, pairs strings with their neighbours' pointers.
// Crowds: values that fill a range (small numbers, opcodes) give every
// reference near them hits.

// Drops each proposal whose sampled pointer values are mostly (EchoShare)
// pointer values of a more promising one of the same width and byte order,
// under that one's map and reference. Sorts `proposals` by estimate, the
// largest first, keeping the order of equals.
void DropEchoProposals(const TGuessFacts& facts, std::vector<TGuessProposal>& proposals);

// Whether `echo`'s hits are mostly (EchoShare) hits of `better`, in the same
// byte order, while it does not read the low bytes of better's pointers (a
// narrower width with the low bytes of its reference). False where either
// kept no positions.
bool IsEcho(const TGuessCounted& echo, const TGuessCounted& better, const TGuessShare& share);

// The order of candidates: the most strings above chance, then Linear
// before a map, the fewer positions examined (the larger step), little-endian
// before big-endian where both find the same, the wider width, the map's
// place in kGuessMaps, little-endian, the lower reference.
bool RanksBefore(const TGuessCounted& a, const TGuessCounted& b);

// Sorts `counted` by RanksBefore and moves the low bytes of a wider table's
// pointers below it where that table finds at least 1 / LowBytesRatio of
// their strings: pointers to strings that share those bytes (the same
// offset in another bank) are not more strings explained.
void RankLowBytesBelowTheirTable(std::vector<TGuessCounted>& counted,
                                 const TGuessSettings& settings);

// Keeps the candidates that find clearly more than the references next to
// them: CrowdSigmas * sqrt(Near) + CrowdSlack more strings than Near.
void DropCrowded(std::vector<TGuessCounted>& counted, const TGuessSettings& settings);

// The candidates of `counted`, best first: ranked, without twins (the same
// hits, strings and pointers as a better one) or echoes of a better one, at
// most KeptPerCandidate * maxCandidates of those before the crowded ones go,
// at most `maxCandidates` in all.
std::vector<TGuessCandidate> RankCandidates(std::vector<TGuessCounted> counted,
                                            size_t maxCandidates, const TGuessSettings& settings);
