// The pass compares differences of code units: a word's letters of one case
// differ from each other by what their places in the alphabet differ,
// wherever that alphabet starts. Two such differences, taken at fixed
// distances from every position, let through about one position in 2^16 of
// random bytes; those few are checked whole.
#include "engine/RelativeSearch.h"

#include "engine/RelativeRounds.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

enum class TCharKind : uint8_t { Upper, Lower, Any, Other };

struct TWordShape {
    std::vector<std::string> Chars;
    std::vector<TCharKind> Kinds;
    std::vector<int> Letters; // per character, its place in the alphabet (letters only)
    size_t FirstLetter = 0;
};

TWordShape ShapeOf(std::string_view word) {
    TWordShape shape;
    shape.Chars = WordCharacters(word);
    bool seenLetter = false;
    for (size_t i = 0; i < shape.Chars.size(); ++i) {
        const std::string& c = shape.Chars[i];
        TCharKind kind = TCharKind::Other;
        int letter = -1;
        if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z') {
            kind = TCharKind::Upper;
            letter = c[0] - 'A';
        } else if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') {
            kind = TCharKind::Lower;
            letter = c[0] - 'a';
        } else if (c == "*") {
            kind = TCharKind::Any;
        }
        if (letter >= 0 && !seenLetter) {
            shape.FirstLetter = i;
            seenLetter = true;
        }
        shape.Kinds.push_back(kind);
        shape.Letters.push_back(letter);
    }
    return shape;
}

// The letters of the case that has more of them (upper-case on a tie).
std::vector<size_t> AnchorLetters(const TWordShape& shape) {
    std::vector<size_t> upper;
    std::vector<size_t> lower;
    for (size_t i = 0; i < shape.Kinds.size(); ++i) {
        if (shape.Kinds[i] == TCharKind::Upper)
            upper.push_back(i);
        else if (shape.Kinds[i] == TCharKind::Lower)
            lower.push_back(i);
    }
    return lower.size() > upper.size() ? lower : upper;
}

template <int kWidth, bool kMotorola>
inline uint32_t UnitAt(const uint8_t* p) {
    if constexpr (kWidth == 1)
        return p[0];
    else if constexpr (kMotorola)
        return static_cast<uint32_t>(p[0]) << 8 | p[1];
    else
        return static_cast<uint32_t>(p[1]) << 8 | p[0];
}

bool InRun(uint32_t unit, TCodeValue first) {
    return first >= 0 && unit >= static_cast<uint32_t>(first) &&
           unit <= static_cast<uint32_t>(first) + 25;
}

// No other character's unit reads as a letter, and the two runs of letters
// do not overlap.
bool Consistent(const TRelativeEncoding& e) {
    if (e.UpperA >= 0 && e.LowerA >= 0 && e.UpperA + 25 >= e.LowerA && e.LowerA + 25 >= e.UpperA)
        return false;
    std::set<uint32_t> units;
    for (const auto& [text, unit] : e.Fixed) {
        if (InRun(unit, e.UpperA) || InRun(unit, e.LowerA) || !units.insert(unit).second)
            return false;
    }
    return true;
}

// The encoding that `word` at `p` implies, when its characters fit.
template <int kWidth, bool kMotorola>
bool CheckPlace(const uint8_t* p, const TWordShape& shape, const TFixedCodes& fixed,
                TRelativeEncoding& encoding) {
    constexpr uint32_t kMaxUnit = kWidth == 1 ? 0xFF : 0xFFFF;
    encoding = TRelativeEncoding{kWidth, kMotorola, -1, -1, {}};
    for (size_t i = 0; i < shape.Chars.size(); ++i) {
        const uint32_t unit = UnitAt<kWidth, kMotorola>(p + i * kWidth);
        switch (shape.Kinds[i]) {
        case TCharKind::Upper:
        case TCharKind::Lower: {
            TCodeValue& first =
                shape.Kinds[i] == TCharKind::Upper ? encoding.UpperA : encoding.LowerA;
            const int64_t start = static_cast<int64_t>(unit) - shape.Letters[i];
            if (start < 0 || start + 25 > kMaxUnit || (first >= 0 && first != start))
                return false;
            first = static_cast<TCodeValue>(start);
            break;
        }
        case TCharKind::Other: {
            const auto known = fixed.find(shape.Chars[i]);
            if (known != fixed.end() && known->second != unit)
                return false;
            const auto [seen, added] = encoding.Fixed.emplace(shape.Chars[i], unit);
            if (!added && seen->second != unit)
                return false;
            break;
        }
        case TCharKind::Any:
            break;
        }
    }
    TRelativeEncoding merged;
    TRelativeEncoding given{kWidth, kMotorola, -1, -1, fixed};
    if (!MergeEncodings(given, encoding, merged))
        return false;
    // The place's own encoding keeps only what the word fixed.
    return Consistent(encoding);
}

