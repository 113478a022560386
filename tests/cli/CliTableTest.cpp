// vorlix-search with table files: decoded text in csv and json, the dump and
// the insertion script, and their refusals.

#include "tests/cli/CliExample.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Both insertion scripts expected below open with these lines. The table stands there as it is
// typed after --table, and the $0 and 16 agree with the rows PtrReference=0 and PtrSize=2: two
// bytes make a 16-bit pointer.
const std::string kHeader = "#VAR(Table, TABLE)\n#ADDTBL(\"abcd.tbl\", Table)\n#ACTIVETBL(Table)\n"
                            "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 16)\n";

// The documented example, "BAD CAB" ended by $FF, at 0; at 8 a 40-letter
// string that only a table shows whole; at $31 "A", a line break and "B" in
// quotes, then a tab; at $38 a pointer to each.
class CliTableTest : public ::testing::Test {
protected:
    // The offsets follow from the lengths: seven characters and $FF fill 0 to 7, forty letters and
    // $FF fill 8 to $30, the next seven bytes fill $31 to $37, so the pointers begin at $38.
    // Changing a string's length moves what follows it, and the pointers, Args and the expected
    // outputs must then change with it.
    void SetUp() override {
        // The s suffix keeps the zero byte that reads as a space; without it the string would end
        // there, after three bytes. Through the table 02 01 04 00 03 01 02 gives B, A, D, space,
        // C, A, B.
        std::string image = "\x02\x01\x04\x00\x03\x01\x02\xFF"s;
        image += std::string(40, '\x01') + "\xFF";
        // 05 is the table's quote, $FE its line break and 06 its tab: the characters that csv or
        // json has to double, quote or escape.
        image += "\x05\x01\xFE\x02\x05\x06\xFF"s;
        // Two-byte pointers with the low byte first: 0, 8 and $31.
        image += "\x00\x00\x08\x00\x31\x00"s;
        dir.Write("abcd.bin", image);
        // $FF has no entry, so the dump and the script show it as <$FF>. The *FE line makes $FE a
        // line break, which they show as <$FE> followed by a real one.
        dir.Write("abcd.tbl", "00= \r\n01=A\r\n02=B\r\n03=C\r\n04=D\r\n05=\"\r\n06=\t\r\n*FE\r\n");
    }
    // Builds a command line that needs no configuration file. The rows cover the first pointer
    // alone, two bytes at $38. The extra arguments go last, so a --set among them replaces the
    // same row given here: PtrBlockOffset=$3A with PtrBlockSize=4 moves the search to the pointers
    // to 8 and $31.
    std::vector<std::string> Args(std::vector<std::string> extra) const {
        std::vector<std::string> args{"--set", "File=abcd.bin",     "--set", "TextBlockOffset=0",
                                      "--set", "TextBlockSize=$38", "--set", "TextMultiply=1",
                                      "--set", "StopData=FF",       "--set", "PtrBlockOffset=$38",
                                      "--set", "PtrBlockSize=2",    "--set", "PtrSize=2",
                                      "--set", "PtrReference=0",    "--set", "PtrStep=2"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // Holds the fixture files; a run with this as its current folder can name them without a path.
    TTempDir dir;
};

// The csv and json formats list hits: one pointer gives a run of 1, the neighbours at $3A and $3C
// a run of 2. The dump goes through the strings instead, so with one pointer searched it still
// shows four starts, the last at $38, where the text block ends and there is nothing to print. The
// script leaves out the strings without a pointer.
TEST_F(CliTableTest, EveryFormatDecodesThroughTheTable) {
    const struct {
        std::vector<std::string> args;
        // Compared whole, so a change in the header, a line end or a closing blank line fails the
        // case.
        std::string out;
    } cases[] = {
        {{"--table", "abcd.tbl", "--format", "csv"},
         "pointer,string,index,text,value,run\n00000038,00000000,0,\"BAD CAB\",0000,1\n"},
        {{"--table=abcd.tbl", "--format", "json"},
         "[\n  {\"pointer\": \"00000038\", \"string\": \"00000000\", \"index\": 0, \"text\": "
         "\"BAD CAB\", \"value\": \"0000\", \"run\": 1}\n]\n"},
        // Whole strings with a table; the first 32 bytes, escaped, without.
        {{"--table", "abcd.tbl", "--format", "csv", "--set", "PtrBlockOffset=$3A", "--set",
          "PtrBlockSize=4"},
         "pointer,string,index,text,value,run\n0000003A,00000008,8,\"" + std::string(40, 'A') +
             "\",0008,2\n0000003C,00000031,49,\"\"\"A\nB\"\"\t\",0031,2\n"},
        {{"--format", "csv", "--set", "PtrBlockOffset=$3A", "--set", "PtrBlockSize=2"},
         "pointer,string,index,text,value,run\n0000003A,00000008,8,\"" +
             [] {
                 // A byte takes four printed characters, so 32 bytes make 128; the other eight
                 // letters of the string are left out.
                 std::string escaped;
                 for (int k = 0; k < 32; ++k)
                     escaped += "\\x01";
                 return escaped;
             }() +
             "\",0008,1\n"},
        {{"--table", "abcd.tbl", "--format", "json", "--set", "PtrBlockOffset=$3C", "--set",
          "PtrBlockSize=2"},
         "[\n  {\"pointer\": \"0000003C\", \"string\": \"00000031\", \"index\": 49, \"text\": "
         "\"\\\"A\\nB\\\"\\t\", \"value\": \"0031\", \"run\": 1}\n]\n"},
        {{"--table", "abcd.tbl", "--format", "dump"},
         "//POINTER #0 @ $00000038 - STRING #0 @ $00000000 - ALONE\nBAD CAB<$FF>\n\n"
         "//NO POINTER - STRING #1 @ $00000008\n" +
             std::string(40, 'A') +
             "<$FF>\n\n//NO POINTER - STRING #2 @ $00000031\n\"A<$FE>\nB\"\t<$FF>\n\n"
             "//NO POINTER - STRING #3 @ $00000038\n\n\n"},
        {{"--table", "abcd.tbl", "--format", "atlas"},
         kHeader + "\n#JMP($00000000)\n#WRITE(Ptr, $00000038)\nBAD CAB<$FF>\n"},
        {{"--table", "abcd.tbl", "--format", "atlas", "--set", "PtrBlockOffset=$3A", "--set",
          "PtrBlockSize=4"},
         kHeader + "\n#JMP($00000008)\n#WRITE(Ptr, $0000003A)\n" + std::string(40, 'A') +
             "<$FF>\n\n#JMP($00000031)\n#WRITE(Ptr, $0000003C)\n\"A<$FE>\nB\"\t<$FF>\n"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = Args(c.args);
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << Join(args) << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << Join(args);
        // Notes about a table arrive here even when the exit code is 0, so this stream has to be
        // checked on its own.
        EXPECT_EQ(run.err, "") << Join(args);
    }
}

// The text follows the last pointer to its string: $202 and $206 both hold $0103, so "YOU" is
// printed once under two headings. Pointers are numbered in the order of the strings they lead to,
// which makes $206 number 2 and $204 number 3.
TEST_F(CliTableTest, DumpWithoutTableShowsAscii) {
    // The worked example: "HI", "YOU", "OK" and the start past the block.
    dir.Write("example.bin", ExampleImage());
    // This configuration lies beside its image, so its File row is the bare name.
    const std::string config = dir.Write("example.cfg", ExampleConfig("example.bin"));
    const TRun run = RunCli({"--format", "dump", "-o", "list.txt", config}, dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "list.txt"),
              "//POINTER #0 @ $00000200 - STRING #0 @ $00000100\nHI<$00>\n\n"
              "//POINTER #1 @ $00000202 - STRING #1 @ $00000103\n"
              "//POINTER #2 @ $00000206 - STRING #1 @ $00000103\nYOU<$00>\n\n"
              "//POINTER #3 @ $00000204 - STRING #2 @ $00000107\nOK<$00>\n\n"
              "//NO POINTER - STRING #3 @ $0000010A\n\n\n");
    EXPECT_EQ(run.out, "");
}

// The table is an input like the searched file: no output replaces it, by
// its name or another.
TEST_F(CliTableTest, OutputOverTheTableIsRefused) {
    // Taken before the runs: a refusal that came after opening the output would already have
    // emptied the table.
    const std::string table = ReadFileBytes(dir / "abcd.tbl");
    // "./sub/../abcd.tbl" leads to the table through this folder, which has to exist where a path
    // is followed part by part.
    std::filesystem::create_directory(dir.Path() / "sub");
    for (const std::string output : {"abcd.tbl", "./sub/../abcd.tbl"}) {
        const TRun run =
            RunCli(Args({"--table", "abcd.tbl", "--format", "dump", "-o", output}), dir.Path());
        EXPECT_EQ(run.exitCode, 2) << output;
        EXPECT_EQ(run.err, "vorlix-search: -o \"" + output +
                               "\" is the table file \"abcd.tbl\"; give another output file\n"
                               "Try 'vorlix-search --help' for more information.\n")
            << output;
        EXPECT_EQ(ReadFileBytes(dir / "abcd.tbl"), table) << output;
    }
}

// A line in another tool's form is skipped with a note and does not refuse the table, so the exit
// code stays 0 and the csv output is undisturbed. "BAD CAB" needs the codes 00 to 04, and the
// remaining five lines map them.
TEST_F(CliTableTest, SkippedLinesOfOtherToolsAreNoted) {
    dir.Write("tools.tbl", "@main\r\n$F0=<wait>,%2X\r\n01=A\r\n02=B\r\n03=C\r\n04=D\r\n00= \r\n");
    const TRun run = RunCli(Args({"--table", "tools.tbl", "--format", "csv"}), dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "pointer,string,index,text,value,run\n00000038,00000000,0,\"BAD CAB\",0000,1\n");
    EXPECT_EQ(run.err, "vorlix-search: tools.tbl: skipped 2 lines of other tools' forms (lines 1, "
                       "2); their bytes show as <$XX>\n");
}

// A TableFile row names the table as --table does, a relative one from the
// configuration's folder; --table names another in its place.
TEST_F(CliTableTest, TableFileRowNamesTheTable) {
    // Written beside abcd.tbl, while the program runs in "elsewhere", which has no such file: the
    // row works only if it is looked up from here.
    dir.Write("abcd.cfg", "File=abcd.bin\r\nTextBlockOffset=0\r\nTextBlockSize=$38\r\n"
                          "TextMultiply=1\r\nStopData=FF\r\nPtrBlockOffset=$38\r\n"
                          "PtrBlockSize=2\r\nPtrSize=2\r\nPtrReference=0\r\nPtrStep=2\r\n"
                          "PtrInterval=0\r\nMotorola=False\r\nTableFile=abcd.tbl\r\n");
    std::filesystem::create_directory(dir.Path() / "elsewhere");
    // The same codes with other characters: "BAD CAB" becomes "yxw-zxy", so the output tells which
    // table was used.
    dir.Write("elsewhere/other.tbl", "00=-\n01=x\n02=y\n03=z\n04=w\n");
    // Stops just after the opening quote of the text; a case adds the text and the columns behind
    // it.
    const std::string header = "pointer,string,index,text,value,run\n00000038,00000000,0,\"";
    const std::string beside =
        std::filesystem::path("../abcd.tbl").make_preferred().string(); // as the row resolves
    // A table named by --table or --set is found in the current folder. A missing TableFile does
    // no harm while --table replaces it, and gives exit code 1 when it is the one used. The row
    // may stand beside --guess, although --table may not.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        // Left empty where the output is not compared; the message is then what the case checks.
        std::string out;
        // An empty message is found at position 0, so it passes.
        std::string message;
    } cases[] = {
        {{"--format", "csv"}, 0, header + "BAD CAB\",0000,1\n", ""},
        {{"--format", "csv", "--table", "other.tbl"}, 0, header + "yxw-zxy\",0000,1\n", ""},
        {{"--format", "csv", "--set", "TableFile=other.tbl"}, 0, header + "yxw-zxy\",0000,1\n", ""},
        {{"--format", "csv", "--set", "TableFile=missing.tbl", "--table", "other.tbl"},
         0,
         header + "yxw-zxy\",0000,1\n",
         ""},
        {{"--format", "atlas", "-q"}, 0, "", "#ADDTBL(\"" + beside + "\", Table)"},
        {{"--set", "TableFile=missing.tbl"},
         1,
         "",
         "Cannot open file \"missing.tbl\". " + SystemText::MissingFile()},
        {{"--guess", "--format", "json"}, 0, "", "--guess: no encoding"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("../abcd.cfg");
        const TRun run = RunCli(args, dir.Path() / "elsewhere");
        EXPECT_EQ(run.exitCode, c.exitCode) << Join(args) << "\n" << run.err;
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out) << Join(args);
        }
        // Both streams are searched, since the #ADDTBL line is part of the output and a failure
        // goes to the error stream.
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << Join(args) << "\n"
                                                                          << run.out << run.err;
    }
}

