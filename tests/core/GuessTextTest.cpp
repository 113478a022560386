#include "core/GuessText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TGuessCandidate Phased(int32_t phase) {
    TGuessCandidate c;
    c.PtrSize = 3;
    c.PtrStep = 3;
    c.Map = TAddressMap::LoROM;
    c.PtrPhase = phase;
    c.PtrBlockOffset = 0x200 + phase;
    c.PtrBlockSize = 0x80000 - phase;
    return c;
}

// A table off the block's multiples of its step is written with the block
// moved to it, and its line says so; one on them keeps the given block.
TEST(GuessText, ATableOffTheBlocksStepsGivesItsMovedBlock) {
    const TParamRows given({"PtrBlockOffset=$200", "PtrBlockSize=$80000", "PtrStep=1"});
    struct TCase {
        int32_t Phase;
        const char* Offset;
        const char* Size;
        const char* LineEnd;
    } const cases[] = {
        {0, "$200", "$80000", "LoROM             0         0       0.00        0       0.00\n"},
        {2, "$202", "$7FFFE", "0  PtrBlockOffset=$202 PtrBlockSize=$7FFFE\n"},
    };
    for (const TCase& c : cases) {
        const TParamRows rows = RowsWithEncoding(given, Phased(c.Phase));
        TGuessReport report;
        report.Candidates = {Phased(c.Phase)};
        const std::string table = FormatGuessTable(report);
        const std::string json = FormatGuessJson(report);
        EXPECT_TRUE(
            rows.Value("PtrBlockOffset") == c.Offset && rows.Value("PtrBlockSize") == c.Size &&
            rows.Value("PtrStep") == "3" && table.ends_with(c.LineEnd) &&
            (json.find("\"PtrBlockOffset\": \"$202\"") != std::string::npos) == (c.Phase != 0))
            << "phase " << c.Phase << ": " << rows.Value("PtrBlockOffset") << " "
            << rows.Value("PtrBlockSize") << "\n"
            << table << json;
    }
}

// What random bytes put in runs is the table's last column and a json
// key, beside the hits in runs it is read against.
TEST(GuessText, RunChanceFollowsTheHitsInRuns) {
    TGuessCandidate c = Phased(0);
    c.InRuns = 120;
    c.RunChance = 2.5;
    TGuessReport report;
    report.Candidates = {c};
    const std::string table = FormatGuessTable(report);
    const std::string json = FormatGuessJson(report);
    EXPECT_TRUE(table.starts_with("PtrSize") &&
                table.find("inruns  runchance\n") != std::string::npos &&
                table.ends_with("      120       2.50\n") &&
                json.find("\"inruns\": 120, \"runchance\": 2.5000}") != std::string::npos)
        << table << json;
}

// A candidate of a code form names its form in its line and its json and
// writes its rows; a table's sets the rows of another form back to Table.
TEST(GuessText, ACodeFormGivesItsFormsRows) {
    const TParamRows given({"PtrSize=4", "PtrForm=Relative"});
    TGuessCandidate code = Phased(0);
    code.PtrSize = 2;
    code.PtrStep = 1;
    code.PtrForm = TPtrForm::ImmediatePair;
    code.PtrOpcodes = {0xA9, 0xA2, 0xA0};
    code.CodeWindow = 16;
    TGuessReport report;
    report.Candidates = {code};
    const std::string table = FormatGuessTable(report);
    const std::string json = FormatGuessJson(report);
    const TParamRows rows = RowsWithEncoding(given, code);
    EXPECT_TRUE(table.ends_with("  PtrForm=ImmediatePair PtrOpcodes=A9 A2 A0 CodeWindow=16\n") &&
                json.find("\"PtrForm\": \"ImmediatePair\", \"PtrOpcodes\": \"A9 A2 A0\", "
                          "\"CodeWindow\": 16}") != std::string::npos &&
                rows.Value("PtrForm") == "ImmediatePair" &&
                rows.Value("PtrOpcodes") == "A9 A2 A0" && rows.Value("CodeWindow") == "16" &&
                rows.Value("PtrSize") == "2")
        << table << json;
    EXPECT_EQ(RowsWithEncoding(given, Phased(0)).Value("PtrForm"), "Table");
}

// A split table's candidate names its form, its low table as the block and
// its high table in its line, its json and the rows it writes.
TEST(GuessText, ASplitTableGivesItsBlockAndHighTable) {
    const TParamRows given({"PtrSize=4", "PtrBlockOffset=0", "PtrBlockSize=65536"});
    TGuessCandidate split = Phased(0);
    split.PtrSize = 2;
    split.PtrStep = 1;
    split.PtrForm = TPtrForm::Split;
    split.PtrBlockOffset = 0x4030;
    split.PtrBlockSize = 48;
    split.HighBlockOffset = 0x4060;
    TGuessReport report;
    report.Candidates = {split};
    const std::string table = FormatGuessTable(report);
    const std::string json = FormatGuessJson(report);
    const TParamRows rows = RowsWithEncoding(given, split);
    EXPECT_TRUE(table.ends_with("  PtrBlockOffset=$4030 PtrBlockSize=$30  PtrForm=Split "
                                "HighBlockOffset=$4060\n") &&
                json.find("\"PtrBlockOffset\": \"$4030\", \"PtrBlockSize\": \"$30\", \"PtrForm\": "
                          "\"Split\", \"HighBlockOffset\": \"$4060\"}") != std::string::npos &&
                rows.Value("PtrForm") == "Split" && rows.Value("HighBlockOffset") == "$4060" &&
                rows.Value("PtrBlockOffset") == "$4030" && rows.Value("PtrBlockSize") == "$30" &&
                rows.Value("PtrSize") == "2" && rows.Value("PtrStep") == "1")
        << table << json;
}

} // namespace
