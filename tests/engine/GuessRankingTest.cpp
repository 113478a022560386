/*
 * Checks the order of guessed encodings and which of them are dropped, mostly on hand-made counts
 * instead of real searches. The helper Counted builds those records, and the tests pass them to
 * the pairwise rules (IsEcho, RanksBefore), to the passes that edit a list in place, and to
 * RankCandidates, which turns a list into the final candidates. The last test works one stage
 * earlier: it builds an image, gathers its facts and thins out proposals that have only an
 * estimate so far.
 */
#include "engine/GuessRanking.h"

#include "GuessFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Fills one counted candidate by hand. Pointers equals strings, and the examined count is a fixed
// 1000, so two records tie on these unless a test changes them. The reference is also kept cut to
// the width: 0xF8000010 at width 2 would give 0x0010. The hash mixes reference and width only, so
// records that should pass for the same finds are made by copying one, not by calling this twice
// with different references.
TGuessCounted Counted(uint8_t width, bool motorola, TAddressMap map, uint32_t reference,
                      int64_t strings, double excess, std::vector<uint32_t> positions = {}) {
    TGuessCounted c;
    c.Candidate.PtrSize = width;
    c.Candidate.Motorola = motorola;
    c.Candidate.Map = map;
    c.Candidate.PtrReference = reference;
    c.Candidate.Strings = strings;
    c.Candidate.Pointers = strings;
    c.ReferenceLow = reference & MaskOfWidth(width);
    c.Excess = excess;
    c.Hash = reference * 31u + width;
    c.Positions = std::move(positions);
    c.Examined = 1000;
    return c;
}

struct TEchoCase {
    const char* Name;
    TGuessCounted Echo;
    TGuessCounted Better;
    bool IsEcho;
};

// The hits of the better candidate; the echo cases are judged by how many of their own positions
// appear here.
const std::vector<uint32_t> kTable = {0, 4, 8, 12, 16, 20, 24, 28};

std::vector<TEchoCase> EchoCases() {
    const TAddressMap linear = TAddressMap::Linear;
    // Its low 16 bits are 0x0000, which decides the two narrower cases below: a 2-byte reference
    // of 0x0000 reads the low halves of the same pointers and is no echo, while 0x0010 disagrees
    // with them and is one. The other byte order is no echo even with all four positions shared,
    // and without positions there is nothing to compare.
    const TGuessCounted better = Counted(4, false, linear, 0xF8000000u, 8, 8, kTable);
    return {
        {"three in four shared", Counted(4, false, linear, 0xF8000010u, 4, 4, {0, 4, 8, 100}),
         better, true},
        {"half shared", Counted(4, false, linear, 0xF8000010u, 4, 4, {0, 4, 100, 104}), better,
         false},
        {"other byte order", Counted(4, true, linear, 0x10, 4, 4, {0, 4, 8, 12}), better, false},
        {"the low bytes of the same pointers",
         Counted(2, false, linear, 0x0000, 8, 8, {0, 4, 8, 12}), better, false},
        {"a narrower width with other low bytes",
         Counted(2, false, linear, 0x0010, 8, 8, {0, 4, 8, 12}), better, true},
        {"no positions kept", Counted(4, false, linear, 0xF8000010u, 4, 4), better, false},
    };
}

TEST(Ranking, EchoesShareMostOfABetterOnesHits) {
    const TGuessShare share;
    for (const TEchoCase& c : EchoCases())
        EXPECT_EQ(IsEcho(c.Echo, c.Better, share), c.IsEcho) << c.Name;
}

struct TOrderCase {
    const char* Name;
    TGuessCounted First;
    TGuessCounted Second;
};

