#include "engine/GuessCount.h"

#include "engine/GuessParallel.h"
#include "engine/GuessRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

TStepChoice ChooseStep(const TGuessFacts& facts, const TGuessFamily& family, uint32_t reference,
                       const TExactCount& exact, int64_t strings, bool unaligned,
                       const std::array<double, kStepCount>& chanceOne) {
    const TGuessSettings& settings = facts.Settings;
    TStepChoice choice;
    for (int s = kStepCount - 1; s >= 0; --s) {
        const double aligned = facts.AlignedChanceOne(family, reference, s);
        if ((s < 2 && !unaligned) || exact.Strings[s] < facts.ThresholdAt(family, s) ||
            exact.Strings[s] <
                ThresholdOf(strings, aligned,
                            TrialsOf(family.Width) / facts.Summary[family.MapIndex].Alignment,
                            settings.FalseAlarm))
            continue;
        // The smaller step examines more positions: it must explain clearly
        // more, not the few strings chance adds there.
        const double e = exact.Strings[s] - strings * std::max(chanceOne[s], aligned);
        const double margin =
            choice.Step < 0 ? 0
                            : settings.StepMargin +
                                  settings.StepSigmas *
                                      std::sqrt(std::max(
                                          0.0, strings * (chanceOne[s] - chanceOne[choice.Step])));
        // Chance spreads unevenly over the residues of structured data, so
        // that the excess can favour a larger step over a table's own; the
        // smaller step of a table's stride is told by its entries' runs,
        // which the larger one halves and a table of the larger one lacks,
        // as long as it still explains half as much (where chance gives
        // nearly every string a pointer, its runs are no more than noise's).
        const bool moreInRuns = choice.Step >= 0 && exact.AllPositions && [&] {
            const auto runs = [&](int step) {
                return static_cast<double>(HitsInRuns(exact.Positions, kGuessSteps[step],
                                                      family.Width, facts.Data.PtrBlockSize));
            };
            const double larger = runs(choice.Step);
            return 2 * e >= choice.Excess &&
                   runs(s) > larger + settings.StepMargin + settings.StepSigmas * std::sqrt(larger);
        }();
        if (choice.Step < 0 || e > choice.Excess + margin || moreInRuns) {
            choice.Step = s;
            choice.Excess = e;
        }
    }
    return choice;
}

