#include "engine/EncodingGuess.h"

#include "engine/GuessLinks.h"
#include "engine/GuessValues.h"
#include "engine/PointerScan.h"
#include "engine/StringStarts.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// How the guess works. A pointer at position p with value x (its bytes in the
// encoding's byte order) points at a string whose address is A exactly when
// the reference is R = A - x modulo 2^(8 * width). Counting R over every
// (string, position) pair is out of reach for a large block, so the guess
// narrows the pairs down in three steps and then counts exactly:
//  1. Values. Per width and byte order, the distinct values of the block that
//     can be pointers into the text: all of them for a small block or a narrow
//     width; in a large block those whose neighbours a few entries away hold
//     values no farther apart than the text's addresses are (a table keeps its
//     pointers together, random bytes almost never do).
//  2. Votes. Per map, a sample of string addresses (anchors) against those
//     values: every pair votes for its R; the references that many anchors
//     agree on are scored on a larger sample.
//  3. Counting. The best-scored references, and the narrower encodings they
//     imply (the low bytes of a pointer are a pointer too), are counted
//     exactly over the whole block, at every step, as the search would find
//     them; the step that explains most above chance is kept.
// Families that cannot rise above chance at all (a 2-byte value in a block
// of millions of bytes matches every string) are left out from the start.
// Two kinds of false friends are weeded out on the way: echoes (a reference
// a few strings off the right one, or a map that agrees with it over part
// of the text, pairs strings with their neighbours' pointers) and crowds
// (values that fill a range, such as small numbers or opcodes, give every
// reference near them hits); see DropEchoes, IsEcho and DropCrowded.

namespace {

constexpr std::array<TAddressMap, 6> GuessMaps = {TAddressMap::Linear,  TAddressMap::LoROM,
                                                  TAddressMap::HiROM,   TAddressMap::ExLoROM,
                                                  TAddressMap::ExHiROM, TAddressMap::GameBoy};
constexpr std::array<int32_t, 4> Steps = {1, 2, 4, 8};
constexpr int StepCount = 4;

// Bounds of the narrowing steps: anchor pairs voted per family, references
// scored per family, addresses they are scored on, encodings counted exactly.
constexpr int64_t AllPositionsLimit = int64_t{1} << 18;
constexpr int64_t PairBudget = int64_t{1} << 18;
constexpr size_t ReferencesPerFamily = 64;
constexpr size_t ProposalsPerFamily = 8;
constexpr size_t ScoreSample = 1024;
constexpr size_t MaxCounted = 48;
constexpr size_t BatchSize = 16;
constexpr size_t MaxHitPositions = size_t{1} << 18;

// Probability, over all references, steps and byte orders of one width,
// that random bytes give a candidate at or above the threshold.
constexpr double FalseAlarm = 1e-3;

int64_t PositionsAtStep(int64_t size, int width, int step) {
    const int64_t reach = std::max(step, width);
    return size < reach ? 0 : (size - reach) / step + 1;
}

uint64_t Mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// The smallest count of strings that random bytes reach with probability
// below FalseAlarm / trials: X ~ Binomial(strings, q), the tail summed as the
// geometric series its terms decrease faster than above the mean.
int64_t ThresholdOf(int64_t strings, double q, double trials) {
    if (strings <= 0 || q >= 1.0)
        return strings + 1;
    if (q <= 0.0)
        return 1;
    const double n = static_cast<double>(strings);
    const double logLimit = std::log(FalseAlarm / trials);
    auto logTail = [&](int64_t k) {
        const double kk = static_cast<double>(k);
        const double logTerm = std::lgamma(n + 1) - std::lgamma(kk + 1) - std::lgamma(n - kk + 1) +
                               kk * std::log(q) + (n - kk) * std::log1p(-q);
        const double ratio = (n - kk) * q / ((kk + 1) * (1 - q));
        return ratio < 1 ? logTerm - std::log1p(-ratio) : 0.0;
    };
    int64_t low = static_cast<int64_t>(std::ceil(n * q)) + 1, high = strings;
    if (low > high || logTail(high) > logLimit)
        return strings + 1;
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
    // References of the width, both byte orders, four steps.
    return std::ldexp(1.0, 8 * width) * 2 * StepCount;
}

struct TStrings {
    std::vector<uint32_t> TextIndex; // of every string start, in walk order
    uint64_t TextOffset = 0;
};

// The addresses of the string starts under one map: those with an address.
struct TMapped {
    std::vector<uint32_t> Address;
    std::vector<uint32_t> Index; // position in TStrings::TextIndex
};

TMapped MapStrings(const TStrings& strings, const TAddressMapping& mapping) {
    TMapped mapped;
    mapped.Address.reserve(strings.TextIndex.size());
    mapped.Index.reserve(strings.TextIndex.size());
    for (size_t k = 0; k < strings.TextIndex.size(); ++k) {
        const std::optional<uint32_t> address =
            MapAddress(mapping, strings.TextOffset + strings.TextIndex[k]);
        if (address) {
            mapped.Address.push_back(*address);
            mapped.Index.push_back(static_cast<uint32_t>(k));
        }
    }
    return mapped;
}

// What the pre-pass learns of one map without keeping its addresses.
struct TMapSummary {
    int64_t Strings = 0; // string starts with an address
    bool LeftOut =
        false; // repeats an earlier map (plus a constant), or the text lies beyond its images
    std::array<uint32_t, 5> Span{}; // per width: max - min of the addresses' low bytes
    uint32_t Alignment = 16;        // largest power of two up to 16 dividing all differences
    uint32_t FirstAddress = 0;
};

// The exact hits of one encoding at every step.
struct TExact {
    std::array<int64_t, StepCount> Strings{};
    std::array<int64_t, StepCount> Pointers{};
    std::array<uint64_t, StepCount> Hash{};
    std::array<uint32_t, StepCount> FirstString{}; // lowest string index with a pointer
    bool Unaligned = false;                        // steps 1 and 2 were counted
    std::vector<uint32_t> Positions;               // of the hits at any step, ascending
    bool AllPositions = true;                      // false: only the first MaxHitPositions
};

// Counts several encodings of one width and byte order in the same scans of
// the block: each encoding's string starts as pointer values (in the
// encoding's byte order), all in one sorted table behind two bit filters.
class TExactCounter {
public:
    TExactCounter(int width, bool motorola) : Width(width), Motorola(motorola) {}

    // Adds the encoding of `mapped` with `reference`; its results are
    // Result(number of encodings added before it).
    // The positions in `mapped` ordered by the addresses' low Width bytes:
    // what Add needs, the same for every reference.
    std::vector<uint32_t> OrderOf(const TMapped& mapped) const {
        const uint32_t mask = MaskOfWidth(Width);
        std::vector<uint32_t> order(mapped.Address.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = static_cast<uint32_t>(k);
        if (!std::is_sorted(mapped.Address.begin(), mapped.Address.end(),
                            [mask](uint32_t a, uint32_t b) { return (a & mask) < (b & mask); }))
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                return (mapped.Address[a] & mask) < (mapped.Address[b] & mask);
            });
        return order;
    }

    // Returns the encoding's number, its place in what Results gives. Only
    // with `keepPositions` do its Results have the hits' positions.
    size_t Add(const TMapped& mapped, const std::vector<uint32_t>& order, uint32_t reference,
               bool keepPositions = true) {
        const uint32_t mask = MaskOfWidth(Width);
        const auto id = static_cast<uint32_t>(Pointers.size());
        Pointers.emplace_back();
        Hash.emplace_back();
        HitPositions.emplace_back();
        KeepsPositions.push_back(keepPositions);
        // Subtracting the reference rotates the ordered values: they rise
        // from where the subtraction wraps, to the end and on from the start.
        size_t wrap = 0;
        for (size_t k = 1; k < order.size() && wrap == 0; ++k)
            if (((mapped.Address[order[k]] - reference) & mask) <
                ((mapped.Address[order[k - 1]] - reference) & mask))
                wrap = k;
        RunStarts.push_back(Pending.size());
        for (size_t n = 0; n < order.size(); ++n) {
            const uint32_t k = order[(wrap + n) % order.size()];
            const uint32_t value = (mapped.Address[k] - reference) & mask;
            const uint32_t index = mapped.Index[k];
            if (n == 0 || Pending.back().Value != value)
                Pending.push_back({value, id, 0, 0, index, 0});
            TEntry& entry = Pending.back();
            ++entry.Count;
            entry.StringHash += Mix(index);
            entry.First = std::min(entry.First, index);
        }
        return id;
    }

