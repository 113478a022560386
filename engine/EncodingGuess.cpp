#include "engine/EncodingGuess.h"

#include "engine/GuessLinks.h"
#include "engine/GuessValues.h"
#include "engine/PointerScan.h"
#include "engine/StringStarts.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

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
// Blocks of at most this many positions give every value of widths 3 and 4
// to the votes; larger ones only the values with neighbours that link.
constexpr int64_t AllValuesLimit = int64_t{1} << 16;
constexpr int64_t PairBudget = int64_t{1} << 18;
// Fewer anchors let the references a few strings off the right one, which a
// text of strings of like lengths gives many votes, outvote it.
constexpr int64_t LeastAnchors = 16;
constexpr size_t ReferencesPerFamily = 64;
constexpr size_t ProposalsPerFamily = 8;
constexpr size_t ScoreSample = 1024;
constexpr size_t MaxCounted = 48;
constexpr size_t BatchSize = 16;
constexpr size_t MaxHitPositions = size_t{1} << 18;

// Per position modulo 8, bit s: a multiple of Steps[s].
constexpr std::array<uint8_t, 8> StepsAtResidue = {0xF, 0x1, 0x3, 0x1, 0x7, 0x1, 0x3, 0x1};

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
    std::vector<uint32_t> Positions;               // of the hits at any step, ascending
    bool AllPositions = true;                      // false: only the first MaxHitPositions
};

// Where each value of a set stands in it. The values lie on the circle of
// Width-byte numbers; the arc from Base over Limit more (the circle without
// its widest gap) holds them all, and a value's place is found from a bitmap
// of that arc where it is short, else from a hash table.
class TValueIndex {
public:
    static constexpr uint32_t None = UINT32_MAX;

    TValueIndex() = default;

    // `sorted`: ascending, each value once, every one at most `mask`.
    TValueIndex(const std::vector<uint32_t>& sorted, uint32_t mask)
        : Mask(mask), Size(static_cast<uint32_t>(sorted.size())) {
        if (sorted.empty())
            return;
        // The gap after the last value wraps around to the first.
        uint64_t widest = uint64_t{sorted.front()} + mask - sorted.back();
        for (size_t k = 1; k < sorted.size(); ++k) {
            const uint64_t gap = uint64_t{sorted[k]} - sorted[k - 1] - 1;
            if (gap > widest) {
                widest = gap;
                First = static_cast<uint32_t>(k);
            }
        }
        ArcBase = sorted[First];
        ArcLimit = static_cast<uint32_t>(uint64_t{mask} - widest);
        const uint64_t span = uint64_t{ArcLimit} + 1;
        if (span <= std::max<uint64_t>(uint64_t{1} << 23, 32 * uint64_t{Size})) {
            Bits.assign((span + 63) / 64, 0);
            for (uint32_t value : sorted) {
                const uint32_t key = (value - ArcBase) & mask;
                Bits[key >> 6] |= uint64_t{1} << (key & 63);
            }
            Rank.resize(Bits.size());
            uint32_t ranked = 0;
            for (size_t w = 0; w < Bits.size(); ++w) {
                Rank[w] = ranked;
                ranked += CountBits(Bits[w]);
            }
            return;
        }
        unsigned bits = 1;
        while ((size_t{1} << bits) < 2 * sorted.size())
            ++bits;
        HashShift = 32 - bits;
        HashValues.assign(size_t{1} << bits, 0);
        HashPlaces.assign(size_t{1} << bits, None);
        const uint32_t slotMask = (uint32_t{1} << bits) - 1;
        for (size_t k = 0; k < sorted.size(); ++k) {
            uint32_t slot = (sorted[k] * 0x9E3779B1u) >> HashShift;
            while (HashPlaces[slot] != None)
                slot = (slot + 1) & slotMask;
            HashValues[slot] = sorted[k];
            HashPlaces[slot] = static_cast<uint32_t>(k);
        }
    }

    uint32_t Base() const { return ArcBase; }
    uint32_t Limit() const { return ArcLimit; }

