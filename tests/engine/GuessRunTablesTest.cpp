#include "engine/GuessRunTables.h"

#include "GuessFixture.h"
#include "engine/GuessRuns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(LeastTableRun, IsTheShortestRunRandomBytesGiveBelowTheFalseAlarm) {
    struct TCase {
        double HitChance, Positions, Trials;
    } const cases[] = {
        {300.0 / 65536, 262144, 65536.0 * 2 * 6 * 4},
        {3000.0 / 65536, 1 << 20, 65536.0 * 2 * 6},
        {0.3, 1 << 16, 65536.0 * 2 * 6},
        {0.01, 1000, 10},
    };
    const double falseAlarm = 1e-3;
    for (const TCase& c : cases) {
        const int n = LeastTableRun(c.HitChance, c.Positions, c.Trials, falseAlarm, 1000);
        ASSERT_GE(n, kLeastRun) << c.HitChance;
        const auto expected = [&](int length) {
            return c.Trials * c.Positions * std::pow(c.HitChance, length);
        };
        EXPECT_LE(expected(n), falseAlarm) << c.HitChance << ": " << n;
        if (n > kLeastRun) {
            EXPECT_GT(expected(n - 1), falseAlarm) << c.HitChance << ": " << n;
        }
    }
    // Nothing is that rare where every position hits, or where it needs more than asked.
    EXPECT_EQ(LeastTableRun(1.0, 1000, 10, falseAlarm, 1000), 0);
    EXPECT_EQ(LeastTableRun(0.5, 1 << 20, 65536.0 * 12, falseAlarm, 16), 0);
}

// A 64 KiB block of random bytes behind a text of 200 strings, with
// `write` putting 2-byte values into the block.
struct TRunImage {
    std::vector<uint8_t> Image;
    TSearchData Data;
    std::vector<uint32_t> Starts; // the strings' file offsets
    uint32_t BlockOffset = 0;
};

TRunImage MakeRunImage(uint32_t seed) {
    std::mt19937 random(seed);
    TRunImage made;
    const uint32_t textOffset = 0x4000;
    std::vector<uint8_t> text;
    for (int n = 0; n < 200; ++n) {
        made.Starts.push_back(textOffset + static_cast<uint32_t>(text.size()));
        for (int k = 0, length = 3 + static_cast<int>(random() % 20); k < length; ++k)
            text.push_back(static_cast<uint8_t>('a' + random() % 26));
        text.push_back(0);
    }
    made.BlockOffset = 0x10000;
    made.Image.resize(made.BlockOffset + 0x10000);
    for (uint8_t& b : made.Image)
        b = static_cast<uint8_t>(random());
    std::memcpy(&made.Image[textOffset], text.data(), text.size());
    TSearchData& data = made.Data;
    data.TextBlockOffset = textOffset;
    data.TextBlock = made.Image.data() + textOffset;
    data.TextBlockSize = static_cast<int32_t>(text.size()) - 1;
    data.StopData = {0x00};
    data.PtrBlockOffset = made.BlockOffset;
    data.PtrBlock = made.Image.data() + made.BlockOffset;
    data.PtrBlockSize = 0x10000;
    return made;
}

void Put16(TRunImage& image, uint32_t at, uint32_t value) {
    image.Image[image.BlockOffset + at] = static_cast<uint8_t>(value);
    image.Image[image.BlockOffset + at + 1] = static_cast<uint8_t>(value >> 8);
}

// The tables found with a Linear reference (the file offset's low 16 bits
// less the value) of `reference`.
std::vector<TRunTable> FoundAt(const TRunImage& image, uint32_t reference) {
    const auto stage = GatherStageFacts(image.Data);
    std::vector<TRunTable> found = FindRunTables(*stage->Facts);
    std::erase_if(found, [&](const TRunTable& t) {
        return t.Family.MapIndex != 0 || t.Reference != reference;
    });
    return found;
}

