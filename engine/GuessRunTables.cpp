#include "engine/GuessRunTables.h"

#include "engine/GuessParallel.h"
#include "engine/GuessRuns.h"
#include "engine/GuessValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

// How the runs are found without trying every reference: the entries of a
// table point into the text, so that two consecutive ones differ by at most
// the span of the text's addresses (and by a multiple of their alignment),
// which random 2-byte values do with a chance c of a few hundredths for a
// text of a few KiB. A stretch of n such close values, a chain, comes by
// chance c^(n - 1) per position: over the block the guess asks for chains
// long enough that random bytes give a few hundred at most, and the
// longest of them give their reference: a few of their values are each
// paired with every string address, and a reference is kept where the
// entries after the value point at string starts too.

namespace {

constexpr int kWidth = 2;
constexpr uint32_t kValueCount = 1u << 16;
// Chains that random bytes give over the whole block, at most.
constexpr double kChainBudget = 256;
// Chains looked at, the longest first: random bytes' are the shortest.
constexpr size_t kMostChains = 256;
// Entries of a chain whose values are paired with every string address,
// and the references kept of those (where the strings' spacing repeats,
// many references run alike).
constexpr int64_t kChainAnchors = 4;
constexpr size_t kReferencesPerChain = 16;
// Positions filtered at once: the filter's bytes stay in the cache.
constexpr int64_t kChunk = int64_t{1} << 16;

// One map's string addresses, in the low 16 bits a 2-byte pointer holds.
struct TRunMap {
    int MapIndex = 0;
    std::vector<uint32_t> Low;  // sorted, each once
    std::vector<uint32_t> Full; // per low value, an address that has it, for a found table's Target
    std::vector<uint64_t> Bits; // Low as a set
    int Least = 0;              // the LeastTableRun of its encodings

    bool Hits(uint32_t value) const { return (Bits[value >> 6] >> (value & 63)) & 1; }
};

// Consecutive entries `step` bytes apart whose values lie close.
struct TChain {
    int64_t First = 0;
    int64_t Entries = 0;
};

// What the chains of one byte order and step are looked for with.
struct TChainRule {
    bool Motorola = false;
    int32_t Step = 2;
    uint32_t Window = 0;    // the largest distance of two consecutive entries' values
    uint32_t Alignment = 1; // a power of two dividing every such distance
    int Least = 0;          // entries of a chain, at least
    double Trials = 0;      // of LeastTableRun
};

inline uint32_t Value16(const uint8_t* at, bool motorola) {
    return motorola ? (uint32_t{at[0]} << 8 | at[1]) : (uint32_t{at[1]} << 8 | at[0]);
}

// 1 where the values at p and p + step lie close, for `count` positions
// from `from`: branch-free over bytes, so that the compiler vectorises it.
template <bool Motorola>
void FilterCloseIn(const uint8_t* at, int64_t count, const TChainRule& rule, uint8_t* close) {
    const auto window = static_cast<uint16_t>(rule.Window);
    const auto alignMask = static_cast<uint16_t>(rule.Alignment - 1);
    const int64_t step = rule.Step;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* a = at + i;
        const uint8_t* b = at + i + step;
        const auto first =
            static_cast<uint16_t>(Motorola ? (a[0] << 8 | a[1]) : (a[1] << 8 | a[0]));
        const auto next = static_cast<uint16_t>(Motorola ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]));
        const auto d = static_cast<int16_t>(static_cast<uint16_t>(next - first));
        const auto distance = static_cast<uint16_t>(d < 0 ? -d : d);
        close[i] = static_cast<uint8_t>((static_cast<uint16_t>(distance - 1) < window) &
                                        ((distance & alignMask) == 0));
    }
}

void FilterClose(const uint8_t* block, int64_t from, int64_t count, const TChainRule& rule,
                 uint8_t* close) {
    if (rule.Motorola)
        FilterCloseIn<true>(block + from, count, rule, close);
    else
        FilterCloseIn<false>(block + from, count, rule, close);
}

