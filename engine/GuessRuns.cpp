/*
 * Counts or lists the hits that stand in unbroken runs at one step and phase, and estimates how
 * many random bytes would put there.
 */
#include "engine/GuessRuns.h"

#include <algorithm>
#include <cmath>

int64_t HitsInRuns(const std::vector<uint32_t>& positions, int32_t step, int width, int64_t size,
                   int32_t phase, int least) {
    if (step <= 0)
        return 0;
    // With step 4 and width 2, a hit 2 bytes before the block's end is left out.
    const int64_t reach = std::max<int64_t>(step, width);
    int64_t inRuns = 0;
    int64_t run = 0;
    int64_t last = -1;
    for (uint32_t position : positions) {
        const int64_t p = position;
        if (p < phase || (p - phase) % step != 0 || p + reach > size)
            continue;
        // Hits of another phase were skipped without touching `last`, so they don't break a run.
        // At step 2, hits 10, 12, 14, 16, 18 add 4 at 16 and 1 at 18.
        run = last >= 0 && p == last + step ? run + 1 : 1;
        last = p;
        // The run reaches the least length now: its earlier entries count too.
        if (run == least)
            inRuns += least;
        else if (run > least)
            ++inRuns;
    }
    return inRuns;
}

std::vector<uint32_t> PositionsInRuns(const std::vector<uint32_t>& positions, int32_t step,
                                      int width, int64_t size, int32_t phase, int least) {
    std::vector<uint32_t> inRuns;
    if (step <= 0)
        return inRuns;
    const int64_t reach = std::max<int64_t>(step, width);
    std::vector<uint32_t> run;
    const auto close = [&] {
        if (static_cast<int64_t>(run.size()) >= least)
            inRuns.insert(inRuns.end(), run.begin(), run.end());
        run.clear();
    };
    for (uint32_t position : positions) {
        const int64_t p = position;
        if (p < phase || (p - phase) % step != 0 || p + reach > size)
            continue;
        // Widened to 64 bits, as the sum could wrap in 32.
        if (!run.empty() && p != int64_t{run.back()} + step)
            close();
        run.push_back(position);
    }
    // No later hit closes the last run.
    close();
    return inRuns;
}

// The sum in closed form, finite at q = 1 too; q = 0.5 gives 0.0625 * 2.5, about 0.156 hits per
// position.
double RunChance(double hitChance, int64_t positions) {
    const double q = std::clamp(hitChance, 0.0, 1.0);
    const double k = kLeastRun;
    return static_cast<double>(std::max<int64_t>(positions, 0)) * std::pow(q, k) *
           (k * (1 - q) + q);
}