// The filter of one width and byte order: two differences of the anchor
// letters, at fixed distances from a position. Pairs with a difference other
// than 0 come first: a run of equal units (padding) passes a difference of 0
// everywhere.
struct TFilter {
    size_t O0 = 0, O1 = 0, O2 = 0; // byte distances of the three units
    uint32_t D1 = 0, D2 = 0;       // their differences, modulo the unit
    size_t Span = 0;               // bytes the word takes
};

TFilter FilterOf(const TWordShape& shape, int width) {
    const std::vector<size_t> anchor = AnchorLetters(shape);
    std::vector<size_t> others(anchor.begin() + 1, anchor.end());
    std::stable_partition(others.begin(), others.end(),
                          [&](size_t i) { return shape.Letters[i] != shape.Letters[anchor[0]]; });
    const size_t second = others.size() > 1 ? others[1] : others[0];
    const uint32_t mask = width == 1 ? 0xFF : 0xFFFF;
    TFilter f;
    f.O0 = anchor[0] * width;
    f.O1 = others[0] * width;
    f.O2 = second * width;
    f.D1 = static_cast<uint32_t>(shape.Letters[others[0]] - shape.Letters[anchor[0]]) & mask;
    f.D2 = static_cast<uint32_t>(shape.Letters[second] - shape.Letters[anchor[0]]) & mask;
    f.Span = shape.Chars.size() * width;
    return f;
}

// The first test's three letters: of one case, the second and third unlike
// the first (a run of equal bytes passes a difference of 0), and evenly
// spaced where the word has such letters, which saves the test a load; else
// the filter's.
TRoundTest RoundTestOf(const TWordShape& shape) {
    for (const TCharKind kind : {TCharKind::Upper, TCharKind::Lower})
        for (size_t x = 0; x < shape.Kinds.size(); ++x)
            for (size_t y = x + 1; 2 * y - x < shape.Kinds.size(); ++y) {
                const size_t z = 2 * y - x;
                const auto letter = [&](size_t i) { return shape.Kinds[i] == kind; };
                if (letter(x) && letter(y) && letter(z) && shape.Letters[y] != shape.Letters[x] &&
                    shape.Letters[z] != shape.Letters[x])
                    return {x, y, z, static_cast<uint8_t>(shape.Letters[y] - shape.Letters[x]),
                            static_cast<uint8_t>(shape.Letters[z] - shape.Letters[x])};
            }
    const TFilter f = FilterOf(shape, 1);
    return {f.O0, f.O1, f.O2, static_cast<uint8_t>(f.D1), static_cast<uint8_t>(f.D2)};
}

// Collects the places of one word.
struct TCollector {
    std::span<const uint8_t> Bytes;
    const TWordShape& Shape;
    const TFixedByOrder& Fixed;
    std::vector<TRelativePlace>& Places;
    size_t MaxPlaces;

