/*
 * Checks how rows choose a pointer form and its settings, and which combinations are refused.
 * RowsWith builds a full set of rows; Outcome runs ReadSearchParams and then CheckSearchable on
 * them and gives back one string, either the Describe text of the data or the message of the
 * failure. Accepted and refused rows can thus be compared in the same way. The last test leaves
 * rows aside and fills TSearchData itself, to check table offsets against a real file in
 * LoadBlocks.
 */
#include "core/PointerFormRows.h"

#include "core/BlockLoader.h"
#include "core/Errors.h"
#include "core/SearchParams.h"
#include "engine/PointerForms.h"
#include "tests/core/TestFiles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The initial twelve rows, with PtrSize `ptrSize`, followed by `extra`; a
// line of `extra` with the key of one of the twelve sets that row instead.
TParamRows RowsWith(const std::vector<std::string>& extra, const char* ptrSize = "2") {
    TParamRows rows = InitialParamRows("f");
    rows.SetValue("PtrSize", ptrSize);
    // PtrStep follows PtrSize, so entries stand end to end unless a case sets its own PtrStep.
    rows.SetValue("PtrStep", ptrSize);
    std::vector<std::string> lines = rows.Lines();
    for (const std::string& line : extra) {
        const std::string key = KeyOfLine(line);
        // The key is compared exactly, case included. A line such as "PtrStep=0" has to replace
        // the initial row, because the first row of a key counts and an appended one would come
        // too late.
        if (std::find(ParamKeys.begin(), ParamKeys.end(), key) != ParamKeys.end())
            lines[static_cast<size_t>(std::find(ParamKeys.begin(), ParamKeys.end(), key) -
                                      ParamKeys.begin())] = line;
        else
            lines.push_back(line);
    }
    return TParamRows(lines);
}

// Puts the form and its settings in one line, so that one comparison covers them all; -1 stands
// for a high or bank table that was not given.
std::string Describe(const TSearchData& d) {
    std::string opcodes;
    // std::to_string takes the byte as an int, so 0xA9 appears as 169.
    for (uint8_t op : d.PtrOpcodes)
        opcodes += " " + std::to_string(op);
    return std::string(PtrFormName(d.PtrForm)) + " high " + std::to_string(d.HighBlockOffset) +
           " bank " + std::to_string(d.BankBlockOffset) + " opcodes" + opcodes + " window " +
           std::to_string(d.CodeWindow) + " shift " + std::to_string(d.PtrShift);
}

// What the rows read as, or the message ReadSearchParams or CheckSearchable
// refuses them with.
std::string Outcome(const TParamRows& rows) {
    // Reading comes first, so a malformed value is reported before a combination that cannot be
    // searched. Only EParamError becomes a string; another exception leaves the function and fails
    // the test.
    try {
        TSearchData data;
        ReadSearchParams(rows, data);
        CheckSearchable(data);
        return Describe(data);
    } catch (const EParamError& e) {
        return e.what();
    }
}

} // namespace

