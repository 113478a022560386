#include "engine/GuessVotes.h"

#include "GuessFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct TVoteCase {
    const char* Name;
    std::vector<uint32_t> Keys;
    uint32_t Least;
};

std::vector<TVoteCase> VoteCases() {
    std::vector<TVoteCase> cases = {
        {"a few keys, two votes at least", {5, 9, 5, 7, 9, 5, 1}, 2},
        {"a few keys, every key", {5, 9, 5, 7, 9, 5, 1}, 1},
        {"narrow keys share their top byte", {0x0102, 0x0102, 0x01FF, 0x0100, 0x01FF, 0x0102}, 2},
        {"keys at both ends", {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0x80000000u}, 1},
    };
    // Many votes: only the keys of two or more are kept, and those must
    // come out counted exactly among the singles around them.
    std::mt19937 random(11);
    TVoteCase many{"many votes, mostly single", {}, 2};
    for (int k = 0; k < 60000; ++k)
        many.Keys.push_back(static_cast<uint32_t>(random()));
    for (uint32_t key : {0x12345678u, 0x9ABCDEF0u, 0x0000FFFFu})
        for (int k = 0; k < 2 + static_cast<int>(key % 5); ++k)
            many.Keys.push_back(key);
    std::shuffle(many.Keys.begin(), many.Keys.end(), random);
    cases.push_back(many);
    return cases;
}

TEST(Votes, CountsAndBestAgreeWithACountOfEachKey) {
    for (const TVoteCase& c : VoteCases()) {
        std::map<uint32_t, uint32_t> counts;
        TVotes votes(static_cast<int64_t>(c.Keys.size()));
        for (uint32_t key : c.Keys) {
            ++counts[key];
            votes.Add(key);
        }
        votes.Finish(c.Least);
        for (const auto& [key, count] : counts) {
            const std::optional<uint32_t> got = votes.Get(key);
            // A key of one vote may be unknown where only keys of more were kept.
            if (count >= 2 || got) {
                ASSERT_EQ(got, count) << c.Name << ", key " << key;
            }
        }
        for (uint32_t absent : {3u, 0x7FFFFFFFu})
            if (!counts.count(absent)) {
                const std::optional<uint32_t> got = votes.Get(absent);
                EXPECT_TRUE(!got || *got == 0) << c.Name << ", absent key " << absent;
            }
        std::vector<std::pair<uint32_t, uint32_t>> ranked; // votes, key
        for (const auto& [key, count] : counts)
            if (count >= c.Least)
                ranked.emplace_back(count, key);
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (size_t want : {size_t{1}, size_t{3}, size_t{100}}) {
            std::vector<uint32_t> expected;
            for (size_t k = 0; k < std::min(want, ranked.size()); ++k)
                expected.push_back(ranked[k].second);
            EXPECT_EQ(votes.Best(want, c.Least), expected) << c.Name << ", best " << want;
        }
    }
}

struct TDifferenceCase {
    const char* Name;
    uint32_t Mask;
    std::vector<uint32_t> Anchors;
    int Values;         // random values beside the table's, one per anchor
    uint32_t Reference; // of the table, which every anchor votes for
    uint32_t Least;
    uint32_t Crowd =
        0; // the random values lie in a range this long from the anchors' (0: anywhere)
};

