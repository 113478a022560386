#include "engine/GuessStride.h"

#include "engine/GuessStats.h"

#include <algorithm>
#include <cmath>

int32_t TableStride(const std::vector<uint32_t>& positions, int32_t step, int width, int64_t size,
                    double chanceHits, const TGuessSettings& settings) {
    if (positions.empty() || step <= 0)
        return step;
    const double excess = static_cast<double>(positions.size()) - chanceHits;
    for (int32_t stride = kMostTableStride / step * step; stride > step; stride -= step) {
        size_t kept = 0;
        for (uint32_t position : positions)
            kept += position % stride == 0 && position + std::max(stride, width) <= size;
        // Random bytes give the stride its share of the step's chance hits.
        const double strideChance = chanceHits * step / stride;
        const double lost = excess - (static_cast<double>(kept) - strideChance);
        const double allowed =
            settings.StepMargin +
            settings.StepSigmas * std::sqrt(std::max(0.0, chanceHits - strideChance)) +
            settings.StrayShare * std::max(0.0, excess);
        if (kept >= 2 && lost <= allowed)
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
        const int64_t strings = facts.Summary[GuessMapIndex(candidate.Map)].Strings;
        // Each position of random bytes holds one of the strings' addresses
        // (of which those strings have at most as many) with this chance.
        const double chanceHits =
            static_cast<double>(strings) *
            static_cast<double>(PositionsAtStep(size, width, candidate.PtrStep)) /
            std::ldexp(1.0, 8 * width);
        const int32_t stride =
            TableStride(c.Positions, candidate.PtrStep, width, size, chanceHits, facts.Settings);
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
