#include "engine/HitRuns.h"

#include <algorithm>

namespace {

constexpr int64_t kCodeRunGap = 16;

// Runs of positions with gaps of at most `gap`: the stretches of the
// increasing list where no gap is wider.
void RunsWithin(std::span<const uint32_t> positions, int64_t gap, uint32_t* runs) {
    const size_t n = positions.size();
    size_t first = 0;
    while (first < n) {
        size_t last = first;
        uint32_t distinct = 1;
        while (last + 1 < n && positions[last + 1] - positions[last] <= gap) {
            distinct += positions[last + 1] != positions[last];
            ++last;
        }
        std::fill(runs + first, runs + last + 1, distinct);
        first = last + 1;
    }
}

// Runs of positions exactly `step` apart. From the end down, each position
// learns how many follow it in its run; from the start up, each takes the
// count of the run's first. The entry `step` away is found by a cursor that
// moves one way only, so that runs of different residues may interleave
// (positions a gcd of the step apart) at no extra cost.
void RunsOfStep(std::span<const uint32_t> positions, int64_t step, uint32_t* runs) {
    const size_t n = positions.size();
    size_t next = n;
    for (size_t k = n; k-- > 0;) {
        if (k + 1 < n && positions[k + 1] == positions[k]) {
            runs[k] = runs[k + 1];
            continue;
        }
        const uint64_t wanted = uint64_t{positions[k]} + static_cast<uint64_t>(step);
        while (next > k + 1 && positions[next - 1] >= wanted)
            --next;
        runs[k] = next < n && positions[next] == wanted ? runs[next] + 1 : 1;
    }
    size_t before = 0;
    for (size_t k = 0; k < n; ++k) {
        if (k > 0 && positions[k - 1] == positions[k]) {
            runs[k] = runs[k - 1];
            continue;
        }
        if (positions[k] < step)
            continue;
        const uint64_t wanted = uint64_t{positions[k]} - static_cast<uint64_t>(step);
        while (positions[before] < wanted)
            ++before;
        if (positions[before] == wanted)
            runs[k] = runs[before];
    }
}

} // namespace

int64_t RunGap(const TSearchData& data) {
    if (data.CodeWindow <= 0)
        return kCodeRunGap;
    return data.PtrForm == TPtrForm::HiLo ? int64_t{4} * data.CodeWindow : data.CodeWindow;
}

TRunRule RunRuleOf(const TSearchData& data) {
    switch (data.PtrForm) {
    case TPtrForm::ImmediatePair:
    case TPtrForm::Operand:
    case TPtrForm::HiLo:
        return {0, RunGap(data)};
    default:
        return {std::max<int64_t>(data.PtrStep, 1), 0};
    }
}

void RunLengths(std::span<const uint32_t> positions, TRunRule rule, uint32_t* runs) {
    if (rule.Gap > 0)
        RunsWithin(positions, rule.Gap, runs);
    else
        RunsOfStep(positions, rule.Step, runs);
}

TFoundPointers::TFoundPointers(std::vector<uint32_t> positions, TRunRule rule)
    : positions_(std::move(positions)) {
    std::sort(positions_.begin(), positions_.end());
    positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
    runs_.resize(positions_.size());
    RunLengths(positions_, rule, runs_.data());
}

void TFoundPointers::RunsOf(std::span<const uint32_t> positions, uint32_t* runs) const {
    size_t at = 0;
    for (size_t k = 0; k < positions.size(); ++k) {
        while (at < positions_.size() && positions_[at] < positions[k])
            ++at;
        runs[k] = at < positions_.size() && positions_[at] == positions[k] ? runs_[at] : 1;
    }
}
