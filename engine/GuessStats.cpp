/*
 * Works out what random bytes would give a scan, so that real pointer tables can be told from
 * chance. Position counts feed the expected hits, and trial counts tighten the limit a hit count
 * must beat; two small list helpers sample and deduplicate values.
 */
#include "engine/GuessStats.h"

#include <algorithm>
#include <cmath>

int64_t PositionsAtStep(int64_t size, int width, int step) {
    // The last position needs room for a whole step and pointer: size 10, width 3, step 4 gives
    // (10 - 4) / 4 + 1 = 2, positions 0 and 4.
    const int64_t reach = std::max(step, width);
    return size < reach ? 0 : (size - reach) / step + 1;
}

// X ~ Binomial(strings, q): the tail summed as the geometric series its
// terms decrease faster than above the mean, its smallest k found by bisection.
int64_t ThresholdOf(int64_t strings, double q, double trials, double falseAlarm) {
    if (strings <= 0 || q >= 1.0)
        return strings + 1;
    if (q <= 0.0)
        return 1;
    const double n = static_cast<double>(strings);
    const double logLimit = std::log(falseAlarm / trials);
    auto logTail = [&](int64_t k) {
        const double kk = static_cast<double>(k);
        const double logTerm = std::lgamma(n + 1) - std::lgamma(kk + 1) - std::lgamma(n - kk + 1) +
                               kk * std::log(q) + (n - kk) * std::log1p(-q);
        const double ratio = (n - kk) * q / ((kk + 1) * (1 - q));
        // A ratio of 1 or more has no finite series, so the tail counts as certain, log 1 = 0.
        return ratio < 1 ? logTerm - std::log1p(-ratio) : 0.0;
    };
    int64_t low = static_cast<int64_t>(std::ceil(n * q)) + 1, high = strings;
    if (low > high || logTail(high) > logLimit)
        return strings + 1;
    // high meets the limit throughout, as checked above, so low ends on a passing count.
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (logTail(mid) <= logLimit)
            high = mid;
        else
            low = mid + 1;
    }
    return std::max<int64_t>(low, 2);
}

double TrialsOf(int width) {
    return std::ldexp(1.0, 8 * width) * 2 * kStepCount;
}

double ChanceOfPointers(int64_t strings, uint8_t width, int64_t positions) {
    if (strings <= 0 || positions <= 0)
        return 0;
    // log1p and expm1 keep the digits that 1 - 2^-32 would lose at width 4.
    const double miss = std::log1p(-std::ldexp(1.0, -8 * width));
    return static_cast<double>(strings) * -std::expm1(static_cast<double>(positions) * miss);
}

std::vector<uint32_t> Spread(const std::vector<uint32_t>& from, size_t count) {
    if (from.size() <= count)
        return from;
    std::vector<uint32_t> picked;
    picked.reserve(count);
    for (size_t k = 0; k < count; ++k)
        picked.push_back(from[k * from.size() / count]);
    return picked;
}

void SortUnique(std::vector<uint32_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}