    template <int kWidth, bool kMotorola>
    bool Passes(const TFilter& f, size_t p) const {
        constexpr uint32_t kMask = kWidth == 1 ? 0xFF : 0xFFFF;
        const uint8_t* data = Bytes.data() + p;
        const uint32_t u0 = UnitAt<kWidth, kMotorola>(data + f.O0);
        // Both compares without a branch between them: the filter passes few.
        const unsigned first = ((UnitAt<kWidth, kMotorola>(data + f.O1) - u0) & kMask) == f.D1;
        const unsigned second = ((UnitAt<kWidth, kMotorola>(data + f.O2) - u0) & kMask) == f.D2;
        return (first & second) != 0;
    }

    template <int kWidth, bool kMotorola>
    void Check(size_t p) {
        if (Places.size() >= MaxPlaces)
            return;
        TRelativePlace place;
        constexpr int kOrder = kWidth == 1 ? 0 : (kMotorola ? 2 : 1);
        if (!CheckPlace<kWidth, kMotorola>(Bytes.data() + p, Shape, Fixed[kOrder], place.Encoding))
            return;
        place.Offset = p;
        place.First = UnitAt<kWidth, kMotorola>(Bytes.data() + p + Shape.FirstLetter * kWidth);
        Places.push_back(std::move(place));
    }

    // The positions from `from` on, one at a time.
    template <int kWidth, bool kMotorola>
    void Rest(const TFilter& f, size_t from) {
        if (Bytes.size() < f.Span)
            return;
        for (size_t p = from; p + f.Span <= Bytes.size(); ++p)
            if (Passes<kWidth, kMotorola>(f, p))
                Check<kWidth, kMotorola>(p);
    }
};

// How one word's pass reports and learns of a stop: its bytes count from
// Base of Total, after the passes of the words before it.
struct TPassSteer {
    TRunControl& Run;
    int64_t Base = 0;
    int64_t Total = 0;

    // After `done` bytes of the word's pass; false once a stop was requested.
    bool Step(uint64_t done) const {
        Run.Report(Base + static_cast<int64_t>(done), Total);
        return !Run.StopRequested();
    }
};

// Up to where the vector loop runs: every load of a block of 32 positions
// stays inside the bytes.
size_t VectorEnd(size_t size, size_t span) {
    const size_t margin = 64 + 2 * span;
    return size > margin ? (size - margin) / 32 * 32 : 0;
}

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_RELATIVE_AVX2 1

// One filter held in registers: the distances of its three units and
// their two differences, repeated over the 32 bytes.
struct TAvx2Filter {
    size_t O0, O1, O2;
    __m256i D1, D2;
};

__attribute__((target("avx2"))) inline TAvx2Filter Avx2FilterOf(const TFilter& f) {
    return {f.O0, f.O1, f.O2, _mm256_set1_epi8(static_cast<char>(f.D1)),
            _mm256_set1_epi8(static_cast<char>(f.D2))};
}

// A byte per position of the 32 from `p`: all ones where both differences hold.
__attribute__((target("avx2"))) inline __m256i Hits8(const uint8_t* p, const TAvx2Filter& f) {
    const __m256i u0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.O0));
    const __m256i u1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.O1));
    const __m256i u2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.O2));
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_sub_epi8(u1, u0), f.D1),
                            _mm256_cmpeq_epi8(_mm256_sub_epi8(u2, u0), f.D2));
}

__attribute__((target("avx2"))) inline uint32_t Lanes8(const uint8_t* p, const TAvx2Filter& f) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(Hits8(p, f)));
}

template <int kWidth, bool kMotorola>
inline void CheckLanes(TCollector& collector, const TFilter& f, size_t base, uint32_t lanes) {
    while (lanes) {
        const size_t p = base + static_cast<size_t>(__builtin_ctz(lanes));
        lanes &= lanes - 1;
        if (kWidth == 1 || collector.Passes<kWidth, kMotorola>(f, p))
            collector.Check<kWidth, kMotorola>(p);
    }
}