// Keys that wrap past the top of the width, anchors that repeat, every
// key kept, and values that crowd a range, whose keys crowd a few.
const TDifferenceCase kDifferenceCases[] = {
    {"4 bytes",
     0xFFFFFFFFu,
     {0x08001000, 0x08005000, 0x08020000, 0x08020000},
     30000,
     0xF8000000u,
     2},
    {"4 bytes, votes across the top", 0xFFFFFFFFu, {0x10, 0x2000}, 20000, 0x1000, 2},
    {"3 bytes", 0xFFFFFFu, {0x801000, 0x9F0000, 0x801234}, 20000, 0x7F0000, 2},
    {"3 bytes, one anchor, every key", 0xFFFFFFu, {0x123456}, 3000, 0x100, 1},
    {"3 bytes, values crowd one range of keys",
     0xFFFFFFu,
     {0x801000, 0x801100, 0x803000},
     20000,
     0x7F0000,
     2,
     0x10000},
    {"4 bytes, values crowd a few ranges of keys",
     0xFFFFFFFFu,
     {0x08001000, 0x08001008, 0x08004000, 0x08100000, 0x08100010, 0x08180000},
     30000,
     0xF8000000u,
     2,
     0x300000},
};

TEST(Votes, OfDifferencesCountsAsTheVotesAddedOneByOne) {
    for (const TDifferenceCase& c : kDifferenceCases) {
        std::mt19937 random(7);
        std::vector<uint32_t> values;
        for (int k = 0; k < c.Values; ++k)
            values.push_back(c.Crowd == 0 ? static_cast<uint32_t>(random()) & c.Mask
                                          : (c.Anchors[0] - c.Reference - c.Crowd / 2 +
                                             static_cast<uint32_t>(random()) % c.Crowd) &
                                                c.Mask);
        for (uint32_t anchor : c.Anchors)
            values.push_back((anchor - c.Reference) & c.Mask);
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        TVotes added(static_cast<int64_t>(c.Anchors.size() * values.size()));
        std::map<uint32_t, uint32_t> counts;
        for (uint32_t anchor : c.Anchors)
            for (uint32_t value : values) {
                added.Add((anchor - value) & c.Mask);
                ++counts[(anchor - value) & c.Mask];
            }
        added.Finish(c.Least);
        const TVotes made = TVotes::OfDifferences(c.Anchors, values, c.Mask, c.Least);
        EXPECT_EQ(made.Best(300, c.Least), added.Best(300, c.Least)) << c.Name;
        ASSERT_FALSE(added.Best(1, c.Least).empty()) << c.Name;
        // A key of fewer votes than the least may be unknown.
        auto check = [&](uint32_t key) {
            const auto at = counts.find(key);
            const uint32_t count = at == counts.end() ? 0 : at->second;
            const std::optional<uint32_t> got = made.Get(key);
            if (count >= c.Least || got) {
                ASSERT_EQ(got, count) << c.Name << ", key " << key;
            }
        };
        for (uint32_t anchor : c.Anchors)
            for (size_t k = 0; k < values.size(); k += 7) {
                check((anchor - values[k]) & c.Mask);
                check(((anchor - values[k]) & c.Mask) + 1);
            }
        for (const auto& [key, count] : counts)
            if (count >= c.Least)
                check(key);
    }
}

struct TLeaderCase {
    const char* Name;
    int Width;
    int Anchors;
    int Noise;      // random values beside the table's
    uint32_t Crowd; // values fill a range this long, away from the table's, as small numbers do
    uint32_t Reference;
    uint32_t Seed;
};

// The table's own reference leads: every anchor votes for it, while the
// references among a crowd of values get about as many votes as their
// neighbours do.
const TLeaderCase kLeaderCases[] = {
    {"2 bytes, clean", 2, 40, 0, 0, 0x8000, 1},
    {"2 bytes, noise and a crowd", 2, 60, 3000, 600, 0x7E00, 2},
    {"3 bytes, noise", 3, 30, 5000, 0, 0x200000, 3},
    {"3 bytes, a crowd", 3, 40, 100, 5000, 0x3F0000, 4},
    {"4 bytes, noise and a crowd", 4, 50, 20000, 300, 0xF8000000u, 5},
    {"4 bytes, addresses across the top", 4, 20, 1000, 0, 0xFFFFFF00u, 6},
};

