// The link pass reads every byte of a large pointer block once per table
// distance, so it is split in two. A byte test, in vector registers where
// the processor has them (chosen at run time), marks in each chunk of 32
// positions the pairs whose two most significant bytes can belong to values
// that close: in code and data that is a few positions of a thousand. The
// exact test of those few, and the bookkeeping of the links' ends, is plain
// C++ that every path shares.
#include "engine/GuessLinks.h"

#include "engine/PointerScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_LINKS_AVX2 1
#include <immintrin.h>
#endif

std::vector<int> TableDistances(int width) {
    return width == 4 ? std::vector<int>{4, 8} : std::vector<int>{3, 4, 6, 8};
}

namespace {

constexpr int ChunkBytes = 32;
constexpr int MaxDistances = 4;    // the distances of every width together
constexpr size_t RulesPerPass = 8; // more rules take more passes over the block
constexpr size_t MaxTests = RulesPerPass * MaxDistances;
constexpr TGuessSettings kLinkSettings{};
constexpr uint64_t LinkCap = kLinkSettings.LinksPerRule;
constexpr int64_t BatchChunks = 256;
// More than a batch's span: the ends of one batch's links at every distance.
constexpr uint32_t RecentEnds = 1u << 14;
constexpr int64_t StopChunks = (int64_t{1} << 20) / ChunkBytes;

// A chunk is examined by the byte test when it reads only these bytes
// around its first position: from 3 before it to 42 after it, both within
// the block.
constexpr int64_t ChunkBefore = 3;
constexpr int64_t ChunkReach = 43;

// The positions are those of the values' most significant bytes (so that
// rules of every width share them) less one for little-endian rules: bit j
// of a chunk's mask stands for the pair of bytes q = 32 * chunk + j and
// q + 1, and their partners q + Distance and q + 1 + Distance. Both bytes
// of a pair lie within a limit of their partners, either way modulo 256:
// one for the most significant byte, the second one's limit for the one
// below it (q + 1 for big-endian rules, q for little-endian ones).
//
// The tests are laid out in slots, Width of them per distance, those of
// Distances[k] in slots k * Width to k * Width + Width - 1: a fixed shape
// that the vector path unrolls. Slots that no rule uses are not Used.
struct TPlan {
    int DistanceCount = 0;
    int Width = 1; // 1, 2, 4 or 8
    std::array<int, MaxDistances> Distances{};
    std::array<uint8_t, MaxTests> FirstLimit{}, SecondLimit{}; // of q, of q + 1; 1 to 128
    std::array<uint32_t, MaxTests> Used{};                     // all ones or 0
    int Slots() const { return DistanceCount * Width; }
};

// Plain C++ over vectors of 16 bytes, which the compiler maps to the
// processor's vector registers where it has some.
using TBytes = uint8_t __attribute__((vector_size(16)));

TBytes LoadBytes(const uint8_t* at) {
    TBytes bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

TBytes Repeated(uint8_t byte) {
    TBytes bytes;
    std::memset(&bytes, byte, sizeof bytes);
    return bytes;
}

// Each byte: how far apart the bytes at `at` and `at + distance` are.
TBytes PortableApart(const uint8_t* at, int distance) {
    const TBytes difference = LoadBytes(at + distance) - LoadBytes(at);
    const TBytes negated = Repeated(0) - difference;
    const auto smaller = reinterpret_cast<TBytes>(difference < negated);
    return (difference & smaller) | (negated & ~smaller);
}

// Word w: bytes 8 * w to 8 * w + 7, the first the least significant.
std::array<uint64_t, 2> WordsOf(TBytes bytes) {
    std::array<uint64_t, 2> words;
    std::memcpy(words.data(), &bytes, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big)
        for (uint64_t& word : words)
            word = __builtin_bswap64(word);
    return words;
}

// Bit j set: byte j of `passed` (each 0 or 255) is 255.
uint32_t BitsOf(TBytes passed) {
    const std::array<uint64_t, 2> words = WordsOf(passed);
    uint32_t bits = 0;
    for (int w = 0; w < 2; ++w)
        // Byte i's lowest bit to bit 56 + i, the products apart.
        bits |=
            static_cast<uint32_t>(((words[w] & 0x0101010101010101u) * 0x0102040810204080u) >> 56)
            << (8 * w);
    return bits;
}

// Whether the 46 bytes from `at` are all the same.
bool PortableConstant(const uint8_t* at) {
    const TBytes fill = Repeated(at[0]);
    const std::array<uint64_t, 2> same = WordsOf(reinterpret_cast<TBytes>(
        (LoadBytes(at) == fill) & (LoadBytes(at + 16) == fill) & (LoadBytes(at + 30) == fill)));
    return (same[0] & same[1]) == ~uint64_t{0};
}

// Fills `masks` (Slots() per chunk) for the chunks from `first` to `end` - 1
// that have a candidate and `chunks` with their numbers; answers how many.
size_t PortableCandidates(const uint8_t* block, const TPlan& plan, int64_t first, int64_t end,
                          uint32_t* chunks, uint32_t* masks) {
    const auto slots = static_cast<size_t>(plan.Slots());
    std::array<TBytes, MaxTests> firstLimit, secondLimit, used;
    for (size_t slot = 0; slot < slots; ++slot) {
        firstLimit[slot] = Repeated(plan.FirstLimit[slot]);
        secondLimit[slot] = Repeated(plan.SecondLimit[slot]);
        used[slot] = Repeated(static_cast<uint8_t>(plan.Used[slot]));
    }
    size_t count = 0;
    for (int64_t chunk = first; chunk < end; ++chunk) {
        const uint8_t* at = block + chunk * ChunkBytes;
        // The 46 bytes from 3 before the chunk: no pair of one value links.
        if (PortableConstant(at - ChunkBefore))
            continue;
        TBytes any = Repeated(0);
        std::array<std::array<TBytes, 2>, MaxTests> passed;
        for (int k = 0; k < plan.DistanceCount; ++k)
            for (int half = 0; half < 2; ++half) {
                const TBytes apart0 = PortableApart(at + 16 * half, plan.Distances[k]);
                const TBytes apart1 = PortableApart(at + 16 * half + 1, plan.Distances[k]);
                for (int slot = k * plan.Width; slot < (k + 1) * plan.Width; ++slot) {
                    passed[slot][half] = reinterpret_cast<TBytes>((apart0 <= firstLimit[slot]) &
                                                                  (apart1 <= secondLimit[slot]));
                    any |= passed[slot][half] & used[slot];
                }
            }
        const std::array<uint64_t, 2> found = WordsOf(any);
        if ((found[0] | found[1]) == 0)
            continue;
        uint32_t* out = masks + count * slots;
        for (size_t slot = 0; slot < slots; ++slot)
            out[slot] = BitsOf(passed[slot][0]) | BitsOf(passed[slot][1]) << 16;
        chunks[count++] = static_cast<uint32_t>(chunk);
    }
    return count;
}

#ifdef VORLIX_LINKS_AVX2

__attribute__((target("avx2"))) inline __m256i Load256(const uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) inline __m256i Avx2Apart(const uint8_t* at, int distance) {
    return _mm256_abs_epi8(_mm256_sub_epi8(Load256(at + distance), Load256(at)));
}

// As PortableCandidates, for plans of `Distances` distances and `Width`.
template <int Distances, int Width>
__attribute__((target("avx2"))) size_t Avx2Candidates(const uint8_t* block, const TPlan& plan,
                                                      int64_t first, int64_t end, uint32_t* chunks,
                                                      uint32_t* masks) {
    constexpr int Slots = Distances * Width;
    int distances[Distances];
    __m256i firstLimit[Slots], secondLimit[Slots];
    uint32_t used[Slots];
    for (int k = 0; k < Distances; ++k)
        distances[k] = plan.Distances[k];
    for (int slot = 0; slot < Slots; ++slot) {
        firstLimit[slot] = _mm256_set1_epi8(static_cast<char>(plan.FirstLimit[slot]));
        secondLimit[slot] = _mm256_set1_epi8(static_cast<char>(plan.SecondLimit[slot]));
        used[slot] = plan.Used[slot];
    }
    const __m256i zero = _mm256_setzero_si256();
    size_t count = 0;
    for (int64_t chunk = first; chunk < end; ++chunk) {
        const uint8_t* at = block + chunk * ChunkBytes;
        const __m256i fill = _mm256_set1_epi8(static_cast<char>(at[-ChunkBefore]));
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi8(Load256(at - ChunkBefore), fill),
                                              _mm256_cmpeq_epi8(Load256(at + 11), fill));
        if (_mm256_movemask_epi8(same) == -1)
            continue;
        uint32_t* out = masks + count * Slots;
        uint32_t any = 0;
#pragma GCC unroll 4
        for (int k = 0; k < Distances; ++k) {
            const __m256i apart0 = Avx2Apart(at, distances[k]);
            const __m256i apart1 = Avx2Apart(at + 1, distances[k]);
#pragma GCC unroll 8
            for (int slot = k * Width; slot < (k + 1) * Width; ++slot) {
                const __m256i over = _mm256_or_si256(_mm256_subs_epu8(apart0, firstLimit[slot]),
                                                     _mm256_subs_epu8(apart1, secondLimit[slot]));
                const auto bits =
                    static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(over, zero)));
                out[slot] = bits;
                any |= bits & used[slot];
            }
        }
        chunks[count] = static_cast<uint32_t>(chunk);
        count += any != 0;
    }
    return count;
}