// The places among the 32 positions from `p` that pass either filter. Out of
// line: inlined, the compiler keeps the round's tests for it, which spills
// them on every round for the rare one that has a hit.
__attribute__((target("avx2"), noinline)) void CheckBlock(TCollector& c, const TFilter (&f)[3],
                                                          const TAvx2Filter& narrowFilter,
                                                          const TAvx2Filter& wideFilter, size_t p) {
    const uint32_t narrow = Lanes8(c.Bytes.data() + p, narrowFilter);
    const uint32_t wide = Lanes8(c.Bytes.data() + p, wideFilter);
    CheckLanes<1, false>(c, f[0], p, narrow);
    CheckLanes<2, false>(c, f[1], p, wide);
    CheckLanes<2, true>(c, f[2], p - 1, p == 0 ? wide & ~1u : wide);
}

// The rounds the first test flags, block by block with both filters, while
// the bytes are in the first cache. A 16-bit difference implies that of the
// low bytes, which lie at the unit's first byte little-endian and at its
// second big-endian: one byte test at q finds the candidates of both orders,
// at q and at q - 1, which the whole test then sorts. The blocks are looked
// at in increasing order, each once, so that the places come in the order
// of a pass that looked at every block. A block is skipped only when none of
// the positions at which the first test takes its places was flagged: they
// lie below X + 32 bytes past the block's start (a place at q is tested at q
// in 8 bits, at q + X in 16 bits little-endian, at q + X + 1 big-endian).
// `end` is where the blocks end; false when the pass was stopped short of it.
__attribute__((target("avx2"))) bool Avx2Blocks(TCollector& c, const TFilter (&f)[3],
                                                const TRoundTest& test, const TPassSteer& steer,
                                                size_t& end) {
    end = VectorEnd(c.Bytes.size(), f[1].Span);
    const TAvx2Filter narrowFilter = Avx2FilterOf(f[0]);
    const TAvx2Filter wideFilter =
        Avx2FilterOf({f[1].O0, f[1].O1, f[1].O2, f[1].D1 & 0xFF, f[1].D2 & 0xFF, f[1].Span});
    size_t checked = 0; // the blocks below it are done
    const auto checkUpTo = [&](size_t flaggedAt, size_t to) {
        const size_t from = flaggedAt > test.X ? (flaggedAt - test.X) / 32 * 32 : 0;
        for (size_t block = std::max(checked, from); block < to; block += 32)
            CheckBlock(c, f, narrowFilter, wideFilter, block);
        checked = std::max(checked, to);
    };
    static_assert(kRelativeStepBytes % kRelativeRound == 0);
    const size_t roundsEnd = end / kRelativeRound * kRelativeRound;
    std::vector<size_t> flagged(kRelativeStepBytes / kRelativeRound);
    for (size_t p = 0; p < roundsEnd;) {
        const size_t stepEnd = std::min(roundsEnd, p + kRelativeStepBytes);
        const size_t count = FlagRelativeRounds(c.Bytes.data(), p, stepEnd, test, flagged.data());
        for (size_t k = 0; k < count; ++k)
            checkUpTo(flagged[k], flagged[k] + kRelativeRound);
        p = stepEnd;
        if (!steer.Step(p))
            return false;
    }
    // The places whose first test would lie past the rounds.
    checkUpTo(roundsEnd, end);
    return true;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The same in plain C++: blocks of positions whose test has no branch, so
// that only a block with a hit is looked at again. One width and byte order
// at a time, the `order`th (from 0) of the word's three passes.
template <int kWidth, bool kMotorola>
bool PortableBlocks(TCollector& c, const TFilter& f, const TPassSteer& steer, int order,
                    size_t& end) {
    constexpr size_t kBlock = 64;
    static_assert(kRelativeStepBytes % kBlock == 0);
    end = VectorEnd(c.Bytes.size(), f.Span) / kBlock * kBlock;
    for (size_t p = 0; p < end;) {
        const size_t stepEnd = std::min(end, p + kRelativeStepBytes);
        for (; p < stepEnd; p += kBlock) {
            unsigned any = 0;
            for (size_t k = 0; k < kBlock; ++k)
                any |= static_cast<unsigned>(c.Passes<kWidth, kMotorola>(f, p + k));
            if (!any)
                continue;
            for (size_t k = 0; k < kBlock; ++k)
                if (c.Passes<kWidth, kMotorola>(f, p + k))
                    c.Check<kWidth, kMotorola>(p + k);
        }
        if (!steer.Step((static_cast<uint64_t>(order) * c.Bytes.size() + p) / 3))
            return false;
    }
    return true;
}

using TEncodingKey = std::tuple<uint8_t, bool, TCodeValue, TCodeValue,
                                std::vector<std::pair<std::string, uint32_t>>>;

TEncodingKey KeyOf(const TRelativeEncoding& e) {
    return {e.Width, e.Motorola, e.UpperA, e.LowerA, {e.Fixed.begin(), e.Fixed.end()}};
}

int KnownValues(const TRelativeEncoding& e) {
    return (e.UpperA >= 0) + (e.LowerA >= 0) + static_cast<int>(e.Fixed.size());
}

int OrderOf(const TRelativeEncoding& e) {
    return e.Width == 1 ? 0 : (e.Motorola ? 2 : 1);
}

// The places of one word, by width and offset; false when the pass was stopped.
bool ScanWord(std::span<const uint8_t> bytes, std::string_view word, const TFixedByOrder& fixed,
              size_t maxPlaces, const TPassSteer& steer, std::vector<TRelativePlace>& places) {
    const TWordShape shape = ShapeOf(word);
    if (AnchorLetters(shape).size() < 2)
        return true;
    const TFilter filters[3] = {FilterOf(shape, 1), FilterOf(shape, 2), FilterOf(shape, 2)};
    TCollector collector{bytes, shape, fixed, places, maxPlaces};
    size_t done[3] = {0, 0, 0};
#if VORLIX_RELATIVE_AVX2
    if (HasAvx2()) {
        if (!Avx2Blocks(collector, filters, RoundTestOf(shape), steer, done[0]))
            return false;
        done[1] = done[0];
        done[2] = done[0] > 0 ? done[0] - 1 : 0;
    } else
#endif
    {
        if (!PortableBlocks<1, false>(collector, filters[0], steer, 0, done[0]) ||
            !PortableBlocks<2, false>(collector, filters[1], steer, 1, done[1]) ||
            !PortableBlocks<2, true>(collector, filters[2], steer, 2, done[2]))
            return false;
    }
    collector.Rest<1, false>(filters[0], done[0]);
    collector.Rest<2, false>(filters[1], done[1]);
    collector.Rest<2, true>(filters[2], done[2]);
    // A stop asked for here is seen before the next word or the agreement.
    steer.Run.Report(steer.Base + static_cast<int64_t>(bytes.size()), steer.Total);
    std::stable_sort(places.begin(), places.end(),
                     [](const TRelativePlace& x, const TRelativePlace& y) {
                         return std::make_pair(OrderOf(x.Encoding), x.Offset) <
                                std::make_pair(OrderOf(y.Encoding), y.Offset);
                     });
    return true;
}

TRelativeReport StoppedReport(TRunControl& run) {
    run.Finish(TRunEnd::Stopped);
    return {};
}

} // namespace

