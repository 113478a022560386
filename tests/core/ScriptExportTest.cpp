/*
 * Checks how decoded strings become script text in two forms, a list for reading and a command
 * script for an inserter. A string's bytes are decoded into pieces through a table, the pieces are
 * rendered as text or as <$XX> byte codes, and pointer lines are put in front. The early tests
 * call the header, refusal, string and text functions directly with hand-made hits; the last one
 * lets the text walk find the hits and feed them to the sink. Search data only borrows its byte
 * blocks, so the vectors behind it have to outlive every call that reads them.
 */
#include "core/ScriptExport.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A text block of three strings under the table below: "HI" at 0, "#1" at 3
// (a line that would read as a command), "A", a line break, "//B" at 7.
struct TBlock {
    // Offsets matter here: the terminators 0xFF lie at 2, 5 and 12, so strings start at 0, 3 and
    // 6, and 13 is the end of the block. The hits in the tests use these indexes, and their second
    // field is the index plus 0x40200.
    std::vector<uint8_t> bytes{0x81, 0x82, 0xFF, 0x90, 0x91, 0xFF, 0x80,
                               0x83, 0xFE, 0x92, 0x92, 0x84, 0xFF};
    TTextTable table = ParseTable("80=A\n81=H\n82=I\n83=J\n84=B\n90=#\n91=1\n92=/\n"
                                  "*FE=<br>\n/FF=<END>\n",
                                  "t.tbl");
    TSearchData data;
    // TextBlock points into this object's own vector. Copying a TBlock would leave the copy's data
    // pointing at the source's bytes, so the tests build one in place and keep it const.
    TBlock() {
        data.TextBlockOffset = 0x40200;
        data.TextBlock = bytes.data();
        data.TextBlockSize = static_cast<int32_t>(bytes.size());
        data.TextMultiply = 1;
        data.StopData = {0xFF};
        data.PtrSize = 3;
    }
};

TEST(ScriptExport, AtlasHeaderForEachEncoding) {
    // The reference is printed as a signed 32-bit number: 0xF8000000 is 0x8000000 below 2^32 and
    // gives $-8000000, while 0x7FFFFFFF stays positive and 0x80000000 is the first to turn
    // negative. The last argument of #CREATEPTR is the pointer size in bits, so 3 bytes give 24.
    // #HDR appears for a nonzero second mapping field, #SMA for a map other than Linear,
    // #ENDIANSWAP for Motorola order, and they come in that order.
    const struct {
        uint32_t reference;
        uint8_t size;
        bool motorola;
        TAddressMapping mapping;
        std::string header;
    } cases[] = {
        {0xF8000000,
         4,
         false,
         {},
         "#VAR(Table, TABLE)\n#ADDTBL(\"game.tbl\", Table)\n#ACTIVETBL(Table)\n"
         "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n"},
        {0xFFFF6000,
         2,
         false,
         {TAddressMap::Linear, 0x10},
         "#VAR(Table, TABLE)\n#ADDTBL(\"game.tbl\", Table)\n#ACTIVETBL(Table)\n"
         "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-A000, 16)\n#HDR($10)\n"},
        {0,
         3,
         false,
         {TAddressMap::LoROM, 0x200},
         "#VAR(Table, TABLE)\n#ADDTBL(\"game.tbl\", Table)\n#ACTIVETBL(Table)\n"
         "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 24)\n#HDR($200)\n"
         "#SMA(\"LOROM00\")\n"},
        {0x7FFFFFFF,
         3,
         true,
         {TAddressMap::HiROM},
         "#VAR(Table, TABLE)\n#ADDTBL(\"game.tbl\", Table)\n#ACTIVETBL(Table)\n"
         "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $7FFFFFFF, 24)\n"
         "#SMA(\"HIROM\")\n#ENDIANSWAP(\"TRUE\")\n"},
        {0x80000000,
         2,
         true,
         {TAddressMap::GameBoy},
         "#VAR(Table, TABLE)\n#ADDTBL(\"game.tbl\", Table)\n#ACTIVETBL(Table)\n"
         "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-80000000, 16)\n"
         "#SMA(\"GB\")\n#ENDIANSWAP(\"TRUE\")\n"},
    };
    for (const auto& c : cases) {
        TSearchData data;
        data.PtrReference = c.reference;
        data.PtrSize = c.size;
        data.Motorola = c.motorola;
        // An empty refusal means the settings can be expressed, so each row shown here has to pass
        // this check as well as produce its header.
        EXPECT_EQ(AtlasRefusal(data, c.mapping), "") << c.header;
        EXPECT_EQ(AtlasHeader(data, c.mapping, "game.tbl"), c.header);
    }
}

