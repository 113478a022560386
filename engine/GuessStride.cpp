#include "engine/GuessStride.h"

#include "engine/GuessStats.h"

#include <algorithm>
#include <cmath>

int32_t TableStride(const std::vector<uint32_t>& positions, int32_t step, int width, int64_t size,
                    const TGuessSettings& settings) {
    if (positions.empty() || step <= 0)
        return step;
    for (int32_t stride = kMostTableStride / step * step; stride > step; stride -= step) {
        // The hits per residue of the stride, among the positions the step examines.
        std::vector<size_t> perResidue(static_cast<size_t>(stride / step), 0);
        size_t kept = 0;
        for (uint32_t position : positions) {
            const bool room = position + std::max(stride, width) <= size;
            if (position % stride == 0)
                kept += room;
            else
                ++perResidue[position % stride / step];
        }
        const size_t most = *std::max_element(perResidue.begin(), perResidue.end());
        // Chance and straddling windows fill every residue alike; a table
        // whose entries also stand at another residue has a smaller stride.
        const double rest = static_cast<double>(most);
        if (kept >= 2 && static_cast<double>(kept) >= settings.StrideLead * rest +
                                                          settings.StepMargin +
                                                          settings.StepSigmas * std::sqrt(rest))
            return stride;
    }
    return step;
}

void MoveToTableStrides(const TGuessFacts& facts, std::vector<TGuessCounted>& counted,
                        const std::function<void(TGuessCandidate&)>& recount) {
    const int64_t size = facts.Data.PtrBlockSize;
    for (TGuessCounted& c : counted) {
        TGuessCandidate& candidate = c.Candidate;
        const int width = candidate.PtrSize;
        const int64_t strings = facts.Summary[GuessMapIndexOf(facts, candidate)].Strings;
        const int32_t stride =
            TableStride(c.Positions, candidate.PtrStep, width, size, facts.Settings);
        if (stride == candidate.PtrStep)
            continue;
        std::erase_if(c.Positions, [&](uint32_t position) {
            return position % stride != 0 || position + std::max(stride, width) > size;
        });
        candidate.PtrStep = stride;
        const int64_t positions = PositionsAtStep(size, width, stride);
        c.Examined = static_cast<uint64_t>(positions);
        recount(candidate);
        candidate.Chance = ChanceOfPointers(strings, candidate.PtrSize, positions);
    }
}
