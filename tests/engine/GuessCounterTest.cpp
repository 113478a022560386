/*
 * Checks the counting of pointers into a set of strings, and the choices built on those counts,
 * against answers found by slower, simpler code. The counter tests build strings and a block from
 * a fixed seed, run TExactCounter and compare it with CountByHand, or with itself when the block
 * is cut into stretches. Those comparisons use a counter in one order: Table, an Add for each
 * encoding, Scan with the flag true and then false, then Results. ChooseStep gets handwritten
 * counts per step, and CountProposals an image with a planted table.
 */
#include "engine/GuessCounter.h"

#include "GuessFixture.h"
#include "engine/GuessCount.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// One setup for both comparison tests. Each reference is an encoding of its own: a value in the
// block points to value + reference, cut to Width bytes.
struct TCounterCase {
    const char* Name;
    int Width;
    bool Motorola;
    std::vector<uint32_t> References;
    int64_t BlockSize;
    uint32_t FirstAddress; // of the strings, which lie 2 to 40 bytes apart
    int Strings;
    uint32_t Seed;
    // The default, 262144, is more than the bytes of the largest block here (30000), so only a
    // case that sets its own cap can lose positions.
    size_t MaxHitPositions = size_t{1} << 18;
};

// One encoding and many on one run (a list per key), runs apart, values
// that wrap at the top of the width, a set too sparse for a bitmap, and a
// cap on the positions kept.
const TCounterCase kCounterCases[] = {
    {"4 bytes, one encoding", 4, false, {0xF8000000u}, 20000, 0x1000, 300, 1},
    {"4 bytes BE, runs apart", 4, true, {0x10, 0x40000000u, 0x90000010u}, 30000, 0x2000, 200, 2},
    {"3 bytes, twelve close together",
     3,
     false,
     {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44},
     20000,
     0x8000,
     400,
     3},
    {"2 bytes BE, values wrap", 2, true, {0x0010, 0xFF00}, 9000, 0xFF80, 100, 4},
    {"1 byte", 1, false, {0}, 3000, 0x20, 60, 5},
    {"4 bytes, sparse addresses", 4, false, {0, 0x01000000u}, 10000, 0x100, 50, 6},
    {"4 bytes, few positions kept", 4, false, {0xF8000000u}, 8000, 0x1000, 200, 7, 5},
};

// Every string's address, several strings for some (the low bytes of a
// narrow width repeat), and every one an index.
TMappedStrings MakeStrings(const TCounterCase& c, std::mt19937& random) {
    TMappedStrings mapped;
    uint32_t address = c.FirstAddress;
    // In the dense cases the address stays put one time in eight, so the next string shares it and
    // a single pointer finds both.
    for (int n = 0; n < c.Strings; ++n) {
        mapped.Address.push_back(address);
        mapped.Index.push_back(static_cast<uint32_t>(n));
        // This case is picked by its name, so the text here must match the entry in kCounterCases.
        // Its 50 strings lie at least 0x00F00000 apart, the last near 0x2DF00000, so the addresses
        // do not wrap at 32 bits.
        if (c.Name == std::string("4 bytes, sparse addresses"))
            address += 0x00F00000u + 4 * (random() % 1000);
        else if (random() % 8 != 0)
            address += 2 + random() % 39;
    }
    return mapped;
}

// What the counter must give for the encoding with `reference`, position by position.
TExactCount CountByHand(const std::vector<uint8_t>& block, const TMappedStrings& mapped, int width,
                        bool motorola, uint32_t reference) {
    const uint32_t mask = MaskOfWidth(width);
    const auto size = static_cast<int64_t>(block.size());
    TExactCount exact;
    // The maximum stands for "no string found at this step", and it lets std::min below take the
    // first index it meets.
    exact.FirstString.fill(std::numeric_limits<uint32_t>::max());
    std::vector<std::array<bool, kStepCount>> hit(mapped.Address.size());
    for (int64_t i = 0; i + width <= size; ++i) {
        // The sum wraps at the width, and the addresses are cut the same way. In 2 bytes the value
        // 0x0180 with reference 0xFF00 gives 0x10080, cut to 0x0080, which matches a string at
        // 0x0080 as well as one at 0x10080.
        const uint32_t target = (ValueAt(&block[i], width, motorola) + reference) & mask;
        bool any = false;
        for (size_t k = 0; k < mapped.Address.size(); ++k) {
            if ((mapped.Address[k] & mask) != target)
                continue;
            any = true;
            // A step counts only positions that are multiples of it and that leave room for a
            // whole step, not just for the value. With 20000 bytes and width 4, step 1 ends at
            // position 19996 and step 8 at 19992.
            for (int s = 0; s < kStepCount; ++s)
                if (i % kGuessSteps[s] == 0 && i + std::max(kGuessSteps[s], width) <= size) {
                    // Pointers grows once for each string hit, so a position whose target two
                    // strings share adds 2 here, but only one entry to Positions.
                    ++exact.Pointers[s];
                    hit[k][s] = true;
                }
        }
        if (any)
            exact.Positions.push_back(static_cast<uint32_t>(i));
    }
    for (size_t k = 0; k < hit.size(); ++k)
        for (int s = 0; s < kStepCount; ++s)
            if (hit[k][s]) {
                // A string counts once per step however many pointers reach it; hit remembers that
                // across positions.
                ++exact.Strings[s];
                exact.FirstString[s] = std::min(exact.FirstString[s], mapped.Index[k]);
            }
    return exact;
}

