/*
 * Checks the two searches for values that look like entries of pointer tables, LinkedValueSets and
 * ChainedValues, against slow references that follow the definitions directly. Two values link
 * when they lie a table distance apart in the block and differ by a small, aligned amount.
 * ReferenceSet keeps the values at the ends of links, and ReferenceChains those in long unbroken
 * runs of links. Both give sorted distinct values with a parallel mask of the positions modulo 8.
 * The tests plant tables in random or patterned blocks and compare results rule by rule, for
 * LinkedValueSets on both scan paths.
 */
#include "engine/GuessLinks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// What LinkedValueSets answers for one rule, found pair by pair.
TValues ReferenceSet(const std::vector<uint8_t>& block, const TLinkRule& rule) {
    TValues set;
    const std::vector<int> distances = TableDistances(rule.Width);
    const double modulus = std::ldexp(1.0, 8 * rule.Width);
    // Estimates how often a random value links by accident: both directions, each distance, and
    // one difference in Alignment. The largest windows, such as 65535 in 3 bytes, cost 2 * 65536 /
    // 2^24 = 1/128 per distance, so six distances stay under 0.05 and seven would not.
    const double chance = 2.0 * static_cast<double>(distances.size()) *
                          (static_cast<double>(rule.Window) + 1) / modulus / rule.Alignment;
    // The second limit is strict: in 4 bytes a window of 2^24 - 1 passes and 2^24 does not.
    set.Searched = chance <= 0.05 && rule.Window < modulus / 256;
    if (!set.Searched)
        return set;
    const auto size = static_cast<int64_t>(block.size());
    // The shift is done in 64 bits because width 4 shifts by 32.
    const uint64_t mask = (uint64_t{1} << (8 * rule.Width)) - 1;
    std::vector<int> ends(block.size(), 0); // per position: the links it is an end of
    for (int64_t p = 0; p < size; ++p)
        for (int d : distances) {
            // Both values must lie whole in the block. As only such positions gain an end, assign
            // can later read a value at each of them without another check.
            if (p + d + rule.Width > size)
                continue;
            const uint64_t difference =
                (uint64_t{ValueAt(&block[p + d], rule.Width, rule.Motorola)} -
                 ValueAt(&block[p], rule.Width, rule.Motorola)) &
                mask;
            // The distance between two values the short way round the width. In 3 bytes, 0x000002
            // followed by 0xFFFFFE differs by 0xFFFFFC one way and by 4 the other, so they are 4
            // apart. Equal values give 0 and do not link.
            const uint64_t apart = std::min(difference, (mask + 1 - difference) & mask);
            if (apart >= 1 && apart <= rule.Window && apart % rule.Alignment == 0) {
                // An entry inside a table gains one end from the entry before and one from the
                // entry after, so a count of 2 favours tables over chance pairs. Links at several
                // distances add up too.
                ++ends[static_cast<size_t>(p)];
                ++ends[static_cast<size_t>(p + d)];
            }
        }
    // Rebuilds the set from the positions with at least `least` ends. Sorting brings equal values
    // together, so each is stored once and its residue bits are joined: a value found at positions
    // 8 and 13 gets the bits 0x01 and 0x20, so 0x21. `least` must be 1 or more, since positions
    // too near the end have no ends and no whole value.
    auto assign = [&](int least) {
        std::vector<std::pair<uint32_t, uint8_t>> items;
        for (size_t position = 0; position < ends.size(); ++position)
            if (ends[position] >= least)
                items.emplace_back(ValueAt(&block[position], rule.Width, rule.Motorola),
                                   static_cast<uint8_t>(1u << (position & 7)));
        std::sort(items.begin(), items.end());
        set.Sorted.clear();
        set.Residues.clear();
        for (const auto& [value, residue] : items) {
            if (set.Sorted.empty() || set.Sorted.back() != value) {
                set.Sorted.push_back(value);
                set.Residues.push_back(0);
            }
            set.Residues.back() |= residue;
        }
    };
    assign(1);
    if (set.Sorted.size() > LinkedValueCap)
        assign(2);
    // Still too many, so exactly LinkedValueCap of them are picked by rounding down. With one and
    // a half times the cap, `every` is 1.5 and the picks are 0, 1, 3, 4, 6 and so on. As `every`
    // is above 1, no index comes twice and the order stays ascending.
    if (set.Sorted.size() > LinkedValueCap) {
        const double every = static_cast<double>(set.Sorted.size()) / LinkedValueCap;
        TValues thinned = set;
        thinned.Sorted.clear();
        thinned.Residues.clear();
        for (size_t j = 0; j < LinkedValueCap; ++j) {
            const auto at = static_cast<size_t>(static_cast<double>(j) * every);
            thinned.Sorted.push_back(set.Sorted[at]);
            thinned.Residues.push_back(set.Residues[at]);
        }
        set = thinned;
    }
    return set;
}

