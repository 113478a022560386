// vorlix-search with pointer form rows, given by --set or by a
// configuration file's rows after the twelfth.

#include "engine/TextWalk.h"
#include "sample/FormCartridges.h"
#include "tests/cli/CliExample.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Strings "AB", "CD" and "EF" at $80, $83 and $86, and pointers to them:
// split tables of low bytes at $10 and high bytes at $20 (addresses $8080
// on, as a NES bank at $8000 with the text $80 into it sees them), relative
// pointers at $40 and $42 (each the distance from its own offset), and at
// $50 the offset of "EF" in 2-byte units; and code: at $60 LDA #$80, NOP,
// LDX #$80 ($8080, "AB"), at $68 LD HL,$8083 ("CD"), at $70 the MIPS pair
// lui $a0, 1 and addiu $a0, $a0, -$7F80 ($8080, "AB").
std::string FormsImage() {
    // Literals that hold a NUL byte need the s suffix, or they would be cut short and the bytes
    // after them would move. The $EE filler gives values that lie outside the text.
    std::string image(0x100, '\xEE');
    image.replace(0x80, 9, "AB\0CD\0EF\0"s);
    // Entry n is the low byte at $10 + n with the high byte at $20 + n: $80 and $80 make $8080,
    // then come $8083 and $8086.
    image.replace(0x10, 3, "\x80\x83\x86");
    image.replace(0x20, 3, "\x80\x80\x80");
    // $40 + $43 = $83 ("CD") and $42 + $44 = $86 ("EF").
    image.replace(0x40, 4, "\x43\x00\x44\x00"s);
    // Shifted left by one, $43 becomes $86.
    image.replace(0x50, 2, "\x43\x00"s);
    // The operands are the bytes at $61 (low) and $64 (high), with the NOP between the two loads,
    // so the halves are not adjacent.
    image.replace(0x60, 5, "\xA9\x80\xEA\xA2\x80");
    image.replace(0x68, 3, "\x21\x83\x80");
    // addiu extends the sign of its immediate, so $8080 counts as -$7F80 and lui has to load 1
    // instead of 0: $10000 - $7F80 = $8080.
    image.replace(0x70, 8, "\x01\x00\x04\x3C\x80\x80\x84\x24"s);
    return image;
}

// Runs each pointer form over the one image of FormsImage, written anew for each test; the tests
// differ in the rows they hand to Search.
class CliPointerFormTest : public CliTest {
protected:
    // This override replaces the one in CliTest, so the base set-up has to be called here by hand,
    // before the image is written.
    void SetUp() override {
        CliTest::SetUp();
        dir.Write("forms.bin", FormsImage());
    }
    // vorlix-search over forms.bin's text with `sets` after the common rows.
    TRun Search(const std::vector<std::string>& sets, std::vector<std::string> args = {}) {
        // The common rows must come before `sets`: some cases repeat a row, such as
        // PtrReference=$FFFF8000 over 0 or PtrSize=4 over 2, and count on the later one winning.
        // The text is the 9 bytes from $80 to $88.
        args.insert(args.end(), {"--set", "File=forms.bin", "--set", "TextBlockOffset=$80", "--set",
                                 "TextBlockSize=9", "--set", "TextMultiply=1", "--set",
                                 "StopData=00", "--set", "PtrSize=2", "--set", "PtrStep=1", "--set",
                                 "PtrInterval=0", "--set", "PtrReference=0"});
        for (const std::string& set : sets)
            args.insert(args.end(), {"--set", set});
        return RunCli(args, dir.Path());
    }
};

} // namespace