    size_t Add(const TMapped& mapped, uint32_t reference) {
        return Add(mapped, OrderOf(mapped), reference);
    }

    // Positions that are multiples of 4 (all that steps 4 and 8 examine), or
    // all the others (which steps 1 and 2 add).
    void Scan(const uint8_t* block, int64_t size, bool aligned) {
        Prepare();
        switch (Width * 2 + Motorola) {
        case 2:
        case 3:
            return ScanWith<1, false>(block, size, aligned);
        case 4:
            return ScanWith<2, false>(block, size, aligned);
        case 5:
            return ScanWith<2, true>(block, size, aligned);
        case 6:
            return ScanWith<3, false>(block, size, aligned);
        case 7:
            return ScanWith<3, true>(block, size, aligned);
        case 8:
            return ScanWith<4, false>(block, size, aligned);
        default:
            return ScanWith<4, true>(block, size, aligned);
        }
    }

    // The counts of every encoding, in the order they were added.
    std::vector<TExact> Results(bool unaligned) const {
        std::vector<TExact> results(Pointers.size());
        for (size_t id = 0; id < results.size(); ++id) {
            results[id].Unaligned = unaligned;
            results[id].FirstString.fill(std::numeric_limits<uint32_t>::max());
            results[id].Pointers = Pointers[id];
            results[id].Hash = Hash[id];
            results[id].Positions = HitPositions[id];
            std::sort(results[id].Positions.begin(), results[id].Positions.end());
            results[id].AllPositions =
                KeepsPositions[id] && results[id].Positions.size() < MaxHitPositions;
        }
        for (const TEntry& entry : Entries)
            for (int s = 0; s < StepCount; ++s)
                if (entry.Flags & (1u << s)) {
                    TExact& exact = results[entry.Id];
                    exact.Strings[s] += entry.Count;
                    exact.FirstString[s] = std::min(exact.FirstString[s], entry.First);
                }
        return results;
    }

private:
    struct TEntry {
        uint32_t Value;
        uint32_t Id;
        uint32_t Count;
        uint64_t StringHash;
        uint32_t First;
        uint8_t Flags; // bit s: pointed at by a position that the step Steps[s] examines
    };

    void Prepare() {
        if (Pending.empty())
            return;
        // Every Add left a sorted run: merged in pairs, by value, then encoding.
        std::vector<size_t> runs;
        if (!Entries.empty())
            runs.push_back(0);
        for (size_t start : RunStarts)
            runs.push_back(Entries.size() + start);
        Entries.insert(Entries.end(), Pending.begin(), Pending.end());
        Pending.clear();
        RunStarts.clear();
        runs.push_back(Entries.size());
        const auto less = [](const TEntry& a, const TEntry& b) {
            return a.Value != b.Value ? a.Value < b.Value : a.Id < b.Id;
        };
        while (runs.size() > 2) {
            std::vector<size_t> merged;
            for (size_t k = 0; k + 2 < runs.size(); k += 2) {
                std::inplace_merge(Entries.begin() + static_cast<ptrdiff_t>(runs[k]),
                                   Entries.begin() + static_cast<ptrdiff_t>(runs[k + 1]),
                                   Entries.begin() + static_cast<ptrdiff_t>(runs[k + 2]), less);
                merged.push_back(runs[k]);
            }
            if (runs.size() % 2 == 0)
                merged.push_back(runs[runs.size() - 2]);
            merged.push_back(runs.back());
            runs = std::move(merged);
        }
        Values.clear();
        for (const TEntry& entry : Entries)
            Values.push_back(entry.Value);
        if (Width <= 2) {
            Direct.assign((size_t{1} << (8 * Width)) + 1, 0);
            for (uint32_t value : Values)
                ++Direct[value + 1];
            for (size_t k = 1; k < Direct.size(); ++k)
                Direct[k] += Direct[k - 1]; // Direct[v]: first entry of v
            return;
        }
        // Pointers into one text have values close together. When all lie in
        // a short stretch of values (the largest gap between two, taken
        // around the circle of the width, leaves few), a bit for each value
        // of it answers exactly; otherwise the first test is on the most
        // significant 12 bits, a table that stays in cache.
        const uint32_t mask = MaskOfWidth(Width);
        uint32_t gapEnd = Values.front(), gap = (Values.front() - Values.back()) & mask;
        for (size_t k = 1; k < Values.size(); ++k)
            if (Values[k] - Values[k - 1] > gap) {
                gap = Values[k] - Values[k - 1];
                gapEnd = Values[k];
            }
        WindowBits.clear();
        WindowStart = gapEnd;
        WindowSpan = (0u - gap) & mask; // last offset in the stretch
        if (Values.size() > 1 && WindowSpan < (uint32_t{1} << 23)) {
            WindowBits.assign(WindowSpan / 64 + 1, 0);
            for (uint32_t value : Values) {
                const uint32_t at = (value - WindowStart) & mask;
                WindowBits[at >> 6] |= uint64_t{1} << (at & 63);
            }
            // The bits ranked: a value's entries without a search of Values,
            // whose misses of the cache cost more than the whole scan.
            WindowRank.assign(WindowBits.size(), 0);
            uint32_t ranked = 0;
            for (size_t w = 0; w < WindowBits.size(); ++w) {
                WindowRank[w] = ranked;
                ranked += static_cast<uint32_t>(__builtin_popcountll(WindowBits[w]));
            }
            WindowEntries.assign(ranked, {0, 0});
            for (size_t k = 0; k < Values.size();) {
                size_t end = k + 1;
                while (end < Values.size() && Values[end] == Values[k])
                    ++end;
                WindowEntries[WindowIndex((Values[k] - WindowStart) & mask)] = {
                    static_cast<uint32_t>(k), static_cast<uint32_t>(end)};
                k = end;
            }
        }
        CoarseShift = 8 * Width - 12;
        Coarse.assign(4096, 0);
        for (uint32_t value : Values)
            Coarse[value >> CoarseShift] = 1;
        FilterBits = 12;
        while (FilterBits < 27 && (size_t{1} << FilterBits) < 16 * Values.size())
            ++FilterBits;
        Filter.assign((size_t{1} << FilterBits) / 64, 0);
        for (uint32_t value : Values) {
            const uint32_t slot = FilterSlot(value);
            Filter[slot >> 6] |= uint64_t{1} << (slot & 63);
        }
    }

    // The place among the window's values of the one at offset `at`, whose bit is set.
    uint32_t WindowIndex(uint32_t at) const {
        const uint64_t below = WindowBits[at >> 6] & ((uint64_t{1} << (at & 63)) - 1);
        return WindowRank[at >> 6] + static_cast<uint32_t>(__builtin_popcountll(below));
    }

    uint32_t FilterSlot(uint32_t value) const {
        return static_cast<uint32_t>(value * 0x9E3779B1u) >> (32 - FilterBits);
    }