template <int Distances>
size_t Avx2CandidatesOf(const uint8_t* block, const TPlan& plan, int64_t first, int64_t end,
                        uint32_t* chunks, uint32_t* masks) {
    switch (plan.Width) {
    case 1:
        return Avx2Candidates<Distances, 1>(block, plan, first, end, chunks, masks);
    case 2:
        return Avx2Candidates<Distances, 2>(block, plan, first, end, chunks, masks);
    case 4:
        return Avx2Candidates<Distances, 4>(block, plan, first, end, chunks, masks);
    default:
        return Avx2Candidates<Distances, 8>(block, plan, first, end, chunks, masks);
    }
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

size_t Candidates(const uint8_t* block, const TPlan& plan, int64_t first, int64_t end,
                  uint32_t* chunks, uint32_t* masks, TScanPath path) {
#ifdef VORLIX_LINKS_AVX2
    // Width 4 rules alone have two distances, every other plan four.
    if (path == TScanPath::Best && HasAvx2())
        return plan.DistanceCount == 2
                   ? Avx2CandidatesOf<2>(block, plan, first, end, chunks, masks)
                   : Avx2CandidatesOf<MaxDistances>(block, plan, first, end, chunks, masks);
#else
    (void)path;
#endif
    return PortableCandidates(block, plan, first, end, chunks, masks);
}

// One rule of a pass: what the exact test needs, and the links found so
// far, by the position of their first value, per distance.
struct TRuleState {
    int Width = 4;
    bool Motorola = false;
    uint32_t Mask = 0;
    unsigned Shift = 0; // Motorola: bits to drop after the swap of four bytes
    uint32_t Window = 0;
    uint32_t AlignmentMask = 0;
    int Start = 0; // a pair's first position less the byte test's position q
    int DistanceCount = 0;
    std::array<int, MaxDistances> Distances{};
    std::array<int, MaxDistances> Tests{};

    uint64_t Links = 0;
    std::array<std::vector<uint32_t>, MaxDistances> Firsts; // ascending
    std::vector<uint32_t> Recent; // RecentEnds: position + 1 of an end kept, by its low bits
    std::vector<uint64_t> Items;  // as ValueItem, an end or more each
};

// Whether the values `first` and `second` link under `rule`.
bool Linked(const TRuleState& rule, uint32_t first, uint32_t second) {
    const uint32_t difference = (second - first) & rule.Mask;
    const uint32_t apart = std::min(difference, (0u - difference) & rule.Mask);
    return apart - 1 < rule.Window && (apart & rule.AlignmentMask) == 0;
}

// Keeps the end at `position` with its `value` unless it was kept lately: a
// table's pointers are the ends of several links each.
void AddEnd(TRuleState& rule, uint32_t position, uint32_t value) {
    uint32_t& recent = rule.Recent[position & (RecentEnds - 1)];
    if (recent != position + 1) {
        recent = position + 1;
        rule.Items.push_back(ValueItem(value, position));
    }
}

void AddLink(TRuleState& rule, int k, uint32_t first, uint32_t value, uint32_t partner) {
    if (rule.Links == LinkCap)
        return;
    ++rule.Links;
    rule.Firsts[k].push_back(first);
    AddEnd(rule, first, value);
    AddEnd(rule, first + static_cast<uint32_t>(rule.Distances[k]), partner);
}

// The links whose first value lies from `from` to `to` - 1, pair by pair,
// for the ends of the block that the byte test does not reach.
void CarefulLinks(TRuleState& rule, const uint8_t* block, int64_t size, int64_t from, int64_t to) {
    for (int64_t p = std::max<int64_t>(0, from); p < to; ++p)
        for (int k = 0; k < rule.DistanceCount; ++k) {
            const int distance = rule.Distances[k];
            if (p + distance + rule.Width > size)
                continue;
            const uint32_t value = ValueAt(block + p, rule.Width, rule.Motorola);
            const uint32_t partner = ValueAt(block + p + distance, rule.Width, rule.Motorola);
            if (Linked(rule, value, partner))
                AddLink(rule, k, static_cast<uint32_t>(p), value, partner);
        }
}

// Appends the positions of the bits of `found` chunks' masks of test `t`
// to `positions` (room for 32 per chunk and two more); answers how many.
// Written for the usual one or two bits per mask: those cost no branch.
size_t Expand(const uint32_t* chunks, const uint32_t* masks, size_t found, int testCount, int t,
              uint32_t* positions) {
    size_t count = 0;
    for (size_t e = 0; e < found; ++e) {
        uint32_t bits = masks[e * static_cast<size_t>(testCount) + static_cast<size_t>(t)];
        const uint32_t base = chunks[e] * ChunkBytes;
        for (int once = 0; once < 2; ++once) {
            // 32 for no bit, without a branch.
            const int j = std::countr_zero(uint64_t{bits} | uint64_t{1} << 32);
            positions[count] = base + static_cast<uint32_t>(j);
            count += bits != 0;
            bits &= bits - 1;
        }
        while (bits != 0) {
            positions[count++] = base + static_cast<uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
        }
    }
    return count;
}

// The links among the pairs at byte-test positions `positions` (of a
// chunk the byte test examined: four bytes of each value are inside).
// `linked` has room for three numbers per position.
void ExactLinks(TRuleState& rule, int k, const uint8_t* block, const uint32_t* positions,
                size_t count, uint32_t* linked) {
    // Copies, which the stores into `linked` cannot change.
    const int distance = rule.Distances[k];
    const auto start = static_cast<uint32_t>(rule.Start);
    const uint32_t mask = rule.Mask, window = rule.Window, alignment = rule.AlignmentMask;
    const unsigned shift = rule.Shift;
    const bool motorola = rule.Motorola;
    size_t kept = 0;
    for (size_t c = 0; c < count; ++c) {
        const uint32_t p = positions[c] + start;
        uint32_t a = Load32(block + p), b = Load32(block + p + distance);
        if (motorola) {
            a = __builtin_bswap32(a) >> shift;
            b = __builtin_bswap32(b) >> shift;
        }
        const uint32_t difference = (b - a) & mask;
        const uint32_t apart = std::min(difference, (0u - difference) & mask);
        linked[3 * kept] = p;
        linked[3 * kept + 1] = a & mask;
        linked[3 * kept + 2] = b & mask;
        // One of a thousand positions links: no branch on it.
        kept += static_cast<size_t>((apart - 1 < window) & ((apart & alignment) == 0));
    }
    for (size_t j = 0; j < kept; ++j)
        AddLink(rule, k, linked[3 * j], linked[3 * j + 1], linked[3 * j + 2]);
}

// The links of `rules` in `block`; false when `stop` ended the pass.
bool LinkPass(const uint8_t* block, int64_t size, std::vector<TRuleState>& rules, const TPlan& plan,
              TScanPath path, const std::function<bool()>& stop) {
    // The chunks that the byte test examines: from the second while they
    // read no byte past the block.
    const int64_t mainFirst = 1;
    const int64_t mainEnd =
        std::max(mainFirst, size >= ChunkReach ? (size - ChunkReach) / ChunkBytes + 1 : 0);
    for (TRuleState& rule : rules)
        CarefulLinks(rule, block, size, 0,
                     mainEnd > mainFirst ? mainFirst * ChunkBytes + rule.Start : size);
    const auto tests = static_cast<size_t>(plan.Slots());
    std::vector<uint32_t> chunks(BatchChunks), masks(BatchChunks * tests);
    std::vector<uint32_t> positions(BatchChunks * ChunkBytes + 2), linked(3 * positions.size());
    for (int64_t batch = mainFirst; batch < mainEnd; batch += BatchChunks) {
        if ((batch - mainFirst) % StopChunks == 0 && stop())
            return false;
        const int64_t end = std::min(mainEnd, batch + BatchChunks);
        const size_t found = Candidates(block, plan, batch, end, chunks.data(), masks.data(), path);
        if (found == 0)
            continue;
        for (int t = 0; t < plan.Slots(); ++t) {
            if (plan.Used[t] == 0)
                continue;
            const size_t count =
                Expand(chunks.data(), masks.data(), found, plan.Slots(), t, positions.data());
            for (TRuleState& rule : rules)
                for (int k = 0; k < rule.DistanceCount; ++k)
                    if (rule.Tests[k] == t)
                        ExactLinks(rule, k, block, positions.data(), count, linked.data());
        }
    }
    if (mainEnd > mainFirst)
        for (TRuleState& rule : rules)
            CarefulLinks(rule, block, size, mainEnd * ChunkBytes + rule.Start, size);
    return true;
}

// The set of `rule`'s values at the ends of its links, thinned to
// LinkedValueCap values.
void Collect(TRuleState& rule, const uint8_t* block, TValues& set) {
    auto item = [&](uint32_t position) {
        return ValueItem(ValueAt(block + position, rule.Width, rule.Motorola), position);
    };
    SortItemsByValue(rule.Items);
    set.AssignSorted(rule.Items);
    if (set.Sorted.size() <= LinkedValueCap)
        return;
    // Too many: only the values at the ends of two links or more.
    std::vector<uint64_t> ends; // position << 8, radix sorted like the items
    for (int k = 0; k < rule.DistanceCount; ++k)
        for (uint32_t first : rule.Firsts[k]) {
            ends.push_back(uint64_t{first} << 8);
            ends.push_back(uint64_t{first + static_cast<uint32_t>(rule.Distances[k])} << 8);
        }
    SortItemsByValue(ends);
    std::vector<uint64_t> twice;
    for (size_t j = 0; j < ends.size();) {
        size_t next = j;
        while (next < ends.size() && ends[next] == ends[j])
            ++next;
        if (next - j >= 2)
            twice.push_back(item(static_cast<uint32_t>(ends[j] >> 8)));
        j = next;
    }
    ends = {};
    SortItemsByValue(twice);
    set.AssignSorted(twice);
    set.ThinTo(LinkedValueCap);
}

TRuleState StateOf(const TLinkRule& rule) {
    TRuleState state;
    state.Width = rule.Width;
    state.Motorola = rule.Motorola;
    state.Mask = MaskOfWidth(static_cast<unsigned>(rule.Width));
    state.Shift = 8u * (4u - static_cast<unsigned>(rule.Width));
    state.Window = rule.Window;
    state.AlignmentMask = rule.Alignment - 1;
    state.Start = rule.Motorola ? 0 : 2 - rule.Width;
    state.Recent.assign(RecentEnds, 0);
    return state;
}

// The byte tests of `rules` (at most RulesPerPass of width 2 to 4), with
// each rule's slot per distance written into it.
TPlan PlanOf(const std::vector<TLinkRule>& rules, std::vector<TRuleState>& states) {
    TPlan plan;
    for (size_t r = 0; r < rules.size(); ++r)
        for (int d : TableDistances(rules[r].Width))
            if (std::find(plan.Distances.begin(), plan.Distances.begin() + plan.DistanceCount, d) ==
                plan.Distances.begin() + plan.DistanceCount)
                plan.Distances[plan.DistanceCount++] = d;
    struct TTest {
        uint8_t First, Second;
    };
    std::array<std::vector<TTest>, MaxDistances> tests;
    for (int k = 0; k < plan.DistanceCount; ++k)
        for (size_t r = 0; r < rules.size(); ++r) {
            const std::vector<int> own = TableDistances(rules[r].Width);
            if (std::find(own.begin(), own.end(), plan.Distances[k]) == own.end())
                continue;
            TRuleState& state = states[r];
            // Values within the window differ by at most this in the byte
            // below the most significant one (128: by any).
            const auto limit = static_cast<uint8_t>(
                std::min<uint32_t>(128, (rules[r].Window >> (8 * rules[r].Width - 16)) + 1));
            const TTest test = rules[r].Motorola ? TTest{1, limit} : TTest{limit, 1};
            size_t t = 0;
            while (t < tests[k].size() &&
                   (tests[k][t].First != test.First || tests[k][t].Second != test.Second))
                ++t;
            if (t == tests[k].size())
                tests[k].push_back(test);
            state.Distances[state.DistanceCount] = plan.Distances[k];
            state.Tests[state.DistanceCount++] = static_cast<int>(t);
        }
    size_t widest = 1;
    for (const std::vector<TTest>& own : tests)
        widest = std::max(widest, own.size());
    while (static_cast<size_t>(plan.Width) < widest)
        plan.Width *= 2;
    for (int k = 0; k < plan.DistanceCount; ++k)
        for (size_t t = 0; t < tests[k].size(); ++t) {
            const size_t slot = static_cast<size_t>(k * plan.Width) + t;
            plan.FirstLimit[slot] = tests[k][t].First;
            plan.SecondLimit[slot] = tests[k][t].Second;
            plan.Used[slot] = ~uint32_t{0};
        }
    for (TRuleState& state : states)
        for (int k = 0; k < state.DistanceCount; ++k) {
            const auto at =
                std::find(plan.Distances.begin(), plan.Distances.end(), state.Distances[k]);
            state.Tests[k] += static_cast<int>(at - plan.Distances.begin()) * plan.Width;
        }
    return plan;
}

} // namespace

