#include "engine/GuessStats.h"

#include "engine/GuessFacts.h"
#include "engine/GuessValues.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(GuessStats, PositionsAtStepLeaveRoomForAStepAndAPointer) {
    const struct {
        int64_t Size;
        int Width;
        int Step;
        int64_t Positions;
    } cases[] = {{0, 4, 1, 0},  {3, 4, 1, 0},  {4, 4, 1, 1},  {4, 4, 8, 0},
                 {8, 4, 8, 1},  {15, 4, 8, 1}, {16, 4, 8, 2}, {10, 2, 1, 9},
                 {10, 2, 4, 2}, {11, 3, 2, 5}, {12, 1, 4, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(PositionsAtStep(c.Size, c.Width, c.Step), c.Positions)
            << "size " << c.Size << ", width " << c.Width << ", step " << c.Step;
}

// A position is examined by the steps it is a multiple of, as long as a
// step and a pointer from it fit: the same positions PositionsAtStep counts.
TEST(GuessStats, StepsAtAgreeWithPositionsAtStep) {
    for (int64_t size : {1, 7, 8, 9, 16, 21, 64})
        for (int width = 1; width <= 4; ++width)
            for (int s = 0; s < kStepCount; ++s) {
                int64_t examined = 0;
                for (int64_t i = 0; i < size; ++i) {
                    const bool at = (StepsAt(i, width, size) >> s) & 1;
                    const bool expected =
                        i % kGuessSteps[s] == 0 && i + std::max(kGuessSteps[s], width) <= size;
                    ASSERT_EQ(at, expected) << "size " << size << ", width " << width << ", step "
                                            << kGuessSteps[s] << ", position " << i;
                    examined += at;
                }
                EXPECT_EQ(examined, PositionsAtStep(size, width, kGuessSteps[s]))
                    << "size " << size << ", width " << width << ", step " << kGuessSteps[s];
            }
}

// log P(X >= k) for X ~ Binomial(n, q), summed term by term.
double LogTail(int64_t n, double q, int64_t k) {
    long double sum = 0;
    for (int64_t j = k; j <= n; ++j)
        sum += std::exp(static_cast<long double>(std::lgamma(n + 1.0) - std::lgamma(j + 1.0) -
                                                 std::lgamma(n - j + 1.0) + j * std::log(q) +
                                                 (n - j) * std::log1p(-q)));
    return static_cast<double>(std::log(sum));
}

// The threshold is a count that random bytes reach less often than the
// false alarm rate allows, and the count below it is not.
TEST(GuessStats, ThresholdIsTheFirstCountBelowTheFalseAlarmRate) {
    const struct {
        int64_t Strings;
        double Q;
        double Trials;
    } cases[] = {{1000, 0.01, 1 << 19},  {100, 0.1, 1 << 11}, {50, 0.001, 1 << 11},
                 {20000, 1e-4, 1 << 19}, {300, 0.3, 1 << 19}, {5000, 0.002, 1 << 27}};
    const double falseAlarm = 1e-3;
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.Strings) + " strings, q " + std::to_string(c.Q);
        const int64_t k = ThresholdOf(c.Strings, c.Q, c.Trials, falseAlarm);
        const double limit = std::log(falseAlarm / c.Trials);
        ASSERT_GT(k, c.Strings * c.Q) << name;
        ASSERT_LE(k, c.Strings) << name;
        EXPECT_LE(LogTail(c.Strings, c.Q, k), limit) << name;
        // The bound it sums is within a factor of 2 of the tail here.
        EXPECT_GT(LogTail(c.Strings, c.Q, k - 1), limit - std::log(2.0)) << name;
    }
}