// Exit code 2 is for a command line or table contents that cannot be used, 1 for a file that
// cannot be opened. A message may be given in part, as it is searched for within the error text.
TEST_F(CliTableTest, RefusalsGiveTheirMessageAndExitCode) {
    // The second line's code has one hex digit, and a byte takes two.
    dir.Write("bad.tbl", "01=A\r\n8=B\r\n");
    // The second line is written differently but maps the byte 01 again.
    dir.Write("dup.tbl", "01=A\n/01\n");
    // The script puts the table's name between quotes in its #ADDTBL line, and a quote within the
    // name would end it early.
    dir.Write("we\"ird.tbl", "01=A\n");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--format", "atlas"},
         2,
         "--format atlas needs --table FILE.tbl: the inserter encodes the script's text through "
         "it"},
        {{"--format", "atlas", "--table", "abcd.tbl", "--set", "PtrSize=1"},
         2,
         "--format atlas: the inserter's pointer commands write no 1-byte pointer of a full "
         "address (PtrSize=1); use PtrSize 2 to 4, or another format"},
        {{"--format", "atlas", "--table", "abcd.tbl", "--set", "AddressMap=ExHiROM"},
         2,
         "--format atlas: the inserter's commands have no address map like AddressMap=ExHiROM"},
        {{"--format", "atlas", "--table", "abcd.tbl", "--set", "AddressMap=Banked", "--set",
          "BankSize=$4000", "--set", "BankBase=$8000"},
         2,
         "--format atlas: the inserter's commands have no address map like AddressMap=Banked"},
        {{"--format", "atlas", "--table", "we\"ird.tbl"}, 2, "holds a quote"},
        {{"--format", "dump", "--not-found", "-"},
         2,
         "--not-found has no place in --format atlas or dump"},
        {{"--format", "atlas", "--table", "abcd.tbl", "--not-found", "-"},
         2,
         "--not-found has no place in --format atlas or dump"},
        {{"--format", "csv", "--table", "bad.tbl"},
         2,
         "vorlix-search: bad.tbl:2: \"8=B\": \"8\" is an odd number of hex digits\n"},
        {{"--format", "dump", "--table", "dup.tbl"},
         2,
         "dup.tbl:2: \"/01\": the bytes 01 are already mapped on line 1"},
        {{"--table", "missing.tbl"},
         1,
         "Cannot open file \"missing.tbl\". " + SystemText::MissingFile()},
        {{"--guess", "--format", "dump"}, 2, "--guess finds the encoding and prints no strings"},
        {{"--guess", "--table", "abcd.tbl"},
         2,
         "it takes no --table and no --format atlas or dump"},
        {{"--table"}, 2, "option --table needs a value"},
        {{"--table="}, 2, "option --table needs a value"},
        {{"--table", ""}, 2, "option --table needs a file name"},
        {{"--format", "tbl"}, 2, "unknown format \"tbl\"; use plain, csv, json, atlas or dump"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = Args(c.args);
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << Join(args) << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Join(args) << "\n" << run.err;
        // Not even a csv header may appear: the refusal has to come before the first line of
        // output.
        EXPECT_EQ(run.out, "") << Join(args);
    }
}

} // namespace