// A table of 2-byte pointers at an odd place, packed or beside a word of
// its own, is found at its step and phase with its reference and its run.
TEST(FindRunTables, FindsATableAtItsStepAndPhase) {
    struct TCase {
        int32_t Step;
        uint32_t At;
    } const cases[] = {{2, 0x1235}, {4, 0x2003}, {4, 0x4006}};
    const uint32_t reference = 0x1234;
    for (const TCase& c : cases) {
        TRunImage image = MakeRunImage(90 + c.Step + c.At);
        for (uint32_t n = 0; n < 60; ++n)
            Put16(image, c.At + n * c.Step, (image.Starts[n * 3] - reference) & 0xFFFF);
        // Step 4 reads every other entry of a packed table too: the longest run is the table's.
        const std::vector<TRunTable> found = FoundAt(image, reference);
        ASSERT_FALSE(found.empty()) << "step " << c.Step << " at $" << std::hex << c.At;
        const TRunTable& table = *std::max_element(
            found.begin(), found.end(),
            [](const TRunTable& a, const TRunTable& b) { return a.Longest < b.Longest; });
        EXPECT_TRUE(table.Family.Width == 2 && !table.Family.Motorola && table.Step == c.Step &&
                    table.Phase == static_cast<int32_t>(c.At % c.Step) && table.Longest >= 60 &&
                    (table.Target & 0xFFFF) != 0)
            << "step " << c.Step << " at $" << std::hex << c.At << ": step " << table.Step
            << " phase " << table.Phase << std::dec << ", run " << table.Longest;
    }
}

// Runs that are no table: one value over and over (padding that happens
// to point at a string), two that take turns (a structure's fields), a
// table inside the text block's own bytes, and values counting up by the
// strings' own spacing, which the references one string either way read
// as well as their own (at any reference).
TEST(FindRunTables, RunsThatAreNoTableGiveNone) {
    const uint32_t reference = 0x0800;
    const std::function<void(TRunImage&)> plants[] = {
        [&](TRunImage& image) {
            for (uint32_t n = 0; n < 200; ++n)
                Put16(image, 0x2001 + 2 * n, (image.Starts[7] - reference) & 0xFFFF);
        },
        [&](TRunImage& image) {
            for (uint32_t n = 0; n < 200; ++n)
                Put16(image, 0x2001 + 2 * n, (image.Starts[7 + n % 2] - reference) & 0xFFFF);
        },
        [&](TRunImage& image) {
            // The block taken to start inside the text, where the table's bytes lie.
            image.Data.PtrBlockOffset = image.Data.TextBlockOffset;
            image.Data.PtrBlock = image.Data.TextBlock;
            image.Data.PtrBlockSize = image.Image.size() - image.Data.TextBlockOffset;
            for (uint32_t n = 0; n < 60; ++n) {
                const uint32_t value = (image.Starts[n] - reference) & 0xFFFF;
                image.Image[image.Data.TextBlockOffset + 0x101 + 2 * n] =
                    static_cast<uint8_t>(value);
                image.Image[image.Data.TextBlockOffset + 0x102 + 2 * n] =
                    static_cast<uint8_t>(value >> 8);
            }
        },
    };
    for (size_t k = 0; k < std::size(plants); ++k) {
        TRunImage image = MakeRunImage(static_cast<uint32_t>(120 + k));
        plants[k](image);
        EXPECT_TRUE(FoundAt(image, reference).empty()) << "case " << k;
    }

    // Strings of one length, 16 bytes apart, and values 16 apart.
    TRunImage image = MakeRunImage(130);
    for (size_t k = 0; k < 200; ++k) {
        image.Starts[k] = image.Data.TextBlockOffset + 16 * static_cast<uint32_t>(k);
        std::memset(&image.Image[image.Starts[k]], 'a', 15);
        image.Image[image.Starts[k] + 15] = 0;
    }
    image.Data.TextBlockSize = 200 * 16 - 1;
    for (uint32_t n = 0; n < 100; ++n)
        Put16(image, 0x3001 + 2 * n, (image.Starts[50 + n] - reference) & 0xFFFF);
    const auto stage = GatherStageFacts(image.Data);
    EXPECT_TRUE(FindRunTables(*stage->Facts).empty()) << "counting up";
}

} // namespace
