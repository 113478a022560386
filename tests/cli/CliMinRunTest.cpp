// --min-run and the MinRun row, end to end: which hits every format keeps,
// and what it refuses.

#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Text at $100 ("HI", "YOU", "OK" and a start just past the block at $10A);
// at $200 a table of three 2-byte pointers (to $100, $103, $107), then
// pointers standing alone at $208 (to $10A) and $20C (to $103).
class CliMinRun : public ::testing::Test {
protected:
    // The $EE filler makes an unset slot read as $EEEE, far outside the text, so it is no hit and
    // ends a run. The s suffix keeps the NUL bytes, where a plain literal would stop at its first
    // one. Each literal is as long as the range it replaces, so later offsets do not shift.
    void SetUp() override {
        std::string image(0x210, '\xEE');
        image.replace(0x100, 10, "HI\0YOU\0OK\0"s);
        image.replace(0x200, 6, "\x00\x01\x03\x01\x07\x01"s);
        image.replace(0x208, 2, "\x0A\x01"s);
        image.replace(0x20C, 2, "\x03\x01"s);
        dir.Write("runs.bin", image);
    }

    // The rows added here leave MinRun out, so `args` alone decides the shortest run.
    // PtrBlockSize=14 covers the seven 2-byte slots from $200 to $20C: $200, $202 and $204 make a
    // run of 3, while $208 and $20C are runs of 1, cut off by the filler at $206 and $20A.
    TRun Search(std::vector<std::string> args) const {
        for (const char* row :
             {"File=runs.bin", "TextBlockOffset=$100", "TextBlockSize=10", "TextMultiply=1",
              "StopData=00", "PtrBlockOffset=$200", "PtrBlockSize=14", "PtrSize=2",
              "PtrReference=0", "PtrStep=2", "PtrInterval=0", "Motorola=False"}) {
            args.push_back("--set");
            args.push_back(row);
        }
        return RunCli(args, dir.Path());
    }

    TTempDir dir;
};

// Two of the table's three rows: hits are listed by string, so with no filter $20C, a second
// pointer to $103, comes before $204.
const std::string kTableCsv = "00000200,00000100,0,\"HI\",0100,3\n"
                              "00000202,00000103,3,\"YOU\",0103,3\n";
// Ends before the text of string #1, because the heading of $20C comes in between when that hit is
// kept; with it dropped, "YOU" follows at once.
const std::string kTableDump = "//POINTER #0 @ $00000200 - STRING #0 @ $00000100\nHI<$00>\n\n"
                               "//POINTER #1 @ $00000202 - STRING #1 @ $00000103\n";

} // namespace

TEST_F(CliMinRun, KeepsOnlyHitsInRunsInEveryFormat) {
    // The limit is inclusive: 3 keeps the run of 3, and 4 leaves nothing, which is still exit code
    // 0. In the dump a dropped hit takes no number, so $204 turns from pointer #3 into #2, but the
    // string at $10A stays, under NO POINTER.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, "00000200\n00000202\n0000020C\n00000204\n00000208\n"},
        {{"--min-run", "2"}, "00000200\n00000202\n00000204\n"},
        {{"--set", "minrun=3"}, "00000200\n00000202\n00000204\n"},
        {{"--min-run", "4"}, ""},
        {{"--min-run", "1"}, "00000200\n00000202\n0000020C\n00000204\n00000208\n"},
        // The option outweighs the row, wherever it is given.
        {{"--min-run", "2", "--set", "MinRun=9"}, "00000200\n00000202\n00000204\n"},
        {{"--set", "MinRun=9", "--min-run", "2"}, "00000200\n00000202\n00000204\n"},
        {{"--format", "csv"},
         "pointer,string,index,text,value,run\n" + kTableCsv +
             "0000020C,00000103,3,\"YOU\",0103,1\n"
             "00000204,00000107,7,\"OK\",0107,3\n"
             "00000208,0000010A,10,\"\",010A,1\n"},
        {{"--format", "csv", "--min-run", "3"},
         "pointer,string,index,text,value,run\n" + kTableCsv +
             "00000204,00000107,7,\"OK\",0107,3\n"},
        {{"--format", "json", "--min-run", "2"},
         "[\n  {\"pointer\": \"00000200\", \"string\": \"00000100\", \"index\": 0, \"text\": "
         "\"HI\", \"value\": \"0100\", \"run\": 3},\n"
         "  {\"pointer\": \"00000202\", \"string\": \"00000103\", \"index\": 3, \"text\": "
         "\"YOU\", \"value\": \"0103\", \"run\": 3},\n"
         "  {\"pointer\": \"00000204\", \"string\": \"00000107\", \"index\": 7, \"text\": "
         "\"OK\", \"value\": \"0107\", \"run\": 3}\n]\n"},
        {{"--format", "dump"},
         kTableDump + "//POINTER #2 @ $0000020C - STRING #1 @ $00000103 - ALONE\nYOU<$00>\n\n"
                      "//POINTER #3 @ $00000204 - STRING #2 @ $00000107\nOK<$00>\n\n"
                      "//POINTER #4 @ $00000208 - STRING #3 @ $0000010A - ALONE\n\n\n"},
        {{"--format", "dump", "--min-run", "2"},
         kTableDump + "YOU<$00>\n\n"
                      "//POINTER #2 @ $00000204 - STRING #2 @ $00000107\nOK<$00>\n\n"
                      "//NO POINTER - STRING #3 @ $0000010A\n\n\n"},
    };
    for (const auto& c : cases) {
        const TRun run = Search(c.args);
        EXPECT_EQ(run.exitCode, 0) << Join(c.args) << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << Join(c.args);
    }
}

TEST_F(CliMinRun, BadValueIsRefusedNamingTheRow) {
    // The first list spells out its type so that the loop can deduce the element type for the
    // others. The last value is one more than the largest accepted.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--min-run", "0"},
                                                 {"--min-run", "x"},
                                                 {"--set", "MinRun=-3"},
                                                 {"--min-run", "2147483648"}}) {
        const TRun run = Search(args);
        EXPECT_EQ(run.exitCode, 2) << Join(args);
        EXPECT_NE(run.err.find("MinRun must be a number from 1 to 2147483647"), std::string::npos)
            << Join(args) << "\n"
            << run.err;
        // Cuts a row down to its value: "MinRun=-3" gives "-3". With no '=' find returns npos, and
        // npos + 1 wraps to 0, so "x" is kept whole.
        EXPECT_NE(run.err.find("not \"" + args[1].substr(args[1].find('=') + 1) + "\""),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "") << Join(args);
    }
}
