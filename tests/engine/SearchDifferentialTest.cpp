#include "engine/CodeForms.h"
#include "engine/PointerForms.h"
#include "engine/PointerIndex.h"
#include "tests/support/LiteralSearch.h"
#include "tests/support/SearchCase.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <tuple>

// The engine's search against the literal one: same lines, same progress
// calls, same stop, for the default grouping of string starts and for tiny
// groups that put group boundaries everywhere, with the vector scan and the
// portable one.

namespace {

void ExpectSameAsLiteral(const TSearchCase& c, TCaseBytes& bytes) {
    const std::string difference = DifferenceFromLiteral(
        c, TSearchBatchLimits{bytes.Between(1, 5), bytes.Between(1, 64),
                              bytes.Below(2) == 0 ? TScanPath::Portable : TScanPath::Best});
    ASSERT_TRUE(difference.empty()) << difference;
}

class SearchMatchesLiteral : public ::testing::TestWithParam<std::tuple<int, bool>> {};

} // namespace

// Every step from -2 to 9 with every interval from -3 to 9 that moves the
// scan forward, for each width and byte order.
TEST_P(SearchMatchesLiteral, EveryStepAndInterval) {
    const auto [size, motorola] = GetParam();
    for (int32_t step = -2; step <= 9; ++step) {
        const int32_t taken = step <= 0 ? size : step;
        for (int32_t interval = -3; interval <= 9; ++interval) {
            if (taken + interval < 1)
                continue;
            TCaseBytes bytes(static_cast<uint64_t>(size * 7919 + motorola * 104729 +
                                                   (step + 10) * 1299709 + (interval + 10) * 31));
            for (int round = 0; round < 12; ++round) {
                const TSearchCase c = MakeSearchCase(
                    bytes, TPointerFormat{0, static_cast<uint8_t>(size), motorola, interval, step});
                ExpectSameAsLiteral(c, bytes);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SearchMatchesLiteral,
                         ::testing::Combine(::testing::Range(1, 5), ::testing::Bool()),
                         [](const auto& info) {
                             return "Size" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Motorola" : "Intel");
                         });

// Random formats as well, among them steps near 2^31 with intervals that
// bring them back to a forward move of a few bytes.
TEST(SearchMatchesLiteralAnyFormat, RandomFormats) {
    TCaseBytes bytes(0xC0FFEE);
    for (int round = 0; round < 4000; ++round) {
        ExpectSameAsLiteral(MakeSearchCase(bytes), bytes);
        if (HasFatalFailure())
            return;
    }
}

namespace {

class MappedSearchMatchesLiteral : public ::testing::TestWithParam<TAddressMap> {};

} // namespace

// Each map with text blocks across the header's end and bank boundaries,
// pointers of every width to the strings' addresses, and tiny groups as well
// as the default ones.
TEST_P(MappedSearchMatchesLiteral, RandomCasesAcrossBanks) {
    const TAddressMap map = GetParam();
    TCaseBytes bytes(0xBA9C + 977 * static_cast<uint64_t>(map));
    for (int round = 0; round < 1500; ++round) {
        const TAddressMapping mapping = MakeAddressMapping(bytes, map);
        ExpectSameAsLiteral(MakeMappedSearchCase(bytes, mapping), bytes);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, MappedSearchMatchesLiteral,
                         ::testing::Values(TAddressMap::Linear, TAddressMap::LoROM,
                                           TAddressMap::HiROM, TAddressMap::ExLoROM,
                                           TAddressMap::ExHiROM, TAddressMap::GameBoy,
                                           TAddressMap::Banked),
                         [](const auto& info) { return std::string(AddressMapName(info.param)); });

// Chains worked out by hand: each follows the hits through the step's
// residues and ends either at the block's end or at a scan that finds nothing.
TEST(SearchChains, WorkedOutByHand) {
    struct Case {
        const char* name;
        uint8_t size;
        int32_t step;
        int32_t interval;
        size_t ptrBytes; // all zero, so every examined position holds a pointer to 0
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"interval 1 alternates even and odd positions; 5 is beyond the scan's end",
         1,
         2,
         1,
         8,
         {"00000000", "00000003", "-"}},
        {"interval -2 reaches the unaligned positions up to the last whole pointer",
         4,
         4,
         -2,
         12,
         {"00000000", "00000002", "00000004", "00000006", "00000008"}},
        {"interval 4 leaves the scan from 6 nothing to examine", 2, 2, 4, 8, {"00000000", "-"}},
        {"overlapping candidates, each hit passes one byte",
         2,
         1,
         0,
         4,
         {"00000000", "00000001", "00000002"}},
    };
    for (const Case& c : cases) {
        TSearchCase searchCase;
        searchCase.Text = {0x41};
        searchCase.Ptr.assign(c.ptrBytes, 0);
        searchCase.Data.TextBlockSize = 1;
        searchCase.Data.PtrBlockSize = static_cast<int64_t>(c.ptrBytes);
        searchCase.Data.StopData = {0x00};
        searchCase.Data.PtrSize = c.size;
        searchCase.Data.PtrStep = c.step;
        searchCase.Data.PtrInterval = c.interval;
        searchCase.NotFoundText = "-";
        const TSearchOutcome literal = RunSearch(searchCase, LiteralSearchPointers);
        const TSearchOutcome engine = RunSearch(searchCase, SearchPointers);
        EXPECT_EQ(literal.Lines, c.lines) << c.name;
        EXPECT_EQ(engine.Lines, c.lines) << c.name;
        EXPECT_EQ(engine.ProgressCalls, std::vector<int32_t>{0}) << c.name;
    }
}

TEST(ResultLineFormat, MatchesTheFormattedPrint) {
    TCaseBytes bytes(0xF0F0);
    for (int round = 0; round < 20000; ++round) {
        // Values of every digit count, from 0 to all sixteen.
        const uint64_t value = bytes.Wide() >> (4 * bytes.Below(17) % 64);
        char expected[24];
        std::snprintf(expected, sizeof expected, "%.8llX", static_cast<unsigned long long>(value));
        ASSERT_EQ(FormatResultLine(value), expected) << value;
    }
}

// Each form that reads its pointers apart from a table's bytes, with shifts,
// maps, steps and intervals at random, against the literal reading of the
// form's definition.
TEST(FormSearchMatchesLiteral, RandomCases) {
    const struct {
        TPtrForm form;
        uint64_t seed;
    } forms[] = {{TPtrForm::Table, 0x5417},   {TPtrForm::Split, 0x5B17},
                 {TPtrForm::Relative, 0x4E1}, {TPtrForm::ImmediatePair, 0x1A1B},
                 {TPtrForm::Operand, 0x0FE2}, {TPtrForm::HiLo, 0x4110}};
    for (const auto& f : forms) {
        TCaseBytes bytes(f.seed);
        for (int round = 0; round < 1500; ++round) {
            const TSearchCase c = MakeFormSearchCase(bytes, f.form);
            ExpectSameAsLiteral(c, bytes);
            if (HasFatalFailure())
                return;
        }
    }
}

// The pass takes code a batch of positions at a time: a pointer whose parts
// lie on both sides of a batch's end, or whose scanned part does, is found
// once, as the literal walk finds it.
TEST(FormSearchMatchesLiteral, CodeAcrossTheBatchesOfThePass) {
    const struct {
        TPtrForm form;
        int32_t window;
        int64_t offsets[3]; // from a batch's end, per string: where its pointer is planted
    } forms[] = {{TPtrForm::ImmediatePair, 16, {-1, -5, 2}},
                 {TPtrForm::Operand, 0, {-1, 2, -4}},
                 {TPtrForm::HiLo, 8, {-4, -16, 8}}};
    constexpr int64_t kBatch = kCodePassPositions;
    for (const auto& f : forms) {
        TSearchCase c;
        const std::string text("AB\0CD\0EF\0", 9);
        c.Text.assign(text.begin(), text.end());
        TSearchData& d = c.Data;
        d.TextBlockOffset = 0x40000;
        d.TextBlockSize = 9;
        d.TextMultiply = 1;
        d.StopData = {0};
        d.PtrForm = f.form;
        d.PtrSize = f.form == TPtrForm::HiLo ? 4 : 2;
        d.CodeWindow = f.window;
        d.PtrOpcodes = {0xA9, 0xA2};
        c.File.assign(3 * kBatch + 64, 0xEA);
        d.PtrBlockSize = static_cast<int64_t>(c.File.size());
        std::vector<std::string> expected;
        for (const int64_t end : {kBatch, 2 * kBatch})
            for (int k = 0; k < 3; ++k) {
                const int64_t at = end + f.offsets[k];
                const auto number = static_cast<uint32_t>(0x40000 + 3 * k);
                auto& file = c.File;
                switch (f.form) {
                case TPtrForm::ImmediatePair:
                    file[at - 1] = 0xA9;
                    file[at] = static_cast<uint8_t>(number);
                    file[at + 9] = 0xA2;
                    file[at + 10] = static_cast<uint8_t>(number >> 8);
                    break;
                case TPtrForm::Operand:
                    file[at - 1] = 0xA2;
                    file[at] = static_cast<uint8_t>(number);
                    file[at + 1] = static_cast<uint8_t>(number >> 8);
                    break;
                default:
                    for (int b = 0; b < 4; ++b) {
                        file[at + b] = static_cast<uint8_t>(
                            mips::Encode(mips::kLui, 0, 4, number >> 16) >> (8 * b));
                        file[at + 8 + b] = static_cast<uint8_t>(
                            mips::Encode(mips::kAddiu, 4, 5, number) >> (8 * b));
                    }
                }
                expected.push_back(FormatResultLine(static_cast<uint64_t>(at)));
            }
        const std::string name(PtrFormName(f.form));
        ASSERT_EQ(DifferenceFromLiteral(c, TSearchBatchLimits{}), "") << name;
        const std::vector<std::string> lines = RunSearch(c, SearchPointers).Lines;
        for (const std::string& line : expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
                << name << ": " << line;
    }
}

// Relative pointers in a block whose file offsets pass 2^64 - 1 and start
// again at 0, as a 64-bit offset taken modulo 2^64 does: the map's pieces
// end there, with the header after it.
TEST(FormSearchMatchesLiteral, RelativeBlockAcrossTheLastOffset) {
    TCaseBytes bytes(0x2E1A);
    for (int round = 0; round < 400; ++round) {
        TSearchCase c = MakeFormSearchCase(bytes, TPtrForm::Relative);
        c.Data.PtrBlockOffset = -static_cast<int64_t>(bytes.Between(1, 80));
        ExpectSameAsLiteral(c, bytes);
        if (HasFatalFailure())
            return;
    }
}