// Each rule decides where the ones before it tie.
std::vector<TOrderCase> OrderCases() {
    // In each pair the second record is better by a later rule, such as a lower reference or
    // little-endian order, so a rule applied too early would turn the result round. String counts
    // of 10 against 11 keep the rule for candidates that find the same out of the way; where it is
    // the one tested, both have 10 and little-endian wins although it is narrower.
    const TAddressMap linear = TAddressMap::Linear, lorom = TAddressMap::LoROM;
    std::vector<TOrderCase> cases = {
        {"more excess", Counted(2, true, lorom, 5, 10, 9.5), Counted(4, false, linear, 0, 10, 9)},
        {"Linear before a map", Counted(2, true, linear, 5, 10, 9),
         Counted(4, false, lorom, 0, 10, 9)},
        {"wider before narrower", Counted(4, true, lorom, 5, 10, 9),
         Counted(3, false, lorom, 0, 11, 9)},
        {"the map's place", Counted(3, true, lorom, 5, 10, 9),
         Counted(3, false, TAddressMap::HiROM, 0, 11, 9)},
        {"little-endian where both find the same", Counted(3, false, lorom, 5, 10, 9),
         Counted(4, true, lorom, 0, 10, 9)},
        {"little-endian", Counted(3, false, lorom, 5, 10, 9), Counted(3, true, lorom, 0, 11, 9)},
        {"the lower reference", Counted(3, false, lorom, 5, 10, 9),
         Counted(3, false, lorom, 6, 11, 9)},
    };
    // Both records start with 1000 positions examined. Halving the first one's count makes it the
    // larger step, which must outweigh its narrower width, its big-endian order and its higher
    // reference.
    TOrderCase larger{"the larger step", Counted(2, true, lorom, 5, 10, 9),
                      Counted(4, false, lorom, 0, 10, 9)};
    larger.First.Examined = 500;
    cases.push_back(larger);
    return cases;
}

TEST(Ranking, OrderOfCandidates) {
    for (const TOrderCase& c : OrderCases()) {
        // Asking both ways round also catches a comparison that holds in both directions, which
        // std::sort does not allow.
        EXPECT_TRUE(RanksBefore(c.First, c.Second)) << c.Name;
        EXPECT_FALSE(RanksBefore(c.Second, c.First)) << c.Name;
    }
}

TEST(Ranking, CrowdedCandidatesGo) {
    const TGuessSettings settings;
    // The strings a candidate needs grow with the number near it. With none near, two are enough
    // and one is not; with 64 near, 90 stay and 89 go, yet 89 are still enough with 63 near.
    const struct {
        int64_t Strings;
        int64_t Near;
        bool Kept;
    } cases[] = {{10, 0, true},  {2, 0, true},    {1, 0, false},
                 {90, 64, true}, {89, 64, false}, {89, 63, true}};
    for (const auto& c : cases) {
        std::vector<TGuessCounted> counted = {
            Counted(4, false, TAddressMap::Linear, 0, c.Strings, 1)};
        counted[0].Near = c.Near;
        DropCrowded(counted, settings);
        EXPECT_EQ(counted.size(), c.Kept ? 1u : 0u)
            << c.Strings << " strings, " << c.Near << " near";
    }
}

// The low bytes of a table's pointers come right below it, unless they
// find more than twice its strings.
TEST(Ranking, LowBytesRankBelowTheirTable) {
    const TGuessSettings settings;
    const TAddressMap linear = TAddressMap::Linear;
    const struct {
        const char* Name;
        int64_t NarrowStrings;
        uint32_t NarrowReference;
        bool Below;
    } cases[] = {{"the table's low bytes", 150, 0x0000, true},
                 {"more than twice its strings", 201, 0x0000, false},
                 {"other low bytes", 150, 0x0040, false}};
    // By excess alone the order would be the 2-byte record (120), the 3-byte one (95), then the
    // table (90). When the narrow one holds the table's low bytes and finds 150 strings, within
    // twice the table's 100, it moves to just behind the table, giving widths 3, 4, 2. With 201
    // strings, or with low bytes 0x0040 that are not the table's, it keeps first place.
    for (const auto& c : cases) {
        std::vector<TGuessCounted> counted = {
            Counted(4, false, linear, 0xF8000000u, 100, 90),
            Counted(2, false, linear, c.NarrowReference, c.NarrowStrings, 120),
            Counted(3, true, linear, 0x10, 50, 95)};
        RankLowBytesBelowTheirTable(counted, settings);
        ASSERT_EQ(counted.size(), 3u) << c.Name;
        if (c.Below) {
            EXPECT_EQ(counted[0].Candidate.PtrSize, 3) << c.Name;
            EXPECT_EQ(counted[1].Candidate.PtrSize, 4) << c.Name;
            EXPECT_EQ(counted[2].Candidate.PtrSize, 2) << c.Name;
        } else {
            EXPECT_EQ(counted[0].Candidate.PtrSize, 2) << c.Name;
        }
    }
}

