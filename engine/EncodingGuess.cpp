#include "engine/EncodingGuess.h"

#include "engine/GuessCodeForms.h"
#include "engine/GuessCount.h"
#include "engine/GuessFacts.h"
#include "engine/GuessParallel.h"
#include "engine/GuessRanking.h"
#include "engine/GuessRunTables.h"
#include "engine/GuessRuns.h"
#include "engine/GuessSettings.h"
#include "engine/GuessSplitTables.h"
#include "engine/GuessStride.h"
#include "engine/GuessVotes.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <future>
#include <optional>
#include <system_error>

// How the guess works. A pointer at position p with value x (its bytes in the
// encoding's byte order) points at a string whose address is A exactly when
// the reference is R = A - x modulo 2^(8 * width). Counting R over every
// (string, position) pair is out of reach for a large block, so the guess
// narrows the pairs down in three steps and then counts exactly:
//  1. Values (GuessFacts, GuessValues, GuessLinks). Per width and byte order,
//     the distinct values of the block that can be pointers into the text:
//     all of them for a small block or a narrow width; in a large block
//     those whose neighbours a few entries away hold values no farther
//     apart than the text's addresses are (a table keeps its pointers
//     together, random bytes almost never do).
//  2. Votes (GuessVotes). Per map, a sample of string addresses (anchors)
//     against those values: every pair votes for its R; the references that
//     many anchors agree on are scored on a larger sample.
//  3. Counting (GuessCounter, GuessCount). The best-scored references, and
//     the narrower encodings they imply (the low bytes of a pointer are a
//     pointer too), are counted exactly over the whole block, at every
//     step, as the search would find them; the step that explains most
//     above chance is kept, and then the stride the table's hits share
//     (GuessStride).
// Families that cannot rise above chance at all (a 2-byte value in a block
// of millions of bytes matches every string) are left out from the start
// (GuessStats). Echoes and crowds are weeded out on the way (GuessRanking).
// The tuning numbers of every stage are in GuessSettings.

namespace {

// Counts string starts with a hit and hits, as the search reports them,
// until the guess's run is asked to stop.
class TCountingSink final : public THitSink {
public:
    TCountingSink(const TRunControl& run, uint64_t blockOffset)
        : blockOffset_(blockOffset), run_(run) {}
    TSinkAnswer Begin(int32_t, uint64_t) override {
        hitsBefore_ = Pointers;
        return run_.StopRequested() ? TSinkAnswer::StopAfterThis : TSinkAnswer::GoOn;
    }
    void Hit(uint64_t pointerOffset, uint32_t, uint32_t) override {
        ++Pointers;
        Positions.push_back(static_cast<uint32_t>(pointerOffset - blockOffset_));
    }
    void End(bool) override { Strings += Pointers > hitsBefore_; }