TEST_F(CliPointerFormTest, EachFormFindsItsPointers) {
    // PtrReference=$FFFF8000 is -$8000 in 32 bits, which takes $8080 to offset $80. Read as a
    // plain table, the bytes at $10 give $8380 and $8683, so $380 and $683, both outside the text.
    // The offset printed is that of the low byte for split tables and immediate pairs, of the
    // operand rather than its opcode for code, and of the lui for a MIPS pair.
    const struct {
        const char* name;
        std::vector<std::string> sets;
        std::string out;
    } cases[] = {
        {"split tables",
         {"PtrBlockOffset=$10", "PtrBlockSize=3", "PtrReference=$FFFF8000", "PtrForm=Split",
          "HighBlockOffset=$20"},
         "00000010\n00000011\n00000012\n"},
        {"the same rows as a table find none",
         {"PtrBlockOffset=$10", "PtrBlockSize=3", "PtrReference=$FFFF8000"},
         ""},
        {"relative",
         {"PtrBlockOffset=$40", "PtrBlockSize=4", "PtrForm=Relative"},
         "00000040\n00000042\n"},
        {"scaled", {"PtrBlockOffset=$50", "PtrBlockSize=2", "PtrShift=1"}, "00000050\n"},
        {"immediate pair",
         {"PtrBlockOffset=$60", "PtrBlockSize=8", "PtrReference=$FFFF8000",
          "PtrForm=ImmediatePair"},
         "00000061\n"},
        {"operand",
         {"PtrBlockOffset=$68", "PtrBlockSize=3", "PtrReference=$FFFF8000", "PtrForm=Operand",
          "PtrOpcodes=21"},
         "00000069\n"},
        {"MIPS pair",
         {"PtrBlockOffset=$70", "PtrBlockSize=8", "PtrReference=$FFFF8000", "PtrSize=4",
          "PtrForm=HiLo"},
         "00000070\n"},
    };
    for (const auto& c : cases) {
        const TRun run = Search(c.sets);
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
    }
}