namespace {

// The proposals of one width and byte order, counted in the same passes:
// each with its own encoding and those of the references next to it.
struct TCountGroup {
    TExactCounter Counter;
    std::vector<size_t> Members;  // places in the batch
    std::vector<int64_t> Strings; // string starts with an address under each member's map
    std::vector<size_t> OwnId;
    std::vector<std::vector<size_t>> NearIds; // the references next to each (see DropCrowded)
};

bool SameGroup(const TGuessFamily& a, const TGuessFamily& b) {
    return a.Width == b.Width && a.Motorola == b.Motorola;
}

// The group of batch[lead] out of the proposals from `lead` on not yet
// `taken`, one table per map.
TCountGroup GatherGroup(const TGuessFacts& facts, const std::vector<TGuessProposal>& batch,
                        size_t lead, std::vector<bool>& taken) {
    const TGuessFamily& group = batch[lead].Family;
    TCountGroup counting{
        TExactCounter(group.Width, group.Motorola, facts.Settings), {}, {}, {}, {}};
    for (int m = 0; m < static_cast<int>(kGuessMaps.size()); ++m) {
        auto member = [&](size_t k) {
            return !taken[k] && SameGroup(batch[k].Family, group) && batch[k].Family.MapIndex == m;
        };
        bool any = false;
        for (size_t k = lead; k < batch.size(); ++k)
            any = any || member(k);
        if (!any)
            continue;
        const TMappedStrings mapped = MapStrings(facts.Strings, facts.MappingOf(m));
        const size_t table = counting.Counter.Table(mapped);
        const std::vector<uint32_t> offsets = facts.NeighbourOffsets(m);
        for (size_t k = lead; k < batch.size(); ++k) {
            if (!member(k))
                continue;
            taken[k] = true;
            counting.Members.push_back(k);
            counting.Strings.push_back(static_cast<int64_t>(mapped.Address.size()));
            counting.OwnId.push_back(counting.Counter.Add(table, batch[k].Reference));
            counting.NearIds.emplace_back();
            for (uint32_t offset : offsets)
                counting.NearIds.back().push_back(
                    counting.Counter.Add(table, batch[k].Reference + offset, false));
        }
    }
    return counting;
}

// Steps 1 and 2 add the positions between multiples of 4; they are counted
// when a small block makes it cheap, or when the estimate promises strings
// that steps 4 and 8 did not find.
bool NeedsUnaligned(const TGuessFacts& facts, const std::vector<TGuessProposal>& batch,
                    const TCountGroup& counting, int width) {
    const TGuessSettings& settings = facts.Settings;
    if (PositionsAtStep(facts.Data.PtrBlockSize, width, 1) <= settings.AllPositionsLimit)
        return true;
    const std::vector<TExactCount> alignedCounts = counting.Counter.Results(false);
    for (size_t j = 0; j < counting.Members.size(); ++j) {
        const TExactCount& exact = alignedCounts[counting.OwnId[j]];
        const double found = static_cast<double>(std::max(exact.Strings[2], exact.Strings[3]));
        // Beyond the standard deviations of the estimate's sampling.
        const double n = static_cast<double>(counting.Strings[j]);
        const double estimate = batch[counting.Members[j]].Estimate;
        const double p = std::clamp(estimate / std::max(n, 1.0), 0.0, 1.0);
        const double spread = n * std::sqrt(p * (1 - p) / settings.ScoreSample);
        if (estimate > found + settings.SampleSigmas * spread + settings.SampleSlack)
            return true;
    }
    return false;
}

// The candidate of member j counted at `choice`'s step.
TGuessCounted MakeCounted(const TGuessFacts& facts, const TGuessProposal& proposal,
                          const TCountGroup& counting, size_t j,
                          const std::vector<TExactCount>& counts, const TStepChoice& choice,
                          int64_t positions) {
    const TGuessFamily& family = proposal.Family;
    const TExactCount& exact = counts[counting.OwnId[j]];
    const int chosen = choice.Step;
    TGuessCounted counted;
    TGuessCandidate& candidate = counted.Candidate;
    candidate.PtrSize = static_cast<uint8_t>(family.Width);
    candidate.Motorola = family.Motorola;
    const TAddressMapping mapping = facts.MappingOf(family.MapIndex);
    candidate.Map = mapping.Map;
    candidate.BankSize = mapping.BankSize;
    candidate.BankBase = mapping.BankBase;
    candidate.FileHeader = mapping.FileHeader;
    candidate.PtrStep = kGuessSteps[chosen];
    candidate.Strings = exact.Strings[chosen];
    candidate.Pointers = exact.Pointers[chosen];
    candidate.Chance =
        ChanceOfPointers(counting.Strings[j], static_cast<uint8_t>(family.Width), positions);
    candidate.PtrReference = proposal.Reference;
    if (candidate.Map == TAddressMap::Linear && family.Width < 4) {
        // The file offset minus the value, as for a full-width pointer.
        const uint64_t offset =
            facts.Strings.TextOffset + facts.Strings.TextIndex[exact.FirstString[chosen]];
        const std::optional<uint32_t> address = MapAddress(facts.MappingOf(0), offset);
        const uint32_t a = address.value_or(0);
        candidate.PtrReference = a - ((a - proposal.Reference) & MaskOfWidth(family.Width));
    }
    counted.ReferenceLow = proposal.Reference;
    counted.ByLinks = proposal.ByLinks;
    counted.MapIndex = family.MapIndex;
    for (size_t id : counting.NearIds[j])
        counted.Near = std::max(counted.Near, counts[id].Strings[chosen]);
    counted.Excess = choice.Excess;
    counted.Hash = exact.Hash[chosen];
    const int64_t size = facts.Data.PtrBlockSize;
    if (exact.AllPositions)
        for (uint32_t position : exact.Positions)
            if (position % kGuessSteps[chosen] == 0 &&
                position + std::max(kGuessSteps[chosen], family.Width) <= size)
                counted.Positions.push_back(position);
    counted.Examined = static_cast<uint64_t>(positions);
    return counted;
}

} // namespace

std::vector<std::optional<TGuessCounted>> CountProposals(const TGuessFacts& facts,
                                                         const std::vector<TGuessProposal>& batch) {
    const TSearchData& data = facts.Data;
    const auto stop = [&facts] { return facts.Stop(); };
    std::vector<std::optional<TGuessCounted>> results(batch.size());
    std::vector<bool> taken(batch.size(), false);
    std::vector<TCountGroup> groups;
    for (size_t lead = 0; lead < batch.size(); ++lead)
        if (!taken[lead])
            groups.push_back(GatherGroup(facts, batch, lead, taken));
    // Each group has its own counter and members: the groups count on all
    // cores, and a large block's passes in stretches on the cores left.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t pieces = std::clamp<size_t>(
        cores / std::max<size_t>(groups.size(), 1), 1,
        static_cast<size_t>(std::max<int64_t>(data.PtrBlockSize / facts.Settings.LeastStretch, 1)));
    ForEachOnCores(groups.size(), [&](size_t g) {
        TCountGroup& counting = groups[g];
        const int width = batch[counting.Members.front()].Family.Width;
        counting.Counter.Scan(data.PtrBlock, data.PtrBlockSize, true, stop, pieces);
        if (facts.Stop())
            return;
        std::array<double, kStepCount> chanceOne{};
        std::array<int64_t, kStepCount> positions{};
        for (int s = 0; s < kStepCount; ++s) {
            positions[s] = PositionsAtStep(data.PtrBlockSize, width, kGuessSteps[s]);
            chanceOne[s] = ChanceOfPointers(1, static_cast<uint8_t>(width), positions[s]);
        }
        const bool unaligned = NeedsUnaligned(facts, batch, counting, width);
        if (unaligned) {
            counting.Counter.Scan(data.PtrBlock, data.PtrBlockSize, false, stop, pieces);
            if (facts.Stop())
                return;
        }
        const std::vector<TExactCount> counts = counting.Counter.Results();
        for (size_t j = 0; j < counting.Members.size(); ++j) {
            const TGuessProposal& proposal = batch[counting.Members[j]];
            const TStepChoice choice =
                ChooseStep(facts, proposal.Family, proposal.Reference, counts[counting.OwnId[j]],
                           counting.Strings[j], unaligned, chanceOne);
            if (choice.Step >= 0)
                results[counting.Members[j]] = MakeCounted(facts, proposal, counting, j, counts,
                                                           choice, positions[choice.Step]);
        }
    });
    return results;
}