TEST(ScriptExport, AtlasRefusesWhatItsCommandsCannotWrite) {
    // The first row fails on its size alone, since Linear is a known map. The other rows use sizes
    // that are accepted, so their refusal can only come from the map.
    const struct {
        uint8_t size;
        TAddressMap map;
        std::string refusal;
    } cases[] = {
        {1, TAddressMap::Linear,
         "the inserter's pointer commands write no 1-byte pointer of a full address "
         "(PtrSize=1); use PtrSize 2 to 4, or another format"},
        {2, TAddressMap::ExLoROM,
         "the inserter's commands have no address map like AddressMap=ExLoROM (they know "
         "Linear, LoROM, HiROM and GameBoy); use another format"},
        {3, TAddressMap::ExHiROM,
         "the inserter's commands have no address map like AddressMap=ExHiROM (they know "
         "Linear, LoROM, HiROM and GameBoy); use another format"},
        {4, TAddressMap::Banked,
         "the inserter's commands have no address map like AddressMap=Banked (they know "
         "Linear, LoROM, HiROM and GameBoy); use another format"},
    };
    for (const auto& c : cases) {
        TSearchData data;
        data.PtrSize = c.size;
        EXPECT_EQ(AtlasRefusal(data, {c.map}), c.refusal);
    }
}