std::vector<std::string> WordCharacters(std::string_view word) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < word.size();) {
        const auto lead = static_cast<unsigned char>(word[i]);
        size_t size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + size > word.size())
            size = 1;
        for (size_t k = 1; k < size; ++k)
            if ((static_cast<unsigned char>(word[i + k]) & 0xC0) != 0x80)
                size = 1;
        chars.emplace_back(word.substr(i, size));
        i += size;
    }
    return chars;
}

std::string RelativeWordProblem(std::string_view word) {
    if (AnchorLetters(ShapeOf(word)).size() < 2)
        return "the word \"" + std::string(word) +
               "\" needs at least two letters of one case (A to Z or a to z)";
    return {};
}

namespace {

// Whether the letters of `a` and `b` may belong to one encoding: what
// MergeEncodings asks first, before it copies anything.
bool LettersAgree(const TRelativeEncoding& a, const TRelativeEncoding& b) {
    return a.Width == b.Width && a.Motorola == b.Motorola &&
           (a.UpperA < 0 || b.UpperA < 0 || a.UpperA == b.UpperA) &&
           (a.LowerA < 0 || b.LowerA < 0 || a.LowerA == b.LowerA);
}

// The encodings of a list by the unit of `A` and by the unit of `a`, so that
// a place meets only the encodings its letters may agree with, not all of
// the list: thousands of encodings times tens of thousands of places
// otherwise.
class TEncodingIndex {
public:
    explicit TEncodingIndex(const std::vector<TRelativeEncoding>& list) : list_(list) {
        for (uint32_t i = 0; i < list.size(); ++i) {
            byUpper_[{list[i].Width, list[i].Motorola, list[i].UpperA}].push_back(i);
            byLower_[{list[i].Width, list[i].Motorola, list[i].LowerA}].push_back(i);
        }
    }

