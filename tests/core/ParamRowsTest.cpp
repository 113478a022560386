/*
 * Checks the "key=value" rows that TParamRows holds: splitting a line, looking a key up, changing
 * a row, and naming rows by position with AssignParamKeys. Lines are kept as raw text, so a row
 * without "=" or with a repeated key is legal, and several tests show what becomes of it. After a
 * change the whole list is compared through Lines(), which also catches changes to neighbouring
 * rows.
 */
#include "core/ParamRows.h"

#include "core/Errors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The first "=" splits the line and nothing is trimmed; without one the whole line is the value
// and the key is empty.
TEST(ParamRows, KeyAndValueOfLine) {
    const struct {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"File=a.gba", "File", "a.gba"},
        {"A=B=C", "A", "B=C"},
        {"PtrSize", "", "PtrSize"},
        {"=x", "", "x"},
        {"k=", "k", ""},
        {"", "", ""},
        {" k = v ", " k ", " v "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyOfLine(c.line), c.key) << c.line;
        EXPECT_EQ(ValueOfLine(c.line), c.value) << c.line;
    }
}

TEST(ParamRows, ValueTakesTheFirstRowWithTheKeyIgnoringAsciiCase) {
    // The first row has no "=", so a lookup of "PtrSize" passes over it to "ptrsize=2", and a
    // lookup of "" finds "=empty" instead. The byte C4 has to match exactly, so a key with E4
    // finds nothing, though the x after it is folded.
    const TParamRows rows(Lines{"PtrSize", "ptrsize=2", "PTRSIZE=3", "Motorola=True", "A=B=C",
                                "=empty", "\xC4x=8bit"});
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"PtrSize", "2"},  {"PTRSIZE", "2"}, {"motorola", "True"},
        {"A", "B=C"},      {"Missing", ""},  {"", "empty"},
        {"\xC4X", "8bit"}, {"\xE4x", ""},    {"PtrSize ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows.Value(c.key), c.value) << "key \"" << c.key << '"';
}

// The row found keeps its own spelling of the key, "motorola", and a later duplicate stays as it
// is.
TEST(ParamRows, SetValueKeepsTheKeyOrAppends) {
    TParamRows rows(Lines{"Other", "motorola=yes", "Motorola=second"});
    rows.SetValue("Motorola", "True");
    rows.SetValue("File", "x=y");
    EXPECT_EQ(rows.Lines(), (Lines{"Other", "motorola=True", "Motorola=second", "File=x=y"}));
}

TEST(ParamRows, SetKeyKeepsTheValueAndThePlace) {
    TParamRows rows(Lines{"Motorola=True", "PtrSize", "A=B=C"});
    rows.SetKey(0, "File");
    // A row without "=" is all value, so naming it gives "PtrSize=PtrSize".
    rows.SetKey(1, "PtrSize");
    rows.SetKey(2, "X");
    EXPECT_EQ(rows.Lines(), (Lines{"File=True", "PtrSize=PtrSize", "X=B=C"}));
}

TEST(ParamRows, MissingRowsFailWithTheirIndex) {
    const struct {
        Lines lines;
        int index;
        const char* message;
    } cases[] = {
        {{}, 1, "List index out of bounds (1)"},
        {{"a", "b"}, 2, "List index out of bounds (2)"},
        {{"a", "b"}, 7, "List index out of bounds (7)"},
        {{"a"}, -1, "List index out of bounds (-1)"},
    };
    for (const auto& c : cases) {
        TParamRows rows(c.lines);
        try {
            rows.SetKey(c.index, "K");
            ADD_FAILURE() << "no failure for index " << c.index;
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(rows.Lines(), c.lines) << "a failed SetKey changed the rows";
        EXPECT_THROW(rows.Line(c.index), EListError);
    }
}

// Rows get their keys by position, whatever they were called before, and rows past the twelfth
// stay untouched. Too few rows fail at the first missing index, yet the rows before it keep their
// new keys: five rows are all renamed, then index 5 fails. An empty list gains the row "File=" and
// fails at index 1.
TEST(ParamRows, AssignParamKeysByPosition) {
    const struct {
        Lines lines;
        Lines after;
        const char* failure; // nullptr: no failure
    } cases[] = {
        {{}, {"File="}, "List index out of bounds (1)"},
        {{"Motorola=True", "x", "y", "z", "w"},
         {"File=True", "TextBlockOffset=x", "TextBlockSize=y", "TextMultiply=z", "StopData=w"},
         "List index out of bounds (5)"},
        {{"Motorola=True", "1", "2", "3", "4", "5", "6", "PtrSize", "8", "9", "10", "File=x",
          "Extra=1", "More"},
         {"File=True", "TextBlockOffset=1", "TextBlockSize=2", "TextMultiply=3", "StopData=4",
          "PtrBlockOffset=5", "PtrBlockSize=6", "PtrSize=PtrSize", "PtrReference=8", "PtrStep=9",
          "PtrInterval=10", "Motorola=x", "Extra=1", "More"},
         nullptr},
    };
    for (const auto& c : cases) {
        TParamRows rows(c.lines);
        std::string failure;
        try {
            AssignParamKeys(rows);
        } catch (const EListError& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, c.failure ? c.failure : "") << "with " << c.lines.size() << " rows";
        EXPECT_EQ(rows.Lines(), c.after) << "with " << c.lines.size() << " rows";
    }
}

TEST(ParamRows, InitialRows) {
    const TParamRows rows = InitialParamRows("/x/sample.gba");
    EXPECT_EQ(rows.Lines(),
              (Lines{"File=/x/sample.gba", "TextBlockOffset=$21E4C4", "TextBlockSize=$DB0",
                     "TextMultiply=4", "StopData=00", "PtrBlockOffset=$21F274",
                     "PtrBlockSize=$1A7C", "PtrSize=4", "PtrReference=$F8000000", "PtrStep=4",
                     "PtrInterval=0", "Motorola=False"}));
    // The initial rows stand in the order of ParamKeys, the same order in which AssignParamKeys
    // gives out its keys.
    for (int i = 0; i < rows.Count(); ++i)
        EXPECT_EQ(KeyOfLine(rows.Line(i)), ParamKeys[static_cast<size_t>(i)]) << "row " << i;
}

} // namespace