std::vector<TValues> LinkedValueSets(const uint8_t* block, int64_t size,
                                     const std::vector<TLinkRule>& rules,
                                     const std::function<bool()>& stop, TScanPath path) {
    std::vector<TValues> sets(rules.size());
    std::vector<size_t> linking; // the rules searched that can link at all
    for (size_t k = 0; k < rules.size(); ++k) {
        const TLinkRule& rule = rules[k];
        const double linkChance = 2.0 * static_cast<double>(TableDistances(rule.Width).size()) *
                                  (static_cast<double>(rule.Window) + 1) /
                                  std::ldexp(1.0, 8 * rule.Width) / rule.Alignment;
        // The byte test needs windows below one unit of the most significant
        // byte; one byte holds no such window but 0, which links nothing.
        sets[k].Searched = linkChance <= kLinkSettings.MostLinkChance &&
                           rule.Window < (uint32_t{1} << (8 * rule.Width - 8));
        if (sets[k].Searched && rule.Window > 0)
            linking.push_back(k);
    }
    for (size_t from = 0; from < linking.size(); from += RulesPerPass) {
        const size_t count = std::min(RulesPerPass, linking.size() - from);
        std::vector<TLinkRule> some;
        std::vector<TRuleState> states;
        for (size_t k = from; k < from + count; ++k) {
            some.push_back(rules[linking[k]]);
            states.push_back(StateOf(rules[linking[k]]));
        }
        const TPlan plan = PlanOf(some, states);
        if (!LinkPass(block, size, states, plan, path, stop)) {
            for (TValues& set : sets) {
                set.Sorted.clear();
                set.Residues.clear();
            }
            return sets;
        }
        for (size_t k = 0; k < count; ++k)
            Collect(states[k], block, sets[linking[from + k]]);
    }
    return sets;
}