    int64_t Strings = 0;
    int64_t Pointers = 0;
    std::vector<uint32_t> Positions; // of the hits in the pointer block, in walk order

private:
    uint64_t blockOffset_;
    const TRunControl& run_;
    int64_t hitsBefore_ = 0;
};

// `data`'s pointer block moved on by `phase` bytes, where a table's entries start.
void MoveBlockToPhase(TSearchData& data, int32_t phase) {
    data.PtrBlockOffset += phase;
    data.PtrBlock += phase;
    data.PtrBlockSize -= phase;
}

// A candidate's counts as the search itself finds them: for the best, which
// is what the user runs next, and for a step the exact counter has not
// counted. Returns the hits' positions, ascending, each once.
std::vector<uint32_t> CountBySearch(const TGuessFacts& facts, TGuessCandidate& candidate) {
    TSearchData data = facts.Data;
    data.PtrSize = candidate.PtrSize;
    data.Motorola = candidate.Motorola;
    data.PtrReference = candidate.PtrReference;
    data.PtrStep = candidate.PtrStep;
    data.PtrInterval = 0;
    data.AddressMapping = facts.MappingOf(GuessMapIndexOf(facts, candidate));
    MoveBlockToPhase(data, candidate.PtrPhase);
    if (candidate.PtrForm != TPtrForm::Table) {
        // A code form's parts lie anywhere in the file, which the block is.
        data.PtrForm = candidate.PtrForm;
        data.PtrOpcodes = candidate.PtrOpcodes;
        data.CodeWindow = candidate.CodeWindow;
        data.FileBytes = facts.Data.PtrBlock;
        data.FileSize = facts.Data.PtrBlockSize;
    }
    if (candidate.PtrForm == TPtrForm::Split) {
        data.PtrBlockOffset = candidate.PtrBlockOffset;
        data.PtrBlock = facts.Data.PtrBlock + candidate.PtrBlockOffset;
        data.PtrBlockSize = candidate.PtrBlockSize;
        data.HighBlockOffset = candidate.HighBlockOffset;
    }
    // The hits' positions count from the given block's start, as the exact counter's do.
    TCountingSink sink(facts.Run, static_cast<uint64_t>(facts.Data.PtrBlockOffset));
    WalkText(data, sink);
    candidate.Strings = sink.Strings;
    candidate.Pointers = sink.Pointers;
    SortUnique(sink.Positions);
    candidate.InRuns = candidate.PtrForm != TPtrForm::Table
                           ? 0
                           : HitsInRuns(sink.Positions, candidate.PtrStep, candidate.PtrSize,
                                        facts.Data.PtrBlockSize, candidate.PtrPhase);
    return std::move(sink.Positions);
}

// The searches that count candidates, each made once: the one of the
// candidate likely to come first on a thread of its own while the guess
// counts the narrower widths, since every guess ends with a search of its
// best candidate, and a table moved to its stride has had one before.
class TSearchAhead final {
public:
    explicit TSearchAhead(const TGuessFacts& facts) : facts_(facts) {}
    TSearchAhead(const TSearchAhead&) = delete;
    TSearchAhead& operator=(const TSearchAhead&) = delete;
    ~TSearchAhead() {
        if (ahead_.valid())
            ahead_.wait();
    }

    void Start(const TGuessCandidate& candidate) {
        try {
            ahead_ = std::async(std::launch::async, [this, candidate] {
                TFound found{candidate, {}, false};
                found.Positions = CountBySearch(facts_, found.Candidate);
                found.Complete = !facts_.Stop();
                return found;
            });
        } catch (const std::system_error&) {
            // Without a thread the search is made when it is needed.
        }
    }

    // CountBySearch, or what a search made ahead or before found for the
    // same encoding.
    std::vector<uint32_t> Count(TGuessCandidate& candidate) {
        if (ahead_.valid())
            found_.push_back(ahead_.get());
        for (const TFound& found : found_)
            if (found.Complete && SameEncoding(found.Candidate, candidate)) {
                candidate.Strings = found.Candidate.Strings;
                candidate.Pointers = found.Candidate.Pointers;
                candidate.InRuns = found.Candidate.InRuns;
                return found.Positions;
            }
        TFound found{candidate, CountBySearch(facts_, candidate), false};
        found.Candidate = candidate;
        found.Complete = !facts_.Stop();
        found_.push_back(found);
        return found.Positions;
    }

private:
    struct TFound {
        TGuessCandidate Candidate;
        std::vector<uint32_t> Positions;
        bool Complete; // not cut short by a stop request
    };

    // What CountBySearch reads of a candidate.
    static bool SameEncoding(const TGuessCandidate& a, const TGuessCandidate& b) {
        return a.PtrSize == b.PtrSize && a.Motorola == b.Motorola &&
               a.PtrReference == b.PtrReference && a.PtrStep == b.PtrStep &&
               a.PtrPhase == b.PtrPhase && a.Map == b.Map && a.BankSize == b.BankSize &&
               a.BankBase == b.BankBase && a.FileHeader == b.FileHeader && a.PtrForm == b.PtrForm &&
               a.PtrOpcodes == b.PtrOpcodes && a.CodeWindow == b.CodeWindow &&
               (a.PtrForm != TPtrForm::Split ||
                (a.PtrBlockOffset == b.PtrBlockOffset && a.PtrBlockSize == b.PtrBlockSize &&
                 a.HighBlockOffset == b.HighBlockOffset));
    }