// The rules go into one call together, as rules searched at once must not disturb each other, and
// set k must answer rule k. The expected sets are made once and serve both paths.
void ExpectSameSets(const std::vector<uint8_t>& block, const std::vector<TLinkRule>& rules,
                    const std::string& name) {
    std::vector<TValues> expected;
    for (const TLinkRule& rule : rules)
        expected.push_back(ReferenceSet(block, rule));
    for (TScanPath path : {TScanPath::Portable, TScanPath::Best}) {
        const std::vector<TValues> sets = LinkedValueSets(
            block.data(), static_cast<int64_t>(block.size()), rules, [] { return false; }, path);
        ASSERT_EQ(sets.size(), rules.size()) << name;
        for (size_t k = 0; k < rules.size(); ++k) {
            const TLinkRule& rule = rules[k];
            const std::string which =
                name + ", " + (path == TScanPath::Best ? "best" : "portable") + " path, rule " +
                std::to_string(rule.Width) + (rule.Motorola ? " BE" : " LE") + " window " +
                std::to_string(rule.Window) + " alignment " + std::to_string(rule.Alignment);
            EXPECT_EQ(sets[k].Searched, expected[k].Searched) << which;
            EXPECT_EQ(sets[k].Sorted, expected[k].Sorted) << which;
            EXPECT_EQ(sets[k].Residues, expected[k].Residues) << which;
        }
    }
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// A table of `count` pointers `distance` bytes apart from `offset` on, each
// a small step (a multiple of `alignment`) from the one before.
void PlantTable(std::vector<uint8_t>& block, size_t offset, int width, bool motorola, int distance,
                size_t count, uint32_t alignment, uint32_t seed) {
    // The caller must leave room for the last entry, as nothing here checks the block's size.
    // Where the distance is larger than the width, the bytes between entries keep what they held.
    std::mt19937 random(seed);
    uint32_t value = random();
    for (size_t k = 0; k < count; ++k, offset += static_cast<size_t>(distance)) {
        for (int b = 0; b < width; ++b) {
            const int shift = 8 * (motorola ? width - 1 - b : b);
            block[offset + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> shift);
        }
        // The step is 0 to 39 times the alignment, at most 624 for alignment 16. A step of 0
        // repeats the value, and those two neighbours do not link.
        value += alignment * (random() % 40);
    }
}

// Every rule the tests use: windows at the limits the byte tests allow,
// second-byte limits 1, 17, 127 and 128, alignments 1 to 16, and rules that
// are not searched or link nothing.
std::vector<TLinkRule> AllRules() {
    // The second-byte limits noted here are the window shifted right by 8 * (width - 2), plus 1.
    // For width 3, 4351 is 0x10FF, which gives 0x10 + 1 = 17, and 32511 is 0x7EFF, which gives
    // 127.
    return {
        {4, false, 1080000, 4},
        {4, true, 1080000, 4},
        {4, false, (1u << 24) - 1, 1},  // the largest window of width 4
        {4, true, 65535, 2},            // second-byte limit 1
        {4, false, 127 * 65536 - 1, 1}, // 127
        {4, true, 127 * 65536, 16},     // 128
        {3, false, 65535, 1},           // the largest window of width 3
        {3, true, 65535, 4},
        {3, false, 4096, 1}, // 17
        {3, true, 4351, 1},  // 17
        {3, false, 255, 1},  // 1
        {3, true, 32511, 2}, // 127
        {2, false, 255, 1},
        {2, true, 17, 1},
        {1, false, 0, 1},        // one byte holds no window but 0
        {4, false, 1u << 24, 4}, // too wide: not searched
        {3, true, 1u << 16, 1},  // too wide: not searched
    };
}

} // namespace

