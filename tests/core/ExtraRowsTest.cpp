/*
 * Checks the optional rows that may follow the twelve fixed ones: ShowExtraRows appends the
 * missing ones with their defaults, and DropUnchangedExtraRows takes out those still at their
 * default. ExtraRowKeys lists the keys found there, and ReadAddressMapping shows that the defaults
 * mean the same as absent rows. The position decides throughout: a known key among the first
 * twelve rows is not an extra row.
 */
#include "core/ExtraRows.h"

#include "core/AddressMapRows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines Twelve() {
    Lines lines;
    for (const std::string_view key : ParamKeys)
        lines.push_back(std::string(key) + "=1");
    return lines;
}

// Takes the first list by value, so the caller's rows stay as they are.
Lines Plus(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// Both the order and the spelling matter: missing rows are appended in this order, and a row is
// dropped only when its value matches exactly.
const Lines kAllDefaults = {"AddressMap=Linear", "FileHeader=0",     "BankSize=",
                            "BankBase=0",        "TableFile=",       "PtrForm=Table",
                            "HighBlockOffset=",  "BankBlockOffset=", "PtrOpcodes=A9 A2 A0",
                            "CodeWindow=",       "PtrShift=0",       "MinRun=1"};

// Rows are found by key, whatever its case, and neither moved nor rewritten. In the second case
// FileHeader and TableFile are there already, so the other ten follow them.
TEST(ExtraRows, ShowAppendsEveryKnownRowMissingAfterTheTwelfth) {
    const struct {
        const char* name;
        Lines rows;
        Lines shown;
    } cases[] = {
        {"twelve rows", Twelve(), Plus(Twelve(), kAllDefaults)},
        {"rows already there stay where they are, in any case",
         Plus(Twelve(), {"Note=x", "fileheader=$200", "TABLEFILE=a.tbl"}),
         Plus(Twelve(), {"Note=x", "fileheader=$200", "TABLEFILE=a.tbl", "AddressMap=Linear",
                         "BankSize=", "BankBase=0", "PtrForm=Table",
                         "HighBlockOffset=", "BankBlockOffset=", "PtrOpcodes=A9 A2 A0",
                         "CodeWindow=", "PtrShift=0", "MinRun=1"})},
        {"a key among the twelve is no row after them",
         [] {
             Lines lines = Twelve();
             // The key now stands twice, as the first row and again after the twelfth, since the
             // first does not count as the extra row.
             lines[0] = "AddressMap=x";
             return lines;
         }(),
         [] {
             Lines lines = Plus(Twelve(), kAllDefaults);
             lines[0] = "AddressMap=x";
             return lines;
         }()},
        {"fewer than twelve rows: nothing after them yet", Lines{"File=a", "x"},
         Lines{"File=a", "x"}},
    };
    for (const auto& c : cases) {
        TParamRows rows(c.rows);
        ShowExtraRows(rows);
        EXPECT_EQ(rows.Lines(), c.shown) << c.name;
        // Shown once more, nothing changes.
        ShowExtraRows(rows);
        EXPECT_EQ(rows.Lines(), c.shown) << c.name << ", shown again";
    }
}

// Case is ignored in the kept keys but not in values: "AddressMap=linear" is a change and stays. A
// row without "=" stays even when its text is a known key, as it holds no value to compare.
TEST(ExtraRows, DropRemovesOnlyKnownRowsAtTheirDefaultNotKept) {
    const struct {
        const char* name;
        Lines rows;
        // Keys whose rows must stay even at their default.
        Lines kept;
        Lines left;
    } cases[] = {
        {"all defaults", Plus(Twelve(), kAllDefaults), {}, Twelve()},
        {"changed rows stay",
         Plus(Twelve(), {"AddressMap=LoROM", "FileHeader=0", "BankSize=$4000", "TableFile=t"}),
         {},
         Plus(Twelve(), {"AddressMap=LoROM", "BankSize=$4000", "TableFile=t"})},
        {"a default written in another case differs",
         Plus(Twelve(), {"AddressMap=linear"}),
         {},
         Plus(Twelve(), {"AddressMap=linear"})},
        {"kept keys stay at their default, in any case",
         Plus(Twelve(), kAllDefaults),
         {"addressmap", "BankBase"},
         Plus(Twelve(), {"AddressMap=Linear", "BankBase=0"})},
        {"unknown rows and lines without = stay",
         Plus(Twelve(), {"Note=", "FileHeader", "=0"}),
         {},
         Plus(Twelve(), {"Note=", "FileHeader", "=0"})},
        {"the twelve are never dropped",
         [] {
             Lines lines = Twelve();
             // Key and value are those of a default extra row, but the fourth row is out of reach.
             lines[3] = "FileHeader=0";
             return lines;
         }(),
         {},
         [] {
             Lines lines = Twelve();
             lines[3] = "FileHeader=0";
             return lines;
         }()},
    };
    for (const auto& c : cases) {
        TParamRows rows(c.rows);
        DropUnchangedExtraRows(rows, c.kept);
        EXPECT_EQ(rows.Lines(), c.left) << c.name;
    }
}

TEST(ExtraRows, KeysAfterTheTwelfth) {
    // A row without "=" gives an empty key instead of being skipped, so entry i still belongs to
    // row 12 + i.
    EXPECT_EQ(ExtraRowKeys(TParamRows(Plus(Twelve(), {"A=1", "b", "TableFile=x"}))),
              (Lines{"A", "", "TableFile"}));
    EXPECT_EQ(ExtraRowKeys(TParamRows(Lines{"File=x"})), Lines{});
}

// Each default reads as no row at all.
TEST(ExtraRows, DefaultsReadAsRowsNotGiven) {
    TParamRows rows(Twelve());
    ShowExtraRows(rows);
    const TAddressMapping mapping = ReadAddressMapping(rows);
    EXPECT_EQ(mapping.Map, TAddressMap::Linear);
    EXPECT_EQ(mapping.FileHeader, 0u);
    // The shown row is "BankSize=" with nothing after it, and an empty value reads as 0.
    EXPECT_EQ(mapping.BankSize, 0u);
    EXPECT_EQ(mapping.BankBase, 0u);
}

} // namespace
