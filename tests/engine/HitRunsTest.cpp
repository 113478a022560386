#include "engine/HitRuns.h"

#include "engine/TextWalk.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using TRuns = std::vector<uint32_t>;

std::string Text(const std::vector<uint32_t>& numbers) {
    std::string text;
    for (uint32_t number : numbers)
        text += std::to_string(number) + " ";
    return text;
}

} // namespace

// Runs told from sorted positions: residues of the step interleaved, a
// position found twice counted once, gaps up to the code forms' window, and
// positions near the top of the 32-bit range.
TEST(HitRuns, RunLengthsOfSortedPositions) {
    const struct {
        const char* name;
        std::vector<uint32_t> positions;
        TRunRule rule;
        TRuns runs;
    } cases[] = {
        {"entries a step apart, one missing", {0, 4, 8, 16, 20}, {4, 0}, {3, 3, 3, 2, 2}},
        {"two residues of step 4 interleaved", {0, 2, 4, 6, 10, 12}, {4, 0}, {2, 3, 2, 3, 3, 1}},
        {"a position found twice counts once", {0, 0, 4, 8, 8}, {4, 0}, {3, 3, 3, 3, 3}},
        {"no neighbour a step away", {0, 3, 5, 10}, {4, 0}, {1, 1, 1, 1}},
        {"step 1", {7, 8, 9, 11}, {1, 0}, {3, 3, 3, 1}},
        {"near 2^32", {0xFFFFFFF0u, 0xFFFFFFF4u, 0xFFFFFFFCu}, {4, 0}, {2, 2, 1}},
        {"code: gaps up to 16", {0, 10, 26, 50, 60, 60, 77}, {0, 16}, {3, 3, 3, 2, 2, 2, 1}},
        {"none", {}, {4, 0}, {}},
    };
    for (const auto& c : cases) {
        TRuns runs(c.positions.size(), 0);
        RunLengths(c.positions, c.rule, runs.data());
        EXPECT_EQ(runs, c.runs) << c.name << ": got " << Text(runs);
        // The same runs looked up among the positions of a whole walk.
        std::vector<uint32_t> shuffled = c.positions;
        std::reverse(shuffled.begin(), shuffled.end());
        const TFoundPointers found(shuffled, c.rule);
        TRuns looked(c.positions.size(), 0);
        found.RunsOf(c.positions, looked.data());
        EXPECT_EQ(looked, c.runs) << c.name << ", looked up: got " << Text(looked);
    }
}

TEST(HitRuns, RuleOfEachForm) {
    TSearchData data;
    data.PtrStep = 3;
    EXPECT_EQ(RunRuleOf(data).Step, 3);
    data.PtrForm = TPtrForm::Split;
    EXPECT_EQ(RunRuleOf(data).Step, 3);
    data.PtrForm = TPtrForm::ImmediatePair;
    data.CodeWindow = 12;
    EXPECT_EQ(RunRuleOf(data).Gap, 12);
    data.PtrForm = TPtrForm::HiLo;
    data.CodeWindow = 8;
    EXPECT_EQ(RunRuleOf(data).Gap, 32);
    data.PtrForm = TPtrForm::Operand;
    data.CodeWindow = 0;
    EXPECT_EQ(RunRuleOf(data).Gap, 16);
}