// Both paths against the pair-by-pair reference, over blocks that stress
// the block's two ends, the chunk boundaries, the runs of one byte value
// and tables of every width, order and distance.
TEST(GuessLinks, EveryPathGivesThePairByPairSets) {
    const std::vector<TLinkRule> all = AllRules();
    struct Case {
        std::string name;
        std::vector<uint8_t> block;
    };
    std::vector<Case> cases;
    // Starts at the empty block and goes through sizes too short for any link.
    for (size_t size = 0; size <= 100; ++size)
        cases.push_back({"random, " + std::to_string(size) + " bytes",
                         RandomBytes(size, static_cast<uint32_t>(size))});
    for (size_t size : {75u, 76u, 106u, 107u, 108u, 139u, 140u}) {
        // Tables that reach both ends of blocks just around chunk boundaries.
        std::vector<uint8_t> block = RandomBytes(size, 7);
        // In 75 bytes this table has 9 entries in bytes 0 to 35, and the next has 8 entries of 3
        // bytes in bytes 48 to 71, so the two do not overlap.
        PlantTable(block, 0, 4, false, 4, size / 8, 4, 1);
        PlantTable(block, size - 3 * (size / 9) - 3, 3, true, 3, size / 9, 1, 2);
        cases.push_back({"tables at both ends, " + std::to_string(size) + " bytes", block});
    }
    {
        std::vector<uint8_t> block = RandomBytes(6151, 11);
        size_t at = 1;
        uint32_t seed = 20;
        for (int width : {3, 4})
            for (bool motorola : {false, true})
                for (int distance : {3, 4, 6, 8}) {
                    // Entries closer together than their width would overwrite each other.
                    if (distance < width)
                        continue;
                    PlantTable(block, at, width, motorola, distance, 24, motorola ? 4 : 1, seed++);
                    // 24 times the distance is a multiple of 8, so the 37 bytes between tables
                    // move each start on by 5 modulo 8: 1, 6, 3, 0, 5, 2, 7, 4. The 14 tables thus
                    // cover every residue.
                    at += 24 * static_cast<size_t>(distance) + 37;
                }
        const size_t tail = block.size() - 8 * 20 - 1;
        PlantTable(block, tail, 4, true, 8, 20, 16, seed++);
        // Planted last because it overwrites the table before it from position 6031 on, leaving
        // that one five whole entries. Its own last entry ends with the block's last byte.
        PlantTable(block, block.size() - 4 * 30, 4, false, 4, 30, 4, seed++);
        cases.push_back({"planted tables, 6151 bytes", block});
    }
    {
        std::vector<uint8_t> block(4099, 0x00);
        for (size_t k = 1500; k < 1600; ++k)
            block[k] = static_cast<uint8_t>(k * 37);
        std::fill(block.begin() + 2000, block.begin() + 3000, 0xFF);
        // Equal neighbours in a run do not link, but one odd byte makes small differences: a
        // little-endian 4-byte value read here is 0xFFFFFFFE, just 1 from the 0xFFFFFFFF around
        // it.
        block[2500] = 0xFE;
        PlantTable(block, 3001, 4, false, 4, 40, 4, 99);
        cases.push_back({"runs of one byte value, 4099 bytes", block});
    }
    {
        std::mt19937 random(5);
        std::vector<uint8_t> block(3333, 0);
        for (size_t k = 0; k < block.size(); k += 1 + random() % 4)
            block[k] = static_cast<uint8_t>(random() % 6);
        cases.push_back({"zeros and small numbers, 3333 bytes", block});
    }
    {
        // Each byte value stands three times. Where no byte wraps, 3-byte values three positions
        // apart differ by 0x010101 = 65793, just beyond the largest window searched for that
        // width, 65535.
        std::vector<uint8_t> block(2053);
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = static_cast<uint8_t>(k / 3);
        cases.push_back({"slow ramp, 2053 bytes", block});
    }
    for (const Case& c : cases)
        ExpectSameSets(c.block, all, c.name);
}

// Over LinkedValueCap values: only those at the ends of two links, and then
// evenly spread.
TEST(GuessLinks, ManyValuesAreThinned) {
    const size_t count = 300000;
    std::vector<uint8_t> counters(4 * count + 1);
    // Counter k holds 3 * k, low byte first, from the odd position 4 * k + 1 on. For k = 100 the
    // value 300 puts 0x2C at 401 and 0x01 at 402.
    for (size_t k = 0; k < count; ++k)
        for (int b = 0; b < 4; ++b)
            counters[4 * k + 1 + static_cast<size_t>(b)] = static_cast<uint8_t>((3 * k) >> (8 * b));
    // Neighbouring counters are 3 apart, so the first rule links them all, and each but the first
    // and last is an end of two links at distance 4. Under the window of 1 they do not link.
    const std::vector<TLinkRule> rules = {{4, false, 3, 1}, {4, false, 1, 1}};
    // Makes sure the first rule fills its set to the cap; with a smaller set the thinning would go
    // untested.
    ASSERT_EQ(ReferenceSet(counters, rules[0]).Sorted.size(), LinkedValueCap);
    ExpectSameSets(counters, rules, "counters");
}

