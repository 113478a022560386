// The guess of split tables on a program assembled by cc65: a loop that
// reads each string's address from a .lobytes table and the .hibytes table
// after it, the whole image as the pointer block.
#include "engine/EncodingGuess.h"
#include "tests/engine/ToolchainFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

constexpr int kStrings = 24;

// Returns ca65 source: the loop, the strings, then both tables. Labels run from S10, so that all
// 24 have two digits. The n % 7 extra letters vary the string lengths and with them the gaps
// between addresses: n = 0 takes 10 bytes with its terminator, n = 6 takes 16.
std::string Program() {
    std::string text = ".segment \"CODE\"\n"
                       "start: ldx #0\nloop: lda lo,x\nsta $10\nlda hi,x\nsta $11\n"
                       "jsr $FFD2\ninx\ncpx #" +
                       std::to_string(kStrings) + "\nbne loop\nrts\n";
    std::string names;
    for (int n = 0; n < kStrings; ++n) {
        const std::string name = "S" + std::to_string(10 + n);
        text += name + ": .byte \"MESSAGE " + std::to_string(n) +
                std::string("ABCDEFG").substr(0, n % 7) + "\", 0\n";
        names += (n == 0 ? "" : ", ") + name;
    }
    // Both directives take the same list of names, so entry n of each table belongs to the same
    // string, and hi starts exactly 24 bytes after lo.
    return text + "lo: .lobytes " + names + "\nhi: .hibytes " + names + "\n";
}

TEST(GuessSplitTablesToolchain, Cc65LowAndHighBytes) {
    if (!Installed("cl65") || !Installed("ca65"))
        GTEST_SKIP() << "skipped: cc65 not installed (apt-get install cc65)";
    const TToolchainFolder folder;
    folder.Write("s.s", Program());
    ASSERT_TRUE(folder.Run("cl65 -g -t none --start-addr 0x8000 -o s.bin -Ln s.lbl s.s"))
        << folder.Read("log.txt");
    // Group 2 is the label and group 1 its hexadecimal address. The \b keeps loop from matching as
    // lo, and start is not listed, which leaves the 24 strings and two tables.
    const auto symbols =
        Symbols(folder.Read("s.lbl"), std::regex(R"(al ([0-9A-F]+) \.(S\d+|lo|hi)\b)"), 2, 1);
    ASSERT_EQ(symbols.size(), static_cast<size_t>(kStrings + 2));
    // Repeats the --start-addr given to cl65: a label's address less this is its offset in s.bin.
    const uint32_t base = 0x8000;
    const uint32_t first = symbols.at("S10") - base;
    const uint32_t low = symbols.at("lo") - base, high = symbols.at("hi") - base;
    ASSERT_EQ(high, low + kStrings);
    const std::vector<uint8_t> image = Bytes(folder.Read("s.bin"));
    TSearchData data;
    data.TextBlockOffset = first;
    data.TextBlock = image.data() + first;
    // The text ends where lo begins, so the last string's terminator is inside the block.
    data.TextBlockSize = static_cast<int32_t>(low - first);
    data.StopData = {0x00};
    data.PtrBlockOffset = 0;
    data.PtrBlock = image.data();
    data.PtrBlockSize = static_cast<int64_t>(image.size());
    const TGuessReport report = GuessEncodings(data, 0, 10);
    const auto split =
        std::find_if(report.Candidates.begin(), report.Candidates.end(),
                     [](const TGuessCandidate& c) { return c.PtrForm == TPtrForm::Split; });
    ASSERT_NE(split, report.Candidates.end()) << report.Candidates.size() << " candidates";
    EXPECT_EQ(split, report.Candidates.begin());
    // The whole image went in as the pointer block; the candidate must narrow it to the low table
    // alone. Entries are one byte apart there, hence a step of 1, although a pointer joined from
    // its two halves has size 2.
    EXPECT_EQ(split->PtrBlockOffset, low);
    EXPECT_EQ(split->PtrBlockSize, kStrings);
    EXPECT_EQ(split->HighBlockOffset, high);
    EXPECT_EQ(split->PtrSize, 2);
    EXPECT_EQ(split->PtrStep, 1);
    EXPECT_EQ(split->Strings, kStrings);
    EXPECT_EQ(split->Pointers, kStrings);
    // The table must be reported once, not again as a second split candidate.
    EXPECT_EQ(std::count_if(report.Candidates.begin(), report.Candidates.end(),
                            [](const TGuessCandidate& c) { return c.PtrForm == TPtrForm::Split; }),
              1);
}

} // namespace