    // The place of `value` in the set, or None.
    uint32_t Find(uint32_t value) const {
        if (Size == 0)
            return None;
        if (!Bits.empty()) {
            const uint32_t key = (value - ArcBase) & Mask;
            if (key > ArcLimit)
                return None;
            const uint64_t word = Bits[key >> 6];
            const uint64_t bit = uint64_t{1} << (key & 63);
            if ((word & bit) == 0)
                return None;
            const uint32_t k = First + Rank[key >> 6] + CountBits(word & (bit - 1));
            return k < Size ? k : k - Size;
        }
        const uint32_t slotMask = static_cast<uint32_t>(HashPlaces.size() - 1);
        for (uint32_t slot = (value * 0x9E3779B1u) >> HashShift;; slot = (slot + 1) & slotMask)
            if (HashPlaces[slot] == None || HashValues[slot] == value)
                return HashPlaces[slot];
    }

private:
    uint32_t Mask = 0;
    uint32_t Size = 0;
    uint32_t First = 0; // the place of ArcBase
    uint32_t ArcBase = 0;
    uint32_t ArcLimit = 0;
    std::vector<uint64_t> Bits; // bit k: ArcBase + k is in the set
    std::vector<uint32_t> Rank; // set bits in the words of Bits before each
    std::vector<uint32_t> HashValues;
    std::vector<uint32_t> HashPlaces; // None: an empty slot
    unsigned HashShift = 32;
};

// Counts several encodings of one width and byte order in the same passes
// over the block. Under one map every encoding's pointer values are the
// same addresses minus its reference, so each map's addresses are kept once
// (their low Width bytes, as a table) and an encoding is a table and a
// reference: a value v points at an address a of the table when
// v + reference = a. The values of all encodings lie in a few short runs
// (pointers into one text are close together); one vector pass per run
// finds the positions whose value falls inside it, and a bitmap of every
// value the run's encodings look for turns most of those away.
class TExactCounter {
public:
    TExactCounter(int width, bool motorola, const TRunControl* run = nullptr)
        : Width(width), Motorola(motorola), Run(run) {}

    // Keeps the addresses of `mapped` as a table for Add; returns its number.
    size_t Table(const TMapped& mapped) {
        const uint32_t mask = MaskOfWidth(Width);
        std::vector<uint32_t> order(mapped.Address.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = static_cast<uint32_t>(k);
        if (!std::is_sorted(mapped.Address.begin(), mapped.Address.end(),
                            [mask](uint32_t a, uint32_t b) { return (a & mask) < (b & mask); }))
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                return (mapped.Address[a] & mask) < (mapped.Address[b] & mask);
            });
        TTable table;
        for (uint32_t k : order) {
            const uint32_t address = mapped.Address[k] & mask;
            const uint32_t index = mapped.Index[k];
            if (table.Address.empty() || table.Address.back() != address) {
                table.Address.push_back(address);
                table.Count.push_back(0);
                table.StringHash.push_back(0);
                table.First.push_back(index);
            }
            ++table.Count.back();
            table.StringHash.back() += Mix(index);
            table.First.back() = std::min(table.First.back(), index);
        }
        table.Index = TValueIndex(table.Address, mask);
        Tables.push_back(std::move(table));
        Runs.clear();
        return Tables.size() - 1;
    }

    // Adds the encoding of the table's addresses with `reference`; returns
    // its number, its place in what Results gives. Only with `keepPositions`
    // do its Results have the hits' positions.
    size_t Add(size_t table, uint32_t reference, bool keepPositions = true) {
        TEncoding encoding;
        encoding.Table = table;
        encoding.Reference = reference & MaskOfWidth(Width);
        encoding.KeepsPositions = keepPositions;
        encoding.Flags.assign(Tables[table].Address.size(), 0);
        Encodings.push_back(std::move(encoding));
        Runs.clear();
        return Encodings.size() - 1;
    }

    // Positions that are multiples of 4 (all that steps 4 and 8 examine), or
    // all the others (which steps 1 and 2 add). Ends early when the run
    // control it was given asks for a stop.
    void Scan(const uint8_t* block, int64_t size, bool aligned) {
        if (Encodings.empty() || size < Width)
            return;
        if (Runs.empty())
            ChooseRuns(size);
        const uint32_t mask = MaskOfWidth(Width);
        constexpr int64_t Batch = 8192;
        std::vector<uint32_t> positions(Batch), keys(Batch);
        TKeyWindow window;
        window.Block = block;
        window.BlockSize = size;
        window.Width = static_cast<uint8_t>(Width);
        window.Motorola = Motorola;
        window.Stride = aligned ? 4 : 1;
        window.Last = size - Width;
        for (const TRun& run : Runs) {
            window.Base = run.Base;
            window.Limit = run.Limit;
            for (int64_t first = 0; first <= window.Last; first += Batch * window.Stride) {
                if ((first & 0x3FFFFF) < Batch * window.Stride && Run && Run->StopRequested())
                    return;
                const int64_t last = std::min(window.Last, first + (Batch - 1) * window.Stride);
                const size_t found =
                    FindCandidates(window, first, last, positions.data(), keys.data());
                // The candidates that the bitmap keeps, moved to the front
                // without a branch on each: most fail it, at random.
                size_t kept = 0;
                const uint64_t* wanted = run.Wanted.empty() ? nullptr : run.Wanted.data();
                for (size_t k = 0; k < found; ++k) {
                    const uint32_t key = keys[k];
                    positions[kept] = positions[k];
                    keys[kept] = key;
                    kept += (aligned || (positions[k] & 3) != 0) &&
                            (wanted == nullptr || ((wanted[key >> 6] >> (key & 63)) & 1) != 0);
                }
                if (!run.Begin.empty()) {
                    for (size_t k = 0; k < kept; ++k)
                        for (uint32_t j = run.Begin[keys[k]]; j < run.Begin[keys[k] + 1]; ++j)
                            HitAt(run.Pointers[j].first, run.Pointers[j].second, positions[k],
                                  size);
                    continue;
                }
                for (size_t k = 0; k < kept; ++k) {
                    const uint32_t value = (run.Base + keys[k]) & mask;
                    for (uint32_t e : run.Encodings)
                        Hit(e, (value + Encodings[e].Reference) & mask, positions[k], size);
                }
            }
        }
        for (TEncoding& encoding : Encodings)
            std::sort(encoding.Positions.begin(), encoding.Positions.end());
    }

    // The counts of every encoding, in the order they were added; the hits'
    // positions only `withPositions`.
    std::vector<TExact> Results(bool withPositions = true) const {
        std::vector<TExact> results(Encodings.size());
        for (size_t id = 0; id < results.size(); ++id) {
            const TEncoding& encoding = Encodings[id];
            const TTable& table = Tables[encoding.Table];
            TExact& exact = results[id];
            exact.FirstString.fill(std::numeric_limits<uint32_t>::max());
            exact.Pointers = encoding.Pointers;
            exact.Hash = encoding.Hash;
            if (withPositions)
                exact.Positions = encoding.Positions;
            exact.AllPositions = withPositions && encoding.KeepsPositions &&
                                 encoding.Positions.size() < MaxHitPositions;
            for (size_t a = 0; a < encoding.Flags.size(); ++a) {
                const uint8_t flags = encoding.Flags[a];
                if (flags == 0)
                    continue;
                for (int s = 0; s < StepCount; ++s)
                    if (flags & (1u << s)) {
                        exact.Strings[s] += table.Count[a];
                        exact.FirstString[s] = std::min(exact.FirstString[s], table.First[a]);
                    }
            }
        }
        return results;
    }

