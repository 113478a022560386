#pragma once

#include <cstddef>
#include <cstdint>

// A share of a whole, as integers: the echo tests compare counts exactly.
struct TGuessShare {
    size_t Part = 3;
    size_t Whole = 4;

    // Whether `part` of `whole` reaches the share.
    bool ReachedBy(size_t part, size_t whole) const { return Whole * part >= Part * whole; }
};

// The tuning numbers of the encoding guess, by the stage that reads them.
// The defaults are those the guess is measured and tested with; a stage's
// tests may shrink a bound to reach its other branch on a small fixture.
struct TGuessSettings {
    // --- Statistics ---
    // Probability, over all references, steps and byte orders of one width,
    // that random bytes give a candidate at or above the threshold.
    double FalseAlarm = 1e-3;

    // --- Values ---
    // Blocks of at most this many positions give every value of widths 3
    // and 4 to the votes; larger ones only the values with neighbours that
    // link (see GuessLinks.h).
    int64_t AllValuesLimit = int64_t{1} << 16;
    // The links (GuessLinks.h reads these defaults where it is compiled, as
    // LinkedValueCap and ChainedBlockLimit): values kept per rule, links
    // looked at per rule, and the largest chance per position with which
    // random bytes may link for a rule to be searched by single links.
    size_t LinkedValueCap = size_t{1} << 18;
    uint64_t LinksPerRule = uint64_t{1} << 22;
    double MostLinkChance = 0.05;
    // Runs of links: only in blocks up to this size, of at most this many
    // entries, long enough that random bytes give about LinkedValueCap /
    // ChainValueShare entries.
    int64_t ChainedBlockLimit = int64_t{8} << 20;
    int MostChainEntries = 16;
    size_t ChainValueShare = 16;

    // --- Votes ---
    // Anchor and value pairs voted per family of widths 3 and 4; the narrow
    // widths count into a plain array, NarrowPairFactor times as many.
    int64_t PairBudget = int64_t{1} << 18;
    int64_t NarrowPairFactor = 32;
    // Fewer anchors let the references a few strings off the right one,
    // which a text of strings of like lengths gives many votes, outvote it.
    int64_t LeastAnchors = 16;
    // 16-bit counters hold the narrow votes: at most 65,535 anchors.
    int64_t MostAnchors = 1024;
    // References kept from the votes per family; the wide votes first keep
    // WideVoteFactor times as many by their votes, then these by their lead.
    size_t ReferencesPerFamily = 64;
    size_t WideVoteFactor = 4;
    // String addresses a reference's estimate is taken on.
    size_t ScoreSample = 1024;
    // A reference is scored at a step only when its estimate reaches this
    // share of the step's threshold.
    double EstimateShare = 0.8;
    // Standard deviations of the sample's estimate (and the strings added
    // on top) that steps 1 and 2 must promise beyond steps 4 and 8.
    double SampleSigmas = 4;
    double SampleSlack = 2;
    // A proposal at most the text's span from a kept one, with less than
    // 1 / EchoEstimateRatio of its estimate, is that one's echo.
    double EchoEstimateRatio = 2;
    size_t ProposalsPerFamily = 8;

    // --- Exact counter ---
    // Encodings counted exactly over the whole guess, and per pass.
    size_t MaxCounted = 48;
    size_t BatchSize = 16;
    // Blocks of at most this many positions count steps 1 and 2 always.
    int64_t AllPositionsLimit = int64_t{1} << 18;
    // Hit positions kept per encoding for the echo test.
    size_t MaxHitPositions = size_t{1} << 18;
    // What one more pass over the block costs, in positions of random bytes
    // that fall into a gap between the values looked for.
    double PassCost = 1 << 17;
    // Runs of more encodings than this look each key's pointers up in a list.
    size_t CheckedOneByOne = 8;
    // A large block's passes are split among the cores that the groups
    // counted at once leave free, in stretches of at least this many bytes:
    // starting threads costs more than reading a shorter one.
    int64_t LeastStretch = int64_t{8} << 20;
    // A smaller step must explain StepMargin + StepSigmas * sqrt(the chance
    // it adds) more strings than the larger one it replaces.
    double StepMargin = 2;
    double StepSigmas = 3;
    // Proposals still counted once enough candidates are in: those with
    // PromiseFactor * lead + PromiseSlack at least the last one's excess.
    double PromiseFactor = 2;
    double PromiseSlack = 8;

    // --- Stride ---
    // A stride's multiples hold this many times the hits of any other of
    // its residues (and StepMargin and StepSigmas more) for a table's
    // stride to be taken as its step.
    double StrideLead = 2;
    // Hits in runs at a residue other than 0 taken as a table's at least:
    // a few hits share some residue of one stride or another.
    size_t LeastPhasedHits = 8;

    // --- Tables by their runs ---
    // Structured data (code's operands, other tables) gives runs beyond
    // what random bytes do: a table's longest run must be this many times
    // as long as the run random bytes give at the chance of a false alarm,
    // at their chance of a hit and at the table's own density of hits.
    int RunLengthFactor = 2;

    // --- Ranking ---
    // An encoding whose hits are mostly (this share) another's echoes it.
    TGuessShare EchoShare{3, 4};
    // A candidate must find CrowdSigmas * sqrt(crowd) + CrowdSlack strings
    // more than the references next to it do.
    double CrowdSigmas = 3;
    double CrowdSlack = 2;
    // A narrower width ranks below a wider table of the same pointers that
    // finds at least 1 / LowBytesRatio of its strings.
    int64_t LowBytesRatio = 2;
    // Candidates kept before the crowded ones are dropped, per one asked for.
    size_t KeptPerCandidate = 4;
};