// Random bytes with pointers of each encoding to random strings at random
// positions, at every residue, up to the block's last byte.
std::vector<uint8_t> MakeBlock(const TCounterCase& c, const TMappedStrings& mapped,
                               std::mt19937& random) {
    const uint32_t mask = MaskOfWidth(c.Width);
    std::vector<uint8_t> block(static_cast<size_t>(c.BlockSize));
    for (uint8_t& b : block)
        b = static_cast<uint8_t>(random());
    // Plants may overwrite earlier ones, also those of another reference. That does no harm, since
    // the expected counts are taken from the finished block and not from what was planted.
    for (uint32_t reference : c.References)
        for (int n = 0; n < 60; ++n) {
            // The reverse of the sum in CountByHand: adding the reference to this value, cut to
            // the width, gives the string's address again.
            const uint32_t value =
                (mapped.Address[random() % mapped.Address.size()] - reference) & mask;
            // The first plant of each reference fills the last Width bytes, to test the block's
            // end. The others start at size - 4 or before, which leaves room for the widest value
            // of 4 bytes.
            const size_t at = n == 0 ? block.size() - c.Width : random() % (block.size() - 3);
            for (int k = 0; k < c.Width; ++k)
                block[at + k] =
                    static_cast<uint8_t>(value >> (c.Motorola ? 8 * (c.Width - 1 - k) : 8 * k));
        }
    return block;
}

TEST(ExactCounter, CountsWhatEachPositionHolds) {
    for (const TCounterCase& c : kCounterCases) {
        // One generator feeds the strings first and the block after them, so the order of these
        // calls is part of what the seed reproduces.
        std::mt19937 random(c.Seed);
        const TMappedStrings mapped = MakeStrings(c, random);
        const std::vector<uint8_t> block = MakeBlock(c, mapped, random);
        TGuessSettings settings;
        settings.MaxHitPositions = c.MaxHitPositions;
        TExactCounter counter(c.Width, c.Motorola, settings);
        const size_t table = counter.Table(mapped);
        // Results come back in the order of the Add calls, which is why results[e] is compared
        // with References[e].
        for (uint32_t reference : c.References)
            counter.Add(table, reference);
        const auto never = [] { return false; };
        counter.Scan(block.data(), c.BlockSize, true, never);
        counter.Scan(block.data(), c.BlockSize, false, never);
        const std::vector<TExactCount> results = counter.Results();
        ASSERT_EQ(results.size(), c.References.size()) << c.Name;
        for (size_t e = 0; e < results.size(); ++e) {
            const std::string name =
                std::string(c.Name) + ", reference " + std::to_string(c.References[e]);
            const TExactCount expected =
                CountByHand(block, mapped, c.Width, c.Motorola, c.References[e]);
            const TExactCount& got = results[e];
            EXPECT_EQ(got.Strings, expected.Strings) << name;
            EXPECT_EQ(got.Pointers, expected.Pointers) << name;
            EXPECT_EQ(got.FirstString, expected.FirstString) << name;
            // Keeps the comparison from passing on nothing: an uncapped case must have at least
            // one position, and the case with a cap of 5 at least 6, so that the cap is really
            // reached.
            ASSERT_GT(expected.Positions.size(), c.MaxHitPositions > 100 ? 0 : c.MaxHitPositions)
                << name;
            // AllPositions promises that nothing was dropped. Six positions under a cap of 5 must
            // give false, and then only the number kept is compared, not which ones.
            EXPECT_EQ(got.AllPositions, expected.Positions.size() < c.MaxHitPositions) << name;
            if (got.AllPositions) {
                EXPECT_EQ(got.Positions, expected.Positions) << name;
            } else {
                EXPECT_EQ(got.Positions.size(), c.MaxHitPositions) << name;
            }
        }
    }
}

