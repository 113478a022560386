#include "engine/GuessVotes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// Counts the keys of one part of the votes in a hash table of at least
// twice their number, so that a part of a few thousand stays in the
// first-level cache, and appends those of `least` votes or more to
// `counted` in ascending order. `each(add)` calls add(key) for every vote.
class TPartCount final {
public:
    template <typename TEach>
    void Count(size_t size, uint32_t least, const TEach& each,
               std::vector<std::pair<uint32_t, uint32_t>>& counted) {
        if (size < least)
            return;
        unsigned bits = 4;
        while ((size_t{1} << bits) < 2 * size)
            ++bits;
        const size_t slots = size_t{1} << bits;
        if (votes_.size() < slots) {
            keys_.resize(slots);
            votes_.resize(slots);
        }
        // A slot of no votes is empty.
        std::fill(votes_.begin(), votes_.begin() + static_cast<std::ptrdiff_t>(slots), 0);
        const uint32_t mask = static_cast<uint32_t>(slots - 1);
        each([&](uint32_t key) {
            uint32_t slot = (key * 0x9E3779B1u) >> (32 - bits);
            while (votes_[slot] != 0 && keys_[slot] != key)
                slot = (slot + 1) & mask;
            keys_[slot] = key;
            ++votes_[slot];
        });
        const size_t first = counted.size();
        for (size_t slot = 0; slot < slots; ++slot)
            if (votes_[slot] >= least)
                counted.emplace_back(keys_[slot], votes_[slot]);
        std::sort(counted.begin() + static_cast<std::ptrdiff_t>(first), counted.end());
    }

private:
    std::vector<uint32_t> keys_, votes_;
};

// Votes of one anchor: its differences with values[From] to values[To - 1],
// which fall as the values rise.
struct TStretch {
    uint32_t Anchor;
    size_t From, To;
};

// Counts the votes (anchor - value) & mask of stretches, range of keys by
// range: a sparse range in a hash table, a dense one in a count per key,
// and one too many for the first-level cache split into 256 by its keys.
class TDifferenceCount final {
public:
    TDifferenceCount(const std::vector<uint32_t>& values, uint32_t mask, uint32_t least,
                     std::vector<std::pair<uint32_t, uint32_t>>& counted)
        : values_(values), mask_(mask), least_(least), counted_(counted) {}

    // The votes of `stretches`, whose keys all lie from `low` to below low + 2^bits.
    void Range(uint32_t low, unsigned bits, const std::vector<TStretch>& stretches) {
        size_t size = 0;
        for (const TStretch& stretch : stretches)
            size += stretch.To - stretch.From;
        if (size < least_)
            return;
        const auto each = [&](auto&& vote) {
            for (const TStretch& stretch : stretches)
                for (size_t k = stretch.From; k < stretch.To; ++k)
                    vote(Key(stretch, k));
        };
        const size_t span = size_t{1} << bits;
        if (bits <= 16 && 16 * size >= span) {
            direct_.assign(span, 0);
            each([&](uint32_t key) { ++direct_[key - low]; });
            for (size_t key = 0; key < span; ++key)
                if (direct_[key] >= least_)
                    counted_.emplace_back(low + static_cast<uint32_t>(key), direct_[key]);
            return;
        }
        if (size <= kHashed || bits <= 8) {
            hashed_.Count(size, least_, each, counted_);
            return;
        }
        // Keys fall as k rises: those of part j, from low + j << below on,
        // are a stretch between two partition points.
        const unsigned below = bits - 8;
        std::vector<std::vector<TStretch>> parts(256);
        for (const TStretch& stretch : stretches) {
            size_t end = stretch.To;
            for (uint32_t part = 1; part <= 256; ++part) {
                const uint64_t bound = uint64_t{low} + (uint64_t{part} << below);
                size_t first = stretch.From, last = end;
                while (first < last) {
                    const size_t middle = first + (last - first) / 2;
                    if (Key(stretch, middle) >= bound)
                        first = middle + 1;
                    else
                        last = middle;
                }
                if (first < end)
                    parts[part - 1].push_back({stretch.Anchor, first, end});
                end = first;
                if (end == stretch.From)
                    break;
            }
        }
        for (uint32_t part = 0; part < 256; ++part)
            Range(low + (part << below), below, parts[part]);
    }

private:
    // Ranges of at most this many votes are counted in a hash table.
    static constexpr size_t kHashed = 4096;

