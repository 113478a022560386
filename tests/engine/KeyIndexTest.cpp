#include "engine/KeyIndex.h"

#include "engine/GuessCounter.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct TKeyCase {
    const char* Name;
    std::vector<uint32_t> Keys;
    uint32_t Limit;
};

// Word edges of the bitmap, repeats, keys that share hash slots, and a
// limit at the top of the 32-bit range.
std::vector<TKeyCase> KeyCases() {
    std::vector<TKeyCase> cases = {
        {"one key", {7}, 7},
        {"word edges", {0, 63, 64, 127, 128, 200}, 200},
        {"repeats, any order", {50, 3, 50, 9, 3, 3, 1000}, 1000},
        {"key zero only", {0, 0}, 10},
        {"same hash slot", {0x10000, 0x20000, 0x30000, 0x40000, 0x50000}, 0x50000},
        {"top of the range", {0, 1, 0xFFFFFFFEu, 0xFFFFFFFFu}, 0xFFFFFFFFu},
    };
    std::mt19937 random(3);
    TKeyCase many{"random keys", {}, (1u << 20) - 1};
    for (int k = 0; k < 5000; ++k)
        many.Keys.push_back(random() & many.Limit);
    cases.push_back(many);
    return cases;
}

// Both forms number each distinct key once, the bitmap by rank and the
// table in the order keys first come, and know no other key.
TEST(KeyIndex, NumbersEachDistinctKeyInBothForms) {
    for (const TKeyCase& c : KeyCases())
        for (bool dense : {true, false}) {
            if (dense && c.Limit > (1u << 24))
                continue; // a bitmap of the whole 32-bit range is not what IsDense picks
            const std::string name = std::string(c.Name) + (dense ? ", bitmap" : ", table");
            const TKeyIndex index(c.Keys, c.Limit, dense);
            EXPECT_EQ(index.IsBitmap(), dense) << name;
            std::vector<uint32_t> distinct = c.Keys, firstSeen;
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            for (uint32_t key : c.Keys)
                if (std::find(firstSeen.begin(), firstSeen.end(), key) == firstSeen.end())
                    firstSeen.push_back(key);
            ASSERT_EQ(index.Count(), distinct.size()) << name;
            const std::vector<uint32_t>& order = dense ? distinct : firstSeen;
            for (size_t k = 0; k < order.size(); ++k)
                ASSERT_EQ(index.Find(order[k]), k) << name << ", key " << order[k];
            for (uint32_t key : distinct)
                for (uint32_t other : {key - 1, key + 1}) {
                    if (other <= c.Limit &&
                        !std::binary_search(distinct.begin(), distinct.end(), other)) {
                        ASSERT_EQ(index.Find(other), TKeyIndex::kNone) << name << ", key " << other;
                    }
                }
        }
}

TEST(KeyIndex, DenseUpToTwoToTheTwentyThreeOr32KeysEach) {
    const struct {
        uint64_t Run;
        size_t Keys;
        bool Dense;
    } cases[] = {{1, 0, true},
                 {uint64_t{1} << 23, 1, true},
                 {(uint64_t{1} << 23) + 1, 1, false},
                 {uint64_t{32} << 20, size_t{1} << 20, true},
                 {(uint64_t{32} << 20) + 1, size_t{1} << 20, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TKeyIndex::IsDense(c.Run, c.Keys), c.Dense) << c.Run << " keys, " << c.Keys;
}

struct TValueIndexCase {
    const char* Name;
    std::vector<uint32_t> Sorted;
    uint32_t Mask;
    uint32_t Base;  // the value after the widest gap
    uint32_t Limit; // from Base to the last value of the arc
};

// The arc that holds a set is the circle without its widest gap, also
// where that gap is not the one across the top.
const TValueIndexCase kValueIndexCases[] = {
    {"one value", {5}, 0xFF, 5, 0},
    {"a run in the middle", {100, 101, 150}, 0xFFFF, 100, 50},
    {"across the top", {0, 1, 2, 0xFFFE, 0xFFFF}, 0xFFFF, 0xFFFE, 4},
    {"gap across the top, 4 bytes",
     {0x100, 0x200, 0x80000000u, 0x80000010u},
     0xFFFFFFFFu,
     0x100,
     0x7FFFFF10u},
    {"sparse over 32 bits",
     {0x1000, 0x40000000u, 0x90000000u, 0xF0000000u},
     0xFFFFFFFFu,
     0xF0000000u,
     0xA0000000u},
};

TEST(ValueIndex, FindsEachValuesPlaceOnItsArc) {
    for (const TValueIndexCase& c : kValueIndexCases) {
        const TValueIndex index(c.Sorted, c.Mask);
        EXPECT_EQ(index.Base(), c.Base) << c.Name;
        EXPECT_EQ(index.Limit(), c.Limit) << c.Name;
        for (size_t k = 0; k < c.Sorted.size(); ++k)
            ASSERT_EQ(index.Find(c.Sorted[k]), k) << c.Name << ", value " << c.Sorted[k];
        for (uint32_t value : c.Sorted)
            for (uint32_t other : {(value - 1) & c.Mask, (value + 1) & c.Mask}) {
                if (!std::binary_search(c.Sorted.begin(), c.Sorted.end(), other)) {
                    ASSERT_EQ(index.Find(other), TValueIndex::kNone)
                        << c.Name << ", value " << other;
                }
            }
    }
    EXPECT_EQ(TValueIndex().Find(0), TValueIndex::kNone);
}

} // namespace