    // Calls `visit(i)` for each encoding i of the list whose letters agree
    // with `e`, in increasing i, until it answers false.
    template <typename TVisit>
    void ForAgreeing(const TRelativeEncoding& e, TVisit visit) const {
        const bool byUpper = e.UpperA >= 0;
        if (!byUpper && e.LowerA < 0) {
            for (uint32_t i = 0; i < list_.size(); ++i)
                if (LettersAgree(list_[i], e) && !visit(i))
                    return;
            return;
        }
        const TBuckets& buckets = byUpper ? byUpper_ : byLower_;
        const TCodeValue unit = byUpper ? e.UpperA : e.LowerA;
        const std::vector<uint32_t>& known = Bucket(buckets, {e.Width, e.Motorola, unit});
        const std::vector<uint32_t>& open = Bucket(buckets, {e.Width, e.Motorola, -1});
        // The two ascending lists read as one.
        size_t k = 0, o = 0;
        while (k < known.size() || o < open.size()) {
            const bool fromKnown = o == open.size() || (k < known.size() && known[k] < open[o]);
            const uint32_t i = fromKnown ? known[k++] : open[o++];
            if (LettersAgree(list_[i], e) && !visit(i))
                return;
        }
    }

private:
    using TKey = std::tuple<uint8_t, bool, TCodeValue>;
    using TBuckets = std::map<TKey, std::vector<uint32_t>>;

    static const std::vector<uint32_t>& Bucket(const TBuckets& buckets, const TKey& key) {
        static const std::vector<uint32_t> kNone;
        const auto it = buckets.find(key);
        return it == buckets.end() ? kNone : it->second;
    }

    const std::vector<TRelativeEncoding>& list_;
    TBuckets byUpper_, byLower_;
};

} // namespace

bool MergeEncodings(const TRelativeEncoding& a, const TRelativeEncoding& b,
                    TRelativeEncoding& merged) {
    if (!LettersAgree(a, b))
        return false;
    merged = a;
    if (merged.UpperA < 0)
        merged.UpperA = b.UpperA;
    if (merged.LowerA < 0)
        merged.LowerA = b.LowerA;
    for (const auto& [text, unit] : b.Fixed) {
        const auto [seen, added] = merged.Fixed.emplace(text, unit);
        if (!added && seen->second != unit)
            return false;
    }
    return Consistent(merged);
}

std::vector<TRelativePlace> FindRelativeWord(std::span<const uint8_t> bytes, std::string_view word,
                                             const TFixedByOrder& fixed, size_t maxPlaces) {
    TRunControl run;
    std::vector<TRelativePlace> places;
    ScanWord(bytes, word, fixed, maxPlaces, {run, 0, static_cast<int64_t>(bytes.size())}, places);
    return places;
}

TRelativeReport FindRelativeWords(std::span<const uint8_t> bytes,
                                  const std::vector<std::string>& words,
                                  const TFixedByOrder& fixed) {
    TRunControl run;
    return FindRelativeWords(bytes, words, fixed, run);
}

