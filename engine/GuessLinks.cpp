#include "engine/GuessLinks.h"

#include "engine/PointerScan.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

std::vector<int> TableDistances(int width) {
    return width == 4 ? std::vector<int>{4, 8} : std::vector<int>{3, 4, 6, 8};
}

namespace {

constexpr size_t ValueCap = LinkedValueCap;

// Bit k set: the bytes at `at + k` and `at + k + distance` differ by at most
// one, for k of 0 to 15. Two values within less than 2^(8 * width - 8) of each
// other have such most significant bytes.
uint32_t CloseBytes16(const uint8_t* at, int distance) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + distance));
    const __m128i shifted = _mm_add_epi8(_mm_sub_epi8(second, first), _mm_set1_epi8(1));
    const __m128i close =
        _mm_cmpeq_epi8(_mm_subs_epu8(shifted, _mm_set1_epi8(2)), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_movemask_epi8(close));
#else
    uint32_t bits = 0;
    for (int k = 0; k < 16; ++k)
        bits |= static_cast<uint32_t>(static_cast<uint8_t>(at[k + distance] - at[k] + 1) <= 2) << k;
    return bits;
#endif
}

// Bit k set: the byte at `at + k + distance` minus the one at `at + k` lies
// within `limit` either way, modulo 256, for k of 0 to 15; `limit` 0 to 127.
uint32_t NearBytes16(const uint8_t* at, int distance, uint8_t limit) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + distance));
    const __m128i shifted =
        _mm_add_epi8(_mm_sub_epi8(second, first), _mm_set1_epi8(static_cast<char>(limit)));
    const __m128i near = _mm_cmpeq_epi8(
        _mm_subs_epu8(shifted, _mm_set1_epi8(static_cast<char>(2 * limit))), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_movemask_epi8(near));
#else
    uint32_t bits = 0;
    for (int k = 0; k < 16; ++k)
        bits |= static_cast<uint32_t>(static_cast<uint8_t>(at[k + distance] - at[k] + limit) <=
                                      2 * limit)
                << k;
    return bits;
#endif
}

// Whether the 30 bytes from `at` are all the same, which no pair of a table holds.
bool ConstantBytes30(const uint8_t* at) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i fill = _mm_set1_epi8(static_cast<char>(at[0]));
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 14));
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(first, fill)) &
            _mm_movemask_epi8(_mm_cmpeq_epi8(second, fill))) == 0xFFFF;
#else
    for (int k = 1; k < 30; ++k)
        if (at[k] != at[0])
            return false;
    return true;
#endif
}

} // namespace