// A block read in stretches on several cores counts what one pass counts,
// the positions kept where they are capped too.
TEST(ExactCounter, StretchesCountAsOnePass) {
    for (const TCounterCase& c : kCounterCases) {
        std::mt19937 random(c.Seed);
        const TMappedStrings mapped = MakeStrings(c, random);
        const std::vector<uint8_t> block = MakeBlock(c, mapped, random);
        TGuessSettings settings;
        settings.MaxHitPositions = c.MaxHitPositions;
        const auto never = [] { return false; };
        // Builds a fresh counter for each number of stretches, so no count carries over from the
        // run before.
        auto count = [&](size_t pieces) {
            TExactCounter counter(c.Width, c.Motorola, settings);
            const size_t table = counter.Table(mapped);
            for (uint32_t reference : c.References) {
                counter.Add(table, reference);
                // Each reference gets a neighbour added with the flag false, so the results
                // alternate: encoding 2 is References[1] and encoding 3 is References[1] + 1.
                counter.Add(table, reference + 1, false);
            }
            counter.Scan(block.data(), c.BlockSize, true, never, pieces);
            counter.Scan(block.data(), c.BlockSize, false, never, pieces);
            return counter.Results();
        };
        const std::vector<TExactCount> whole = count(1);
        // Neither 3 nor 7 divides a block of 20000 bytes, so the stretches cannot all be of one
        // size.
        for (size_t pieces : {2, 3, 7}) {
            const std::vector<TExactCount> split = count(pieces);
            ASSERT_EQ(split.size(), whole.size()) << c.Name;
            for (size_t e = 0; e < whole.size(); ++e) {
                const std::string name = std::string(c.Name) + ", encoding " + std::to_string(e) +
                                         ", " + std::to_string(pieces) + " stretches";
                EXPECT_EQ(split[e].Strings, whole[e].Strings) << name;
                EXPECT_EQ(split[e].Pointers, whole[e].Pointers) << name;
                // CountByHand fills no hash, so Hash is checked only here, between runs of the
                // counter.
                EXPECT_EQ(split[e].Hash, whole[e].Hash) << name;
                EXPECT_EQ(split[e].FirstString, whole[e].FirstString) << name;
                EXPECT_EQ(split[e].Positions, whole[e].Positions) << name;
                EXPECT_EQ(split[e].AllPositions, whole[e].AllPositions) << name;
            }
        }
    }
}

// A stopped scan ends before it counts everything.
TEST(ExactCounter, StopsWhenAsked) {
    // Zeros with address 0 and reference 0 make every position a hit, so a count that falls short
    // can only come from the stop.
    std::vector<uint8_t> block(size_t{8} << 20, 0);
    TMappedStrings mapped;
    mapped.Address = {0};
    mapped.Index = {0};
    const TGuessSettings settings;
    TExactCounter counter(4, false, settings);
    counter.Add(counter.Table(mapped), 0);
    int asked = 0;
    counter.Scan(block.data(), static_cast<int64_t>(block.size()), true,
                 [&] { return ++asked > 1; });
    // The second question is answered with true, and the scan must not ask a third time. At step 4
    // (index 2) a full pass would count 8388608 / 4 = 2097152 pointers, so fewer prove an early
    // end.
    EXPECT_EQ(asked, 2);
    EXPECT_LT(counter.Results(false)[0].Pointers[2], static_cast<int64_t>(block.size() / 4));
}

struct TStepCase {
    const char* Name;
    std::array<int64_t, kStepCount> Strings; // found at steps 1, 2, 4 and 8
    bool Unaligned;
    // An index into the steps, not a distance: 3 means step 8 and 0 means step 1.
    int Step; // -1: none
};

// The largest step that finds as many; a smaller one where it finds
// clearly more; steps 1 and 2 only where they were scanned.
const TStepCase kStepCases[] = {
    {"the same at every step", {200, 200, 200, 200}, true, 3},
    {"step 1 finds twice as many", {400, 200, 200, 200}, true, 0},
    {"steps 1 and 2 not scanned", {400, 200, 200, 200}, false, 3},
    {"step 4 finds twice as many", {200, 200, 200, 100}, true, 2},
    {"a few more at step 2", {201, 201, 200, 200}, true, 3},
    {"nothing", {0, 0, 0, 0}, true, -1},
    {"below the threshold", {3, 3, 3, 3}, true, -1},
};