TEST(VoteLeaders, TheTablesReferenceLeads) {
    const TGuessSettings settings;
    for (const TLeaderCase& c : kLeaderCases) {
        std::mt19937 random(c.Seed);
        const uint32_t mask = MaskOfWidth(c.Width);
        // String addresses 4 to 40 bytes apart from a base the reference maps into range.
        std::vector<uint32_t> anchors;
        uint32_t address = (c.Reference + 0x40) & mask;
        for (int n = 0; n < c.Anchors; ++n) {
            anchors.push_back(address);
            address = (address + 4 + 4 * (random() % 10)) & mask;
        }
        std::vector<uint64_t> items;
        for (uint32_t anchor : anchors)
            items.push_back(ValueItem((anchor - c.Reference) & mask, 0));
        for (int n = 0; n < c.Noise; ++n)
            items.push_back(ValueItem(static_cast<uint32_t>(random()) & mask, 1));
        for (uint32_t v = 0; v < c.Crowd; ++v)
            items.push_back(ValueItem((mask / 4 + 1 + v) & mask, 2));
        TValues values;
        values.Assign(items);
        values.Finish();
        const std::vector<uint32_t> offsets = {1u, 0u - 1u, 4u, 0u - 4u};
        const std::vector<uint32_t> leaders =
            c.Width <= 2 ? NarrowVoteLeaders(anchors, values, mask, offsets, settings)
                         : WideVoteLeaders(anchors, values, mask, offsets, settings);
        ASSERT_FALSE(leaders.empty()) << c.Name;
        EXPECT_EQ(leaders.front(), c.Reference) << c.Name;
        EXPECT_LE(leaders.size(), settings.ReferencesPerFamily) << c.Name;
    }
}

struct TProposeCase {
    const char* Name;
    int Width;
    bool Motorola;
    int Strings;
    uint32_t Reference;
    uint32_t Seed;
};

const TProposeCase kProposeCases[] = {
    {"4 bytes", 4, false, 300, 0xF8000000u, 1},
    {"4 bytes BE", 4, true, 200, 0x10000000u, 2},
    {"3 bytes", 3, false, 400, 0xFFF000u, 3},
    {"2 bytes BE", 2, true, 150, 0x0100, 4},
};

// A family's first proposal is its table's reference, with a lead and an
// estimate of the strings the table points at.
TEST(ProposeReferences, TheTableLeadsItsFamily) {
    for (const TProposeCase& c : kProposeCases) {
        const TStageImage image =
            MakeStageImage(c.Width, c.Motorola, c.Strings, c.Reference, c.Seed);
        const auto stage = GatherStageFacts(image.Data);
        const TGuessFacts& facts = *stage->Facts;
        const TGuessFamily family{c.Width, c.Motorola, 0};
        TValues values =
            AllValues(image.Data.PtrBlock, image.Data.PtrBlockSize, c.Width, c.Motorola);
        values.Finish();
        const std::vector<TGuessProposal> proposals =
            ProposeReferences(facts, MapStrings(facts.Strings, facts.MappingOf(0)), family, values);
        ASSERT_FALSE(proposals.empty()) << c.Name;
        EXPECT_LE(proposals.size(), facts.Settings.ProposalsPerFamily) << c.Name;
        const TGuessProposal& first = proposals.front();
        EXPECT_EQ(first.Reference, image.Reference) << c.Name;
        EXPECT_GT(first.Lead, 0) << c.Name;
        // Every string is in the sample: each planted pointer counts, and
        // chance adds the strings random bytes point at.
        const double chance = ChanceOfPointers(
            c.Strings - image.Pointers, static_cast<uint8_t>(c.Width), image.Data.PtrBlockSize);
        EXPECT_GE(first.Estimate, image.Pointers) << c.Name;
        EXPECT_LE(first.Estimate, image.Pointers + 2 * chance + 5) << c.Name;
        for (size_t k = 1; k < proposals.size(); ++k)
            EXPECT_GE(proposals[k - 1].Lead, proposals[k].Lead) << c.Name;
    }
}

} // namespace