TEST(GuessLinks, StopLeavesTheSetsEmpty) {
    std::vector<uint8_t> block = RandomBytes(5000, 3);
    PlantTable(block, 100, 4, false, 4, 200, 4, 4);
    const std::vector<TLinkRule> rules = {{4, false, 1080000, 4}, {4, false, 1u << 24, 4}};
    for (TScanPath path : {TScanPath::Portable, TScanPath::Best}) {
        const std::vector<TValues> stopped = LinkedValueSets(
            block.data(), static_cast<int64_t>(block.size()), rules, [] { return true; }, path);
        ASSERT_EQ(stopped.size(), 2u);
        // Searched depends on the rule alone, so it stays true for a stopped search and tells it
        // apart from a rule that is refused.
        EXPECT_TRUE(stopped[0].Searched);
        EXPECT_TRUE(stopped[0].Sorted.empty());
        EXPECT_FALSE(stopped[1].Searched);
        const std::vector<TValues> done = LinkedValueSets(
            block.data(), static_cast<int64_t>(block.size()), rules, [] { return false; }, path);
        // The same block and rules without the stop must yield values, which shows that the empty
        // set above was the stop's doing.
        EXPECT_GE(done[0].Sorted.size(), 200u);
    }
}

namespace {

// What ChainedValues answers, run by run: per distance and residue, the runs
// of links, and every entry of a run of at least ChainEntries entries.
TValues ReferenceChains(const std::vector<uint8_t>& block, const TLinkRule& rule, int64_t textFirst,
                        int64_t textEnd) {
    TValues set;
    const auto size = static_cast<int64_t>(block.size());
    const int least = ChainEntries(rule, size);
    set.Searched = least > 0;
    if (!set.Searched)
        return set;
    const uint64_t mask = (uint64_t{1} << (8 * rule.Width)) - 1;
    auto value = [&](int64_t p) { return ValueAt(&block[p], rule.Width, rule.Motorola); };
    auto linked = [&](int64_t p, int d) {
        // A pair may not touch the text anywhere between its first and last byte. With the text at
        // 3000 to 3199, width 3 and distance 4, the pair at 2993 ends just before it and links,
        // 2994 does not, and 3200 may again.
        if (p + d + rule.Width > textFirst && p < textEnd)
            return false;
        const uint64_t difference = (uint64_t{value(p + d)} - value(p)) & mask;
        const uint64_t apart = std::min(difference, (mask + 1 - difference) & mask);
        return apart >= 1 && apart <= rule.Window && apart % rule.Alignment == 0;
    };
    std::vector<bool> kept(block.size(), false);
    for (int d : TableDistances(rule.Width))
        for (int64_t residue = 0; residue < d; ++residue) {
            int64_t first = residue;
            // The condition amounts to p + width <= size, so the walk also visits the last whole
            // entry. That one has no partner, and the failed link there closes a run that reaches
            // the block's end.
            for (int64_t p = residue; p + d + rule.Width <= size + d; p += d) {
                // The range is tested first, as linked reads the value at p + d.
                const bool link = p + d + rule.Width <= size && linked(p, d);
                if (!link) {
                    // A run holds one entry more than it has links. From first = 6 to p = 18 at
                    // distance 3 it has 12 / 3 + 1 = 5 entries, and if `least` is 5 the positions
                    // 6, 9, 12, 15 and 18 are kept.
                    if ((p - first) / d + 1 >= least)
                        for (int64_t q = first; q <= p; q += d)
                            kept[static_cast<size_t>(q)] = true;
                    first = p + d;
                }
            }
        }
    // Values are joined as in ReferenceSet, but with no cap on their number.
    std::vector<std::pair<uint32_t, uint8_t>> items;
    for (size_t p = 0; p < kept.size(); ++p)
        if (kept[p])
            items.emplace_back(value(static_cast<int64_t>(p)), static_cast<uint8_t>(1u << (p & 7)));
    std::sort(items.begin(), items.end());
    for (const auto& [v, residue] : items) {
        if (set.Sorted.empty() || set.Sorted.back() != v) {
            set.Sorted.push_back(v);
            set.Residues.push_back(0);
        }
        set.Residues.back() |= residue;
    }
    return set;
}

} // namespace