    uint32_t Key(const TStretch& stretch, size_t k) const {
        return (stretch.Anchor - values_[k]) & mask_;
    }

    const std::vector<uint32_t>& values_;
    uint32_t mask_;
    uint32_t least_;
    std::vector<std::pair<uint32_t, uint32_t>>& counted_;
    TPartCount hashed_;
    std::vector<uint32_t> direct_;
};

} // namespace

TVotes TVotes::OfDifferences(const std::vector<uint32_t>& anchors,
                             const std::vector<uint32_t>& values, uint32_t mask, uint32_t least) {
    TVotes votes(0);
    // Parts of few values each, for many anchors, cost more to find than
    // the votes of a sort.
    if (least < 2 || values.size() < kLeastPartedValues) {
        votes.keys_.reserve(anchors.size() * values.size());
        for (uint32_t anchor : anchors)
            for (uint32_t value : values)
                votes.Add((anchor - value) & mask);
        votes.Finish(least);
        return votes;
    }
    votes.partial_ = true;
    // Part p holds the keys whose top byte (of the width) is p: for an
    // anchor a, the values v with a - v in [p << shift, (p + 1) << shift),
    // one stretch of the sorted values, or two where it wraps.
    const unsigned shift = std::max(static_cast<unsigned>(std::bit_width(mask)), 8u) - 8;
    const auto firstAtLeast = [&](uint64_t value) {
        return static_cast<size_t>(std::lower_bound(values.begin(), values.end(), value) -
                                   values.begin());
    };
    std::vector<TStretch> stretches;
    TDifferenceCount count(values, mask, least, votes.counted_);
    for (uint32_t part = 0; part <= (mask >> shift); ++part) {
        stretches.clear();
        for (uint32_t anchor : anchors) {
            // v = a - key for key from low to high: from a - high to a - low.
            const uint64_t low = uint64_t{part} << shift;
            const uint64_t high = low + (uint64_t{1} << shift) - 1;
            const uint64_t from = (anchor - high) & mask;
            const uint64_t to = (anchor - low) & mask;
            auto add = [&](uint64_t a, uint64_t b) { // values from a to b, both in
                const size_t f = firstAtLeast(a), t = firstAtLeast(b + 1);
                if (f < t)
                    stretches.push_back({anchor, f, t});
            };
            if (from <= to) {
                add(from, to);
            } else {
                add(0, to);
                add(from, mask);
            }
        }
        count.Range(part << shift, shift, stretches);
    }
    return votes;
}

void TVotes::Finish(uint32_t least) {
    if (least >= 2 && keys_.size() > (size_t{1} << 15)) {
        // All the votes of a key fall into one bucket of a hashed count,
        // and a bucket of one vote holds no key of two.
        unsigned bits = 16;
        while (bits < 22 && (size_t{1} << bits) < 2 * keys_.size())
            ++bits;
        std::vector<uint8_t> counts(size_t{1} << bits, 0);
        const unsigned shift = 32 - bits;
        for (uint32_t key : keys_) {
            uint8_t& count = counts[(key * 0x9E3779B1u) >> shift];
            count = static_cast<uint8_t>(count + (count < 2));
        }
        size_t kept = 0;
        for (uint32_t key : keys_) {
            keys_[kept] = key;
            kept += counts[(key * 0x9E3779B1u) >> shift] >= 2;
        }
        keys_.resize(kept);
        partial_ = true;
    }
    // Four digits of a byte, counted in one pass: the 256 places each
    // pass writes to stay in the first-level cache.
    std::vector<uint32_t> other(keys_.size());
    std::array<std::array<uint32_t, 256>, 4> start{};
    for (uint32_t key : keys_)
        for (int digit = 0; digit < 4; ++digit)
            ++start[digit][(key >> (8 * digit)) & 0xFF];
    for (int digit = 0; digit < 4; ++digit) {
        // A byte that every key shares (the top one of narrow keys) orders nothing.
        if (std::find(start[digit].begin(), start[digit].end(), keys_.size()) != start[digit].end())
            continue;
        uint32_t sum = 0;
        for (uint32_t& place : start[digit])
            sum += std::exchange(place, sum);
        for (uint32_t key : keys_)
            other[start[digit][(key >> (8 * digit)) & 0xFF]++] = key;
        keys_.swap(other);
    }
    for (size_t k = 0; k < keys_.size();) {
        size_t end = k + 1;
        while (end < keys_.size() && keys_[end] == keys_[k])
            ++end;
        counted_.emplace_back(keys_[k], static_cast<uint32_t>(end - k));
        k = end;
    }
    keys_ = {};
}