// Each report names the parts of a split pointer; the insertion script
// writes it a byte at a time and refuses the forms it cannot write.
TEST_F(CliPointerFormTest, ReportsNameEveryPart) {
    // Maps the letters of the three strings, with $00 as the end of a string.
    dir.Write("forms.tbl", "41=A\n42=B\n43=C\n44=D\n45=E\n46=F\n/00\n");
    const std::vector<std::string> split{"PtrBlockOffset=$10",     "PtrBlockSize=3",
                                         "PtrReference=$FFFF8000", "PtrForm=Split",
                                         "HighBlockOffset=$20",    "TableFile=forms.tbl"};
    const std::vector<std::string> relative{"PtrBlockOffset=$40", "PtrBlockSize=4",
                                            "PtrForm=Relative", "TableFile=forms.tbl"};
    // PtrOpcodes names the two loads here, $A9 at $60 and $A2 at $63; the immediate pair in the
    // test above leaves the row out.
    const std::vector<std::string> pair{"PtrBlockOffset=$60",     "PtrBlockSize=8",
                                        "PtrReference=$FFFF8000", "PtrForm=ImmediatePair",
                                        "PtrOpcodes=A9 A2",       "TableFile=forms.tbl"};
    // The operand's two bytes lie together at $69 and $6A, so the high column stays empty in csv.
    const std::vector<std::string> operand{"PtrBlockOffset=$68",     "PtrBlockSize=3",
                                           "PtrReference=$FFFF8000", "PtrForm=Operand",
                                           "PtrOpcodes=21",          "TableFile=forms.tbl"};
    // Reports of this form have a lo column in place of high and bank: the pointer is the lui at
    // $70, and lo is the addiu at $74.
    const std::vector<std::string> hilo{"PtrBlockOffset=$70",     "PtrBlockSize=8",
                                        "PtrReference=$FFFF8000", "PtrSize=4",
                                        "PtrForm=HiLo",           "TableFile=forms.tbl"};
    // The value column holds the number as stored, not the string's offset: the relative pointer
    // at $40 shows 0043 while its string is at $83. The forms the inserter cannot write end with
    // exit code 2 and a message naming the form.
    const struct {
        const char* format;
        std::vector<std::string> sets;
        int exitCode;
        std::string out; // the first lines of standard output, or of the error
    } cases[] = {
        {"csv", split, 0,
         "pointer,string,index,text,value,form,high,bank,run\n"
         "00000010,00000080,0,\"AB\",8080,Split,00000020,,3\n"},
        {"json", split, 0,
         "[\n  {\"pointer\": \"00000010\", \"string\": \"00000080\", \"index\": 0, \"text\": "
         "\"AB\", \"value\": \"8080\", \"form\": \"Split\", \"high\": \"00000020\", "
         "\"bank\": null, \"run\": 3},\n"},
        {"csv", relative, 0,
         "pointer,string,index,text,value,form,high,bank,run\n00000040,00000083,3,\"CD\",0043,"
         "Relative,,,1\n"},
        {"dump", split, 0, "//POINTER #0 @ $00000010 (high @ $00000020) - STRING #0 @ $00000080\n"},
        {"atlas", split, 0, "#VAR(Table, TABLE)\n"},
        {"atlas", relative, 2,
         "vorlix-search: --format atlas: the inserter's pointer commands have no pointer of "
         "the form PtrForm=Relative; use another format\n"},
        {"csv", pair, 0,
         "pointer,string,index,text,value,form,high,bank,run\n"
         "00000061,00000080,0,\"AB\",8080,ImmediatePair,00000064,,1\n"},
        {"json", pair, 0,
         "[\n  {\"pointer\": \"00000061\", \"string\": \"00000080\", \"index\": 0, \"text\": "
         "\"AB\", \"value\": \"8080\", \"form\": \"ImmediatePair\", \"high\": \"00000064\", "
         "\"bank\": null, \"run\": 1}\n]\n"},
        {"dump", pair, 0,
         "//POINTER #0 @ $00000061 (high @ $00000064) - STRING #0 @ $00000080 - ALONE\n"},
        {"atlas", pair, 0, "#VAR(Table, TABLE)\n"},
        {"csv", operand, 0,
         "pointer,string,index,text,value,form,high,bank,run\n"
         "00000069,00000083,3,\"CD\",8083,Operand,,,1\n"},
        {"atlas", operand, 0, "#VAR(Table, TABLE)\n"},
        {"csv", hilo, 0,
         "pointer,string,index,text,value,form,lo,run\n"
         "00000070,00000080,0,\"AB\",00008080,HiLo,00000074,1\n"},
        {"json", hilo, 0,
         "[\n  {\"pointer\": \"00000070\", \"string\": \"00000080\", \"index\": 0, \"text\": "
         "\"AB\", \"value\": \"00008080\", \"form\": \"HiLo\", \"lo\": \"00000074\", \"run\": "
         "1}\n]\n"},
        {"dump", hilo, 0,
         "//POINTER #0 @ $00000070 (lo @ $00000074) - STRING #0 @ $00000080 - ALONE\n"},
        {"atlas", hilo, 2,
         "vorlix-search: --format atlas: the inserter's pointer commands write no MIPS lui and "
         "addiu or ori pair (PtrForm=HiLo): its halves are 16-bit immediates, not single bytes; "
         "use another format\n"},
    };
    for (const auto& c : cases) {
        const TRun run = Search(c.sets, {"--format", c.format});
        // The fourth row only labels a failure, so each set needs at least four rows.
        const std::string name = std::string(c.format) + " " + c.sets[3];
        EXPECT_EQ(run.exitCode, c.exitCode) << name << "\n" << run.err;
        const std::string& shown = c.exitCode == 0 ? run.out : run.err;
        // Compares the beginning alone, so a case may give just the first lines; output shorter
        // than expected still fails, as substr returns what there is.
        EXPECT_EQ(shown.substr(0, c.out.size()), c.out) << name << "\n" << shown;
    }
    // Each part written where it lies: a byte at a time, or an operand whole.
    const struct {
        // A reference to one of the vectors above, which outlive this array, so nothing is copied.
        const std::vector<std::string>& sets;
        std::string writes;
    } atlases[] = {
        {split, "\n#JMP($00000083)\n#WLB(Ptr, $00000011)\n#WHB(Ptr, $00000021)\nCD"},
        {pair, "\n#JMP($00000080)\n#WLB(Ptr, $00000061)\n#WHB(Ptr, $00000064)\nAB"},
        {operand, "\n#JMP($00000083)\n#WRITE(Ptr, $00000069)\nCD"},
    };
    // The split case checks the second entry: its string is at $83, its low byte at $10 + 1 = $11
    // and its high byte at $20 + 1 = $21. The operand needs a single #WRITE at $69, since its two
    // bytes are adjacent.
    for (const auto& a : atlases) {
        const TRun atlas = Search(a.sets, {"--format", "atlas"});
        EXPECT_NE(atlas.out.find(a.writes), std::string::npos) << a.sets[3] << "\n" << atlas.out;
    }
}