// Blocks of random bytes with runs of 3-byte pointers planted at every table
// distance, both byte orders, one entry shorter than a kept run, just long
// enough, longer, at the block's start and end and across the text, which no
// link may touch; rules whose runs must be long and one too loose to search.
TEST(GuessChains, RunsOfLinksAreKeptWhole) {
    // One generator runs through all cases, so a case added or moved changes the random blocks of
    // those after it.
    std::mt19937 random(20261221);
    struct TChainCase {
        uint32_t Size;
        TLinkRule Rule;
    };
    // The looser the window, the sooner random bytes link: about 2 * 0x20000 / 2^24 = 1/64 of the
    // pairs, but 3/8 for 0x300000 at alignment 1. Two 3-byte values are never more than 0x800000
    // apart, so a window of 0x900000 would link every unequal pair.
    const TChainCase cases[] = {
        {6000, {3, false, 0x20000, 1}},    {6000, {3, true, 0x20000, 1}},
        {40000, {3, false, 0x100000, 1}},  {40000, {3, true, 0x100000, 4}},
        {3001, {2, false, 0x400, 1}},      {5000, {3, false, 0x900000, 1}},
        {200000, {3, false, 0x300000, 1}}, {200000, {3, true, 0x300000, 2}},
    };
    for (const TChainCase& c : cases) {
        const int least = ChainEntries(c.Rule, c.Size);
        std::vector<uint8_t> block(c.Size);
        for (uint8_t& b : block)
            b = static_cast<uint8_t>(random());
        const int64_t textFirst = c.Size / 2, textEnd = textFirst + 200;
        if (least > 0) {
            // The top bit is cleared so that base plus an offset below the window, at most
            // 0x300000 in the 3-byte rules planted, stays under 2^24.
            const uint32_t base = static_cast<uint32_t>(random()) & 0x7FFFFF;
            int64_t at = 0;
            for (int d : TableDistances(c.Rule.Width))
                for (int entries : {least - 1, least, least + 3}) {
                    if (at + int64_t{entries} * d + 8 > static_cast<int64_t>(c.Size))
                        break;
                    for (int k = 0; k < entries; ++k) {
                        // The offset is rounded down to the alignment, so 0x13 becomes 0x10 for 4.
                        // Any two entries of a run then differ by less than the window and by a
                        // multiple of the alignment.
                        const uint32_t v = base + static_cast<uint32_t>(random() % c.Rule.Window) /
                                                      c.Rule.Alignment * c.Rule.Alignment;
                        for (int b = 0; b < c.Rule.Width; ++b) {
                            const int shift = c.Rule.Motorola ? 8 * (c.Rule.Width - 1 - b) : 8 * b;
                            block[static_cast<size_t>(at + int64_t{k} * d + b)] =
                                static_cast<uint8_t>(v >> shift);
                        }
                    }
                    at += int64_t{entries} * d + 17;
                    // A run that starts here is cut where it meets the text, so only its entries
                    // before the text can form a chain. While the next position still falls short
                    // of the text's end, the following run starts here again and overwrites it.
                    if (at > textFirst - 100 && at < textEnd)
                        at = textFirst - 30; // one run reaches into the text
                }
        }
        // Taken from the finished block, so runs that were overwritten, or that chance made
        // longer, are judged as they stand.
        const TValues expected = ReferenceChains(block, c.Rule, textFirst, textEnd);
        const TValues found =
            ChainedValues(block.data(), c.Size, c.Rule, textFirst, textEnd, [] { return false; });
        EXPECT_EQ(found.Searched, expected.Searched) << c.Size << " " << c.Rule.Window;
        EXPECT_EQ(found.Sorted, expected.Sorted) << c.Size << " " << c.Rule.Window;
        EXPECT_EQ(found.Residues, expected.Residues) << c.Size << " " << c.Rule.Window;
        // Two empty sets would compare equal, so a rule that is searched must have something to
        // find.
        if (least > 0) {
            EXPECT_FALSE(expected.Sorted.empty()) << "the planted runs are kept";
        }
    }
}