private:
    // The addresses of one map, each once, ascending, with what the strings
    // at each have in common.
    struct TTable {
        std::vector<uint32_t> Address;
        std::vector<uint32_t> Count;      // string starts at the address
        std::vector<uint64_t> StringHash; // of their indexes
        std::vector<uint32_t> First;      // the lowest of their indexes
        TValueIndex Index;
    };

    struct TEncoding {
        size_t Table = 0;
        uint32_t Reference = 0;
        bool KeepsPositions = true;
        std::vector<uint8_t> Flags; // per address, bit s: a pointer at a position step s examines
        std::array<int64_t, StepCount> Pointers{};
        std::array<uint64_t, StepCount> Hash{};
        std::vector<uint32_t> Positions; // of the hits, the first MaxHitPositions
    };

    // The values from Base to Base + Limit (modulo 2^(8 * Width)) that one
    // pass looks for, and the encodings that may have pointers among them.
    struct TRun {
        uint32_t Base = 0;
        uint32_t Limit = 0;
        std::vector<uint32_t> Encodings;
        // Bit k: Base + k is a pointer of one of them; empty: no bitmap.
        std::vector<uint64_t> Wanted;
        // Where many encodings share a short run: per key, its pointers as
        // (encoding, place in its table), from Begin[key] to Begin[key + 1].
        std::vector<uint32_t> Begin;
        std::vector<std::pair<uint32_t, uint32_t>> Pointers;
    };

    void Hit(uint32_t e, uint32_t address, uint32_t position, int64_t size) {
        const uint32_t a = Tables[Encodings[e].Table].Index.Find(address);
        if (a != TValueIndex::None)
            HitAt(e, a, position, size);
    }

    // A pointer of encoding `e` at `position` to the address of place `a` in its table.
    void HitAt(uint32_t e, uint32_t a, uint32_t position, int64_t size) {
        TEncoding& encoding = Encodings[e];
        const TTable& table = Tables[encoding.Table];
        // The steps that examine the position: those it is a multiple of,
        // while a whole step (or pointer) from it fits in the block.
        const int64_t i = position;
        uint8_t steps = StepsAtResidue[i & 7];
        if (i + 8 > size)
            for (int s = 0; s < StepCount; ++s)
                if (i + std::max(Steps[s], Width) > size)
                    steps &= static_cast<uint8_t>(~(1u << s));
        if (steps != 0) {
            encoding.Flags[a] |= steps;
            const int64_t count = table.Count[a];
            const uint64_t hash = Mix(static_cast<uint64_t>(i) + 1) * (table.StringHash[a] | 1);
            for (int s = 0; s < StepCount; ++s)
                if ((steps >> s) & 1) {
                    encoding.Pointers[s] += count;
                    encoding.Hash[s] += hash;
                }
        }
        if (encoding.KeepsPositions && encoding.Positions.size() < MaxHitPositions)
            encoding.Positions.push_back(position);
    }

    // Each encoding looks for the values of an arc of the circle of values:
    // its table's run shifted down by the reference. The arcs that overlap
    // are one run, and so are arcs with gaps between them that cost less
    // than a pass of their own would: a position of random bytes falls into
    // a gap of g values with probability g / 2^(8 * Width), and a pass costs
    // about as much as PassCost such positions do.
    void ChooseRuns(int64_t size) {
        const uint32_t mask = MaskOfWidth(Width);
        const double circle = std::ldexp(1.0, 8 * Width);
        constexpr double PassCost = 1 << 17;
        const double positions = static_cast<double>(std::max<int64_t>(size / 4, 1));
        struct TArc {
            uint32_t Start;
            uint64_t Length; // values, 2^(8 * Width) for the whole circle
            uint32_t Encoding;
        };
        std::vector<TArc> arcs;
        for (size_t e = 0; e < Encodings.size(); ++e) {
            const TValueIndex& index = Tables[Encodings[e].Table].Index;
            arcs.push_back({(index.Base() - Encodings[e].Reference) & mask,
                            uint64_t{index.Limit()} + 1, static_cast<uint32_t>(e)});
        }
        std::sort(arcs.begin(), arcs.end(),
                  [](const TArc& a, const TArc& b) { return a.Start < b.Start; });
        // Runs in the order of their starts; the last may reach around to the first.
        struct TSpan {
            uint32_t Start;
            uint64_t Length;
            std::vector<uint32_t> Encodings;
        };
        std::vector<TSpan> spans;
        for (const TArc& arc : arcs) {
            if (!spans.empty()) {
                TSpan& span = spans.back();
                const uint64_t offset = uint64_t{arc.Start} - span.Start;
                const double gap = static_cast<double>(offset) - static_cast<double>(span.Length);
                if (gap * positions / circle <= PassCost) {
                    span.Length = std::max(span.Length, offset + arc.Length);
                    span.Encodings.push_back(arc.Encoding);
                    continue;
                }
            }
            spans.push_back({arc.Start, arc.Length, {arc.Encoding}});
        }
        // The last run joins the first across the top of the circle.
        while (spans.size() > 1) {
            const TSpan& last = spans.back();
            const double gap = static_cast<double>(spans.front().Start) + circle -
                               static_cast<double>(last.Start) - static_cast<double>(last.Length);
            if (gap * positions / circle > PassCost)
                break;
            TSpan& first = spans.front();
            const uint64_t length =
                std::max(last.Length, uint64_t{first.Start} + (uint64_t{1} << (8 * Width)) -
                                          last.Start + first.Length);
            first.Encodings.insert(first.Encodings.end(), last.Encodings.begin(),
                                   last.Encodings.end());
            first.Start = last.Start;
            first.Length = length;
            spans.pop_back();
        }
        for (TSpan& span : spans) {
            TRun run;
            run.Base = span.Start;
            run.Limit =
                static_cast<uint32_t>(std::min<uint64_t>(span.Length, uint64_t{mask} + 1) - 1);
            run.Encodings = std::move(span.Encodings);
            std::sort(run.Encodings.begin(), run.Encodings.end());
            const uint64_t bits = uint64_t{run.Limit} + 1;
            if (run.Encodings.size() > CheckedOneByOne && bits <= (uint64_t{1} << 20)) {
                run.Begin.assign(bits + 1, 0);
                auto each = [&](auto&& visit) {
                    for (uint32_t e : run.Encodings) {
                        const std::vector<uint32_t>& table = Tables[Encodings[e].Table].Address;
                        for (uint32_t a = 0; a < table.size(); ++a) {
                            const uint32_t key =
                                (table[a] - Encodings[e].Reference - run.Base) & mask;
                            if (key <= run.Limit)
                                visit(key, e, a);
                        }
                    }
                };
                each([&](uint32_t key, uint32_t, uint32_t) { ++run.Begin[key + 1]; });
                for (size_t k = 1; k < run.Begin.size(); ++k)
                    run.Begin[k] += run.Begin[k - 1];
                run.Pointers.resize(run.Begin.back());
                std::vector<uint32_t> next(run.Begin.begin(), run.Begin.end() - 1);
                each([&](uint32_t key, uint32_t e, uint32_t a) {
                    run.Pointers[next[key]++] = {e, a};
                });
            } else if (bits <= (uint64_t{1} << 24)) {
                run.Wanted.assign((bits + 63) / 64, 0);
                for (uint32_t e : run.Encodings)
                    for (uint32_t address : Tables[Encodings[e].Table].Address) {
                        const uint32_t key = (address - Encodings[e].Reference - run.Base) & mask;
                        if (key <= run.Limit)
                            run.Wanted[key >> 6] |= uint64_t{1} << (key & 63);
                    }
            }
            Runs.push_back(std::move(run));
        }
    }

    // Runs of more encodings look each key's pointers up in a list.
    static constexpr size_t CheckedOneByOne = 8;

    int Width;
    bool Motorola;
    const TRunControl* Run;
    std::vector<TTable> Tables;
    std::vector<TEncoding> Encodings;
    std::vector<TRun> Runs; // empty until the first Scan after an Add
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
    explicit TVotes(int64_t pairs) { Keys.reserve(static_cast<size_t>(pairs)); }
    void Add(uint32_t key) { Keys.push_back(key); }
    // Call once after the last Add. With `least` of 2 or more, many votes
    // keep only the keys that can have that many: all the votes of a key
    // fall into one bucket of a hashed count, and a bucket of one vote holds
    // no key of two. Get then knows only those keys.
    void Finish(uint32_t least) {
        if (least >= 2 && Keys.size() > (size_t{1} << 15)) {
            unsigned bits = 16;
            while (bits < 22 && (size_t{1} << bits) < 2 * Keys.size())
                ++bits;
            std::vector<uint8_t> counts(size_t{1} << bits, 0);
            const unsigned shift = 32 - bits;
            for (uint32_t key : Keys) {
                uint8_t& count = counts[(key * 0x9E3779B1u) >> shift];
                count = static_cast<uint8_t>(count + (count < 2));
            }
            size_t kept = 0;
            for (uint32_t key : Keys) {
                Keys[kept] = key;
                kept += counts[(key * 0x9E3779B1u) >> shift] >= 2;
            }
            Keys.resize(kept);
            Partial = true;
        }
        // Four digits of a byte, counted in one pass: the 256 places each
        // pass writes to stay in the first-level cache.
        std::vector<uint32_t> other(Keys.size());
        std::array<std::array<uint32_t, 256>, 4> start{};
        for (uint32_t key : Keys)
            for (int digit = 0; digit < 4; ++digit)
                ++start[digit][(key >> (8 * digit)) & 0xFF];
        for (int digit = 0; digit < 4; ++digit) {
            // A byte that every key shares (the top one of narrow keys) orders nothing.
            if (std::find(start[digit].begin(), start[digit].end(), Keys.size()) !=
                start[digit].end())
                continue;
            uint32_t sum = 0;
            for (uint32_t& place : start[digit])
                sum += std::exchange(place, sum);
            for (uint32_t key : Keys)
                other[start[digit][(key >> (8 * digit)) & 0xFF]++] = key;
            Keys.swap(other);
        }
    }
    // The votes of `key`; nullopt for one vote or none where Finish kept
    // only the keys of more.
    std::optional<uint32_t> Get(uint32_t key) const {
        const auto range = std::equal_range(Keys.begin(), Keys.end(), key);
        if (range.first == range.second && Partial)
            return std::nullopt;
        return static_cast<uint32_t>(range.second - range.first);
    }
    // The `count` references with the most votes (at least the `least` of Finish).
    std::vector<uint32_t> Best(size_t count, uint32_t least) const {
        std::vector<std::pair<uint32_t, uint32_t>> best; // votes, key
        for (size_t k = 0; k < Keys.size();) {
            size_t end = k + 1;
            while (end < Keys.size() && Keys[end] == Keys[k])
                ++end;
            if (end - k >= least)
                best.emplace_back(static_cast<uint32_t>(end - k), Keys[k]);
            k = end;
        }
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
    std::vector<uint32_t> Keys; // the votes; ascending once finished
    bool Partial = false;       // Keys holds only the keys that may have two votes or more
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
    TGuess(const TSearchData& data, uint32_t fileHeader, TRunControl& run)
        : Data(data), FileHeader(fileHeader), Control(run) {}

    TGuessReport Run(size_t maxCandidates);

private:
    bool Stop() const { return Control.StopRequested(); }
    void Report(double done) const {
        Control.Report(std::llround(std::clamp(done, 0.0, 1.0) * GuessProgressSteps),
                       GuessProgressSteps);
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
    TRunControl& Control;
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
        // Measured after the header: Linear's image has no end to add it to.
        summary.LeftOut =
            lastOffset >= FileHeader && lastOffset - FileHeader >= ImageLimitOf(GuessMaps[m]);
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
    const size_t anchorCount =
        static_cast<size_t>(std::clamp<int64_t>(budget / distinct, LeastAnchors, 1024));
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
        // An anchor a votes for r when a - r is a value: over r in order,
        // the values' presence read backwards from a, twice over so that
        // the reading never wraps; a run of additions instead of a scatter.
        const size_t count = size_t{mask} + 1;
        std::vector<uint8_t> backwards(2 * count, 0);
        for (uint32_t value : values.Sorted)
            backwards[(0u - value) & mask] = backwards[((0u - value) & mask) + count] = 1;
        // At most 1024 anchors: 16 bits count their votes.
        std::vector<uint16_t> counted(count, 0);
        for (uint32_t anchor : anchors) {
            // a - r = value  <=>  r - a = -value: entry (r - a) mod count.
            const uint8_t* from = backwards.data() + ((0u - anchor) & mask);
            size_t r = 0;
#if defined(__SSE2__) || defined(_M_X64)
            for (; r + 16 <= count; r += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + r));
                __m128i* to = reinterpret_cast<__m128i*>(counted.data() + r);
                _mm_storeu_si128(to, _mm_add_epi16(_mm_loadu_si128(to),
                                                   _mm_unpacklo_epi8(bytes, _mm_setzero_si128())));
                _mm_storeu_si128(to + 1,
                                 _mm_add_epi16(_mm_loadu_si128(to + 1),
                                               _mm_unpackhi_epi8(bytes, _mm_setzero_si128())));
            }
#endif
            for (; r < count; ++r)
                counted[r] = static_cast<uint16_t>(counted[r] + from[r]);
        }
        std::vector<int64_t> lead(count);
        for (uint32_t r = 0; r <= mask; ++r) {
            uint32_t near = 0;
            for (uint32_t offset : offsets)
                near = std::max<uint32_t>(near, counted[(r + offset) & mask]);
            lead[r] = int64_t{counted[r]} - near;
        }
        std::vector<uint32_t> order(count);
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
        const uint32_t least = anchors.size() >= 2 ? 2 : 1;
        votes.Finish(least);
        best = votes.Best(4 * ReferencesPerFamily, least);
        // The anchors that vote for `r`, counted from the values where the
        // votes left one vote or none.
        auto votesOf = [&](uint32_t r) {
            if (const std::optional<uint32_t> counted = votes.Get(r))
                return *counted;
            uint32_t count = 0;
            for (uint32_t anchor : anchors)
                count += values.ResiduesOf((anchor - r) & mask) != 0;
            return count;
        };
        std::vector<std::pair<int64_t, uint32_t>> lead; // lead, reference
        for (uint32_t r : best) {
            uint32_t near = 0;
            for (uint32_t offset : offsets)
                near = std::max(near, votesOf((r + offset) & mask));
            lead.emplace_back(int64_t{votesOf(r)} - near, r);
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
        if (proposal.SampleHits.size() >= 2 && enough(proposal))
            scored.push_back(std::move(proposal));
    }
    // Shifted references that pair strings with their neighbours' pointers
    // collect votes too; the estimate tells the table's own apart, and such
    // an echo of a better reference (at most the text's span away, with far
    // less of an estimate) is not worth counting. Nor is an estimate well
    // below what could ever count as above chance.
    const uint32_t span = Summary[family.MapIndex].Span[family.Width];
    auto keep = [&](const std::vector<const TProposal*>& byLead) {
        std::vector<const TProposal*> kept;
        for (const TProposal* p : byLead) {
            if (kept.size() >= ProposalsPerFamily)
                break;
            if (p->Lead <= 0)
                continue;
            const bool echo = std::any_of(kept.begin(), kept.end(), [&](const TProposal* k) {
                const uint32_t apart = (p->Reference - k->Reference) & mask;
                return std::min(apart, (0u - apart) & mask) <= span &&
                       2 * p->Estimate < k->Estimate;
            });
            if (!echo)
                kept.push_back(p);
        }
        return kept;
    };
    // The lead needs the references next to each one, five estimates in all:
    // taken in the order of what the lead can be at most (the estimate above
    // chance), until the proposals kept so far all lead by more than any of
    // the rest can.
    std::vector<size_t> byBound(scored.size());
    std::vector<double> bound(scored.size());
    for (size_t k = 0; k < scored.size(); ++k) {
        byBound[k] = k;
        bound[k] = -std::numeric_limits<double>::infinity();
        for (int s = 0; s < StepCount; ++s)
            bound[k] = std::max(bound[k], scored[k].EstimateAt[s] - chance[s]);
    }
    std::stable_sort(byBound.begin(), byBound.end(),
                     [&](size_t a, size_t b) { return bound[a] > bound[b]; });
    std::vector<size_t> led; // the places in scored of those with a lead, in scored's order
    std::vector<const TProposal*> kept;
    for (size_t n = 0; n < byBound.size(); ++n) {
        TProposal& proposal = scored[byBound[n]];
        std::array<double, StepCount> crowd = chance;
        for (uint32_t offset : offsets) {
            const std::array<double, StepCount> near =
                estimate(proposal.Reference + offset, nullptr);
            for (int s = 0; s < StepCount; ++s)
                crowd[s] = std::max(crowd[s], near[s]);
        }
        // Beyond what sampling alone moves an estimate of the crowd by: a
        // count of the sample is scaled up, its spread by the root of the scale.
        proposal.Lead = -std::numeric_limits<double>::infinity();
        for (int s = 0; s < StepCount; ++s)
            proposal.Lead = std::max(proposal.Lead, proposal.EstimateAt[s] - crowd[s] -
                                                        std::sqrt(scale * crowd[s]));
        led.insert(std::upper_bound(led.begin(), led.end(), byBound[n]), byBound[n]);
        std::vector<const TProposal*> byLead;
        for (size_t k : led)
            byLead.push_back(&scored[k]);
        std::stable_sort(byLead.begin(), byLead.end(),
                         [](const TProposal* a, const TProposal* b) { return a->Lead > b->Lead; });
        kept = keep(byLead);
        if (kept.size() >= ProposalsPerFamily && n + 1 < byBound.size() &&
            bound[byBound[n + 1]] < kept.back()->Lead)
            break;
    }
    for (const TProposal* p : kept)
        Proposals.push_back(*p);
}