double LinkChanceOf(const TLinkRule& rule) {
    return 2.0 * (static_cast<double>(rule.Window) + 1) / std::ldexp(1.0, 8 * rule.Width) /
           rule.Alignment;
}

int ChainEntries(const TLinkRule& rule, int64_t size) {
    const double chance = LinkChanceOf(rule);
    // Random entries expected in runs of n: about positions * distances * c^(n - 1).
    const double budget = static_cast<double>(LinkedValueCap) / kLinkSettings.ChainValueShare;
    const double starts =
        static_cast<double>(size) * static_cast<double>(TableDistances(rule.Width).size());
    int entries = 2;
    while (entries < kLinkSettings.MostChainEntries &&
           starts * std::pow(chance, entries - 1) > budget)
        ++entries;
    if (size > ChainedBlockLimit || chance >= 0.5 ||
        starts * std::pow(chance, entries - 1) > budget)
        return 0;
    return entries;
}

TValues ChainedValues(const uint8_t* block, int64_t size, const TLinkRule& rule, int64_t textFirst,
                      int64_t textEnd, const std::function<bool()>& stop) {
    TValues values;
    const int minimumEntries = ChainEntries(rule, size);
    if (minimumEntries == 0)
        return values;
    const std::vector<int> distances = TableDistances(rule.Width);
    values.Searched = true;
    const uint32_t mask = MaskOfWidth(rule.Width);
    const int width = rule.Width;
    const int64_t positions = std::max<int64_t>(0, size - width + 1);
    const size_t words = static_cast<size_t>(positions / 64 + 2);
    // Bit p: the run shifted on by `by` positions, p + by, is set too.
    auto shifted = [words](const std::vector<uint64_t>& bits, int64_t by) {
        std::vector<uint64_t> out(words, 0);
        const size_t whole = static_cast<size_t>(by / 64);
        const unsigned part = static_cast<unsigned>(by % 64);
        for (size_t w = 0; w + whole < words; ++w) {
            const uint64_t low = bits[w + whole] >> part;
            const uint64_t high =
                part != 0 && w + whole + 1 < words ? bits[w + whole + 1] << (64 - part) : 0;
            out[w] = low | high;
        }
        return out;
    };
    const unsigned drop = 8u * (4u - static_cast<unsigned>(width)); // below a reversed value
    const uint32_t windowSize = rule.Window, alignmentBits = rule.Alignment - 1;
    std::vector<uint64_t> keep(words, 0);
    for (int distance : distances) {
        // Bit p: the values at p and p + distance are linked, neither in the text.
        std::vector<uint64_t> linked(words, 0);
        const int64_t last = positions - distance; // the first position without a partner
        // The loop with the byte order fixed, and four bytes read at once
        // where they and those of the partner lie inside the block.
        auto linkWords = [&](auto motorola) {
            for (int64_t word = 0; word * 64 < last; ++word) {
                if ((word & 0x3FFF) == 0 && stop())
                    return false;
                const int64_t end = std::min<int64_t>(64, last - word * 64);
                const bool inside = word * 64 + end + distance + 4 <= size &&
                                    std::endian::native == std::endian::little;
                uint64_t bits = 0;
                for (int64_t j = 0; j < end; ++j) {
                    const int64_t p = word * 64 + j;
                    uint32_t first, second;
                    if (inside) {
                        std::memcpy(&first, block + p, 4);
                        std::memcpy(&second, block + p + distance, 4);
                        if constexpr (decltype(motorola)::value) {
                            first = __builtin_bswap32(first) >> drop;
                            second = __builtin_bswap32(second) >> drop;
                        }
                    } else {
                        first = ValueAt(block + p, width, motorola);
                        second = ValueAt(block + p + distance, width, motorola);
                    }
                    const uint32_t difference = (second - first) & mask;
                    const uint32_t apart = std::min(difference, (0u - difference) & mask);
                    // Without a branch: links come at random, one in a few.
                    const uint64_t link =
                        static_cast<uint64_t>(apart - 1 < windowSize) &
                        static_cast<uint64_t>((apart & alignmentBits) == 0) &
                        static_cast<uint64_t>(p + distance + width <= textFirst || p >= textEnd);
                    bits |= link << j;
                }
                linked[static_cast<size_t>(word)] = bits;
            }
            return true;
        };
        if (!(rule.Motorola ? linkWords(std::true_type{}) : linkWords(std::false_type{})))
            return {};
        // Bit p: the minimumEntries - 1 links from p on are all there.
        std::vector<uint64_t> window = linked;
        for (int links = 1; links < minimumEntries - 1; ++links) {
            const std::vector<uint64_t> next = shifted(linked, int64_t{links} * distance);
            for (size_t w = 0; w < words; ++w)
                window[w] &= next[w];
        }
        // Every entry of such a stretch is kept: p, p + distance, ... on.
        for (int entry = 0; entry < minimumEntries; ++entry) {
            const int64_t by = int64_t{entry} * distance;
            const size_t whole = static_cast<size_t>(by / 64);
            const unsigned part = static_cast<unsigned>(by % 64);
            for (size_t w = 0; w + whole < words; ++w) {
                keep[w + whole] |= window[w] << part;
                if (part != 0 && w + whole + 1 < words)
                    keep[w + whole + 1] |= window[w] >> (64 - part);
            }
        }
    }
    std::vector<uint64_t> items;
    for (size_t w = 0; w < words; ++w)
        for (uint64_t bits = keep[w]; bits != 0; bits &= bits - 1) {
            const int64_t p = static_cast<int64_t>(w * 64) + __builtin_ctzll(bits);
            if (p < positions)
                items.push_back(ValueItem(ValueAt(block + p, width, rule.Motorola), p));
        }
    values.Assign(items);
    values.ThinTo(LinkedValueCap);
    return values;
}