TEST(ScriptExport, AtlasStringJumpsWritesAndKeepsTextFromReadingAsCommands) {
    const TBlock block;
    // A string without pointers gives no output at all, not even a jump. Offsets are padded to
    // eight hex digits but not cut, so 0x100000006 prints nine. A "#" that opens a line is written
    // as <$90>, and of the "//" after the line break only the first slash becomes a code, which is
    // enough to stop the line from reading as a comment. At index 13 the text is empty, yet the
    // jump, the write and a line end are still there.
    const struct {
        TStringHits hits;
        std::string out;
    } cases[] = {
        {{0, 0x40200, {}}, ""},
        {{0, 0x40200, {{0x1000, 0x088000}}},
         "\n#JMP($00040200)\n#WRITE(Ptr, $00001000)\nHI<END>\n"},
        {{3, 0x40203, {{0x1003, 0}, {0x100000006, 0}}},
         "\n#JMP($00040203)\n#WRITE(Ptr, $00001003)\n#WRITE(Ptr, $100000006)\n<$90>1<END>\n"},
        {{6, 0x40206, {{0x1009, 0}}},
         "\n#JMP($00040206)\n#WRITE(Ptr, $00001009)\nAJ<br>\n<$92>/B<END>\n"},
        {{13, 0x4020D, {{0x100C, 0}}}, "\n#JMP($0004020D)\n#WRITE(Ptr, $0000100C)\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtlasString(c.hits, TScriptTable(block.table), block.data), c.out)
            << c.hits.TextIndex;

    // This table has no entry for 0x83, 0x92, 0x84 or 0xFF, and its line break has no text. The
    // break is therefore written as <$FE> followed by a real line end, because a line end alone
    // would not give the byte back. The string still ends at 0xFF, which comes from StopData and
    // not from the table.
    const TTextTable bare = ParseTable("80=A\n*FE\n", "t.tbl");
    EXPECT_EQ(AtlasString({6, 0x40206, {{0x1009, 0}}}, TScriptTable(bare), block.data),
              "\n#JMP($00040206)\n#WRITE(Ptr, $00001009)\nA<$83><$FE>\n<$92><$92><$84><$FF>\n");
}

// A piece is written as its bytes exactly where the inserter, taking the
// longest entry text at each point, would read other bytes; elsewhere as
// its text.
TEST(ScriptExport, TextIsWrittenAsBytesWhereItWouldNotReadBack) {
    // In the first row the bytes decode to t, h, th, t, e, t. Written plainly, the leading "t" and
    // "h" would be read back as the longer entry "th", so only that "t" becomes <$B3>. The ASCII
    // row spells "<$41>" in plain characters, which would read as a byte code, so its "<" is
    // coded, while the final "<$" is incomplete and stays. An entry with empty text, or with a
    // text that another entry shares, is coded too, since its text cannot lead back to one byte.
    const struct {
        std::string table;
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {"B3=t\nA7=h\nD4=th\nC0=e\n", {0xB3, 0xA7, 0xD4, 0xB3, 0xC0, 0xB3}, "<$B3>hthtet"},
        {"", {'<', '$', '4', '1', '>', '<', '$'}, "<$3C>$41><$"},
        {"01=<\n02=END>\n/FF=<END>\n", {0x01, 0x02, 0xFF}, "<$01>END><END>"},
        {"01=<\n02=END>\n03=<END>\n/FF=<END>\n", {0x03, 0xFF}, "<$03><$FF>"},
        {"80=\n81=A\n", {0x80, 0x81}, "<$80>A"},
        {"80=a\n81=a\n82=b\n", {0x80, 0x82, 0x81}, "<$80>b<$81>"},
        {"80=#\n81=/\n*FE=<br>\n", {0x80, 0x81, 0xFE, 0x81, 0x81, 0x80}, "<$80>/<br>\n<$81>/#"},
    };
    for (const auto& c : cases) {
        // An empty table text selects the built-in ASCII table, because a parsed empty table would
        // leave each byte unmatched.
        const TTextTable table = c.table.empty() ? AsciiTable() : ParseTable(c.table, "t.tbl");
        // No terminator is passed, so a string ends at an end token of the table or at the last
        // byte.
        const std::vector<TDecodedPiece> pieces = DecodeString(table, c.bytes, {});
        EXPECT_EQ(ScriptText(TScriptTable(table), pieces, c.bytes), c.text) << c.table;
    }
}

// ... and pointers that stand alone, the mark of a chance hit.
TEST(ScriptExport, DumpMarksStringsWithoutPointersAndLonePointers) {
    const TBlock block;
    constexpr TPointerHome kHere = TPointerHome::Here;
    // The last number in a pointer decides the mark: 1 adds ALONE, while 2 and 40 do not. The
    // string and pointer arguments are the first numbers to print, and pointers of one string
    // count up from there, so a start of 5 gives #5 and #6.
    const struct {
        TStringHits hits;
        int64_t string;
        int64_t pointer;
        std::string out;
    } cases[] = {
        {{0, 0x40200, {}}, 0, 0, "//NO POINTER - STRING #0 @ $00040200\nHI<END>\n\n"},
        {{3, 0x40203, {{0x1003, 0, kHere, 2}, {0x1006, 0, kHere, 1}}},
         1,
         5,
         "//POINTER #5 @ $00001003 - STRING #1 @ $00040203\n"
         "//POINTER #6 @ $00001006 - STRING #1 @ $00040203 - ALONE\n<$90>1<END>\n\n"},
        {{6, 0x40206, {{0x1009, 0, kHere, 40}}},
         2,
         7,
         "//POINTER #7 @ $00001009 - STRING #2 @ $00040206\nAJ<br>\n<$92>/B<END>\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DumpString(c.hits, c.string, c.pointer, TScriptTable(block.table), block.data),
                  c.out)
            << c.hits.TextIndex;
}

TEST(ScriptExport, DecodingStopsAtTheNextStringStart) {
    // Without a terminator the string starts lie every 4 bytes; a string
    // runs to the next one, the last to the end of the block.
    const std::vector<uint8_t> bytes{'A', 'B', 'C', 'D', 'E', 'F'};
    // StopData is left alone for the first checks, so TextMultiply sets the distance between
    // starts: 0 and 4 here. Index 6 equals the block size and has to give an empty string without
    // reading a byte.
    TSearchData data;
    data.TextBlock = bytes.data();
    data.TextBlockSize = 6;
    data.TextMultiply = 4;
    const TTextTable ascii = AsciiTable();
    EXPECT_EQ(JoinPieces(DecodeStringAt(ascii, data, 0), true), "ABCD");
    EXPECT_EQ(JoinPieces(DecodeStringAt(ascii, data, 4), true), "EF");
    EXPECT_EQ(JoinPieces(DecodeStringAt(ascii, data, 6), true), "");
    // A string that begins with its terminator ends there, though the walk
    // looks for the next start after the terminator that follows it.
    const std::vector<uint8_t> early{0x00, 'H', 'I', 0x00, 'X'};
    // The same search data now points at the second block. With a terminator set, a start no
    // longer has to be a multiple of 4, and the "X" at 4 has no terminator after it, so it runs to
    // the end of the block.
    data.TextBlock = early.data();
    data.TextBlockSize = 5;
    data.TextMultiply = 1;
    data.StopData = {0x00};
    EXPECT_EQ(JoinPieces(DecodeStringAt(ascii, data, 0), true), "<$00>");
    EXPECT_EQ(JoinPieces(DecodeStringAt(ascii, data, 4), true), "X");
}

// The walk's events through the sink: the worked example of the text walk,
// "HI", "YOU" and "OK" at $100, 2-byte pointers at $200.
TEST(ScriptExport, SinkWritesEveryStringStartOfTheWalk) {
    std::vector<uint8_t> text{'H', 'I', 0, 'Y', 'O', 'U', 0, 'O', 'K', 0};
    // Low byte first, these are $100, $103, $107 and $103, stored at $200, $202, $204 and $206.
    // The second and fourth share "YOU", so one string has to list two pointers.
    std::vector<uint8_t> pointers{0x00, 0x01, 0x03, 0x01, 0x07, 0x01, 0x03, 0x01};
    TSearchData data;
    data.TextBlockOffset = 0x100;
    data.TextBlock = text.data();
    data.TextBlockSize = 10;
    data.TextMultiply = 1;
    data.StopData = {0x00};
    data.PtrBlockOffset = 0x200;
    data.PtrBlock = pointers.data();
    data.PtrBlockSize = 8;
    data.PtrSize = 2;
    data.PtrStep = 2;
    const TTextTable table = ParseTable("/00=<END>\n48=H\n49=I\n4F=O\n4B=K\n", "t.tbl");
    // Pointers are numbered in the order of the strings they belong to, not by their place in the
    // pointer block: the one at $206 is #2 because it belongs to string 1, and the one at $204
    // comes after it as #3. The start at $10A lies just past the last terminator, has no pointer
    // and no text, and shows up in the dump only. "Y" and "U" have no table entry and appear as
    // codes.
    const struct {
        TScriptSink::TScript script;
        std::string out;
    } cases[] = {
        {TScriptSink::TScript::Dump,
         "//POINTER #0 @ $00000200 - STRING #0 @ $00000100\nHI<END>\n\n"
         "//POINTER #1 @ $00000202 - STRING #1 @ $00000103\n"
         "//POINTER #2 @ $00000206 - STRING #1 @ $00000103\n<$59>O<$55><END>\n\n"
         "//POINTER #3 @ $00000204 - STRING #2 @ $00000107\nOK<END>\n\n"
         "//NO POINTER - STRING #3 @ $0000010A\n\n\n"},
        {TScriptSink::TScript::Atlas,
         "\n#JMP($00000100)\n#WRITE(Ptr, $00000200)\nHI<END>\n"
         "\n#JMP($00000103)\n#WRITE(Ptr, $00000202)\n#WRITE(Ptr, $00000206)\n"
         "<$59>O<$55><END>\n"
         "\n#JMP($00000107)\n#WRITE(Ptr, $00000204)\nOK<END>\n"},
    };
    for (const auto& c : cases) {
        TStringOutput out;
        TScriptSink sink(c.script, table, data, out);
        // The flag outlives a single test, so it is reset before each walk to keep an earlier stop
        // request from carrying over.
        StopRequested = false;
        WalkText(data, sink);
        EXPECT_EQ(out.Text(), c.out);
    }
}

} // namespace
