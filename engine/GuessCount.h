#pragma once

#include "engine/EncodingGuess.h"
#include "engine/GuessCounter.h"
#include "engine/GuessFacts.h"
#include "engine/GuessVotes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The proposals counted exactly: each at the step that explains most above
// chance, in batches, the most promising first, until no proposal left can
// reach the candidates already counted.

// A proposal as counted, with what ranking needs to weigh it.
struct TGuessCounted {
    TGuessCandidate Candidate;
    uint32_t ReferenceLow = 0; // the reference below 2^(8 * width)
    int64_t Near = 0;          // the most strings a reference next to this one gives at its step
    double Excess = 0;         // strings above chance at its step
    uint64_t Hash = 0;         // of its hits, positions and strings
    std::vector<uint32_t> Positions; // of the hits at the chosen step; empty: too many kept
    uint64_t Examined = 0;           // positions its step examines
    int MapIndex = 0;                // in kGuessMaps
    bool ByLinks = false;            // its proposal's
};

// The step of an exact count, and the strings it explains above chance.
struct TStepChoice {
    int Step = -1; // place in kGuessSteps; -1: no step rises above chance
    double Excess = 0;
};

// The step whose strings reach the family's threshold (and the one of the
// strings' alignment for narrow widths), the largest first; a smaller step
// only where it explains clearly more than the chance it adds. Steps 1 and
// 2 only where `unaligned` (they were scanned). `strings`: the string
// starts with an address under the family's map; `chanceOne`: per step, the
// chance of one string having a pointer.
TStepChoice ChooseStep(const TGuessFacts& facts, const TGuessFamily& family, uint32_t reference,
                       const TExactCount& exact, int64_t strings, bool unaligned,
                       const std::array<double, kStepCount>& chanceOne);

// The exact counts of `batch`, in its order: nullopt for a proposal whose
// count rises above chance at no step, or all where the run was stopped.
std::vector<std::optional<TGuessCounted>> CountProposals(const TGuessFacts& facts,
                                                         const std::vector<TGuessProposal>& batch);

// Counts the most promising of `proposals` and the narrower widths their
// counts imply, in batches of BatchSize, at most MaxCounted in all; stops
// taking more once `maxCandidates` counted ones beat all that the rest can
// reach. Calls `report` after each batch (0.6 to 1), and `afterFirst` with
// the first batch's counts before the next batch; nullopt when stopped.
std::optional<std::vector<TGuessCounted>>
CountInBatches(const TGuessFacts& facts, const std::vector<TGuessProposal>& proposals,
               size_t maxCandidates, const std::function<void(double)>& report,
               const std::function<void(const std::vector<TGuessCounted>&)>& afterFirst = {});
