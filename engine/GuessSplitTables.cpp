#include "engine/GuessSplitTables.h"

#include "engine/GuessCodeForms.h"
#include "engine/GuessParallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kValueCount = 1u << 16;

// One map's tables, with the placements looked at.
struct TMapTables {
    std::vector<TSplitProposal> Tables;
    double Placements = 0;
};

TMapTables FindMapTables(const TGuessFacts& facts, int m) {
    TMapTables found;
    std::vector<bool> isString(kValueCount, false);
    std::vector<uint32_t> full(kValueCount, 0);
    std::vector<uint32_t> lows;
    for (uint32_t address : MapStrings(facts.Strings, facts.MappingOf(m)).Address) {
        const uint32_t low = address & 0xFFFF;
        if (!isString[low]) {
            isString[low] = true;
            full[low] = address;
            lows.push_back(low);
        }
    }
    // The entries' high bytes lie as close together as the strings' addresses.
    const uint32_t near = (facts.Summary[m].Span[2] >> 8) + 1;
    if (lows.size() < 2 || lows.size() > kMostSplitStrings || near > kMostSplitHighs)
        return found;
    // Whatever the reference, entries differ as the addresses they point at do.
    std::vector<bool> isDifference(kValueCount, false);
    for (uint32_t a : lows)
        for (uint32_t b : lows)
            isDifference[(a - b) & 0xFFFF] = a != b;
    // Where most differences are some two strings', the runs of them tell
    // nothing and come everywhere.
    if (std::count(isDifference.begin(), isDifference.end(), true) > kMostSplitDifferences)
        return found;
    // Strings below each 16-bit value, for the strings a high byte can reach.
    std::vector<uint32_t> below(kValueCount + 1, 0);
    for (uint32_t v = 0; v < kValueCount; ++v)
        below[v + 1] = below[v] + isString[v];
    const auto under = [&](uint32_t from) { // strings in [from, from + 256), modulo 2^16
        from &= 0xFFFF;
        const uint32_t to = from + 256;
        return to <= kValueCount ? below[to] - below[from]
                                 : below[kValueCount] - below[from] + below[to - kValueCount];
    };
    const uint8_t* bytes = facts.Data.PtrBlock;
    const int64_t size = facts.Data.PtrBlockSize;
    const auto value = [&](int64_t q, int64_t n) {
        return bytes[q - n] | static_cast<uint32_t>(bytes[q]) << 8;
    };
    const double log10Strings = std::log10(static_cast<double>(lows.size()));
    // Runs of bytes each as close to the last as the strings' high bytes
    // are: a high table lies in one.
    for (int64_t s = 0; s < size;) {
        int64_t e = s + 1;
        while (e < size && static_cast<uint32_t>(std::abs(static_cast<int8_t>(
                               static_cast<uint8_t>(bytes[e] - bytes[e - 1])))) <= near)
            ++e;
        // A fill: where a pair and the one before it both lie in the same
        // byte repeated, they differ by 0, which no two strings do.
        std::vector<std::pair<int64_t, int64_t>> fills;
        for (int64_t f = s; f < e;) {
            int64_t g = f + 1;
            while (g < e && bytes[g] == bytes[f])
                ++g;
            if (g - f > 2 * kMostSplitEntries)
                fills.emplace_back(f, g);
            f = g;
        }
        for (int64_t n = kLeastSplitEntries; n <= std::min(e - s, kMostSplitEntries); ++n) {
            const int64_t first = std::max(s, n);
            if (first + n > e)
                continue;
            found.Placements += static_cast<double>(e - first - n + 1);
            // Runs of entries at distance n whose each next differs from the
            // last as two strings' addresses do: a table starts where one does.
            int64_t runStart = first;
            size_t fill = 0;
            for (int64_t q = first + 1; q <= e; ++q) {
                while (fill < fills.size() && fills[fill].second <= q)
                    ++fill;
                const bool inFill = fill < fills.size() && q - 1 - n >= fills[fill].first;
                if (!inFill && q < e && isDifference[(value(q, n) - value(q - 1, n)) & 0xFFFF])
                    continue;
                const int64_t h = runStart;
                const int64_t entries = q - h;
                runStart = q;
                // Every later pair of the fill breaks the run as this one does.
                if (inFill)
                    runStart = q = fills[fill].second - 1;
                if (entries < n)
                    continue;
                // The reference that the first entry's string gives, for
                // each string it could be, until every entry points at one.
                for (uint32_t a : lows) {
                    const uint32_t reference = (a - value(h, n)) & 0xFFFF;
                    int64_t i = 1;
                    while (i < n && isString[(value(h + i, n) + reference) & 0xFFFF])
                        ++i;
                    if (i < n)
                        continue;
                    TSplitProposal table;
                    table.MapIndex = m;
                    table.Low = h - n;
                    table.Entries = n;
                    table.Target = full[a];
                    table.Reference = reference;
                    // Random low bytes under these high bytes: each entry
                    // after the first among the strings its high byte reaches.
                    table.Log10Chance = log10Strings;
                    bool oneHigh = true;
                    for (int64_t k = 1; k < n; ++k) {
                        oneHigh = oneHigh && bytes[h + k] == bytes[h];
                        table.Log10Chance += std::log10(
                            under((static_cast<uint32_t>(bytes[h + k]) << 8) + reference) / 256.0);
                    }
                    // High bytes all one value are a fill as often as a
                    // table: only every string they reach is a table.
                    std::vector<uint32_t> pointed;
                    for (int64_t k = 0; k < n; ++k)
                        pointed.push_back((value(h + k, n) + reference) & 0xFFFF);
                    std::sort(pointed.begin(), pointed.end());
                    pointed.erase(std::unique(pointed.begin(), pointed.end()), pointed.end());
                    if (!oneHigh ||
                        pointed.size() == under((static_cast<uint32_t>(bytes[h]) << 8) + reference))
                        found.Tables.push_back(table);
                    break;
                }
            }
        }
        s = e;
    }
    return found;
}

} // namespace

std::vector<TSplitProposal> ProposeSplitTables(const TGuessFacts& facts) {
    std::vector<TSplitProposal> proposals;
    const std::vector<int> maps = CodeFormMaps(facts);
    if (maps.empty())
        return proposals;
    std::vector<TMapTables> each(maps.size());
    ForEachOnCores(maps.size(), [&](size_t k) {
        if (!facts.Stop())
            each[k] = FindMapTables(facts, maps[k]);
    });
    double placements = 0;
    for (const TMapTables& tables : each)
        placements += tables.Placements;
    if (placements <= 0)
        return proposals;
    const double most = std::log10(facts.Settings.FalseAlarm) - std::log10(placements);
    for (TMapTables& tables : each) {
        std::erase_if(tables.Tables, [&](const TSplitProposal& t) { return t.Log10Chance > most; });
        std::stable_sort(tables.Tables.begin(), tables.Tables.end(),
                         [](const TSplitProposal& a, const TSplitProposal& b) {
                             return a.Log10Chance < b.Log10Chance;
                         });
        std::vector<TSplitProposal> kept;
        for (const TSplitProposal& t : tables.Tables)
            if (std::none_of(kept.begin(), kept.end(), [&](const TSplitProposal& k) {
                    return t.Low < k.Low + 2 * k.Entries && k.Low < t.Low + 2 * t.Entries;
                }))
                kept.push_back(t);
        proposals.insert(proposals.end(), kept.begin(), kept.end());
    }
    return proposals;
}
