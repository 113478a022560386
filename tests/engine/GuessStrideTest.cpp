/*
 * Checks how the spacing of a pointer table is recovered from the offsets where pointers were hit,
 * and how many hits stand in unbroken runs. Table builds the offsets for both groups of cases,
 * regular entries first and any strays after them. The stride cases go through TableStride, which
 * starts from the step of the search and must return both a stride and a phase. The run cases go
 * through HitsInRuns, which is told the step and phase and must return only a count.
 */
#include "engine/GuessStride.h"

#include "engine/GuessRuns.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Step is the step the hits were found at and Expected the stride to come out, equal to Step where
// no larger one is warranted. Phase is the table's offset modulo that stride: entries from 0x31
// every 3 bytes have phase 1, as 49 = 16 * 3 + 1.
struct TStrideCase {
    const char* Name;
    std::vector<uint32_t> Positions;
    int32_t Step;
    int Width;
    int64_t Size;
    int32_t Expected;
    int32_t Phase = 0;
};

// Entries `stride` apart from `first`, `count` of them, and then `extra`.
std::vector<uint32_t> Table(uint32_t first, uint32_t stride, int count,
                            std::vector<uint32_t> extra = {}) {
    std::vector<uint32_t> positions;
    for (int n = 0; n < count; ++n)
        positions.push_back(first + stride * n);
    // The extra offsets go at the end unsorted: Table(0x30, 3, 40, {0x32}) ends with 0xA5, 0x32.
    positions.insert(positions.end(), extra.begin(), extra.end());
    return positions;
}

// The chance hits 7 apart fall evenly on the residues modulo 5, 30 on each, so 180 of the 300 hits
// share the table's residue and stride 5 holds. With two tables only 16 of 28 hits share a residue
// modulo 3, and the step stays 1. In the case at the block's end the last entry is 0xFFC, and
// 0xFFC + 3 passes the size 0xFFE, yet the other 40 must still give 3.
const TStrideCase StrideCases[] = {
    {"3-byte entries", Table(0x30, 3, 40), 1, 3, 0x1000, 3},
    {"3-byte entries and a window straddling two", Table(0x30, 3, 40, {0x32}), 1, 3, 0x1000, 3},
    {"5-byte records of 2-byte pointers", Table(0x50, 5, 30), 1, 2, 0x1000, 5},
    {"6-byte records found at step 2", Table(0x60, 6, 30), 2, 4, 0x1000, 6},
    {"12-byte records found at step 4", Table(0x60, 12, 30), 4, 4, 0x1000, 12},
    {"packed 4-byte pointers keep their step", Table(0x40, 4, 50), 4, 4, 0x1000, 4},
    {"packed 2-byte pointers at step 1 move to 2", Table(0x40, 2, 50), 1, 2, 0x1000, 2},
    {"16-byte records", Table(0x100, 16, 20), 8, 4, 0x1000, 16},
    {"scattered hits share nothing", {0x11, 0x2F, 0x53, 0x95, 0x107}, 1, 2, 0x1000, 1},
    {"two tables at two residues of the stride", Table(0x30, 3, 16, Table(0x31, 3, 12)), 1, 3,
     0x1000, 1},
    // Random bytes give hits at every position; the stride keeps its share.
    {"5-byte records among chance hits", Table(0x50, 5, 150, Table(0x801, 7, 150)), 1, 2, 0x1000,
     5},
    {"packed entries among chance hits keep their step", Table(0x40, 4, 150, Table(0x800, 4, 150)),
     4, 4, 0x1000, 4},
    {"a lone hit keeps its step", {0x30}, 1, 3, 0x1000, 1},
    {"no hits", {}, 4, 4, 0x1000, 4},
    // The last entry needs room for a whole stride behind it.
    {"the last entry a stray at the block's end", Table(0xF84, 3, 41), 1, 2, 0xFFE, 3},
    // A table need not start at a multiple of its stride from the block's start.
    {"3-byte entries at phase 1", Table(0x31, 3, 40, {0x33}), 1, 3, 0x1000, 3, 1},
    {"3-byte entries at phase 2", Table(0x32, 3, 40, {0x34}), 1, 3, 0x1000, 3, 2},
    {"5-byte records at phase 3", Table(0x53, 5, 30), 1, 2, 0x1000, 5, 3},
    {"6-byte records at phase 4, step 2", Table(0x64, 6, 30), 2, 4, 0x1000, 6, 4},
    {"2-byte entries at an odd offset", Table(0x41, 2, 50), 1, 2, 0x1000, 2, 1},
    {"5-byte records at phase 2 among chance hits", Table(0x52, 5, 150, Table(0x801, 7, 150)), 1, 2,
     0x1000, 5, 2},
};

class GuessStride : public testing::TestWithParam<TStrideCase> {};

TEST_P(GuessStride, LargestStepTheHitsShare) {
    const TStrideCase& c = GetParam();
    const TTableStride found = TableStride(c.Positions, c.Step, c.Width, c.Size, TGuessSettings{});
    // Stride and phase are judged together, since the right stride at a wrong phase would miss the
    // table's entries.
    EXPECT_TRUE(found.Stride == c.Expected && found.Phase == c.Phase)
        << c.Name << ": stride " << found.Stride << " at phase " << found.Phase;
}

// Tests are named by index because the case names hold spaces and hyphens, which GoogleTest does
// not accept in a test name; the failure message gives the readable one.
INSTANTIATE_TEST_SUITE_P(Tables, GuessStride, testing::ValuesIn(StrideCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Expected counts the hits that belong to long enough runs, not the runs themselves.
struct TRunCase {
    const char* Name;
    std::vector<uint32_t> Positions;
    int32_t Step;
    int64_t Size;
    int64_t Expected;
    int32_t Phase = 0;
};

// Puts offsets joined from several tables in ascending order, as the other run cases already are.
std::vector<uint32_t> Sorted(std::vector<uint32_t> positions) {
    std::sort(positions.begin(), positions.end());
    return positions;
}

// A run needs neighbours exactly one step apart at the given phase. At step 4 only 50 of the 100
// entries 2 bytes apart are multiples of 4, and entries 4 apart leave a gap at each second
// position of step 2. In the case without room, 0xFFC + 4 passes 0xFFE, which leaves three
// entries, too few for a run.
const TRunCase RunCases[] = {
    {"a table of 2-byte entries", Table(0x40, 2, 100), 2, 0x1000, 100},
    {"at twice its stride, every other entry", Table(0x40, 2, 100), 4, 0x1000, 50},
    {"a table at 4 has no run at 2", Table(0x40, 4, 100), 2, 0x1000, 0},
    {"runs of three do not count", Sorted(Table(0x40, 2, 3, Table(0x100, 2, 3))), 2, 0x1000, 0},
    {"a run of four and a lone hit", Table(0x40, 2, 4, {0x90}), 2, 0x1000, 4},
    {"off the step's positions", Table(0x41, 2, 20), 2, 0x1000, 0},
    {"the last entry without room behind it", Table(0xFF0, 4, 4), 4, 0xFFE, 0},
    {"no hits", {}, 4, 0x1000, 0},
    {"odd entries at phase 1", Table(0x41, 2, 20), 2, 0x1000, 20, 1},
    {"3-byte entries at phase 2", Table(0x41, 3, 10, {0x90}), 3, 0x1000, 10, 2},
};

TEST(GuessRuns, HitsInRunsOfFourOrMore) {
    for (const TRunCase& c : RunCases)
        EXPECT_EQ(HitsInRuns(c.Positions, c.Step, 2, c.Size, c.Phase), c.Expected) << c.Name;
}

} // namespace