std::optional<uint32_t> TVotes::Get(uint32_t key) const {
    const auto at = std::lower_bound(
        counted_.begin(), counted_.end(), key,
        [](const std::pair<uint32_t, uint32_t>& entry, uint32_t k) { return entry.first < k; });
    if (at != counted_.end() && at->first == key)
        return at->second;
    if (partial_)
        return std::nullopt;
    return 0;
}

std::vector<uint32_t> TVotes::Best(size_t count, uint32_t least) const {
    std::vector<std::pair<uint32_t, uint32_t>> best; // votes, key
    for (const auto& [key, votes] : counted_)
        if (votes >= least)
            best.emplace_back(votes, key);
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

// References next to a table's own get few of its votes, while values that
// crowd a range give all references near them many: the votes that count
// are those above the most of the neighbours' (see DropCrowded).
std::vector<uint32_t> NarrowVoteLeaders(const std::vector<uint32_t>& anchors, const TValues& values,
                                        uint32_t mask, const std::vector<uint32_t>& offsets,
                                        const TGuessSettings& settings, uint8_t residues) {
    // An anchor a votes for r when a - r is a value: over r in order, the
    // values' presence read backwards from a, twice over so that the
    // reading never wraps; a run of additions instead of a scatter.
    const size_t count = size_t{mask} + 1;
    std::vector<uint8_t> backwards(2 * count, 0);
    for (size_t k = 0; k < values.Sorted.size(); ++k)
        if ((values.Residues[k] & residues) != 0) {
            const uint32_t value = values.Sorted[k];
            backwards[(0u - value) & mask] = backwards[((0u - value) & mask) + count] = 1;
        }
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
            _mm_storeu_si128(to + 1, _mm_add_epi16(_mm_loadu_si128(to + 1),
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
    const size_t keep = std::min(settings.ReferencesPerFamily, order.size());
    std::partial_sort(
        order.begin(), order.begin() + keep, order.end(),
        [&](uint32_t a, uint32_t b) { return lead[a] != lead[b] ? lead[a] > lead[b] : a < b; });
    return std::vector<uint32_t>(order.begin(), order.begin() + keep);
}

std::vector<uint32_t> WideVoteLeaders(const std::vector<uint32_t>& anchors, const TValues& values,
                                      uint32_t mask, const std::vector<uint32_t>& offsets,
                                      const TGuessSettings& settings) {
    const uint32_t least = anchors.size() >= 2 ? 2 : 1;
    const TVotes votes = TVotes::OfDifferences(anchors, values.Sorted, mask, least);
    const std::vector<uint32_t> best =
        votes.Best(settings.WideVoteFactor * settings.ReferencesPerFamily, least);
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
    std::vector<uint32_t> leaders;
    for (size_t k = 0; k < lead.size() && k < settings.ReferencesPerFamily; ++k)
        leaders.push_back(lead[k].second);
    return leaders;
}

namespace {

// A reference's estimate at each step from a spread sample of the string
// addresses: the sampled strings it gives a pointer, scaled up to all.
class TSampleEstimate final {
public:
    TSampleEstimate(const TMappedStrings& mapped, const TValues& values, uint32_t mask,
                    size_t sampleSize)
        : sample_(Spread(mapped.Address, sampleSize)),
          scale_(static_cast<double>(mapped.Address.size()) / sample_.size()), values_(values),
          mask_(mask) {}

    double Scale() const { return scale_; }

    // With `hit`, the sampled values it hits are added to it.
    std::array<double, kStepCount> operator()(uint32_t reference,
                                              std::vector<uint32_t>* hit) const {
        std::array<double, kStepCount> at{};
        for (uint32_t address : sample_) {
            const uint8_t residues = values_.ResiduesOf((address - reference) & mask_);
            if (residues == 0)
                continue;
            if (hit)
                hit->push_back((address - reference) & mask_);
            for (int s = 0; s < kStepCount; ++s)
                at[s] += (residues & kStepResidues[s]) != 0 ? scale_ : 0;
        }
        return at;
    }

private:
    std::vector<uint32_t> sample_;
    double scale_;
    const TValues& values_;
    uint32_t mask_;
};

// The first ProposalsPerFamily of `byLead` with a lead, leaving out each
// echo of one kept before it.
std::vector<const TGuessProposal*> KeepLeading(const std::vector<const TGuessProposal*>& byLead,
                                               uint32_t span, uint32_t mask,
                                               const TGuessSettings& settings) {
    std::vector<const TGuessProposal*> kept;
    for (const TGuessProposal* p : byLead) {
        if (kept.size() >= settings.ProposalsPerFamily)
            break;
        if (p->Lead <= 0)
            continue;
        const bool echo = std::any_of(kept.begin(), kept.end(), [&](const TGuessProposal* k) {
            const uint32_t apart = (p->Reference - k->Reference) & mask;
            return std::min(apart, (0u - apart) & mask) <= span &&
                   settings.EchoEstimateRatio * p->Estimate < k->Estimate;
        });
        if (!echo)
            kept.push_back(p);
    }
    return kept;
}

// The lead needs the references next to each one, five estimates in all:
// taken in the order of what the lead can be at most (the estimate above
// chance), until the proposals kept so far all lead by more than any of
// the rest can.
std::vector<TGuessProposal> LeadingProposals(std::vector<TGuessProposal>& scored,
                                             const std::array<double, kStepCount>& chance,
                                             const TSampleEstimate& estimate,
                                             const std::vector<uint32_t>& offsets, uint32_t span,
                                             uint32_t mask, const TGuessSettings& settings) {
    std::vector<size_t> byBound(scored.size());
    std::vector<double> bound(scored.size());
    for (size_t k = 0; k < scored.size(); ++k) {
        byBound[k] = k;
        bound[k] = -std::numeric_limits<double>::infinity();
        for (int s = 0; s < kStepCount; ++s)
            bound[k] = std::max(bound[k], scored[k].EstimateAt[s] - chance[s]);
    }
    std::stable_sort(byBound.begin(), byBound.end(),
                     [&](size_t a, size_t b) { return bound[a] > bound[b]; });
    std::vector<size_t> led; // the places in scored of those with a lead, in scored's order
    std::vector<const TGuessProposal*> kept;
    for (size_t n = 0; n < byBound.size(); ++n) {
        TGuessProposal& proposal = scored[byBound[n]];
        std::array<double, kStepCount> crowd = chance;
        for (uint32_t offset : offsets) {
            const std::array<double, kStepCount> near =
                estimate(proposal.Reference + offset, nullptr);
            for (int s = 0; s < kStepCount; ++s)
                crowd[s] = std::max(crowd[s], near[s]);
        }
        // Beyond what sampling alone moves an estimate of the crowd by: a
        // count of the sample is scaled up, its spread by the root of the scale.
        proposal.Lead = -std::numeric_limits<double>::infinity();
        for (int s = 0; s < kStepCount; ++s)
            proposal.Lead = std::max(proposal.Lead, proposal.EstimateAt[s] - crowd[s] -
                                                        std::sqrt(estimate.Scale() * crowd[s]));
        led.insert(std::upper_bound(led.begin(), led.end(), byBound[n]), byBound[n]);
        std::vector<const TGuessProposal*> byLead;
        for (size_t k : led)
            byLead.push_back(&scored[k]);
        std::stable_sort(
            byLead.begin(), byLead.end(),
            [](const TGuessProposal* a, const TGuessProposal* b) { return a->Lead > b->Lead; });
        kept = KeepLeading(byLead, span, mask, settings);
        if (kept.size() >= settings.ProposalsPerFamily && n + 1 < byBound.size() &&
            bound[byBound[n + 1]] < kept.back()->Lead)
            break;
    }
    std::vector<TGuessProposal> proposals;
    for (const TGuessProposal* p : kept)
        proposals.push_back(*p);
    return proposals;
}

} // namespace

std::vector<TGuessProposal> ProposeReferences(const TGuessFacts& facts,
                                              const TMappedStrings& mapped,
                                              const TGuessFamily& family, const TValues& values) {
    if (!values.Searched || values.Sorted.empty() || mapped.Address.size() < 2)
        return {};
    const TGuessSettings& settings = facts.Settings;
    const uint32_t mask = MaskOfWidth(family.Width);
    const int64_t distinct = static_cast<int64_t>(values.Sorted.size());
    // Votes of narrow widths go to a plain array: many more of them fit.
    const int64_t budget =
        family.Width <= 2 ? settings.NarrowPairFactor * settings.PairBudget : settings.PairBudget;
    const size_t anchorCount = static_cast<size_t>(
        std::clamp<int64_t>(budget / distinct, settings.LeastAnchors, settings.MostAnchors));
    const std::vector<uint32_t> anchors = Spread(mapped.Address, anchorCount);
    const std::vector<uint32_t> offsets = facts.NeighbourOffsets(family.MapIndex);
    std::vector<uint32_t> best;
    if (family.Width <= 2) {
        // A table of narrow pointers keeps to even or to odd positions: the
        // values of the other parity only add noise to its votes, which in a
        // block of many values drowns a table that points at few strings.
        // Where most values stand at both parities, or few stand at all, one
        // parity votes as the whole block does.
        std::array<size_t, 2> atParity{};
        for (uint8_t residues : values.Residues) {
            atParity[0] += (residues & 0x55) != 0;
            atParity[1] += (residues & 0xAA) != 0;
        }
        const double all = static_cast<double>(mask) + 1;
        const bool byParity = static_cast<double>(values.Sorted.size()) >= 0.2 * all &&
                              static_cast<double>(std::min(atParity[0], atParity[1])) <= 0.75 * all;
        for (uint8_t residues : {uint8_t{0xFF}, uint8_t{0x55}, uint8_t{0xAA}}) {
            if (residues != 0xFF && !byParity)
                break;
            for (uint32_t r : NarrowVoteLeaders(anchors, values, mask, offsets, settings, residues))
                if (std::find(best.begin(), best.end(), r) == best.end())
                    best.push_back(r);
        }
    } else {
        best = WideVoteLeaders(anchors, values, mask, offsets, settings);
    }

    const TSampleEstimate estimate(mapped, values, mask, settings.ScoreSample);
    const int64_t strings = static_cast<int64_t>(mapped.Address.size());
    // As DropCrowded does with exact counts: what references next to this
    // one get from the block's values is no more than chance.
    std::array<double, kStepCount> chance{};
    std::array<double, kStepCount> least{};
    for (int s = 0; s < kStepCount; ++s) {
        chance[s] = ChanceOfPointers(
            strings, static_cast<uint8_t>(family.Width),
            PositionsAtStep(facts.Data.PtrBlockSize, family.Width, kGuessSteps[s]));
        least[s] = settings.EstimateShare * static_cast<double>(facts.ThresholdAt(family, s));
    }
    // Whether the estimate could count as above chance at some step; steps 1
    // and 2 only when it promises more than steps 4 and 8 find beyond its
    // sampling error (as the exact count decides to scan them).
    auto enough = [&](const TGuessProposal& p) {
        const double n = static_cast<double>(mapped.Address.size());
        const double fraction = std::clamp(p.EstimateAt[0] / n, 0.0, 1.0);
        const double unalignedLeast =
            settings.SampleSigmas * n *
                std::sqrt(fraction * (1 - fraction) / settings.ScoreSample) +
            settings.SampleSlack;
        bool any = false;
        for (int s = 0; s < kStepCount; ++s)
            any = any || (p.EstimateAt[s] >= least[s] &&
                          (s >= 2 || p.EstimateAt[s] - p.EstimateAt[2] >= unalignedLeast));
        return any;
    };
    std::vector<TGuessProposal> scored;
    for (uint32_t reference : best) {
        TGuessProposal proposal{family, reference, 0, {}, {}, 0};
        proposal.EstimateAt = estimate(reference, &proposal.SampleHits);
        proposal.Estimate = proposal.EstimateAt[0];
        if (proposal.SampleHits.size() >= 2 && enough(proposal))
            scored.push_back(std::move(proposal));
    }
    // Shifted references that pair strings with their neighbours' pointers
    // collect votes too; the estimate tells the table's own apart, and such
    // an echo of a better reference is not worth counting. Nor is an
    // estimate well below what could ever count as above chance.
    const uint32_t span = facts.Summary[family.MapIndex].Span[family.Width];
    return LeadingProposals(scored, chance, estimate, offsets, span, mask, settings);
}