std::vector<TChain> FindChains(const TGuessFacts& facts, const TChainRule& rule) {
    const TSearchData& data = facts.Data;
    const uint8_t* block = data.PtrBlock;
    const int64_t step = rule.Step;
    // Entries stand where the search at this step examines; a pair's second
    // entry is one of them too.
    const int64_t lastPair = data.PtrBlockSize - std::max<int64_t>(step, kWidth) - step;
    std::vector<TChain> chains;
    if (lastPair < 0)
        return chains;
    // The text's letters lie close to each other: no pair may touch the text.
    const int64_t textFirst = data.TextBlockOffset - data.PtrBlockOffset;
    const int64_t textEnd = textFirst + data.TextBlockSize + 1;
    const auto clear = [&](int64_t p) { return p + step + kWidth <= textFirst || p >= textEnd; };
    const int64_t tail = (rule.Least - 2) * step;
    std::vector<uint8_t> close(static_cast<size_t>(kChunk + tail));
    std::vector<uint8_t> starting(static_cast<size_t>(kChunk));
    std::vector<int64_t> coveredUntil(static_cast<size_t>(step), 0);
    for (int64_t from = 0; from <= lastPair && !facts.Stop(); from += kChunk) {
        const int64_t starts = std::min(kChunk, lastPair + 1 - from);
        const int64_t filtered = std::min(starts + tail, lastPair + 1 - from);
        FilterClose(block, from, filtered, rule, close.data());
        std::fill(close.begin() + filtered, close.end(), 0);
        // Where the least chain starts: every pair of it close, in passes
        // over the chunk that the compiler vectorises.
        std::copy(close.begin(), close.begin() + kChunk, starting.begin());
        for (int64_t j = step; j <= tail; j += step)
            for (int64_t i = 0; i < kChunk; ++i)
                starting[static_cast<size_t>(i)] &= close[static_cast<size_t>(i + j)];
        for (int64_t i = 0; i < starts; ++i) {
            // Eight at a time where none starts, as nearly everywhere.
            if ((i & 7) == 0 && i + 8 <= starts) {
                uint64_t eight = 0;
                std::memcpy(&eight, &starting[static_cast<size_t>(i)], sizeof eight);
                if (eight == 0) {
                    i += 7;
                    continue;
                }
            }
            if (!starting[static_cast<size_t>(i)])
                continue;
            const int64_t p = from + i;
            int64_t& covered = coveredUntil[static_cast<size_t>(p % step)];
            if (p < covered || !clear(p))
                continue;
            int64_t q = p;
            while (q <= lastPair && clear(q)) {
                const auto d = static_cast<int16_t>(static_cast<uint16_t>(
                    Value16(block + q + step, rule.Motorola) - Value16(block + q, rule.Motorola)));
                const auto distance = static_cast<uint16_t>(d < 0 ? -d : d);
                if (static_cast<uint16_t>(distance - 1) >= rule.Window ||
                    (distance & (rule.Alignment - 1)) != 0)
                    break;
                q += step;
            }
            covered = q + step;
            chains.push_back({p, (q - p) / step + 1});
        }
    }
    return chains;
}

// Hits of the chain's entries in runs of at least kLeastRun at `reference`,
// and the longest run with the place of its first entry.
struct TChainRuns {
    int64_t InRuns = 0;
    int64_t Longest = 0;
    int64_t LongestFirst = 0;
};

TChainRuns RunsInChain(const uint8_t* block, const TChain& chain, const TChainRule& rule,
                       const TRunMap& map, uint32_t reference) {
    TChainRuns runs;
    int64_t run = 0;
    const auto close = [&] {
        if (run >= kLeastRun)
            runs.InRuns += run;
        run = 0;
    };
    for (int64_t k = 0; k < chain.Entries; ++k) {
        const int64_t p = chain.First + k * rule.Step;
        if (!map.Hits((Value16(block + p, rule.Motorola) + reference) & 0xFFFF)) {
            close();
            continue;
        }
        if (++run > runs.Longest) {
            runs.Longest = run;
            runs.LongestFirst = p - (run - 1) * rule.Step;
        }
    }
    close();
    return runs;
}

// The different values of the longest run: values that take turns (a
// structure's two fields) run without being a table.
int64_t DistinctInRun(const uint8_t* block, const TChainRule& rule, const TChainRuns& runs) {
    std::vector<uint32_t> values;
    for (int64_t k = 0; k < runs.Longest; ++k)
        values.push_back(Value16(block + runs.LongestFirst + k * rule.Step, rule.Motorola));
    SortUnique(values);
    return static_cast<int64_t>(values.size());
}