// These rows are found by key in any case, and a blank value counts as not given. A repeated key
// is not even checked: PtrShift=9 is out of range, yet after PtrShift=1 it causes no failure.
// Opcodes are hexadecimal without a prefix, so "21 11 01" gives 33 17 1.
TEST(PointerFormRows, ReadByKeyAfterTheTwelfth) {
    const struct {
        const char* name;
        std::vector<std::string> extra;
        std::string expected;
    } cases[] = {
        {"no extra rows: today's table",
         {},
         "Table high -1 bank -1 opcodes 169 162 160 window 0 shift 0"},
        {"Table written out, with a shift",
         {"ptrform= table ", "PTRSHIFT=$3"},
         "Table high -1 bank -1 opcodes 169 162 160 window 0 shift 3"},
        {"empty values are rows not given",
         {"PtrForm=", "PtrShift=  ", "PtrOpcodes=", "CodeWindow="},
         "Table high -1 bank -1 opcodes 169 162 160 window 0 shift 0"},
        {"the first row of a key counts",
         {"PtrShift=1", "PtrShift=9"},
         "Table high -1 bank -1 opcodes 169 162 160 window 0 shift 1"},
        {"rows of other forms are read and unused",
         {"HighBlockOffset=$100", "PtrOpcodes=21 11 01", "CodeWindow=4"},
         "Table high 256 bank -1 opcodes 33 17 1 window 4 shift 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(RowsWith(c.extra)), c.expected) << c.name;
}

TEST(PointerFormRows, FormsReadTheirRows) {
    const struct {
        const char* name;
        std::vector<std::string> extra;
        const char* ptrSize;
        std::string expected;
    } cases[] = {
        {"Split, two tables", {"PtrForm=Split", "HighBlockOffset=x80"}, "2", "Split high 128"},
        {"Split, three tables",
         {"PtrForm=SPLIT", "HighBlockOffset=16", "BankBlockOffset=0x20"},
         "3",
         "Split high 16 bank 32"},
        {"Relative", {"PtrForm=Relative", "PtrShift=2"}, "4", "Relative high -1"},
    };
    for (const auto& c : cases) {
        TSearchData data;
        ReadSearchParams(RowsWith(c.extra, c.ptrSize), data);
        // rfind from position 0 can match only at the start, so this is a prefix test: fields
        // after the expected text are not compared.
        EXPECT_EQ(Describe(data).rfind(c.expected, 0), 0u) << c.name << ": " << Describe(data);
    }
    // A form's own defaults for the code rows.
    const struct {
        const char* form;
        int32_t window;
    } windows[] = {{"ImmediatePair", 16}, {"HiLo", 8}, {"Operand", 0}, {"Split", 0}};
    for (const auto& w : windows) {
        TSearchData data;
        // Split without HighBlockOffset and HiLo with PtrSize 2 would not get through
        // CheckSearchable; reading alone accepts them and fills in the defaults.
        ReadSearchParams(RowsWith({std::string("PtrForm=") + w.form}), data);
        EXPECT_EQ(data.CodeWindow, w.window) << w.form;
        EXPECT_EQ(data.PtrOpcodes, (std::vector<uint8_t>{0xA9, 0xA2, 0xA0})) << w.form;
    }
}

// Covers both steps of Outcome: a single row with a bad value, quoted as it was typed, and rows
// that do not fit together. CodeWindow is tried just outside both ends of its range, with 0 and
// 257.
TEST(PointerFormRows, BadValuesNameTheRowAndTheValue) {
    const struct {
        std::vector<std::string> extra;
        const char* ptrSize;
        std::string message;
    } cases[] = {
        {{"PtrForm=Splt"},
         "2",
         "PtrForm must be Table, Split, ImmediatePair, Operand, HiLo or Relative, not \"Splt\"."},
        {{"PtrShift=9"}, "2", "PtrShift must be 0 to 3, not \"9\"."},
        {{"PtrShift=-1"}, "2", "PtrShift must be 0 to 3, not \"-1\"."},
        {{"PtrShift=1.5"},
         "2",
         "PtrShift must be a number (decimal, or hexadecimal after \"$\", \"x\" or \"0x\"), not "
         "\"1.5\"."},
        {{"PtrOpcodes=GG"},
         "2",
         "PtrOpcodes must be hexadecimal bytes separated by spaces (for example \"A9 A2 A0\"), "
         "not \"GG\"."},
        {{"PtrOpcodes=A9,A2"},
         "2",
         "PtrOpcodes must be hexadecimal bytes separated by spaces (for example \"A9 A2 A0\"), "
         "not \"A9,A2\"."},
        {{"PtrOpcodes=A9 1A2"},
         "2",
         "PtrOpcodes must be hexadecimal bytes separated by spaces (for example \"A9 A2 A0\"), "
         "not \"A9 1A2\"."},
        {{"CodeWindow=0"}, "2", "CodeWindow must be 1 to 256, not \"0\"."},
        {{"CodeWindow=257"}, "2", "CodeWindow must be 1 to 256, not \"257\"."},
        {{"HighBlockOffset=-16"},
         "2",
         "HighBlockOffset must be 0 or more, a file offset, not \"-16\"."},
        {{"BankBlockOffset=$"},
         "2",
         "BankBlockOffset must be a number (decimal, or hexadecimal after \"$\", \"x\" or "
         "\"0x\"), not \"$\"."},
        {{"PtrForm=Split"}, "2", "PtrForm Split needs a HighBlockOffset row"},
        {{"PtrForm=Split", "HighBlockOffset=0"}, "4", "PtrForm Split needs PtrSize 2 or 3"},
        {{"PtrForm=Split", "HighBlockOffset=0"}, "1", "PtrForm Split needs PtrSize 2 or 3"},
        {{"PtrForm=Split", "HighBlockOffset=0"},
         "3",
         "PtrForm Split with PtrSize 3 needs a BankBlockOffset row"},
        {{"PtrForm=HiLo"}, "2", "PtrForm HiLo needs PtrSize 4 (a MIPS address), not 2."},
        {{"PtrForm=ImmediatePair"}, "4", "PtrForm ImmediatePair needs PtrSize 2 or 3, not 4."},
        // Split steps over single low bytes: a PtrStep of 0 is 1, and an
        // interval of -1 would stand still.
        {{"PtrForm=Split", "HighBlockOffset=0", "PtrInterval=-1", "PtrStep=0"},
         "2",
         "PtrStep plus PtrInterval must be at least 1, not 0 (PtrStep 0, taken as 1 for PtrForm "
         "Split, PtrInterval -1)."},
        // So does code, whose every byte is a scanned position.
        {{"PtrForm=ImmediatePair", "PtrInterval=-1", "PtrStep=0"},
         "2",
         "PtrStep plus PtrInterval must be at least 1, not 0 (PtrStep 0, taken as 1 for PtrForm "
         "ImmediatePair, PtrInterval -1)."},
        // PtrSize is checked before the form, so its own message comes first.
        {{"PtrForm=HiLo"}, "5", "PtrSize must be 1 to 4, not 5."},
    };
    for (const auto& c : cases) {
        const std::string outcome = Outcome(RowsWith(c.extra, c.ptrSize));
        // Some expected messages are cut short, such as the one for a missing HighBlockOffset row,
        // so only the beginning is compared. Each case needs at least one extra line, because the
        // first one names it here.
        EXPECT_EQ(outcome.rfind(c.message, 0), 0u) << c.extra.front() << ": " << outcome;
    }
}

// Every form, with the rows it needs, passes the check and is searched as
// itself, never refused or taken for a table.
TEST(PointerFormRows, EveryFormIsSearched) {
    const struct {
        const char* form;
        const char* ptrSize;
    } forms[] = {
        {"Split", "2"}, {"ImmediatePair", "2"}, {"Operand", "2"}, {"HiLo", "4"}, {"Relative", "2"}};
    for (const auto& f : forms) {
        // HighBlockOffset is there for Split, which is refused without it; the other forms carry
        // it unused.
        const TParamRows rows =
            RowsWith({std::string("PtrForm=") + f.form, "HighBlockOffset=0"}, f.ptrSize);
        const std::string outcome = Outcome(rows);
        // A refusal begins with a row name such as "PtrForm", and a fall back to a table with
        // "Table", so neither passes.
        EXPECT_EQ(outcome.rfind(std::string(f.form) + " high", 0), 0u) << f.form << ": " << outcome;
    }
}

// The high and bank tables are checked against the file before a block is
// read; the parts of the pointer block's entries need only lie in the file.
TEST(PointerFormRows, PartTablesPastTheEndOfTheFileAreRefused) {
    const TTempDir dir;
    const std::string path = dir.Write("split.bin", std::string(0x40, '\x11'));
    const struct {
        // 64 bits wide, since one case lies at $1000000000, beyond any 32-bit offset.
        int64_t high;
        int64_t bank;
        int32_t ptrSize;
        std::string message;
    } cases[] = {
        {0x40, -1, 2, "HighBlockOffset $40 lies past the end of the file, which has $40 bytes."},
        {0x1000000000, -1, 2,
         "HighBlockOffset $1000000000 lies past the end of the file, which has $40 bytes."},
        {0x20, 0x41, 3, "BankBlockOffset $41 lies past the end of the file, which has $40 bytes."},
        {0x3F, 0x3F, 3, ""},
        {0x3F, 0x100, 2, ""}, // a bank table PtrSize 2 does not read
    };
    // An offset equal to the file size is already refused: $40 fails for $40 bytes, while $3F
    // passes. Only the start is checked, as a table at $3F with a byte for each of several entries
    // would run past the end.
    for (const auto& c : cases) {
        TSearchData data;
        data.TextBlockSize = 4;
        data.PtrBlockOffset = 8;
        data.PtrBlockSize = 8;
        data.PtrSize = c.ptrSize;
        data.PtrForm = TPtrForm::Split;
        data.HighBlockOffset = c.high;
        data.BankBlockOffset = c.bank;
        // Stays empty when loading succeeds, as the last two cases expect; a failure that does not
        // come shows up as a mismatch below.
        std::string message;
        try {
            TLoadedBlocks blocks = LoadBlocks(path, data);
            PointAtBlocks(data, blocks);
            EXPECT_EQ(data.FileSize, 0x40) << c.high;
            // The pointer block is found inside the bytes of the whole file, at PtrBlockOffset 8.
            EXPECT_EQ(data.PtrBlock, data.FileBytes + 8) << c.high;
        } catch (const ELoadError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.high << " " << c.bank;
    }
}