TEST(Ranking, CandidatesWithoutTwinsOrEchoesUpToTheCount) {
    const TGuessSettings settings;
    const TAddressMap linear = TAddressMap::Linear;
    TGuessCounted best = Counted(4, false, linear, 0xF8000000u, 100, 90, kTable);
    // A copy keeps the hash and positions of the best one, so it stands for the same finds under
    // another map, with less excess.
    TGuessCounted twin = best;
    twin.Candidate.Map = TAddressMap::HiROM;
    twin.Excess = 80;
    TGuessCounted echo = Counted(4, false, linear, 0xF8000010u, 60, 50, {0, 4, 8, 12});
    TGuessCounted other = Counted(3, true, linear, 0x10, 40, 30, {1, 5, 9});
    TGuessCounted last = Counted(2, true, linear, 0x20, 30, 20, {3, 7});
    // Deliberately out of order, with the twin ahead of the best, so the result can't come from
    // the input order.
    const std::vector<TGuessCounted> counted = {last, echo, other, twin, best};
    // Twin and echo must go before the limit is applied: both have more excess than the 3-byte
    // candidate, yet a limit of 2 still gives widths 4 and 3.
    const struct {
        size_t Max;
        std::vector<uint8_t> Widths;
    } cases[] = {{10, {4, 3, 2}}, {2, {4, 3}}, {1, {4}}};
    for (const auto& c : cases) {
        const std::vector<TGuessCandidate> candidates = RankCandidates(counted, c.Max, settings);
        std::vector<uint8_t> widths;
        for (const TGuessCandidate& candidate : candidates)
            widths.push_back(candidate.PtrSize);
        EXPECT_EQ(widths, c.Widths) << "at most " << c.Max;
        ASSERT_FALSE(candidates.empty()) << "at most " << c.Max;
        // The twin is 4 bytes wide as well, so only the map shows which of the two was kept.
        EXPECT_EQ(candidates[0].Map, linear) << "at most " << c.Max;
    }
}

struct TEchoProposalCase {
    const char* Name;
    bool Motorola;
    double Estimate;
    // The first row's own count of 4 changes nothing, as no proposal is kept before it.
    int Shared; // of its four sampled values, those that are the first one's pointer values
    bool Kept;
};

// Taken by estimate: the first one stays; a later one of the same width and
// byte order goes when three of its four sampled values are pointer values
// of one kept before it.
const TEchoProposalCase kEchoProposalCases[] = {
    {"the best", false, 100, 4, true},
    {"all shared", false, 90, 4, false},
    {"three in four shared", false, 80, 3, false},
    {"other byte order", true, 70, 4, true},
    {"two in four shared", false, 60, 2, true},
    {"none shared", false, 50, 0, true},
};

TEST(Ranking, ProposalsThatEchoABetterOneGo) {
    const TStageImage image = MakeStageImage(4, false, 100, 0xF8000000u, 5);
    const auto stage = GatherStageFacts(image.Data);
    const TGuessFacts& facts = *stage->Facts;
    // Map index 0 is also the one put in each proposal's family below, so these addresses belong
    // to the map the proposals use.
    const TMappedStrings mapped = MapStrings(facts.Strings, facts.MappingOf(0));
    std::vector<TGuessProposal> proposals;
    // Listed from the lowest estimate up: the stage orders them itself.
    for (size_t n = std::size(kEchoProposalCases); n-- > 0;) {
        const TEchoProposalCase& c = kEchoProposalCases[n];
        TGuessProposal p;
        p.Family = {4, c.Motorola, 0};
        // A different reference for each proposal, so that none can be dropped for merely
        // repeating another's reference.
        p.Reference = image.Reference + static_cast<uint32_t>(n) * 0x100000;
        p.Estimate = c.Estimate;
        for (int k = 0; k < 4; ++k) {
            // Rows take different strings: row 2 samples strings 2, 12, 22 and 32. The highest
            // index used is 35, so the image needs at least 36 strings.
            const uint32_t address = mapped.Address[static_cast<size_t>(10 * k + n)];
            // A value is the best one's pointer value when it plus its reference is an address.
            p.SampleHits.push_back(k < c.Shared ? address - image.Reference
                                                : address - image.Reference + 0x80000001u);
        }
        proposals.push_back(p);
    }
    DropEchoProposals(facts, proposals);
    // Estimates differ from row to row, so each one identifies its row after the call. Comparing
    // whole lists also checks that survivors come out from the highest estimate down, the order of
    // the rows.
    std::vector<std::string> kept, expected;
    for (const TGuessProposal& p : proposals)
        for (const TEchoProposalCase& c : kEchoProposalCases)
            if (c.Estimate == p.Estimate)
                kept.push_back(c.Name);
    for (const TEchoProposalCase& c : kEchoProposalCases)
        if (c.Kept)
            expected.push_back(c.Name);
    EXPECT_EQ(kept, expected);
}

} // namespace
