#include "engine/GuessRanking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

void DropEchoProposals(const TGuessFacts& facts, std::vector<TGuessProposal>& proposals) {
    std::stable_sort(
        proposals.begin(), proposals.end(),
        [](const TGuessProposal& a, const TGuessProposal& b) { return a.Estimate > b.Estimate; });
    std::vector<TGuessProposal> kept;
    // A value is a pointer value of a kept proposal when it plus the
    // reference is one of the addresses of its map, in the low bytes of its
    // width: those addresses sorted once per map and width.
    std::array<std::array<std::optional<TValueIndex>, 5>, kGuessMaps.size()> addresses;
    auto addressesOf = [&](const TGuessFamily& f) -> const TValueIndex& {
        std::optional<TValueIndex>& index = addresses[f.MapIndex][f.Width];
        if (!index) {
            const uint32_t mask = MaskOfWidth(f.Width);
            std::vector<uint32_t> sorted;
            for (uint32_t address : MapStrings(facts.Strings, facts.MappingOf(f.MapIndex)).Address)
                sorted.push_back(address & mask);
            SortUnique(sorted);
            index.emplace(sorted, mask);
        }
        return *index;
    };
    // The sampled pointer values of `of` that are pointer values of `in`.
    auto sharedOf = [&](const TGuessProposal& of, const TGuessProposal& in) {
        const TValueIndex& index = addressesOf(in.Family);
        const uint32_t mask = MaskOfWidth(in.Family.Width);
        size_t shared = 0;
        for (uint32_t value : of.SampleHits)
            shared += index.Find((value + in.Reference) & mask) != TValueIndex::kNone;
        return shared;
    };
    for (TGuessProposal& p : proposals) {
        bool echo = false;
        for (size_t k = 0; k < kept.size() && !echo; ++k) {
            const TGuessFamily& f = kept[k].Family;
            if (f.Width != p.Family.Width || f.Motorola != p.Family.Motorola)
                continue;
            const size_t shared = sharedOf(p, kept[k]);
            // Where string starts are dense (the padding of a text), a table's
            // own reference shares most of its pointers with one a string
            // off, and that one all of its with the table's: the one less
            // contained in the other is no echo, whatever the sample's estimates.
            echo = facts.Settings.EchoShare.ReachedBy(shared, p.SampleHits.size()) &&
                   shared * kept[k].SampleHits.size() >= sharedOf(kept[k], p) * p.SampleHits.size();
        }
        if (!echo)
            kept.push_back(std::move(p));
    }
    proposals = std::move(kept);
}

bool IsEcho(const TGuessCounted& echo, const TGuessCounted& better, const TGuessShare& share) {
    if (echo.Candidate.Motorola != better.Candidate.Motorola || echo.Positions.empty() ||
        better.Positions.empty())
        return false;
    if (echo.Candidate.PtrSize < better.Candidate.PtrSize &&
        (better.ReferenceLow & MaskOfWidth(echo.Candidate.PtrSize)) == echo.ReferenceLow)
        return false;
    size_t shared = 0;
    for (uint32_t position : echo.Positions)
        shared += std::binary_search(better.Positions.begin(), better.Positions.end(), position);
    return share.ReachedBy(shared, echo.Positions.size());
}

bool RanksBefore(const TGuessCounted& a, const TGuessCounted& b) {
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
    if (a.MapIndex != b.MapIndex)
        return a.MapIndex < b.MapIndex;
    if (a.Candidate.Motorola != b.Candidate.Motorola)
        return !a.Candidate.Motorola;
    return a.Candidate.PtrReference < b.Candidate.PtrReference;
}

void RankLowBytesBelowTheirTable(std::vector<TGuessCounted>& counted,
                                 const TGuessSettings& settings) {
    std::sort(counted.begin(), counted.end(), RanksBefore);
    for (size_t k = 0; k < counted.size(); ++k)
        for (size_t w = 0; w < counted.size(); ++w) {
            const TGuessCandidate& wide = counted[w].Candidate;
            TGuessCounted& narrow = counted[k];
            if (wide.PtrSize > narrow.Candidate.PtrSize && wide.Map == narrow.Candidate.Map &&
                counted[w].MapIndex == narrow.MapIndex &&
                wide.Motorola == narrow.Candidate.Motorola &&
                (counted[w].ReferenceLow & MaskOfWidth(narrow.Candidate.PtrSize)) ==
                    narrow.ReferenceLow &&
                settings.LowBytesRatio * wide.Strings >= narrow.Candidate.Strings)
                narrow.Excess =
                    std::min(narrow.Excess, std::nextafter(counted[w].Excess, -HUGE_VAL));
        }
    std::stable_sort(counted.begin(), counted.end(), RanksBefore);
}

// No string start follows another by one byte, so the references one unit
// off find only what the block's values give any reference there (and those
// one alignment off nearly so: few strings are that short).
void DropCrowded(std::vector<TGuessCounted>& counted, const TGuessSettings& settings) {
    std::vector<TGuessCounted> clear;
    for (TGuessCounted& c : counted) {
        const auto crowd = static_cast<double>(c.Near);
        if (static_cast<double>(c.Candidate.Strings) >=
            crowd + settings.CrowdSigmas * std::sqrt(crowd) + settings.CrowdSlack)
            clear.push_back(std::move(c));
    }
    counted = std::move(clear);
}

std::vector<TGuessCandidate> RankCandidates(std::vector<TGuessCounted> counted,
                                            size_t maxCandidates, const TGuessSettings& settings) {
    RankLowBytesBelowTheirTable(counted, settings);
    std::vector<TGuessCounted> kept;
    for (const TGuessCounted& c : counted) {
        const bool twin = std::any_of(kept.begin(), kept.end(), [&](const TGuessCounted& k) {
            return (k.Hash == c.Hash && k.Candidate.Strings == c.Candidate.Strings &&
                    k.Candidate.Pointers == c.Candidate.Pointers) ||
                   IsEcho(c, k, settings.EchoShare);
        });
        if (!twin && kept.size() < settings.KeptPerCandidate * maxCandidates)
            kept.push_back(c);
    }
    DropCrowded(kept, settings);
    if (kept.size() > maxCandidates)
        kept.resize(maxCandidates);
    std::vector<TGuessCandidate> candidates;
    for (const TGuessCounted& c : kept)
        candidates.push_back(c.Candidate);
    return candidates;
}