std::vector<std::optional<TCounted>> TGuess::Count(const std::vector<TProposal>& batch) {
    // One counter per width and byte order, its encodings in batch order.
    std::vector<std::optional<TCounted>> results(batch.size());
    std::vector<bool> taken(batch.size(), false);
    for (size_t lead = 0; lead < batch.size(); ++lead) {
        if (taken[lead])
            continue;
        const TFamily& group = batch[lead].Family;
        TExactCounter counter(group.Width, group.Motorola, &Control);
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
            const size_t table = counter.Table(mapped);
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
                ownId.push_back(counter.Add(table, batch[k].Reference));
                nearIds.emplace_back();
                for (uint32_t offset : offsets)
                    nearIds.back().push_back(
                        counter.Add(table, batch[k].Reference + offset, false));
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
        const std::vector<TExact> counts = counter.Results();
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

// Counts string starts with a hit and hits, as the search reports them,
// until the guess's run is asked to stop.
class TCountingSink final : public THitSink {
public:
    explicit TCountingSink(const TRunControl& run) : Run(run) {}
    TSinkAnswer Begin(int32_t, uint64_t) override {
        HitsBefore = Pointers;
        return Run.StopRequested() ? TSinkAnswer::StopAfterThis : TSinkAnswer::GoOn;
    }
    void Hit(uint64_t, uint32_t) override { ++Pointers; }
    void End(bool) override { Strings += Pointers > HitsBefore; }

    int64_t Strings = 0;
    int64_t Pointers = 0;

private:
    const TRunControl& Run;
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
    TCountingSink sink(Control);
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
    // A value is a pointer value of a kept proposal when it plus the
    // reference is one of the addresses of its map, in the low bytes of its
    // width: those addresses sorted once per map and width.
    std::array<std::array<std::optional<TValueIndex>, 5>, GuessMaps.size()> addresses;
    auto addressesOf = [&](const TFamily& f) -> const TValueIndex& {
        std::optional<TValueIndex>& index = addresses[f.MapIndex][f.Width];
        if (!index) {
            const uint32_t mask = MaskOfWidth(f.Width);
            std::vector<uint32_t> sorted;
            for (uint32_t address : MapStrings(Strings, MappingOf(f.MapIndex)).Address)
                sorted.push_back(address & mask);
            SortUnique(sorted);
            index.emplace(sorted, mask);
        }
        return *index;
    };
    for (TProposal& p : Proposals) {
        bool echo = false;
        for (size_t k = 0; k < kept.size() && !echo; ++k) {
            const TFamily& f = kept[k].Family;
            if (f.Width != p.Family.Width || f.Motorola != p.Family.Motorola)
                continue;
            const TValueIndex& index = addressesOf(f);
            const uint32_t mask = MaskOfWidth(f.Width);
            size_t shared = 0;
            for (uint32_t value : p.SampleHits)
                shared += index.Find((value + kept[k].Reference) & mask) != TValueIndex::None;
            echo = 4 * shared >= 3 * p.SampleHits.size();
        }
        if (!echo)
            kept.push_back(std::move(p));
    }
    Proposals = std::move(kept);
}

void TGuess::CountNarrowValues() {
    const int64_t size = Data.PtrBlockSize;
    for (int width = 1; width <= 2; ++width)
        for (bool motorola : {false, true}) {
            // Per value, bit s: it stands at a position that step Steps[s] examines.
            std::vector<uint8_t> present(size_t{1} << (8 * width), 0);
            for (int64_t i = 0; i + width <= size; ++i) {
                uint8_t steps = StepsAtResidue[i & 7];
                if (i + 8 > size)
                    for (int s = 0; s < StepCount; ++s)
                        if (i + std::max(Steps[s], width) > size)
                            steps &= static_cast<uint8_t>(~(1u << s));
                present[ValueAt(Data.PtrBlock + i, width, motorola)] |= steps;
            }
            for (uint32_t value = 0; value <= MaskOfWidth(width); ++value)
                for (int s = 0; s < StepCount; ++s)
                    NarrowDistinct[width][motorola][s][value & 15] += (present[value] >> s) & 1;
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
            if (width <= 2 || PositionsAtStep(Data.PtrBlockSize, width, 1) <= AllValuesLimit)
                values[width][motorola] =
                    AllValues(Data.PtrBlock, Data.PtrBlockSize, width, motorola);
            else
                rules.push_back(rule);
        }
    Report(0.15);
    const std::vector<TValues> linked =
        LinkedValueSets(Data.PtrBlock, Data.PtrBlockSize, rules, stop);
    for (size_t k = 0; k < rules.size(); ++k) {
        values[rules[k].Width][rules[k].Motorola] = linked[k];
        // Links too common to tell a table by one: by a run of them.
        if (!linked[k].Searched && !Stop())
            values[rules[k].Width][rules[k].Motorola] = ChainedValues(
                Data.PtrBlock, Data.PtrBlockSize, rules[k],
                Data.TextBlockOffset - Data.PtrBlockOffset,
                Data.TextBlockOffset - Data.PtrBlockOffset + Data.TextBlockSize + 1, stop);
    }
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
                            TRunControl& run) {
    TGuess guess(data, fileHeader, run);
    TGuessReport report = guess.Run(maxCandidates);
    run.Finish(report.Stopped ? TRunEnd::Stopped : TRunEnd::Finished);
    return report;
}

TGuessReport GuessEncodings(const TSearchData& data, uint32_t fileHeader, size_t maxCandidates) {
    TRunControl run;
    return GuessEncodings(data, fileHeader, maxCandidates, run);
}

std::vector<TStepCount> CountEncodingSteps(const TSearchData& data,
                                           const TAddressMapping& mapping) {
    TStrings strings;
    strings.TextOffset = static_cast<uint64_t>(data.TextBlockOffset);
    for (int64_t t = 0; t <= data.TextBlockSize; t = NextStringStart(data, t))
        strings.TextIndex.push_back(static_cast<uint32_t>(t));
    const TMapped mapped = MapStrings(strings, mapping);
    TExactCounter counter(data.PtrSize, data.Motorola);
    counter.Add(counter.Table(mapped), data.PtrReference);
    counter.Scan(data.PtrBlock, data.PtrBlockSize, true);
    counter.Scan(data.PtrBlock, data.PtrBlockSize, false);
    const TExact exact = counter.Results()[0];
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