// The references under which an anchor of the chain and the entries after
// it, kLeastRun in all, each point at a string start (a table's own, for an
// anchor among its entries), and of those the tables whose runs are long
// enough and stand out from the references next to them.
void VoteChain(const TGuessFacts& facts, const TChain& chain, const TChainRule& rule,
               const TRunMap& map, std::vector<TRunTable>& found) {
    const uint8_t* block = facts.Data.PtrBlock;
    const auto entry = [&](int64_t k) {
        return Value16(block + chain.First + k * rule.Step, rule.Motorola);
    };
    std::vector<uint32_t> leaders;
    const int64_t lastAnchor = chain.Entries - kLeastRun;
    for (int64_t a = 0; a < kChainAnchors && lastAnchor >= 0; ++a) {
        const int64_t anchor = a * lastAnchor / (kChainAnchors - 1);
        const uint32_t value = entry(anchor);
        for (uint32_t low : map.Low) {
            const uint32_t reference = (low - value) & 0xFFFF;
            bool run = true;
            for (int64_t k = anchor + 1; run && k < anchor + kLeastRun; ++k)
                run = map.Hits((entry(k) + reference) & 0xFFFF);
            if (run)
                leaders.push_back(reference);
        }
    }
    SortUnique(leaders);
    if (leaders.size() > kReferencesPerChain)
        leaders.resize(kReferencesPerChain);
    const TGuessSettings& settings = facts.Settings;
    for (uint32_t reference : leaders) {
        const TChainRuns runs = RunsInChain(block, chain, rule, map, reference);
        if (runs.Longest < map.Least || DistinctInRun(block, rule, runs) < map.Least)
            continue;
        int64_t near = 0;
        for (uint32_t offset : facts.NeighbourOffsets(map.MapIndex))
            near = std::max(
                near, RunsInChain(block, chain, rule, map, (reference + offset) & 0xFFFF).InRuns);
        const auto crowd = static_cast<double>(near);
        if (static_cast<double>(runs.InRuns) <
            crowd + settings.CrowdSigmas * std::sqrt(crowd) + settings.CrowdSlack)
            continue;
        const uint32_t target =
            (Value16(block + runs.LongestFirst, rule.Motorola) + reference) & 0xFFFF;
        found.push_back({{kWidth, rule.Motorola, map.MapIndex},
                         reference,
                         map.Full[target],
                         rule.Step,
                         static_cast<int32_t>(chain.First % rule.Step),
                         runs.Longest,
                         rule.Trials});
    }
}

} // namespace

int LeastTableRun(double hitChance, double positions, double trials, double falseAlarm, int most) {
    if (hitChance <= 0)
        return kLeastRun;
    if (hitChance >= 1 || positions <= 0)
        return 0;
    // A run of n or more starts at a position with chance hitChance^n.
    const double least =
        std::ceil(std::log(falseAlarm / (trials * positions)) / std::log(hitChance));
    const int n = std::max(kLeastRun, static_cast<int>(std::min<double>(least, most + 1)));
    return n <= most ? n : 0;
}