namespace {

bool SameProposal(const TGuessProposal& a, const TGuessProposal& b) {
    return a.Family.Width == b.Family.Width && a.Family.Motorola == b.Family.Motorola &&
           a.Family.MapIndex == b.Family.MapIndex && a.Reference == b.Reference;
}

// The next batch: the most promising of `pending` (sorted by lead) not
// counted before, while they may still reach the bar.
std::vector<TGuessProposal> NextBatch(const std::vector<TGuessProposal>& pending,
                                      const std::vector<TGuessProposal>& done, size_t countedSoFar,
                                      double bar, const TGuessSettings& settings) {
    std::vector<TGuessProposal> batch;
    for (const TGuessProposal& p : pending) {
        if (batch.size() + countedSoFar >= settings.MaxCounted ||
            batch.size() >= settings.BatchSize)
            break;
        auto same = [&](const TGuessProposal& d) { return SameProposal(d, p); };
        const bool repeated = std::any_of(done.begin(), done.end(), same) ||
                              std::any_of(batch.begin(), batch.end(), same);
        if (!repeated && settings.PromiseFactor * p.Lead + settings.PromiseSlack >= bar)
            batch.push_back(p);
    }
    return batch;
}

// Enough candidates already beat all that the rest can still reach: the
// excess of the last of the best `maxCandidates`, or none below that many.
double BarOf(const std::vector<TGuessCounted>& counted, size_t maxCandidates) {
    if (counted.size() < maxCandidates)
        return -std::numeric_limits<double>::infinity();
    std::vector<double> excess;
    for (const TGuessCounted& c : counted)
        excess.push_back(c.Excess);
    std::sort(excess.rbegin(), excess.rend());
    return excess[maxCandidates - 1];
}

} // namespace

std::optional<std::vector<TGuessCounted>>
CountInBatches(const TGuessFacts& facts, const std::vector<TGuessProposal>& proposals,
               size_t maxCandidates, const std::function<void(double)>& report,
               const std::function<void(const std::vector<TGuessCounted>&)>& afterFirst) {
    const TGuessSettings& settings = facts.Settings;
    std::vector<TGuessCounted> counted;
    std::vector<TGuessProposal> done;
    std::vector<TGuessProposal> pending = proposals;
    size_t countedSoFar = 0;
    while (!pending.empty() && countedSoFar < settings.MaxCounted) {
        // Most promising first: the estimate above what chance gives at
        // every position, where the estimate was taken.
        std::stable_sort(
            pending.begin(), pending.end(),
            [](const TGuessProposal& a, const TGuessProposal& b) { return a.Lead > b.Lead; });
        const std::vector<TGuessProposal> batch =
            NextBatch(pending, done, countedSoFar, BarOf(counted, maxCandidates), settings);
        pending.clear();
        if (batch.empty())
            break;
        countedSoFar += batch.size();
        const std::vector<std::optional<TGuessCounted>> results = CountProposals(facts, batch);
        if (facts.Stop())
            return std::nullopt;
        report(0.6 + 0.4 * countedSoFar / settings.MaxCounted);
        const bool first = done.empty();
        done.insert(done.end(), batch.begin(), batch.end());
        for (size_t k = 0; k < batch.size(); ++k) {
            if (!results[k])
                continue;
            counted.push_back(*results[k]);
            // The low bytes of these pointers are pointers of a narrower width.
            const TGuessFamily& family = batch[k].Family;
            for (int width = family.Width - 1; width >= 1; --width) {
                const TGuessFamily narrower{width, width > 1 && family.Motorola, family.MapIndex};
                if (facts.CanRise(narrower)) {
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
        if (first && afterFirst)
            afterFirst(counted);
    }
    return counted;
}