    // The loop over the positions, with the width and byte order fixed:
    // almost every value fails the first test, which stays in cache.
    template <int W, bool M>
    void ScanWith(const uint8_t* block, int64_t size, bool aligned) {
        const int64_t last = size - W;
        const uint8_t* coarse = Coarse.data();
        const int shift = CoarseShift;
        const bool direct = !Direct.empty();
        const bool window = !WindowBits.empty();
        const uint64_t* bits = WindowBits.data();
        const uint32_t start = WindowStart, span = WindowSpan, mask = MaskOfWidth(W);
        auto probe = [&](int64_t i) {
            const uint32_t value = ValueAt(block + i, W, M);
            if (direct) {
                if (Direct[value] == Direct[value + 1])
                    return;
            } else if (window) {
                const uint32_t at = (value - start) & mask;
                if (at > span || !((bits[at >> 6] >> (at & 63)) & 1))
                    return;
            } else if (coarse[value >> shift] == 0) {
                return;
            }
            Test(size, i, value);
        };
        int64_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (W >= 3) {
            // Sixteen positions at a time: a value outside the stretch of
            // values that Prepare found is no pointer, and most are.
            const __m128i startV = _mm_set1_epi32(static_cast<int>(start));
            const __m128i maskV = _mm_set1_epi32(static_cast<int>(mask));
            const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
            const __m128i spanV = _mm_set1_epi32(static_cast<int>(span ^ 0x80000000u));
            const __m128i high = _mm_set1_epi32(0xFF00);
            // Lane j of a load at i + k is position i + 4 * j + k.
            static constexpr std::array<uint32_t, 16> SpreadLanes = {
                0x0000, 0x0001, 0x0010, 0x0011, 0x0100, 0x0101, 0x0110, 0x0111,
                0x1000, 0x1001, 0x1010, 0x1011, 0x1100, 0x1101, 0x1110, 0x1111};
            const int kFirst = aligned ? 0 : 1, kEnd = aligned ? 1 : 4;
            for (; i + 19 <= size; i += 16) {
                uint32_t passed = 0; // bit k: position i + k may hold a pointer
                for (int k = kFirst; k < kEnd; ++k) {
                    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + k));
                    if constexpr (M) {
                        v = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(v, 24),
                                                      _mm_slli_epi32(_mm_and_si128(v, high), 8)),
                                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 8), high),
                                                      _mm_srli_epi32(v, 24)));
                        if constexpr (W == 3)
                            v = _mm_srli_epi32(v, 8);
                    }
                    const __m128i at = _mm_and_si128(_mm_sub_epi32(v, startV), maskV);
                    const __m128i outside = _mm_cmpgt_epi32(_mm_xor_si128(at, bias), spanV);
                    const auto inside =
                        static_cast<uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(outside)) & 0xF);
                    passed |= SpreadLanes[inside] << k;
                }
                while (passed != 0) {
                    probe(i + __builtin_ctz(passed));
                    passed &= passed - 1;
                }
            }
        }
#endif
        for (; i <= last; i += 1) {
            if ((i & 3) == 0 ? !aligned : aligned)
                continue;
            probe(i);
        }
    }

    void Test(int64_t size, int64_t i, uint32_t value) {
        size_t first, end;
        if (!Direct.empty()) {
            first = Direct[value];
            end = Direct[value + 1];
        } else if (!WindowBits.empty()) {
            // ScanWith found the value's bit set.
            const std::array<uint32_t, 2> range =
                WindowEntries[WindowIndex((value - WindowStart) & MaskOfWidth(Width))];
            first = range[0];
            end = range[1];
        } else {
            const uint32_t slot = FilterSlot(value);
            if (WindowBits.empty() && !(Filter[slot >> 6] & (uint64_t{1} << (slot & 63))))
                return;
            const auto range = std::equal_range(Values.begin(), Values.end(), value);
            if (range.first == range.second)
                return;
            first = static_cast<size_t>(range.first - Values.begin());
            end = static_cast<size_t>(range.second - Values.begin());
        }
        for (size_t k = first; k < end; ++k) {
            std::vector<uint32_t>& positions = HitPositions[Entries[k].Id];
            if (KeepsPositions[Entries[k].Id] && positions.size() < MaxHitPositions)
                positions.push_back(static_cast<uint32_t>(i));
        }
        for (int s = 0; s < StepCount; ++s) {
            const int step = Steps[s];
            if (i % step != 0 || i + std::max(step, Width) > size)
                continue;
            for (size_t k = first; k < end; ++k) {
                TEntry& entry = Entries[k];
                entry.Flags |= static_cast<uint8_t>(1u << s);
                Pointers[entry.Id][s] += entry.Count;
                Hash[entry.Id][s] += Mix(static_cast<uint64_t>(i) + 1) * (entry.StringHash | 1);
            }
        }
    }

    int Width;
    bool Motorola;
    std::vector<TEntry> Pending;
    std::vector<size_t> RunStarts;    // where each Add's run begins in Pending
    std::vector<TEntry> Entries;      // by value, then encoding
    std::vector<uint32_t> Values;     // Entries' values, for the search
    std::vector<size_t> Direct;       // width 1 and 2: entries of each value
    std::vector<uint8_t> Coarse;      // per value of the top 12 bits: 1 when any value has them
    std::vector<uint64_t> WindowBits; // bit k: WindowStart + k is a value; empty: not used
    std::vector<uint32_t> WindowRank; // set bits in the words of WindowBits before each
    std::vector<std::array<uint32_t, 2>> WindowEntries; // per set bit: its entries, first and end
    uint32_t WindowStart = 0;
    uint32_t WindowSpan = 0;
    int CoarseShift = 0;
    std::vector<uint64_t> Filter;
    int FilterBits = 0;
    std::vector<std::array<int64_t, StepCount>> Pointers;
    std::vector<std::array<uint64_t, StepCount>> Hash;
    std::vector<std::vector<uint32_t>> HitPositions;
    std::vector<bool> KeepsPositions;
};

// Bit r: a position that is r modulo 8; which residues each step examines.
constexpr std::array<uint8_t, StepCount> StepResidues = {0xFF, 0x55, 0x11, 0x01};

