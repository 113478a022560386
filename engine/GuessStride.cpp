#include "engine/GuessStride.h"

#include "engine/GuessRuns.h"
#include "engine/GuessStats.h"

#include <algorithm>
#include <cmath>
#include <functional>

TTableStride TableStride(const std::vector<uint32_t>& positions, int32_t step, int width,
                         int64_t size, const TGuessSettings& settings) {
    TTableStride found{step, 0};
    if (positions.empty() || step <= 0)
        return found;
    // Of the strides and residues that stand out, the one that keeps the
    // most hits: a table at one stride scatters its entries over the
    // residues of another. Larger strides and residue 0 first on a tie.
    size_t mostKept = 0;
    const int64_t runsAtStep = HitsInRuns(positions, step, width, size);
    const auto RunsOffStep = [&](int32_t stride, int32_t phase) {
        const int64_t runs = HitsInRuns(positions, stride, width, size, phase);
        return runs > runsAtStep && runs >= static_cast<int64_t>(settings.LeastPhasedHits);
    };
    for (int32_t stride = kMostTableStride / step * step; stride > step; stride -= step) {
        // The hits per residue of the stride, among the positions the step
        // examines: all of them, and those with room for a whole entry.
        const auto residues = static_cast<size_t>(stride / step);
        std::vector<size_t> all(residues, 0);
        std::vector<size_t> roomy(residues, 0);
        for (uint32_t position : positions) {
            const size_t residue = position % stride / step;
            ++all[residue];
            roomy[residue] += position + std::max(stride, width) <= size;
        }
        std::vector<size_t> sorted = all;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        for (size_t r = 0; r < residues; ++r) {
            const size_t kept = roomy[r];
            if (kept <= mostKept || kept < 2 || (r != 0 && kept < settings.LeastPhasedHits))
                continue;
            // Chance and straddling windows fill every residue alike; a
            // table whose entries also stand at another residue has a
            // smaller stride.
            const double rest = static_cast<double>(sorted[0] == all[r] ? sorted[1] : sorted[0]);
            // Off residue 0, a structure's numbers at one place of each
            // record stand out too (code's operands): a table's entries
            // also run, in more of them than at its step.
            const auto phase = static_cast<int32_t>(r) * step;
            if (static_cast<double>(kept) >= settings.StrideLead * rest + settings.StepMargin +
                                                 settings.StepSigmas * std::sqrt(rest) &&
                (r == 0 || RunsOffStep(stride, phase))) {
                mostKept = kept;
                found = {stride, phase};
            }
        }
    }
    return found;
}

void MoveToTableStrides(const TGuessFacts& facts, std::vector<TGuessCounted>& counted,
                        const std::function<void(TGuessCandidate&)>& recount) {
    const int64_t size = facts.Data.PtrBlockSize;
    for (TGuessCounted& c : counted) {
        TGuessCandidate& candidate = c.Candidate;
        const int width = candidate.PtrSize;
        const int64_t strings = facts.Summary[GuessMapIndexOf(facts, candidate)].Strings;
        const auto [stride, phase] =
            TableStride(c.Positions, candidate.PtrStep, width, size, facts.Settings);
        if (stride == candidate.PtrStep)
            continue;
        // Copies: clang 14, which builds the fuzzers, cannot capture a
        // structured binding yet.
        std::erase_if(c.Positions, [&, stride = stride, phase = phase](uint32_t position) {
            return position % stride != static_cast<uint32_t>(phase) ||
                   position + std::max(stride, width) > size;
        });
        candidate.PtrStep = stride;
        candidate.PtrPhase = phase;
        const int64_t positions = PositionsAtStep(size - phase, width, stride);
        c.Examined = static_cast<uint64_t>(positions);
        recount(candidate);
        candidate.Chance = ChanceOfPointers(strings, candidate.PtrSize, positions);
    }
}