// For each rule, the values with a neighbour at a table distance that lies
// within the window of it (and a multiple of the alignment away): values of
// a table of pointers into the text, and few others. One pass over the block
// serves every rule: a pair is looked at only when the bytes that carry the
// values' most significant bits are close.
std::vector<TValues> LinkedValueSets(const uint8_t* block, int64_t size,
                                     const std::vector<TLinkRule>& rules,
                                     const std::function<bool()>& stop) {
    std::vector<TValues> sets(rules.size());
    std::vector<std::vector<uint32_t>> ends(rules.size()); // positions, once per link
    constexpr size_t EndCap = size_t{1} << 23;
    std::vector<int> distances;
    std::vector<uint8_t> usable(rules.size(), 0);        // not vector<bool>: read in the inner loop
    std::vector<uint32_t> distanceBits(rules.size(), 0); // bit d: the rule links at distance d
    for (size_t k = 0; k < rules.size(); ++k) {
        const TLinkRule& rule = rules[k];
        const std::vector<int> own = TableDistances(rule.Width);
        const double linkChance = 2.0 * static_cast<double>(own.size()) *
                                  (static_cast<double>(rule.Window) + 1) /
                                  std::ldexp(1.0, 8 * rule.Width) / rule.Alignment;
        // The byte test needs windows below one unit of the most significant byte.
        usable[k] = linkChance <= 0.05 && rule.Window < (uint32_t{1} << (8 * rule.Width - 8));
        sets[k].Searched = usable[k];
        for (int d : own)
            distanceBits[k] |= uint32_t{1} << d;
        if (usable[k])
            for (int d : own)
                if (std::find(distances.begin(), distances.end(), d) == distances.end())
                    distances.push_back(d);
    }
    if (distances.empty())
        return sets;
    // Values within the window differ by at most this in the byte below the
    // most significant one (128 and above: any).
    std::vector<uint32_t> secondLimit(rules.size());
    for (size_t k = 0; k < rules.size(); ++k)
        secondLimit[k] =
            std::min<uint32_t>(128, (rules[k].Window >> (8 * rules[k].Width - 16)) + 1);

    // Per distance, the usable rules that link at it, in the order of rules.
    struct TDistanceUsers {
        int Distance;
        std::vector<size_t> Rules;
    };
    std::vector<TDistanceUsers> byDistance;
    for (int d : distances) {
        byDistance.push_back({d, {}});
        for (size_t k = 0; k < rules.size(); ++k)
            if (usable[k] && ((distanceBits[k] >> d) & 1))
                byDistance.back().Rules.push_back(k);
    }

    auto tryLink = [&](size_t k, int64_t p, int distance) {
        const TLinkRule& rule = rules[k];
        if (p < 0 || p + distance + rule.Width > size)
            return;
        const uint32_t mask = MaskOfWidth(rule.Width);
        const uint32_t difference =
            rule.Width == 4 && !rule.Motorola
                ? StoredNumber(block + p + distance, 4) - StoredNumber(block + p, 4)
                : (ValueAt(block + p + distance, rule.Width, rule.Motorola) -
                   ValueAt(block + p, rule.Width, rule.Motorola)) &
                      mask;
        const uint32_t apart = std::min(difference, (0u - difference) & mask);
        if (apart - 1 < rule.Window && (apart & (rule.Alignment - 1)) == 0 &&
            ends[k].size() + 2 <= EndCap) {
            ends[k].push_back(static_cast<uint32_t>(p));
            ends[k].push_back(static_cast<uint32_t>(p + distance));
        }
    };
    const int64_t last = size - 16 - 9; // last start of a 16-byte test with its partners
    for (int64_t i = 0; i <= last; i += 16) {
        if ((i & 0xFFFFF) == 0 && stop())
            return sets;
        // Every pair whose most significant bytes lie in this 16 reads bytes
        // from i - 3 to i + 26: in a stretch of one byte value, none links.
        if (i >= 3 && i + 27 <= size && ConstantBytes30(block + i - 3))
            continue;
        for (const TDistanceUsers& users : byDistance) {
            const int distance = users.Distance;
            const uint32_t close = CloseBytes16(block + i, distance);
            if (close == 0)
                continue;
            for (size_t s : users.Rules) {
                // The most significant byte is the value's last, or its first;
                // the next one down stands before it, or after it.
                uint32_t bits = close;
                if (secondLimit[s] < 128) {
                    const uint8_t limit = static_cast<uint8_t>(secondLimit[s]);
                    if (rules[s].Motorola)
                        bits &= NearBytes16(block + i + 1, distance, limit);
                    else if (i >= 1)
                        bits &= NearBytes16(block + i - 1, distance, limit);
                }
                while (bits != 0) {
                    const int64_t at = i + __builtin_ctz(bits);
                    bits &= bits - 1;
                    tryLink(s, rules[s].Motorola ? at : at - (rules[s].Width - 1), distance);
                }
            }
        }
    }
    // The tail that no 16-byte test covered, pair by pair.
    for (int64_t at = std::max<int64_t>(0, last + 16); at < size; ++at)
        for (size_t s = 0; s < rules.size(); ++s)
            if (usable[s])
                for (int distance : TableDistances(rules[s].Width))
                    if (at + distance < size &&
                        static_cast<uint8_t>(block[at + distance] - block[at] + 1) <= 2)
                        tryLink(s, rules[s].Motorola ? at : at - (rules[s].Width - 1), distance);

    for (size_t k = 0; k < rules.size(); ++k) {
        if (!usable[k])
            continue;
        std::vector<uint32_t>& positions = ends[k];
        std::sort(positions.begin(), positions.end());
        std::vector<uint64_t> once, twice;
        for (size_t j = 0; j < positions.size();) {
            size_t next = j;
            while (next < positions.size() && positions[next] == positions[j])
                ++next;
            const uint32_t value = ValueAt(block + positions[j], rules[k].Width, rules[k].Motorola);
            (next - j >= 2 ? twice : once).push_back(ValueItem(value, positions[j]));
            j = next;
        }
        positions = {};
        TValues& set = sets[k];
        std::vector<uint64_t> all(once);
        all.insert(all.end(), twice.begin(), twice.end());
        set.Assign(all);
        if (set.Sorted.size() > ValueCap) {
            set.Assign(twice);
            if (set.Sorted.size() > ValueCap) {
                // Evenly thinned: a table keeps enough of its values to be voted for.
                const double every = static_cast<double>(set.Sorted.size()) / ValueCap;
                std::vector<uint64_t> thinned;
                for (size_t j = 0; j < ValueCap; ++j) {
                    const auto at = static_cast<size_t>(j * every);
                    thinned.push_back(uint64_t{set.Sorted[at]} << 8 | set.Residues[at]);
                }
                set.Assign(thinned);
            }
        }
    }
    return sets;
}