void SortUnique(std::vector<uint32_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

TValues AllValues(const uint8_t* block, int64_t size, int width, bool motorola) {
    TValues values;
    values.Searched = true;
    if (width <= 2) {
        values.Dense.assign(size_t{1} << (8 * width), 0);
        for (int64_t i = 0; i + width <= size; ++i)
            values.Dense[ValueAt(block + i, width, motorola)] |=
                static_cast<uint8_t>(1u << (i & 7));
        for (uint32_t value = 0; value <= MaskOfWidth(width); ++value)
            if (values.Dense[value] != 0) {
                values.Sorted.push_back(value);
                values.Residues.push_back(values.Dense[value]);
            }
        return values;
    }
    std::vector<uint64_t> items;
    items.reserve(static_cast<size_t>(std::max<int64_t>(0, size)));
    for (int64_t i = 0; i + width <= size; ++i)
        items.push_back(ValueItem(ValueAt(block + i, width, motorola), i));
    values.Assign(items);
    return values;
}

// Counts of references, keyed by the reference: collected, then sorted by
// radix and counted in runs, which beats a hash table of votes scattered
// over memory.
class TVotes {
public:
    explicit TVotes(int64_t pairs) { Pending.reserve(static_cast<size_t>(pairs)); }
    void Add(uint32_t key) { Pending.push_back(key); }
    // Call once after the last Add.
    void Finish() {
        std::vector<uint32_t> other(Pending.size());
        for (int shift = 0; shift < 32; shift += 16) {
            std::vector<size_t> start(65537, 0);
            for (uint32_t key : Pending)
                ++start[((key >> shift) & 0xFFFF) + 1];
            for (size_t k = 1; k < start.size(); ++k)
                start[k] += start[k - 1];
            for (uint32_t key : Pending)
                other[start[(key >> shift) & 0xFFFF]++] = key;
            Pending.swap(other);
        }
        for (size_t k = 0; k < Pending.size(); ++k) {
            if (k == 0 || Pending[k] != Pending[k - 1]) {
                Keys.push_back(Pending[k]);
                Counts.push_back(0);
            }
            ++Counts.back();
        }
        Pending = {};
    }
    uint32_t Get(uint32_t key) const {
        const auto at = std::lower_bound(Keys.begin(), Keys.end(), key);
        return at != Keys.end() && *at == key ? Counts[static_cast<size_t>(at - Keys.begin())] : 0;
    }
    // The `count` references with the most votes (at least `least`).
    std::vector<uint32_t> Best(size_t count, uint32_t least) const {
        std::vector<std::pair<uint32_t, uint32_t>> best; // votes, key
        for (size_t k = 0; k < Keys.size(); ++k)
            if (Counts[k] >= least)
                best.emplace_back(Counts[k], Keys[k]);
        const size_t keep = std::min(count, best.size());
        std::partial_sort(best.begin(), best.begin() + keep, best.end(),
                          [](const auto& a, const auto& b) {
                              return a.first != b.first ? a.first > b.first : a.second < b.second;
                          });
        std::vector<uint32_t> keys;
        for (size_t k = 0; k < keep; ++k)
            keys.push_back(best[k].second);
        return keys;
    }

private:
    std::vector<uint32_t> Pending;
    std::vector<uint32_t> Keys; // ascending
    std::vector<uint32_t> Counts;
};

// `count` elements of `from`, evenly spread over it.
std::vector<uint32_t> Spread(const std::vector<uint32_t>& from, size_t count) {
    if (from.size() <= count)
        return from;
    std::vector<uint32_t> picked;
    picked.reserve(count);
    for (size_t k = 0; k < count; ++k)
        picked.push_back(from[k * from.size() / count]);
    return picked;
}

struct TFamily {
    int Width = 4;
    bool Motorola = false;
    int MapIndex = 0;
};

struct TProposal {
    TFamily Family;
    uint32_t Reference = 0;                     // below 2^(8 * width)
    double Estimate = 0;                        // strings with a pointer, estimated, at step 1
    std::vector<uint32_t> SampleHits;           // the values that gave the estimate
    std::array<double, StepCount> EstimateAt{}; // the estimate at each step
    double Lead = 0; // the best step's estimate above chance and above references next to it
};

struct TCounted {
    TGuessCandidate Candidate;
    uint32_t ReferenceLow = 0; // the reference below 2^(8 * width)
    int64_t Near = 0;          // the most strings a reference next to this one gives at its step
    double Excess = 0;
    uint64_t Hash = 0;
    std::vector<uint32_t> Positions; // of the hits at the chosen step; empty: too many kept
    uint64_t Examined = 0;
};

// A reference a few strings off pairs strings with their neighbours'
// pointers: an encoding whose hits are mostly (3 in 4) hits of a better one only
// echoes that one's table, unless it reads the low bytes of the same
// pointers (which a narrower width does with the reference's low bytes).
bool IsEcho(const TCounted& echo, const TCounted& better) {
    if (echo.Candidate.Motorola != better.Candidate.Motorola || echo.Positions.empty() ||
        better.Positions.empty())
        return false;
    if (echo.Candidate.PtrSize < better.Candidate.PtrSize &&
        (better.ReferenceLow & MaskOfWidth(echo.Candidate.PtrSize)) == echo.ReferenceLow)
        return false;
    size_t shared = 0;
    for (uint32_t position : echo.Positions)
        shared += std::binary_search(better.Positions.begin(), better.Positions.end(), position);
    return 4 * shared >= 3 * echo.Positions.size();
}

bool Better(const TCounted& a, const TCounted& b) {
    if (a.Excess != b.Excess)
        return a.Excess > b.Excess;
    const bool aLinear = a.Candidate.Map == TAddressMap::Linear;
    const bool bLinear = b.Candidate.Map == TAddressMap::Linear;
    if (aLinear != bLinear)
        return aLinear;
    if (a.Examined != b.Examined)
        return a.Examined < b.Examined;
    if (a.Candidate.Strings == b.Candidate.Strings &&
        a.Candidate.Pointers == b.Candidate.Pointers &&
        a.Candidate.Motorola != b.Candidate.Motorola)
        return !a.Candidate.Motorola;
    if (a.Candidate.PtrSize != b.Candidate.PtrSize)
        return a.Candidate.PtrSize > b.Candidate.PtrSize;
    if (a.Candidate.Map != b.Candidate.Map)
        return a.Candidate.Map < b.Candidate.Map;
    if (a.Candidate.Motorola != b.Candidate.Motorola)
        return !a.Candidate.Motorola;
    return a.Candidate.PtrReference < b.Candidate.PtrReference;
}

class TGuess {
public:
    TGuess(const TSearchData& data, uint32_t fileHeader, const TGuessProgress& progress)
        : Data(data), FileHeader(fileHeader), Progress(progress) {}

    TGuessReport Run(size_t maxCandidates);

private:
    bool Stop() const { return StopRequested; }
    void Report(double done) const {
        if (Progress)
            Progress(std::clamp(done, 0.0, 1.0));
    }
    TAddressMapping MappingOf(int mapIndex) const {
        TAddressMapping mapping;
        mapping.Map = GuessMaps[mapIndex];
        mapping.FileHeader = FileHeader;
        return mapping;
    }
    int64_t ThresholdAt(const TFamily& family, int s) const {
        const int64_t strings = Summary[family.MapIndex].Strings;
        const int64_t positions = PositionsAtStep(Data.PtrBlockSize, family.Width, Steps[s]);
        const double q = strings > 0 ? ChanceOfPointers(1, family.Width, positions) : 0;
        return ThresholdOf(strings, q, TrialsOf(family.Width));
    }
    // For widths 1 and 2, the chance that a string has a pointer when the
    // block's values are taken at random from those of the strings'
    // alignment: structured data crowds the aligned values (offsets,
    // addresses), which random bytes would not. 0 for wider pointers.
    double AlignedChanceOne(const TFamily& family, uint32_t reference, int s) const {
        if (family.Width > 2)
            return 0;
        const uint32_t alignment = Summary[family.MapIndex].Alignment;
        const uint32_t residue =
            (Summary[family.MapIndex].FirstAddress - reference) & (alignment - 1);
        uint32_t count = 0;
        for (uint32_t r = residue; r < 16; r += alignment)
            count += NarrowDistinct[family.Width][family.Motorola][s][r];
        return static_cast<double>(count) / (std::ldexp(1.0, 8 * family.Width) / alignment);
    }
    // The narrow widths' distinct values per step and residue modulo 16.
    void CountNarrowValues();
    // Whether any encoding of the family can count as above chance.
    bool CanRise(const TFamily& family) const {
        for (int s = 0; s < StepCount; ++s)
            if (ThresholdAt(family, s) <= Summary[family.MapIndex].Strings)
                return true;
        return false;
    }

    bool CollectStrings();
    void DropCrowded(std::vector<TCounted>& kept) const;
    void DropEchoes();
    void VerifyBySearch(TGuessCandidate& best) const;
    void Summarise();
    void Propose(const TMapped& mapped, const TFamily& family, const TValues& values);
    std::vector<std::optional<TCounted>> Count(const std::vector<TProposal>& batch);

    const TSearchData& Data;
    uint32_t FileHeader;
    const TGuessProgress& Progress;
    TStrings Strings;
    std::array<TMapSummary, GuessMaps.size()> Summary;
    std::vector<TProposal> Proposals;
    // [width][byte order][step][value modulo 16]: distinct values of widths 1 and 2.
    std::array<std::array<std::array<std::array<uint32_t, 16>, StepCount>, 2>, 3> NarrowDistinct{};
    bool SparseStarts = true; // no string start follows another by one byte
};

bool TGuess::CollectStrings() {
    Strings.TextOffset = static_cast<uint64_t>(Data.TextBlockOffset);
    for (int64_t t = 0; t <= Data.TextBlockSize; t = NextStringStart(Data, t)) {
        if (static_cast<int64_t>(Strings.TextIndex.size()) >= MaxGuessStrings)
            return false;
        Strings.TextIndex.push_back(static_cast<uint32_t>(t));
        if ((Strings.TextIndex.size() & 0xFFFF) == 0) {
            if (Stop())
                return true;
            Report(0.05 * static_cast<double>(t) / (Data.TextBlockSize + 1.0));
        }
    }
    return true;
}

// The largest image each map describes: SNES LoROM and HiROM boards
// address 4 MiB, the extended ones 8 MiB, Game Boy MBC5 512 banks of 16 KiB.
// A text that lies beyond cannot be seen through the map.
uint64_t ImageLimitOf(TAddressMap map) {
    switch (map) {
    case TAddressMap::LoROM:
    case TAddressMap::HiROM:
        return uint64_t{4} << 20;
    case TAddressMap::ExLoROM:
    case TAddressMap::ExHiROM:
    case TAddressMap::GameBoy:
        return uint64_t{8} << 20;
    default:
        return UINT64_MAX;
    }
}

void TGuess::Summarise() {
    const uint64_t lastOffset = Strings.TextOffset + Strings.TextIndex.back();
    for (size_t m = 0; m < GuessMaps.size(); ++m) {
        TMapSummary& summary = Summary[m];
        const TMapped mapped = MapStrings(Strings, MappingOf(static_cast<int>(m)));
        summary.Strings = static_cast<int64_t>(mapped.Address.size());
        if (mapped.Address.empty())
            continue;
        summary.LeftOut = lastOffset >= FileHeader + ImageLimitOf(GuessMaps[m]);
        for (int width = 1; width <= 4; ++width) {
            const uint32_t mask = MaskOfWidth(width);
            uint32_t low = mask, high = 0;
            for (uint32_t address : mapped.Address) {
                low = std::min(low, address & mask);
                high = std::max(high, address & mask);
            }
            summary.Span[width] = high - low;
        }
        summary.FirstAddress = mapped.Address[0];
        uint32_t differences = 0;
        for (uint32_t address : mapped.Address)
            differences |= address - mapped.Address[0];
        summary.Alignment = 16;
        while (summary.Alignment > 1 && (differences & (summary.Alignment - 1)) != 0)
            summary.Alignment /= 2;
        // A map that moves every string by one constant from an earlier map
        // (Linear first) finds what that one finds with another reference.
        for (size_t earlier = 0; earlier < m && !summary.LeftOut; ++earlier) {
            if (Summary[earlier].Strings != summary.Strings || Summary[earlier].LeftOut)
                continue;
            const TMapped other = MapStrings(Strings, MappingOf(static_cast<int>(earlier)));
            const uint32_t shift = mapped.Address[0] - other.Address[0];
            bool same = true;
            for (size_t k = 0; same && k < other.Address.size(); ++k)
                same = mapped.Index[k] == other.Index[k] &&
                       mapped.Address[k] - other.Address[k] == shift;
            summary.LeftOut = same;
        }
    }
}

void TGuess::Propose(const TMapped& mapped, const TFamily& family, const TValues& values) {
    if (!values.Searched || values.Sorted.empty() || mapped.Address.size() < 2)
        return;
    const uint32_t mask = MaskOfWidth(family.Width);
    const int64_t distinct = static_cast<int64_t>(values.Sorted.size());
    // Votes of narrow widths go to a plain array: many more of them fit.
    const int64_t budget = family.Width <= 2 ? 32 * PairBudget : PairBudget;
    const size_t anchorCount = static_cast<size_t>(std::clamp<int64_t>(budget / distinct, 8, 1024));
    const std::vector<uint32_t> anchors = Spread(mapped.Address, anchorCount);
    const int64_t pairs = static_cast<int64_t>(anchors.size()) * distinct;

    // References next to a table's own get few of its votes, while values
    // that crowd a range give all references near them many: the votes
    // that count are those above the most of the neighbours' (see DropCrowded).
    const uint32_t alignment = Summary[family.MapIndex].Alignment;
    std::vector<uint32_t> offsets;
    if (SparseStarts) {
        offsets = {1u, 0u - 1u};
        if (alignment > 1)
            offsets.insert(offsets.end(), {alignment, 0u - alignment});
    }
    std::vector<uint32_t> best;
    if (family.Width <= 2) {
        std::vector<uint32_t> votes(size_t{mask} + 1, 0);
        for (uint32_t anchor : anchors)
            for (uint32_t value : values.Sorted)
                ++votes[(anchor - value) & mask];
        std::vector<int64_t> lead(votes.size());
        for (uint32_t r = 0; r <= mask; ++r) {
            uint32_t near = 0;
            for (uint32_t offset : offsets)
                near = std::max(near, votes[(r + offset) & mask]);
            lead[r] = int64_t{votes[r]} - near;
        }
        std::vector<uint32_t> order(votes.size());
        for (uint32_t r = 0; r <= mask; ++r)
            order[r] = r;
        const size_t keep = std::min(ReferencesPerFamily, order.size());
        std::partial_sort(
            order.begin(), order.begin() + keep, order.end(),
            [&](uint32_t a, uint32_t b) { return lead[a] != lead[b] ? lead[a] > lead[b] : a < b; });
        best.assign(order.begin(), order.begin() + keep);
    } else {
        TVotes votes(pairs);
        for (uint32_t anchor : anchors)
            for (uint32_t value : values.Sorted)
                votes.Add((anchor - value) & mask);
        votes.Finish();
        best = votes.Best(4 * ReferencesPerFamily, anchors.size() >= 2 ? 2 : 1);
        std::vector<std::pair<int64_t, uint32_t>> lead; // lead, reference
        for (uint32_t r : best) {
            uint32_t near = 0;
            for (uint32_t offset : offsets)
                near = std::max(near, votes.Get((r + offset) & mask));
            lead.emplace_back(int64_t{votes.Get(r)} - near, r);
        }
        std::stable_sort(lead.begin(), lead.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        best.clear();
        for (size_t k = 0; k < lead.size() && k < ReferencesPerFamily; ++k)
            best.push_back(lead[k].second);
    }

    const std::vector<uint32_t> sample = Spread(mapped.Address, ScoreSample);
    const double scale = static_cast<double>(mapped.Address.size()) / sample.size();
    // The estimate at each step of `reference`, and the sampled values it hits.
    auto estimate = [&](uint32_t reference, std::vector<uint32_t>* hit) {
        std::array<double, StepCount> at{};
        for (uint32_t address : sample) {
            const uint8_t residues = values.ResiduesOf((address - reference) & mask);
            if (residues == 0)
                continue;
            if (hit)
                hit->push_back((address - reference) & mask);
            for (int s = 0; s < StepCount; ++s)
                at[s] += (residues & StepResidues[s]) != 0 ? scale : 0;
        }
        return at;
    };
    // As DropCrowded does with exact counts: what references next to this
    // one get from the block's values is no more than chance.
    std::array<double, StepCount> chance{};
    for (int s = 0; s < StepCount; ++s)
        chance[s] = ChanceOfPointers(static_cast<int64_t>(mapped.Address.size()),
                                     static_cast<uint8_t>(family.Width),
                                     PositionsAtStep(Data.PtrBlockSize, family.Width, Steps[s]));
    std::array<double, StepCount> least{};
    for (int s = 0; s < StepCount; ++s)
        least[s] = 0.8 * static_cast<double>(ThresholdAt(family, s));
    // Whether the estimate could count as above chance at some step; steps 1
    // and 2 only when it promises more than steps 4 and 8 find beyond its
    // sampling error (as Count decides to scan them).
    auto enough = [&](const TProposal& p) {
        const double n = static_cast<double>(mapped.Address.size());
        const double fraction = std::clamp(p.EstimateAt[0] / n, 0.0, 1.0);
        const double unalignedLeast =
            4 * n * std::sqrt(fraction * (1 - fraction) / ScoreSample) + 2;
        bool any = false;
        for (int s = 0; s < StepCount; ++s)
            any = any || (p.EstimateAt[s] >= least[s] &&
                          (s >= 2 || p.EstimateAt[s] - p.EstimateAt[2] >= unalignedLeast));
        return any;
    };
    std::vector<TProposal> scored;
    for (uint32_t reference : best) {
        TProposal proposal{family, reference, 0, {}, {}, 0};
        proposal.EstimateAt = estimate(reference, &proposal.SampleHits);
        proposal.Estimate = proposal.EstimateAt[0];
        if (proposal.SampleHits.size() < 2 || !enough(proposal))
            continue;
        std::array<double, StepCount> crowd = chance;
        for (uint32_t offset : offsets) {
            const std::array<double, StepCount> near = estimate(reference + offset, nullptr);
            for (int s = 0; s < StepCount; ++s)
                crowd[s] = std::max(crowd[s], near[s]);
        }
        proposal.Lead = -std::numeric_limits<double>::infinity();
        for (int s = 0; s < StepCount; ++s)
            proposal.Lead = std::max(proposal.Lead, proposal.EstimateAt[s] - crowd[s]);
        scored.push_back(std::move(proposal));
    }
    // Shifted references that pair strings with their neighbours' pointers
    // collect votes too; the estimate tells the table's own apart, and such
    // an echo of a better reference (at most the text's span away, with far
    // less of an estimate) is not worth counting. Nor is an estimate well
    // below what could ever count as above chance.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const TProposal& a, const TProposal& b) { return a.Lead > b.Lead; });
    const uint32_t span = Summary[family.MapIndex].Span[family.Width];
    std::vector<TProposal> kept;
    for (const TProposal& p : scored) {
        if (kept.size() >= ProposalsPerFamily)
            break;
        if (p.Lead <= 0)
            continue;
        const bool echo = std::any_of(kept.begin(), kept.end(), [&](const TProposal& k) {
            const uint32_t apart = (p.Reference - k.Reference) & mask;
            return std::min(apart, (0u - apart) & mask) <= span && 2 * p.Estimate < k.Estimate;
        });
        if (!echo)
            kept.push_back(p);
    }
    Proposals.insert(Proposals.end(), kept.begin(), kept.end());
}

std::vector<std::optional<TCounted>> TGuess::Count(const std::vector<TProposal>& batch) {
    // One counter per width and byte order, its encodings in batch order.
    std::vector<std::optional<TCounted>> results(batch.size());
    std::vector<bool> taken(batch.size(), false);
    for (size_t lead = 0; lead < batch.size(); ++lead) {
        if (taken[lead])
            continue;
        const TFamily& group = batch[lead].Family;
        TExactCounter counter(group.Width, group.Motorola);
        std::vector<size_t> members;
        std::vector<int64_t> strings;
        std::vector<size_t> ownId;
        std::vector<std::vector<size_t>> nearIds; // the references next to each (see DropCrowded)
        for (int m = 0; m < static_cast<int>(GuessMaps.size()); ++m) {
            bool any = false;
            for (size_t k = lead; k < batch.size(); ++k)
                any = any ||
                      (!taken[k] && batch[k].Family.Width == group.Width &&
                       batch[k].Family.Motorola == group.Motorola && batch[k].Family.MapIndex == m);
            if (!any)
                continue;
            const TMapped mapped = MapStrings(Strings, MappingOf(m));
            const std::vector<uint32_t> order = counter.OrderOf(mapped);
            const uint32_t alignment = Summary[m].Alignment;
            std::vector<uint32_t> offsets;
            if (SparseStarts) {
                offsets = {1u, 0u - 1u};
                if (alignment > 1)
                    offsets.insert(offsets.end(), {alignment, 0u - alignment});
            }
            for (size_t k = lead; k < batch.size(); ++k) {
                if (taken[k] || batch[k].Family.Width != group.Width ||
                    batch[k].Family.Motorola != group.Motorola || batch[k].Family.MapIndex != m)
                    continue;
                taken[k] = true;
                members.push_back(k);
                strings.push_back(static_cast<int64_t>(mapped.Address.size()));
                ownId.push_back(counter.Add(mapped, order, batch[k].Reference));
                nearIds.emplace_back();
                for (uint32_t offset : offsets)
                    nearIds.back().push_back(
                        counter.Add(mapped, order, batch[k].Reference + offset, false));
            }
        }
        counter.Scan(Data.PtrBlock, Data.PtrBlockSize, true);
        if (Stop())
            return results;
        std::array<double, StepCount> chanceOne{};
        std::array<int64_t, StepCount> positions{};
        for (int s = 0; s < StepCount; ++s) {
            positions[s] = PositionsAtStep(Data.PtrBlockSize, group.Width, Steps[s]);
            chanceOne[s] = ChanceOfPointers(1, static_cast<uint8_t>(group.Width), positions[s]);
        }
        // Steps 1 and 2 add the positions between multiples of 4; they are
        // counted when a small block makes it cheap, or when the estimate
        // promises strings that steps 4 and 8 did not find.
        bool unaligned = PositionsAtStep(Data.PtrBlockSize, group.Width, 1) <= AllPositionsLimit;
        const std::vector<TExact> alignedCounts = counter.Results(false);
        for (size_t j = 0; j < members.size() && !unaligned; ++j) {
            const TExact& exact = alignedCounts[ownId[j]];
            const double found = static_cast<double>(std::max(exact.Strings[2], exact.Strings[3]));
            // Beyond four standard deviations of the estimate's sampling.
            const double n = static_cast<double>(strings[j]);
            const double p = std::clamp(batch[members[j]].Estimate / std::max(n, 1.0), 0.0, 1.0);
            const double spread = n * std::sqrt(p * (1 - p) / ScoreSample);
            unaligned = batch[members[j]].Estimate > found + 4 * spread + 2;
        }
        if (unaligned) {
            counter.Scan(Data.PtrBlock, Data.PtrBlockSize, false);
            if (Stop())
                return results;
        }
        const std::vector<TExact> counts = counter.Results(unaligned);
        for (size_t j = 0; j < members.size(); ++j) {
            const TProposal& proposal = batch[members[j]];
            const TFamily& family = proposal.Family;
            const TExact& exact = counts[ownId[j]];
            int chosen = -1;
            double excess = 0;
            for (int s = StepCount - 1; s >= 0; --s) {
                const double aligned = AlignedChanceOne(family, proposal.Reference, s);
                if ((s < 2 && !unaligned) || exact.Strings[s] < ThresholdAt(family, s) ||
                    exact.Strings[s] <
                        ThresholdOf(strings[j], aligned,
                                    TrialsOf(family.Width) / Summary[family.MapIndex].Alignment))
                    continue;
                // The smaller step examines more positions: it must explain
                // clearly more, not the few strings chance adds there.
                const double e = exact.Strings[s] - strings[j] * std::max(chanceOne[s], aligned);
                const double margin =
                    chosen < 0 ? 0
                               : 2 + 3 * std::sqrt(std::max(
                                             0.0, strings[j] * (chanceOne[s] - chanceOne[chosen])));
                if (chosen < 0 || e > excess + margin) {
                    chosen = s;
                    excess = e;
                }
            }
            if (chosen < 0)
                continue;
            TCounted counted;
            TGuessCandidate& candidate = counted.Candidate;
            candidate.PtrSize = static_cast<uint8_t>(family.Width);
            candidate.Motorola = family.Motorola;
            candidate.Map = GuessMaps[family.MapIndex];
            candidate.PtrStep = Steps[chosen];
            candidate.Strings = exact.Strings[chosen];
            candidate.Pointers = exact.Pointers[chosen];
            candidate.Chance =
                ChanceOfPointers(strings[j], static_cast<uint8_t>(family.Width), positions[chosen]);
            candidate.PtrReference = proposal.Reference;
            if (candidate.Map == TAddressMap::Linear && family.Width < 4) {
                // The file offset minus the value, as for a full-width pointer.
                const uint64_t offset =
                    Strings.TextOffset + Strings.TextIndex[exact.FirstString[chosen]];
                const std::optional<uint32_t> address = MapAddress(MappingOf(0), offset);
                const uint32_t a = address.value_or(0);
                candidate.PtrReference = a - ((a - proposal.Reference) & MaskOfWidth(family.Width));
            }
            counted.ReferenceLow = proposal.Reference;
            for (size_t id : nearIds[j])
                counted.Near = std::max(counted.Near, counts[id].Strings[chosen]);
            counted.Excess = excess;
            counted.Hash = exact.Hash[chosen];
            if (exact.AllPositions)
                for (uint32_t position : exact.Positions)
                    if (position % Steps[chosen] == 0 &&
                        position + std::max(Steps[chosen], family.Width) <= Data.PtrBlockSize)
                        counted.Positions.push_back(position);
            counted.Examined = static_cast<uint64_t>(positions[chosen]);
            results[members[j]] = counted;
        }
    }
    return results;
}

// Counts string starts with a hit and hits, as the search reports them.
class TCountingSink final : public THitSink {
public:
    void Begin(int32_t, uint64_t) override { HitsBefore = Pointers; }
    void Hit(uint64_t, uint32_t) override { ++Pointers; }
    void End(bool) override { Strings += Pointers > HitsBefore; }

    int64_t Strings = 0;
    int64_t Pointers = 0;

private:
    int64_t HitsBefore = 0;
};

// The best candidate as the search itself finds it, which is what the user
// runs next: the counts reported are that search's.
void TGuess::VerifyBySearch(TGuessCandidate& best) const {
    TSearchData data = Data;
    data.PtrSize = best.PtrSize;
    data.Motorola = best.Motorola;
    data.PtrReference = best.PtrReference;
    data.PtrStep = best.PtrStep;
    data.PtrInterval = 0;
    data.AddressMapping = MappingOf(static_cast<int>(
        std::find(GuessMaps.begin(), GuessMaps.end(), best.Map) - GuessMaps.begin()));
    TCountingSink sink;
    WalkText(data, sink);
    best.Strings = sink.Strings;
    best.Pointers = sink.Pointers;
}

// Values that crowd a range (small numbers, opcodes, addresses of other
// data) let every reference near them pair strings with something, more
// than random bytes would. No string start follows another by one byte, so
// the references one unit off find only what the block's values give any
// reference there (and those one alignment off nearly so: few strings are
// that short); a candidate must rise clearly above them too.
void TGuess::DropCrowded(std::vector<TCounted>& kept) const {
    std::vector<TCounted> clear;
    for (TCounted& c : kept) {
        const auto crowd = static_cast<double>(c.Near);
        if (static_cast<double>(c.Candidate.Strings) >= crowd + 3 * std::sqrt(crowd) + 2)
            clear.push_back(std::move(c));
    }
    kept = std::move(clear);
}

// A proposal whose sampled pointer values are mostly pointer values of a
// more promising one of the same width and byte order (under its own map
// and reference) only echoes that one's table: a reference a few strings
// off, or a map that agrees with it over part of the text.
void TGuess::DropEchoes() {
    std::stable_sort(
        Proposals.begin(), Proposals.end(),
        [](const TProposal& a, const TProposal& b) { return a.Estimate > b.Estimate; });
    std::vector<TProposal> kept;
    std::vector<std::vector<uint32_t>> keptValues; // the pointer values of each kept one
    for (TProposal& p : Proposals) {
        bool echo = false;
        for (size_t k = 0; k < kept.size() && !echo; ++k) {
            const TFamily& f = kept[k].Family;
            if (f.Width != p.Family.Width || f.Motorola != p.Family.Motorola)
                continue;
            size_t shared = 0;
            for (uint32_t value : p.SampleHits)
                shared += std::binary_search(keptValues[k].begin(), keptValues[k].end(), value);
            echo = 4 * shared >= 3 * p.SampleHits.size();
        }
        if (echo)
            continue;
        const uint32_t mask = MaskOfWidth(p.Family.Width);
        std::vector<uint32_t> pointerValues;
        for (uint32_t address : MapStrings(Strings, MappingOf(p.Family.MapIndex)).Address)
            pointerValues.push_back((address - p.Reference) & mask);
        SortUnique(pointerValues);
        keptValues.push_back(std::move(pointerValues));
        kept.push_back(std::move(p));
    }
    Proposals = std::move(kept);
}

void TGuess::CountNarrowValues() {
    for (int width = 1; width <= 2; ++width)
        for (bool motorola : {false, true}) {
            std::vector<std::vector<uint64_t>> present(
                StepCount, std::vector<uint64_t>((size_t{1} << (8 * width)) / 64, 0));
            for (int64_t i = 0; i + width <= Data.PtrBlockSize; ++i) {
                const uint32_t value = ValueAt(Data.PtrBlock + i, width, motorola);
                for (int s = 0; s < StepCount; ++s)
                    if (i % Steps[s] == 0 && i + std::max(Steps[s], width) <= Data.PtrBlockSize)
                        present[s][value >> 6] |= uint64_t{1} << (value & 63);
            }
            for (int s = 0; s < StepCount; ++s)
                for (uint32_t value = 0; value <= MaskOfWidth(width); ++value)
                    if ((present[s][value >> 6] >> (value & 63)) & 1)
                        ++NarrowDistinct[width][motorola][s][value & 15];
        }
}

TGuessReport TGuess::Run(size_t maxCandidates) {
    TGuessReport report;
    if (Data.PtrBlockSize <= 0 || Data.PtrBlock == nullptr) {
        report.Refusal = TGuessRefusal::EmptyPointerBlock;
        return report;
    }
    if (!CollectStrings()) {
        report.Refusal = TGuessRefusal::TooManyStrings;
        return report;
    }
    report.StringStarts = static_cast<int64_t>(Strings.TextIndex.size());
    for (size_t k = 1; k < Strings.TextIndex.size() && SparseStarts; ++k)
        SparseStarts = Strings.TextIndex[k] - Strings.TextIndex[k - 1] >= 2;
    if (Stop()) {
        report.Stopped = true;
        return report;
    }
    if (Strings.TextIndex.size() < 2) {
        report.Refusal = TGuessRefusal::TooFewStrings;
        return report;
    }
    Summarise();
    Report(0.1);

    // The families worth looking at, and the values each width and byte order offers.
    std::vector<TFamily> families;
    for (int width = 4; width >= 1; --width)
        for (bool motorola : {false, true}) {
            if (width == 1 && motorola)
                continue; // one byte reads the same in both orders
            for (int m = 0; m < static_cast<int>(GuessMaps.size()); ++m) {
                const TFamily family{width, motorola, m};
                if (Summary[m].Strings >= 2 && !Summary[m].LeftOut && CanRise(family))
                    families.push_back(family);
            }
        }
    if (std::any_of(families.begin(), families.end(),
                    [](const TFamily& family) { return family.Width <= 2; }))
        CountNarrowValues();
    const auto stop = [this] { return Stop(); };
    std::array<std::array<TValues, 2>, 5> values;
    std::vector<TLinkRule> rules;
    for (int width = 1; width <= 4; ++width)
        for (bool motorola : {false, true}) {
            bool wanted = false;
            TLinkRule rule{width, motorola, 0, 16};
            for (const TFamily& family : families)
                if (family.Width == width && family.Motorola == motorola) {
                    wanted = true;
                    rule.Window = std::max(rule.Window, Summary[family.MapIndex].Span[width]);
                    rule.Alignment = std::min(rule.Alignment, Summary[family.MapIndex].Alignment);
                }
            if (!wanted)
                continue;
            if (width <= 2 || PositionsAtStep(Data.PtrBlockSize, width, 1) <= AllPositionsLimit)
                values[width][motorola] =
                    AllValues(Data.PtrBlock, Data.PtrBlockSize, width, motorola);
            else
                rules.push_back(rule);
        }
    Report(0.15);
    const std::vector<TValues> linked =
        LinkedValueSets(Data.PtrBlock, Data.PtrBlockSize, rules, stop);
    for (size_t k = 0; k < rules.size(); ++k)
        values[rules[k].Width][rules[k].Motorola] = linked[k];
    for (auto& byOrder : values)
        for (TValues& set : byOrder)
            set.Finish();
    if (Stop()) {
        report.Stopped = true;
        return report;
    }
    Report(0.45);

    for (int m = 0; m < static_cast<int>(GuessMaps.size()); ++m) {
        if (std::none_of(families.begin(), families.end(),
                         [m](const TFamily& f) { return f.MapIndex == m; }))
            continue;
        const TMapped mapped = MapStrings(Strings, MappingOf(m));
        for (const TFamily& family : families)
            if (family.MapIndex == m)
                Propose(mapped, family, values[family.Width][family.Motorola]);
        if (Stop()) {
            report.Stopped = true;
            return report;
        }
        Report(0.45 + 0.15 * (m + 1) / GuessMaps.size());
    }

    DropEchoes();

    // Most promising first: the estimate above what chance gives at every
    // position, where the estimate was taken.
    auto promise = [](const TProposal& p) { return p.Lead; };
    auto same = [](const TProposal& a, const TProposal& b) {
        return a.Family.Width == b.Family.Width && a.Family.Motorola == b.Family.Motorola &&
               a.Family.MapIndex == b.Family.MapIndex && a.Reference == b.Reference;
    };
    std::vector<TCounted> counted;
    std::vector<TProposal> done;
    std::vector<TProposal> pending = Proposals;
    size_t countedSoFar = 0;
    while (!pending.empty() && countedSoFar < MaxCounted) {
        std::stable_sort(
            pending.begin(), pending.end(),
            [&](const TProposal& a, const TProposal& b) { return promise(a) > promise(b); });
        // Enough candidates already beat all that the rest can still reach.
        double bar = -std::numeric_limits<double>::infinity();
        if (counted.size() >= maxCandidates) {
            std::vector<double> excess;
            for (const TCounted& c : counted)
                excess.push_back(c.Excess);
            std::sort(excess.rbegin(), excess.rend());
            bar = excess[maxCandidates - 1];
        }
        std::vector<TProposal> batch;
        for (const TProposal& p : pending) {
            if (batch.size() + countedSoFar >= MaxCounted || batch.size() >= BatchSize)
                break;
            const bool repeated = std::any_of(done.begin(), done.end(),
                                              [&](const TProposal& d) { return same(d, p); }) ||
                                  std::any_of(batch.begin(), batch.end(),
                                              [&](const TProposal& d) { return same(d, p); });
            if (!repeated && 2 * promise(p) + 8 >= bar)
                batch.push_back(p);
        }
        pending.clear();
        if (batch.empty())
            break;
        countedSoFar += batch.size();
        const std::vector<std::optional<TCounted>> results = Count(batch);
        if (Stop()) {
            report.Stopped = true;
            return report;
        }
        Report(0.6 + 0.4 * countedSoFar / MaxCounted);
        done.insert(done.end(), batch.begin(), batch.end());
        for (size_t k = 0; k < batch.size(); ++k) {
            if (!results[k])
                continue;
            counted.push_back(*results[k]);
            // The low bytes of these pointers are pointers of a narrower width.
            const TFamily& family = batch[k].Family;
            for (int width = family.Width - 1; width >= 1; --width) {
                const TFamily narrower{width, width > 1 && family.Motorola, family.MapIndex};
                if (CanRise(narrower)) {
                    const double strings = static_cast<double>(results[k]->Candidate.Strings);
                    pending.push_back({narrower,
                                       batch[k].Reference & MaskOfWidth(width),
                                       strings,
                                       {},
                                       {strings, strings, strings, strings},
                                       strings});
                }
            }
        }
    }

    // The low bytes of a wider table's pointers rank below it when that
    // table explains most of what they do: pointers to strings that share
    // those bytes (the same offset in another bank) are not more strings
    // explained.
    std::sort(counted.begin(), counted.end(), Better);
    for (size_t k = 0; k < counted.size(); ++k)
        for (size_t w = 0; w < counted.size(); ++w) {
            const TGuessCandidate& wide = counted[w].Candidate;
            TCounted& narrow = counted[k];
            if (wide.PtrSize > narrow.Candidate.PtrSize && wide.Map == narrow.Candidate.Map &&
                wide.Motorola == narrow.Candidate.Motorola &&
                (counted[w].ReferenceLow & MaskOfWidth(narrow.Candidate.PtrSize)) ==
                    narrow.ReferenceLow &&
                2 * wide.Strings >= narrow.Candidate.Strings)
                narrow.Excess =
                    std::min(narrow.Excess, std::nextafter(counted[w].Excess, -HUGE_VAL));
        }
    std::stable_sort(counted.begin(), counted.end(), Better);
    std::vector<TCounted> kept;
    for (const TCounted& c : counted) {
        const bool twin = std::any_of(kept.begin(), kept.end(), [&](const TCounted& k) {
            return (k.Hash == c.Hash && k.Candidate.Strings == c.Candidate.Strings &&
                    k.Candidate.Pointers == c.Candidate.Pointers) ||
                   IsEcho(c, k);
        });
        if (!twin && kept.size() < 4 * maxCandidates)
            kept.push_back(c);
    }
    DropCrowded(kept);
    if (kept.size() > maxCandidates)
        kept.resize(maxCandidates);
    if (Stop()) {
        report.Stopped = true;
        return report;
    }
    for (const TCounted& c : kept)
        report.Candidates.push_back(c.Candidate);
    if (!report.Candidates.empty())
        VerifyBySearch(report.Candidates.front());
    report.Stopped = Stop();
    Report(1.0);
    return report;
}

} // namespace

double ChanceOfPointers(int64_t strings, uint8_t width, int64_t positions) {
    if (strings <= 0 || positions <= 0)
        return 0;
    const double miss = std::log1p(-std::ldexp(1.0, -8 * width));
    return static_cast<double>(strings) * -std::expm1(static_cast<double>(positions) * miss);
}

TGuessReport GuessEncodings(const TSearchData& data, uint32_t fileHeader, size_t maxCandidates,
                            const TGuessProgress& progress) {
    TGuess guess(data, fileHeader, progress);
    return guess.Run(maxCandidates);
}

std::vector<TStepCount> CountEncodingSteps(const TSearchData& data,
                                           const TAddressMapping& mapping) {
    TStrings strings;
    strings.TextOffset = static_cast<uint64_t>(data.TextBlockOffset);
    for (int64_t t = 0; t <= data.TextBlockSize; t = NextStringStart(data, t))
        strings.TextIndex.push_back(static_cast<uint32_t>(t));
    const TMapped mapped = MapStrings(strings, mapping);
    TExactCounter counter(data.PtrSize, data.Motorola);
    counter.Add(mapped, data.PtrReference);
    counter.Scan(data.PtrBlock, data.PtrBlockSize, true);
    counter.Scan(data.PtrBlock, data.PtrBlockSize, false);
    const TExact exact = counter.Results(true)[0];
    std::vector<TStepCount> counts;
    for (int s = 0; s < StepCount; ++s) {
        TStepCount count;
        count.Step = Steps[s];
        count.Strings = exact.Strings[s];
        count.Pointers = exact.Pointers[s];
        count.Positions = PositionsAtStep(data.PtrBlockSize, data.PtrSize, Steps[s]);
        count.Chance = ChanceOfPointers(static_cast<int64_t>(mapped.Address.size()), data.PtrSize,
                                        count.Positions);
        counts.push_back(count);
    }
    return counts;
}