    const TGuessFacts& facts_;
    std::future<TFound> ahead_;
    std::vector<TFound> found_;
};

// The first batch's best, at the table stride MoveToTableStrides gives it.
TGuessCandidate LikelyFirst(const TGuessFacts& facts, const std::vector<TGuessCounted>& counted) {
    const TGuessCounted& best = *std::min_element(counted.begin(), counted.end(), RanksBefore);
    TGuessCandidate candidate = best.Candidate;
    const TTableStride stride = TableStride(best.Positions, candidate.PtrStep, candidate.PtrSize,
                                            facts.Data.PtrBlockSize, facts.Settings);
    candidate.PtrStep = stride.Stride;
    candidate.PtrPhase = stride.Phase;
    return candidate;
}

// What random bytes put in runs at a candidate's step: each position
// points at one of the map's strings with the chance of its width.
double RunChanceOf(const TGuessFacts& facts, const TGuessCounted& counted) {
    const double strings = static_cast<double>(facts.Summary[counted.MapIndex].Strings);
    const double hitChance =
        std::min(1.0, strings / std::ldexp(1.0, 8 * counted.Candidate.PtrSize));
    return RunChance(hitChance, static_cast<int64_t>(counted.Examined));
}

// The share of the positions a candidate examines that point at a string
// start: where values crowd the strings' addresses (code, other tables),
// hits come thick, and runs of them with them.
double HitShare(const TGuessCounted& counted) {
    return counted.Examined == 0 ? 0.0
                                 : std::min(1.0, static_cast<double>(counted.Candidate.Pointers) /
                                                     static_cast<double>(counted.Examined));
}

// The tables that only their runs tell from chance, as candidates ranked by
// their hits in runs above what chance puts there; an encoding already
// counted keeps its own count.
void AddRunTables(const TGuessFacts& facts, std::vector<TGuessCounted>& counted) {
    const int64_t size = facts.Data.PtrBlockSize;
    std::vector<TGuessCounted> tables;
    for (const TRunTable& table : FindRunTables(facts)) {
        if (facts.Stop())
            return;
        const auto same = [&](const TGuessCounted& c) {
            return c.Candidate.PtrSize == table.Family.Width &&
                   c.Candidate.Motorola == table.Family.Motorola &&
                   c.MapIndex == table.Family.MapIndex && c.ReferenceLow == table.Reference &&
                   c.Candidate.PtrStep == table.Step && c.Candidate.PtrPhase == table.Phase;
        };
        if (std::any_of(counted.begin(), counted.end(), same))
            continue;
        TGuessCounted c;
        TGuessCandidate& candidate = c.Candidate;
        const TAddressMapping mapping = facts.MappingOf(table.Family.MapIndex);
        candidate.PtrSize = static_cast<uint8_t>(table.Family.Width);
        candidate.Motorola = table.Family.Motorola;
        candidate.Map = mapping.Map;
        candidate.BankSize = mapping.BankSize;
        candidate.BankBase = mapping.BankBase;
        candidate.FileHeader = mapping.FileHeader;
        candidate.PtrStep = table.Step;
        candidate.PtrPhase = table.Phase;
        const uint32_t mask = MaskOfWidth(table.Family.Width);
        // Linear's reference as for a full-width pointer, from a string the run points at.
        candidate.PtrReference = mapping.Map == TAddressMap::Linear
                                     ? table.Target - ((table.Target - table.Reference) & mask)
                                     : table.Reference;
        c.ReferenceLow = table.Reference;
        c.MapIndex = table.Family.MapIndex;
        c.Examined = static_cast<uint64_t>(
            PositionsAtStep(size - table.Phase, table.Family.Width, table.Step));
        c.Positions = CountBySearch(facts, candidate);
        for (uint32_t position : c.Positions)
            c.Hash += MixBits(position);
        candidate.Chance = ChanceOfPointers(facts.Summary[c.MapIndex].Strings, candidate.PtrSize,
                                            static_cast<int64_t>(c.Examined));
        candidate.RunChance = RunChanceOf(facts, c);
        // Its run and its hits in runs must stand out at the density of its
        // own hits too, not only at that of random bytes.
        const double share = HitShare(c);
        const int factor = facts.Settings.RunLengthFactor;
        const int least = LeastTableRun(share, static_cast<double>(c.Examined), table.Trials,
                                        facts.Settings.FalseAlarm, kMostTableRun / factor);
        const double scattered = RunChance(share, static_cast<int64_t>(c.Examined));
        if (least == 0 || table.Longest < factor * least ||
            static_cast<double>(candidate.InRuns) <
                scattered + facts.Settings.CrowdSigmas * std::sqrt(scattered) +
                    facts.Settings.CrowdSlack)
            continue;
        // In whole hits: a map that agrees with another over the text finds
        // the same runs, and its other hits should not decide between them.
        c.Excess = std::floor(static_cast<double>(candidate.InRuns) - candidate.RunChance);
        tables.push_back(std::move(c));
    }
    // The best first, each kept unless its runs read a table already kept:
    // the other byte order across two entries, another map that agrees
    // with it over the text.
    std::stable_sort(tables.begin(), tables.end(), RanksBefore);
    for (TGuessCounted& c : tables) {
        const std::vector<uint32_t> inRuns = PositionsInRuns(
            c.Positions, c.Candidate.PtrStep, c.Candidate.PtrSize, size, c.Candidate.PtrPhase);
        if (std::none_of(counted.begin(), counted.end(), [&](const TGuessCounted& k) {
                return LiesInTable(inRuns, k, facts.Settings.EchoShare);
            }))
            counted.push_back(std::move(c));
    }
}

// A candidate of 2-byte pointers of `form` at every byte under map `mapIndex`,
// its reference as the grid takes it: for Linear as for a full-width
// pointer, from `target`, a string one of its pointers points at.
TGuessCounted SixteenBitCandidate(const TGuessFacts& facts, int mapIndex, TPtrForm form,
                                  uint32_t reference, uint32_t target) {
    TGuessCounted c;
    TGuessCandidate& candidate = c.Candidate;
    const TAddressMapping mapping = facts.MappingOf(mapIndex);
    candidate.PtrSize = 2;
    candidate.Map = mapping.Map;
    candidate.BankSize = mapping.BankSize;
    candidate.BankBase = mapping.BankBase;
    candidate.FileHeader = mapping.FileHeader;
    candidate.PtrStep = 1;
    candidate.PtrForm = form;
    candidate.PtrReference =
        mapping.Map == TAddressMap::Linear ? target - ((target - reference) & 0xFFFF) : reference;
    c.ReferenceLow = reference;
    c.MapIndex = mapIndex;
    return c;
}

// Counts `c` by the search, over `examined` places its pointers may stand
// at, and keeps it where more strings have a pointer than chance gives.
void KeepAboveChance(const TGuessFacts& facts, TGuessCounted c, int64_t examined,
                     std::vector<TGuessCounted>& counted) {
    TGuessCandidate& candidate = c.Candidate;
    c.Examined = static_cast<uint64_t>(examined);
    c.Positions = CountBySearch(facts, candidate);
    c.Hash = MixBits(static_cast<uint64_t>(candidate.PtrForm));
    for (uint32_t position : c.Positions)
        c.Hash += MixBits(position);
    candidate.Chance = ChanceOfPointers(facts.Summary[c.MapIndex].Strings, 2, examined);
    c.Excess = static_cast<double>(candidate.Strings) - candidate.Chance;
    if (candidate.Strings > candidate.Chance)
        counted.push_back(std::move(c));
}

// The references of the code forms, counted by the search.
void AddCodeForms(const TGuessFacts& facts, std::vector<TGuessCounted>& counted) {
    for (const TCodeProposal& proposal : ProposeCodeForms(facts)) {
        if (facts.Stop())
            return;
        const TGuessCodeForm& form = kGuessCodeForms[proposal.FormIndex];
        TGuessCounted c = SixteenBitCandidate(facts, proposal.MapIndex, form.Form,
                                              proposal.Reference, proposal.Target);
        c.Candidate.PtrOpcodes.assign(form.Opcodes.begin(), form.Opcodes.end());
        c.Candidate.CodeWindow = form.CodeWindow;
        KeepAboveChance(facts, std::move(c), proposal.Numbers, counted);
    }
}

// The split tables, counted by the search, where no table already counted
// has its hits in at least half of the entries' bytes: a table's own bytes
// read in two halves.
void AddSplitTables(const TGuessFacts& facts, std::vector<TGuessCounted>& counted) {
    const size_t tables = counted.size();
    for (const TSplitProposal& proposal : ProposeSplitTables(facts)) {
        if (facts.Stop())
            return;
        const int64_t end = proposal.Low + 2 * proposal.Entries;
        const auto explains = [&](const TGuessCounted& k) {
            if (k.Candidate.PtrForm != TPtrForm::Table)
                return false;
            const auto first =
                std::lower_bound(k.Positions.begin(), k.Positions.end(), proposal.Low);
            const auto last = std::lower_bound(first, k.Positions.end(), end);
            return (last - first) * k.Candidate.PtrSize >= proposal.Entries;
        };
        if (std::any_of(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(tables),
                        explains))
            continue;
        TGuessCounted c = SixteenBitCandidate(facts, proposal.MapIndex, TPtrForm::Split,
                                              proposal.Reference, proposal.Target);
        c.Candidate.PtrBlockOffset = proposal.Low;
        c.Candidate.PtrBlockSize = proposal.Entries;
        c.Candidate.HighBlockOffset = proposal.Low + proposal.Entries;
        KeepAboveChance(facts, std::move(c), proposal.Entries, counted);
    }
}

// The proposals of every family, map by map, the families on all cores;
// false when stopped.
bool ProposeAll(const TGuessFacts& facts, const std::vector<TGuessFamily>& families,
                const TGuessValues& values, std::vector<TGuessProposal>& proposals,
                const std::function<void(double)>& report) {
    std::vector<std::optional<TMappedStrings>> mapped(kGuessMaps.size());
    for (const TGuessFamily& family : families)
        if (!mapped[family.MapIndex])
            mapped[family.MapIndex] = MapStrings(facts.Strings, facts.MappingOf(family.MapIndex));
    std::vector<std::vector<TGuessProposal>> each(families.size());
    ForEachOnCores(
        families.size(),
        [&](size_t k) {
            const TGuessFamily& family = families[k];
            if (facts.Stop())
                return;
            each[k] = ProposeReferences(facts, *mapped[family.MapIndex], family,
                                        values.Values[family.Width][family.Motorola]);
            const TValues& linked = values.Linked[k];
            if (linked.Searched && !linked.Sorted.empty())
                for (TGuessProposal& p :
                     ProposeReferences(facts, *mapped[family.MapIndex], family, linked))
                    if (std::none_of(each[k].begin(), each[k].end(), [&](const TGuessProposal& q) {
                            return q.Reference == p.Reference;
                        })) {
                        p.ByLinks = true;
                        each[k].push_back(std::move(p));
                    }
        },
        [&](size_t finished) {
            report(0.45 + 0.15 * static_cast<double>(finished) / families.size());
        });
    if (facts.Stop())
        return false;
    // In the order of the maps, as the ranking of equals expects.
    for (int m = 0; m < static_cast<int>(kGuessMaps.size()); ++m)
        for (size_t k = 0; k < families.size(); ++k)
            if (families[k].MapIndex == m)
                proposals.insert(proposals.end(), each[k].begin(), each[k].end());
    return true;
}

TGuessReport Guess(TGuessFacts& facts, size_t maxCandidates) {
    const auto report = [&facts](double done) {
        facts.Run.Report(std::llround(std::clamp(done, 0.0, 1.0) * kGuessProgressSteps),
                         kGuessProgressSteps);
    };
    TGuessReport result;
    auto stopped = [&result] {
        result.Stopped = true;
        return result;
    };
    if (facts.Data.PtrBlockSize <= 0 || facts.Data.PtrBlock == nullptr) {
        result.Refusal = TGuessRefusal::EmptyPointerBlock;
        return result;
    }
    if (!CollectStrings(facts, report)) {
        result.Refusal = TGuessRefusal::TooManyStrings;
        return result;
    }
    result.StringStarts = static_cast<int64_t>(facts.Strings.TextIndex.size());
    if (facts.Stop())
        return stopped();
    if (facts.Strings.TextIndex.size() < 2) {
        result.Refusal = TGuessRefusal::TooFewStrings;
        return result;
    }
    facts.InesHeader = StartsWithInesHeader(facts.Data);
    facts.Summary = SummariseMaps(facts.Strings, facts.FileHeader, facts.InesHeader);
    report(0.1);

    // 1. The families worth looking at, and the values each width and byte order offers.
    const std::vector<TGuessFamily> families = ChooseFamilies(facts);
    if (std::any_of(families.begin(), families.end(),
                    [](const TGuessFamily& family) { return family.Width <= 2; }))
        facts.NarrowDistinct = CountNarrowValues(facts.Data.PtrBlock, facts.Data.PtrBlockSize);
    const TGuessValues values = GatherValues(facts, families, report);
    if (facts.Stop())
        return stopped();
    report(0.45);

    // 2. The references the votes propose, without the echoes of better ones.
    std::vector<TGuessProposal> proposals;
    if (!ProposeAll(facts, families, values, proposals, report))
        return stopped();
    DropEchoProposals(facts, proposals);

    // 3. The exact counts of the most promising, then their order.
    TSearchAhead ahead(facts);
    std::optional<std::vector<TGuessCounted>> counted = CountInBatches(
        facts, proposals, maxCandidates, report, [&](const std::vector<TGuessCounted>& first) {
            if (!first.empty())
                ahead.Start(LikelyFirst(facts, first));
        });
    if (!counted)
        return stopped();
    MoveToTableStrides(facts, *counted, [&ahead](TGuessCandidate& moved) { ahead.Count(moved); });
    for (TGuessCounted& c : *counted) {
        c.Candidate.InRuns = HitsInRuns(c.Positions, c.Candidate.PtrStep, c.Candidate.PtrSize,
                                        facts.Data.PtrBlockSize, c.Candidate.PtrPhase);
        c.Candidate.RunChance = RunChanceOf(facts, c);
    }
    // Values that link are a table's only where its entries run: else they
    // are a structure's crowded numbers, which many anchors vote up.
    std::erase_if(*counted, [](const TGuessCounted& c) {
        return c.ByLinks && !c.Positions.empty() && c.Candidate.InRuns == 0;
    });
    if (facts.Stop())
        return stopped();
    AddRunTables(facts, *counted);
    AddCodeForms(facts, *counted);
    AddSplitTables(facts, *counted);
    if (facts.Stop())
        return stopped();
    std::vector<TGuessCandidate> candidates =
        RankCandidates(*counted, maxCandidates, facts.Settings);
    if (facts.Stop())
        return stopped();
    result.Candidates = std::move(candidates);
    for (TGuessCandidate& c : result.Candidates) {
        if (c.PtrForm == TPtrForm::Split)
            continue;
        c.PtrBlockOffset = facts.Data.PtrBlockOffset + c.PtrPhase;
        c.PtrBlockSize = facts.Data.PtrBlockSize - c.PtrPhase;
    }
    if (!result.Candidates.empty())
        ahead.Count(result.Candidates.front());
    result.Stopped = facts.Stop();
    report(1.0);
    return result;
}

} // namespace

TGuessReport GuessEncodings(const TSearchData& data, uint32_t fileHeader, size_t maxCandidates,
                            TRunControl& run) {
    const TGuessSettings settings;
    // The guess looks for plain tables: the rows of another form (from a
    // configuration made for other pointers) would make the search that
    // recounts a candidate look for that form instead.
    TSearchData plain = data;
    plain.PtrForm = TPtrForm::Table;
    plain.PtrShift = 0;
    plain.HighBlockOffset = -1;
    plain.BankBlockOffset = -1;
    plain.PtrOpcodes.clear();
    plain.CodeWindow = 0;
    TGuessFacts facts{plain, fileHeader, settings, run, {}, {}, {}, true};
    TGuessReport report = Guess(facts, maxCandidates);
    run.Finish(report.Stopped ? TRunEnd::Stopped : TRunEnd::Finished);
    return report;
}

TGuessReport GuessEncodings(const TSearchData& data, uint32_t fileHeader, size_t maxCandidates) {
    TRunControl run;
    return GuessEncodings(data, fileHeader, maxCandidates, run);
}