TEST(ChooseStep, ExplainsMostAboveChance) {
    TSearchData data;
    std::vector<uint8_t> block(size_t{1} << 20);
    data.PtrBlock = block.data();
    data.PtrBlockSize = static_cast<int64_t>(block.size());
    const TGuessSettings settings;
    const TRunControl run;
    TGuessFacts facts{data, 0, settings, run, {}, {}, {}, true};
    facts.Summary[0].Strings = 1000;
    const TGuessFamily family{4, false, 0};
    std::array<double, kStepCount> chanceOne{};
    // The chance for one string, over the positions each step leaves. Times the 1000 strings
    // passed to ChooseStep, it is what the excess below is reduced by.
    for (int s = 0; s < kStepCount; ++s)
        chanceOne[s] =
            ChanceOfPointers(1, 4, PositionsAtStep(data.PtrBlockSize, 4, kGuessSteps[s]));
    // Ties the threshold to the table: 3 strings must fall below it, and 100, the smallest other
    // count above zero, must lie above it.
    ASSERT_GT(facts.ThresholdAt(family, 0), 3);
    ASSERT_LT(facts.ThresholdAt(family, 0), 100);
    for (const TStepCase& c : kStepCases) {
        TExactCount exact;
        exact.Strings = c.Strings;
        const TStepChoice choice =
            ChooseStep(facts, family, 0, exact, 1000, c.Unaligned, chanceOne);
        EXPECT_EQ(choice.Step, c.Step) << c.Name;
        if (choice.Step >= 0) {
            EXPECT_NEAR(choice.Excess, c.Strings[choice.Step] - 1000 * chanceOne[choice.Step], 1e-9)
                << c.Name;
        }
    }
}

struct TBatchCase {
    const char* Name;
    int Width;
    bool Motorola;
    uint32_t Reference;
    int32_t Step; // of the packed table
};

// The fixture packs its entries from offset 0x100 of the block. Three-byte entries lie at 256, 259
// and 262, so only step 1 meets them all, while step 4 meets every 4-byte entry and step 8 just
// half.
const TBatchCase kBatchCases[] = {
    {"4 bytes", 4, false, 0xF8000000u, 4},
    {"3 bytes BE", 3, true, 0x7F0000u, 1},
    {"2 bytes", 2, false, 0x0040, 2},
};

// In one batch, the table's reference is counted as the search counts it,
// at the table's step, and a reference that explains nothing is not kept.
TEST(CountProposals, TheTableAtItsStepAndNothingElse) {
    for (const TBatchCase& c : kBatchCases) {
        const TStageImage image = MakeStageImage(c.Width, c.Motorola, 300, c.Reference, 9);
        const auto stage = GatherStageFacts(image.Data);
        const TGuessFamily family{c.Width, c.Motorola, 0};
        std::vector<TGuessProposal> batch(2);
        batch[0].Family = family;
        batch[0].Reference = image.Reference;
        batch[0].Estimate = image.Pointers;
        batch[1].Family = family;
        // Moves the planted targets out of the text. The first goes from 0x4000 to 0x7777, while
        // 300 strings of at most 23 bytes end before 0x5AF4.
        batch[1].Reference = (image.Reference + 0x3777) & MaskOfWidth(c.Width);
        const std::vector<std::optional<TGuessCounted>> counted =
            CountProposals(*stage->Facts, batch);
        ASSERT_EQ(counted.size(), 2u) << c.Name;
        ASSERT_TRUE(counted[0].has_value()) << c.Name;
        EXPECT_FALSE(counted[1].has_value()) << c.Name;
        const TGuessCandidate& candidate = counted[0]->Candidate;
        EXPECT_EQ(candidate.PtrStep, c.Step) << c.Name;
        // Sets the same encoding in a copy of the data and counts it by the search's own way, as a
        // second opinion on the batch.
        TSearchData data = image.Data;
        data.PtrSize = c.Width;
        data.Motorola = c.Motorola;
        data.PtrReference = image.Reference;
        for (const TStepCount& count : CountEncodingSteps(data, TAddressMapping{}))
            if (count.Step == candidate.PtrStep) {
                EXPECT_EQ(candidate.Strings, count.Strings) << c.Name;
                EXPECT_EQ(candidate.Pointers, count.Pointers) << c.Name;
            }
        // Every other one of 300 strings has a pointer, which makes 150. Random bytes may add hits
        // but take none away, and the excess must stay above 0.9 * 150 = 135.
        EXPECT_GE(candidate.Strings, image.Pointers) << c.Name;
        EXPECT_GT(counted[0]->Excess, 0.9 * image.Pointers) << c.Name;
    }
}

} // namespace
