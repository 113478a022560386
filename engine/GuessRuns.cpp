#include "engine/GuessRuns.h"

#include <algorithm>

int64_t HitsInRuns(const std::vector<uint32_t>& positions, int32_t step, int width, int64_t size,
                   int32_t phase, int least) {
    if (step <= 0)
        return 0;
    const int64_t reach = std::max<int64_t>(step, width);
    int64_t inRuns = 0;
    int64_t run = 0;
    int64_t last = -1;
    for (uint32_t position : positions) {
        const int64_t p = position;
        if (p < phase || (p - phase) % step != 0 || p + reach > size)
            continue;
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