TEST(GuessStats, ThresholdAtTheEdges) {
    const struct {
        const char* Name;
        int64_t Strings;
        double Q;
        int64_t Threshold;
    } cases[] = {{"no strings", 0, 0.5, 1},
                 {"every string hit", 10, 1.0, 11},
                 {"no chance", 10, 0.0, 1},
                 {"too few strings to rise", 5, 0.5, 6},
                 {"one string, tiny chance", 1, 1e-12, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ThresholdOf(c.Strings, c.Q, 1 << 11, 1e-3), c.Threshold) << c.Name;
}

TEST(GuessStats, SpreadPicksEvenlyAndAllOfAShortList) {
    const std::vector<uint32_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const struct {
        size_t Count;
        std::vector<uint32_t> Picked;
    } cases[] = {{20, ten}, {10, ten}, {5, {0, 2, 4, 6, 8}}, {3, {0, 3, 6}}, {1, {0}}, {0, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(Spread(ten, c.Count), c.Picked) << c.Count << " of 10";
}

TEST(GuessValues, AllValuesHoldEveryValueWithItsResidues) {
    std::mt19937 random(8);
    std::vector<uint8_t> block(300);
    for (uint8_t& b : block)
        b = static_cast<uint8_t>(random() % 7); // repeats at several residues
    for (int width = 1; width <= 4; ++width)
        for (bool motorola : {false, true}) {
            TValues values =
                AllValues(block.data(), static_cast<int64_t>(block.size()), width, motorola);
            values.Finish();
            const std::string name = "width " + std::to_string(width) + (motorola ? " BE" : " LE");
            EXPECT_TRUE(values.Searched) << name;
            std::vector<uint8_t> residues(values.Sorted.size(), 0);
            for (size_t i = 0; i + width <= block.size(); ++i) {
                const uint32_t value = ValueAt(&block[i], width, motorola);
                const auto at = std::lower_bound(values.Sorted.begin(), values.Sorted.end(), value);
                ASSERT_TRUE(at != values.Sorted.end() && *at == value) << name << ", at " << i;
                residues[static_cast<size_t>(at - values.Sorted.begin())] |=
                    static_cast<uint8_t>(1u << (i & 7));
            }
            EXPECT_EQ(values.Residues, residues) << name;
            for (size_t k = 0; k < values.Sorted.size(); ++k)
                ASSERT_EQ(values.ResiduesOf(values.Sorted[k]), residues[k]) << name;
            EXPECT_EQ(values.ResiduesOf(0xFFFFFFFFu & MaskOfWidth(width)), 0) << name;
        }
}

struct TSummaryCase {
    const char* Name;
    uint64_t TextOffset;
    int Strings;
    uint32_t Spacing; // bytes from one string start to the next
    uint32_t FileHeader;
    // Per map of kGuessMaps: K kept, L left out.
    const char* Kept;
    uint32_t Alignment;
};

// Maps that only move the text by a constant repeat Linear (Banked with
// 16 KiB banks at $8000 repeats GameBoy past its first bank, 32 KiB banks
// LoROM, 8 KiB banks at $A000 and $C000 those at $8000); a text past the end
// of a map's images is out of its reach, counted after the header (a Banked
// image has 256 banks at most), and Linear, which has no end, is never left
// out. The maps behind an iNES header are left out without one.
const TSummaryCase kSummaryCases[] = {
    {"in one bank", 0x10000, 64, 16, 0, "KLLLLLLLLLLLLLLL", 16},
    {"across a 32 KiB bank", 0x17F00, 64, 16, 0, "KKLLLKLKLLLLLLLL", 16},
    {"past 4 MiB, across a bank", 0x407F00, 64, 6, 0, "KLLKLKLLLLLLLLLL", 2},
    {"in one bank, header", 0x10200, 64, 16, 0x200, "KLLLLLLLLLLLLLLL", 16},
    {"across 4 MiB, header", 0x3FFF00, 64, 20, 0x200, "KLLKKKLLLLKLLLLL", 4},
    {"past 8 MiB, header", 0x800300, 20, 16, 0x200, "KLLLLLLLLLLLLLLL", 16},
};

TEST(GuessFacts, SummariesLeaveOutRepeatsAndMapsTheTextIsBeyond) {
    for (const TSummaryCase& c : kSummaryCases) {
        TGuessStrings strings;
        strings.TextOffset = c.TextOffset;
        for (int n = 0; n < c.Strings; ++n)
            strings.TextIndex.push_back(static_cast<uint32_t>(n) * c.Spacing);
        const auto summaries = SummariseMaps(strings, c.FileHeader);
        std::string kept;
        for (const TMapSummary& summary : summaries)
            kept += summary.LeftOut ? 'L' : 'K';
        EXPECT_EQ(kept, c.Kept) << c.Name;
        EXPECT_EQ(summaries[0].Strings, c.Strings) << c.Name;
        EXPECT_EQ(summaries[0].Alignment, c.Alignment) << c.Name;
        EXPECT_EQ(summaries[0].Span[4], (c.Strings - 1) * c.Spacing) << c.Name;
        EXPECT_EQ(summaries[0].FirstAddress, c.TextOffset - c.FileHeader) << c.Name;
    }
}

} // namespace