// The rows are refused as the parameters are read, before the File row is
// opened: a missing file does not get its own message first.
TEST_F(CliPointerFormTest, BadFormValuesAreRefusedBeforeTheFileIsOpened) {
    // The last two cases are rows that are valid alone but not together: a HiLo pointer with a
    // size of 2, and split tables with no place given for the high bytes.
    const struct {
        std::vector<std::string> sets;
        std::string message;
    } cases[] = {
        {{"PtrForm=Splt"},
         "PtrForm must be Table, Split, ImmediatePair, Operand, HiLo or Relative, not \"Splt\"."},
        {{"PtrShift=9"}, "PtrShift must be 0 to 3, not \"9\"."},
        {{"PtrOpcodes=GG"}, "PtrOpcodes must be hexadecimal bytes separated by spaces"},
        {{"PtrForm=HiLo", "PtrSize=2"}, "PtrForm HiLo needs PtrSize 4 (a MIPS address), not 2."},
        {{"PtrForm=Split", "PtrSize=2"}, "PtrForm Split needs a HighBlockOffset row"},
    };
    for (const auto& c : cases) {
        // Built without Search, whose common rows name a file that exists. With this one missing,
        // a check made after opening it would report the file instead of the row.
        std::vector<std::string> args{"--set", "File=missing.bin"};
        for (const std::string& set : c.sets)
            args.insert(args.end(), {"--set", set});
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 2) << Join(args) << "\n" << run.err;
        // rfind with position 0 tries the start of the text alone, so the message must come first
        // on standard error, with nothing before it.
        EXPECT_EQ(run.err.rfind("vorlix-search: " + c.message, 0), 0u) << Join(args) << "\n"
                                                                       << run.err;
        EXPECT_EQ(run.out, "") << Join(args);
    }
}

// A high bytes' table past the end is named once the file's size is known.
TEST_F(CliPointerFormTest, HighTablePastTheEndOfTheFileIsRefused) {
    // The file has $20 bytes, so its last offset is $1F and a table at $20 is the nearest one that
    // lies wholly outside. Unlike the rows above, this can be judged only against a real file.
    dir.Write("small.bin", std::string(0x20, 'A'));
    const std::vector<std::string> args{"--set", "File=small.bin",  "--set", "TextBlockOffset=0",
                                        "--set", "TextBlockSize=4", "--set", "PtrBlockOffset=0",
                                        "--set", "PtrBlockSize=8",  "--set", "PtrSize=2",
                                        "--set", "PtrForm=Split",   "--set", "HighBlockOffset=$20"};
    const TRun run = RunCli(args, dir.Path());
    EXPECT_NE(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("HighBlockOffset $20 lies past the end of the file, which has $20 "
                           "bytes."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

// The configurations the build writes beside the form samples list each
// string's one pointer, in the order of the strings.
TEST(CliFormSamples, GeneratedConfigurationsFindEveryString) {
    const std::filesystem::path folder = std::filesystem::path(VORLIX_SAMPLE_FILE).parent_path();
    // The split image appears twice because two configurations search it, each with its own maker
    // and so its own list of expected pointers.
    const struct {
        const char* image;
        TFormSample (*make)(const std::string&);
        const char* config;
    } cases[] = {{"sample-split.nes", MakeSplitSample, "sample-split.cfg"},
                 {"sample-split.nes", MakeSplitCodeSample, "sample-split-code.cfg"},
                 {"sample-relative.bin", MakeRelativeSample, "sample-relative.cfg"},
                 {"sample-scaled.bin", MakeScaledSample, "sample-scaled.cfg"},
                 {"sample-gb-code.gb", MakeGameBoyCodeSample, "sample-gb-code.cfg"},
                 {"sample-mips.bin", MakeMipsCodeSample, "sample-mips.cfg"}};
    for (const auto& c : cases) {
        // Makes the sample again in memory for its list of pointers; the program itself reads the
        // files in the build's folder, so the two must come from the same makers.
        const TFormSample sample = c.make(c.image);
        std::string expected;
        // FormatResultLine gives a line without its line break. The whole output is compared, so
        // an extra hit or another order fails as well as a missing one.
        for (uint32_t pointer : sample.Pointers)
            expected += FormatResultLine(pointer) + "\n";
        const TRun run = RunCli({"-q", (folder / c.config).string()}, folder);
        EXPECT_EQ(run.exitCode, 0) << c.config << "\n" << run.err;
        EXPECT_EQ(run.out, expected) << c.config;
        // Keeps the comparison above from passing on next to nothing: an empty list would match an
        // empty output.
        EXPECT_GE(sample.Pointers.size(), 40u) << c.config;
    }
}