std::vector<TRunTable> FindRunTables(const TGuessFacts& facts) {
    const int64_t size = facts.Data.PtrBlockSize;
    std::vector<TRunMap> maps;
    for (int m = 0; m < static_cast<int>(kGuessMaps.size()); ++m) {
        const TMapSummary& summary = facts.Summary[m];
        if (summary.Strings >= 2 && !summary.LeftOut && summary.Span[kWidth] < kValueCount / 2)
            maps.push_back({m, {}, {}, {}, 0});
    }
    int32_t phases = 0;
    for (int32_t step : kRunTableSteps)
        phases += step;
    // Every reference, both byte orders, each step and phase of each map.
    const double trials = double{kValueCount} * 2 * phases * static_cast<double>(maps.size());
    const int factor = facts.Settings.RunLengthFactor;
    const double positions = static_cast<double>(size) / kRunTableSteps.front();
    const auto leastOf = [&](size_t distinct) {
        return factor * LeastTableRun(static_cast<double>(distinct) / kValueCount, positions,
                                      trials, facts.Settings.FalseAlarm, kMostTableRun / factor);
    };
    // The most values a map's strings may have in their low 16 bits for a
    // run to tell; a text with more (millions of strings) stops there.
    size_t mostDistinct = 0;
    for (size_t low = 1, high = kValueCount; low <= high;) {
        const size_t mid = low + (high - low) / 2;
        if (leastOf(mid) > 0) {
            mostDistinct = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    uint32_t window = 0, alignment = 16;
    int least = kMostTableRun + 1;
    const std::vector<uint32_t>& starts = facts.Strings.TextIndex;
    for (TRunMap& map : maps) {
        const TAddressMapping mapping = facts.MappingOf(map.MapIndex);
        map.Bits.assign(kValueCount / 64, 0);
        map.Full.assign(kValueCount, 0);
        for (size_t k = 0; k < starts.size() && map.Low.size() <= mostDistinct; ++k) {
            if ((k & 0xFFFF) == 0xFFFF && facts.Stop())
                return {};
            const std::optional<uint32_t> address =
                MapAddress(mapping, facts.Strings.TextOffset + starts[k]);
            const uint32_t low = address.value_or(0) & 0xFFFF;
            if (!address || map.Hits(low))
                continue;
            map.Bits[low >> 6] |= uint64_t{1} << (low & 63);
            map.Full[low] = *address;
            map.Low.push_back(low);
        }
        std::sort(map.Low.begin(), map.Low.end());
        map.Least = map.Low.size() <= mostDistinct ? leastOf(map.Low.size()) : 0;
        if (map.Least == 0)
            continue;
        least = std::min(least, map.Least);
        window = std::max(window, facts.Summary[map.MapIndex].Span[kWidth]);
        alignment = std::min(alignment, facts.Summary[map.MapIndex].Alignment);
    }
    std::erase_if(maps, [](const TRunMap& map) { return map.Least == 0; });
    if (maps.empty())
        return {};
    // Chains long enough that random bytes give few: two values lie close
    // with the chance of the distances that pass.
    const double pass = 2.0 * std::floor(window / alignment) / kValueCount;
    while (least <= kMostTableRun &&
           static_cast<double>(size) * std::pow(pass, least - 1) > kChainBudget)
        ++least;
    if (least > kMostTableRun)
        return {};

    std::vector<TChainRule> rules;
    for (bool motorola : {false, true})
        for (int32_t step : kRunTableSteps)
            rules.push_back({motorola, step, window, alignment, least, trials});
    std::vector<std::vector<TRunTable>> each(rules.size());
    ForEachOnCores(rules.size(), [&](size_t k) {
        const TChainRule& rule = rules[k];
        std::vector<TChain> chains = FindChains(facts, rule);
        std::stable_sort(chains.begin(), chains.end(),
                         [](const TChain& a, const TChain& b) { return a.Entries > b.Entries; });
        if (chains.size() > kMostChains)
            chains.resize(kMostChains);
        for (const TChain& chain : chains)
            for (const TRunMap& map : maps)
                if (!facts.Stop())
                    VoteChain(facts, chain, rule, map, each[k]);
    });
    // Each encoding once, by its longest run.
    std::vector<TRunTable> found;
    for (const std::vector<TRunTable>& tables : each)
        for (const TRunTable& table : tables) {
            const auto same = std::find_if(found.begin(), found.end(), [&](const TRunTable& t) {
                return t.Family.Motorola == table.Family.Motorola &&
                       t.Family.MapIndex == table.Family.MapIndex &&
                       t.Reference == table.Reference && t.Step == table.Step &&
                       t.Phase == table.Phase;
            });
            if (same == found.end())
                found.push_back(table);
            else if (table.Longest > same->Longest)
                *same = table;
        }
    return found;
}

bool LiesInTable(const std::vector<uint32_t>& inRuns, const TGuessCounted& table,
                 const TGuessShare& share) {
    const std::vector<uint32_t>& entries = table.Positions;
    if (entries.empty() || inRuns.empty())
        return false;
    size_t inside = 0;
    for (uint32_t position : inRuns) {
        // The last entry at or before the position.
        const auto after = std::upper_bound(entries.begin(), entries.end(), position);
        inside += after != entries.begin() && position - *(after - 1) < table.Candidate.PtrSize;
    }
    return share.ReachedBy(inside, inRuns.size());
}