namespace {

// A file of 0x3000 bytes of $FF: 20 strings of 4 bytes ("Aa?" and a 0) at
// $1000, the pointer block at $2000, a Split's high bytes at $2800. String
// k's pointer holds $1000 + 4k, which no $FF filler is.
constexpr int64_t kText = 0x1000;
constexpr int64_t kBlock = 0x2000;
constexpr int64_t kHigh = 0x2800;
constexpr int kStrings = 20;
constexpr int kNowhere = -1; // a pointer into a string, at no start

struct TPlanted {
    int64_t Position; // in the pointer block
    int String;       // or kNowhere
};

struct TRunCase {
    const char* Name;
    int32_t PtrSize;
    int32_t PtrStep;
    TPtrForm Form;
    int64_t BlockSize;
    std::vector<TPlanted> Pointers;
    int32_t MinRun;
    std::vector<std::pair<int64_t, uint32_t>> Hits; // position and run, in position order
};

std::vector<uint8_t> FileOf(const TRunCase& c) {
    std::vector<uint8_t> file(0x3000, 0xFF);
    for (int k = 0; k < kStrings; ++k) {
        const auto at = static_cast<size_t>(kText + 4 * k);
        file[at] = 'A';
        file[at + 1] = 'a';
        file[at + 2] = static_cast<uint8_t>('a' + k);
        file[at + 3] = 0;
    }
    for (const TPlanted& p : c.Pointers) {
        const auto value = static_cast<uint32_t>(kText + (p.String == kNowhere ? 1 : 4 * p.String));
        const auto at = static_cast<size_t>(kBlock + p.Position);
        if (c.Form == TPtrForm::Split) {
            file[at] = static_cast<uint8_t>(value);
            file[static_cast<size_t>(kHigh + p.Position)] = static_cast<uint8_t>(value >> 8);
            continue;
        }
        for (int32_t b = 0; b < c.PtrSize; ++b)
            file[at + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
    }
    return file;
}

TSearchData DataOf(const TRunCase& c, const std::vector<uint8_t>& file) {
    TSearchData data;
    data.TextBlockOffset = kText;
    data.TextBlock = file.data() + kText;
    data.TextBlockSize = 4 * kStrings - 1; // no start past the block
    data.TextMultiply = 1;
    data.StopData = {0};
    data.PtrBlockOffset = kBlock;
    data.PtrBlock = file.data() + kBlock;
    data.PtrBlockSize = c.BlockSize;
    data.PtrSize = c.PtrSize;
    data.PtrStep = c.PtrStep;
    data.PtrForm = c.Form;
    data.MinRun = c.MinRun;
    if (c.Form == TPtrForm::Split) {
        data.HighBlockOffset = kHigh;
        data.FileBytes = file.data();
        data.FileSize = static_cast<int64_t>(file.size());
    }
    return data;
}

// The hits as (position in the block, run), in position order.
class THitRecorder final : public THitSink {
public:
    std::vector<std::pair<int64_t, uint32_t>> Hits;

    TSinkAnswer Begin(int32_t, uint64_t) override { return TSinkAnswer::GoOn; }
    void Hit(uint64_t pointerOffset, uint32_t, uint32_t run) override {
        Hits.emplace_back(static_cast<int64_t>(pointerOffset) - kBlock, run);
    }
    void End(bool) override {}
};

std::string Text(const std::vector<std::pair<int64_t, uint32_t>>& hits) {
    std::string text;
    for (const auto& [position, run] : hits)
        text += std::to_string(position) + ":" + std::to_string(run) + " ";
    return text;
}

// A table of `count` entries from `first`, `step` apart, pointing at
// strings `string` on.
std::vector<TPlanted> Table(int64_t first, int64_t step, int count, int string = 0) {
    std::vector<TPlanted> table;
    for (int k = 0; k < count; ++k)
        table.push_back({first + k * step, string + k});
    return table;
}

std::vector<TPlanted> Plus(std::vector<TPlanted> a, const std::vector<TPlanted>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::pair<int64_t, uint32_t>> Runs(int64_t first, int64_t step, int count,
                                               uint32_t run) {
    std::vector<std::pair<int64_t, uint32_t>> hits;
    for (int k = 0; k < count; ++k)
        hits.emplace_back(first + k * step, run);
    return hits;
}

std::vector<std::pair<int64_t, uint32_t>> Plus(std::vector<std::pair<int64_t, uint32_t>> a,
                                               const std::vector<std::pair<int64_t, uint32_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

const std::vector<TPlanted> kChanceAndTable = Plus({{2, 15}, {10, 17}, {50, 13}}, Table(20, 2, 8));

const TRunCase kRunCases[] = {
    {"a table among chance hits", 2, 2, TPtrForm::Table, 64, kChanceAndTable, 1,
     Plus({{2, 1}, {10, 1}, {50, 1}}, Runs(20, 2, 8, 8))},
    {"stride 1, 1-byte pointers", 1, 1, TPtrForm::Table, 32, Plus(Table(4, 1, 6), {{20, 9}}), 1,
     Plus(Runs(4, 1, 6, 6), {{20, 1}})},
    {"stride 3, PtrStep 0 taken as PtrSize 3", 3, 0, TPtrForm::Table, 48,
     Plus(Table(3, 3, 5), {{30, 9}}), 1, Plus(Runs(3, 3, 5, 5), {{30, 1}})},
    {"stride 4 over 2-byte pointers, the entries between pointing elsewhere", 2, 4, TPtrForm::Table,
     40, Plus(Table(0, 4, 4), Table(2, 4, 4, 8)), 1, Runs(0, 4, 4, 4)},
    {"a run broken by one entry pointing nowhere", 2, 2, TPtrForm::Table, 40,
     Plus(Table(0, 2, 10), {{8, kNowhere}}), 1, Plus(Runs(0, 2, 4, 4), Runs(10, 2, 5, 5))},
    {"a run from the block's first entry to its last", 4, 4, TPtrForm::Table, 24, Table(0, 4, 6), 1,
     Runs(0, 4, 6, 6)},
    {"the run ends where the scan stops, before a pointer that fits but is not examined", 2, 4,
     TPtrForm::Table, 22, Table(0, 4, 6), 1, Runs(0, 4, 5, 5)},
    {"split tables, low bytes a step apart", 2, 1, TPtrForm::Split, 32,
     Plus(Table(2, 1, 6), {{20, 9}}), 1, Plus(Runs(2, 1, 6, 6), {{20, 1}})},
    {"MinRun 3 keeps the table's hits alone", 2, 2, TPtrForm::Table, 64, kChanceAndTable, 3,
     Runs(20, 2, 8, 8)},
    {"MinRun 8 keeps a run of exactly 8", 2, 2, TPtrForm::Table, 64, kChanceAndTable, 8,
     Runs(20, 2, 8, 8)},
    {"MinRun 9 keeps nothing here", 2, 2, TPtrForm::Table, 64, kChanceAndTable, 9, {}},
};

} // namespace

// Each case walked at once and in groups of one string start, whose passes
// each find one entry of a table: the runs join what every group found.
TEST(HitRuns, RunOfEveryHit) {
    for (const TRunCase& c : kRunCases) {
        const std::vector<uint8_t> file = FileOf(c);
        for (const TSearchBatchLimits limits : {TSearchBatchLimits{}, TSearchBatchLimits{1}}) {
            THitRecorder recorder;
            EXPECT_EQ(WalkText(DataOf(c, file), recorder, limits), TRunEnd::Finished) << c.Name;
            std::sort(recorder.Hits.begin(), recorder.Hits.end());
            EXPECT_EQ(recorder.Hits, c.Hits)
                << c.Name << (limits.MaxStarts == 1 ? ", one start a group" : "") << ": got "
                << Text(recorder.Hits);
        }
    }
}

// A stop requested before or while the groups' first passes run ends them
// at once, however many groups are left, and the first start is searched as
// the start in hand: with the runs its own group's pointers make (here its
// one pointer alone, where the whole walk finds it in a run of 8).
TEST(HitRuns, StopDuringTheFirstPasses) {
    const TRunCase& c = kRunCases[0];
    const std::vector<uint8_t> file = FileOf(c);
    const TSearchBatchLimits oneStart{1};
    const struct {
        const char* name;
        bool before;
        std::vector<std::pair<int64_t, uint32_t>> hits;
    } cases[] = {{"before the walk", true, {{20, 1}}}, {"after the first pass", false, {{20, 1}}}};
    for (const auto& stop : cases) {
        THitRecorder recorder;
        TRunControl run;
        if (stop.before)
            run.RequestStop();
        else
            run.SetBlockCheck([&run] {
                run.RequestStop();
                return true;
            });
        WalkText(DataOf(c, file), recorder, run, oneStart);
        EXPECT_EQ(run.End(), TRunEnd::Stopped) << stop.name;
        EXPECT_EQ(recorder.Hits, stop.hits) << stop.name << ": got " << Text(recorder.Hits);
    }
}