TRelativeReport FindRelativeWords(std::span<const uint8_t> bytes,
                                  const std::vector<std::string>& words, const TFixedByOrder& fixed,
                                  TRunControl& run) {
    const auto size = static_cast<int64_t>(bytes.size());
    const int64_t total = size * static_cast<int64_t>(words.size());
    TRelativeReport report;
    std::vector<std::vector<TRelativePlace>> found;
    for (size_t w = 0; w < words.size(); ++w) {
        if (run.StopRequested())
            return StoppedReport(run);
        found.emplace_back();
        const TPassSteer steer{run, size * static_cast<int64_t>(w), total};
        if (!ScanWord(bytes, words[w], fixed, kMaxRelativePlaces, steer, found.back()))
            return StoppedReport(run);
        report.Truncated = report.Truncated || found.back().size() >= kMaxRelativePlaces;
        for (TRelativePlace& place : found.back())
            place.Word = static_cast<int>(w);
    }
    // The encodings that every word so far has a place under.
    std::vector<TRelativeEncoding> agreed;
    for (size_t w = 0; w < found.size(); ++w) {
        std::vector<TRelativeEncoding> next;
        std::set<TEncodingKey> seen;
        const TEncodingIndex index(agreed);
        const auto keep = [&](const TRelativeEncoding& e) {
            if (next.size() < kMaxAgreedEncodings && seen.insert(KeyOf(e)).second)
                next.push_back(e);
        };
        for (const TRelativePlace& place : found[w]) {
            // Each place meets up to kMaxAgreedEncodings encodings: seconds
            // in all for words that match at every other byte.
            if (run.StopRequested())
                return StoppedReport(run);
            if (w == 0) {
                keep(place.Encoding);
                continue;
            }
            // A full list takes no more: nothing later can change it.
            if (next.size() >= kMaxAgreedEncodings)
                break;
            index.ForAgreeing(place.Encoding, [&](uint32_t e) {
                TRelativeEncoding merged;
                if (MergeEncodings(agreed[e], place.Encoding, merged))
                    keep(merged);
                return true;
            });
        }
        agreed = std::move(next);
    }
    const TEncodingIndex agreedIndex(agreed);
    std::vector<int> counts(agreed.size(), 0);
    std::vector<uint64_t> firsts(agreed.size(), UINT64_MAX);
    for (const auto& places : found)
        for (const TRelativePlace& place : places) {
            if (run.StopRequested())
                return StoppedReport(run);
            agreedIndex.ForAgreeing(place.Encoding, [&](uint32_t e) {
                TRelativeEncoding merged;
                if (MergeEncodings(agreed[e], place.Encoding, merged)) {
                    ++counts[e];
                    firsts[e] = std::min(firsts[e], place.Offset);
                }
                return true;
            });
        }
    std::vector<size_t> order(agreed.size());
    for (size_t e = 0; e < order.size(); ++e)
        order[e] = e;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return std::make_tuple(-counts[x], -KnownValues(agreed[x]), firsts[x]) <
               std::make_tuple(-counts[y], -KnownValues(agreed[y]), firsts[y]);
    });
    for (size_t e : order) {
        report.Encodings.push_back(agreed[e]);
        report.PlaceCounts.push_back(counts[e]);
    }
    const TEncodingIndex reportIndex(report.Encodings);
    for (const auto& places : found)
        for (const TRelativePlace& place : places) {
            if (run.StopRequested())
                return StoppedReport(run);
            reportIndex.ForAgreeing(place.Encoding, [&](uint32_t e) {
                TRelativeEncoding merged;
                if (!MergeEncodings(report.Encodings[e], place.Encoding, merged))
                    return true;
                report.Places.push_back(place);
                report.Places.back().Agreed = static_cast<int>(e);
                return false;
            });
        }
    std::stable_sort(report.Places.begin(), report.Places.end(),
                     [](const TRelativePlace& x, const TRelativePlace& y) {
                         return std::make_tuple(OrderOf(x.Encoding), x.Offset, x.Word) <
                                std::make_tuple(OrderOf(y.Encoding), y.Offset, y.Word);
                     });
    run.Report(total, total);
    run.Finish(TRunEnd::Finished);
    return report;
}
