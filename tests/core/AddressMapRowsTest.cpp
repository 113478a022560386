/*
 * Tests how optional rows after the twelve fixed parameter rows become a TAddressMapping. RowsWith
 * builds the list of rows, and Outcome reads it and returns either the mapping as text or the
 * error message, so accepted and refused rows are compared in the same way. The last test goes
 * through ReadSearchParams instead and looks at the mapping stored in the search data.
 */
#include "core/AddressMapRows.h"

#include "core/Errors.h"
#include "core/SearchParams.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The initial twelve rows followed by `extra`.
TParamRows RowsWith(const std::vector<std::string>& extra) {
    TParamRows rows = InitialParamRows("f");
    // The rows are copied out as lines and built anew, so the extra rows start at index 12 in the
    // order given.
    std::vector<std::string> lines = rows.Lines();
    lines.insert(lines.end(), extra.begin(), extra.end());
    return TParamRows(lines);
}

// The tests compare mappings only through this text, so a field left out here could be wrong
// without a test failing.
std::string Describe(const TAddressMapping& m) {
    return std::string(AddressMapName(m.Map)) + " header " + std::to_string(m.FileHeader) +
           " bank " + std::to_string(m.BankSize) + " base " + std::to_string(m.BankBase);
}

// What the rows read as, or the message they are refused with.
std::string Outcome(const TParamRows& rows) {
    // Only EParamError becomes text; an exception of another type leaves the function and fails
    // the test.
    try {
        return Describe(ReadAddressMapping(rows));
    } catch (const EParamError& e) {
        return e.what();
    }
}

} // namespace

TEST(AddressMapRows, ReadByKeyAfterTheTwelfth) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        TAddressMapping expected;
    };
    // The expected values are map, header, bank size and bank base. An empty {} is the default
    // mapping, which is the same as Linear with header 0. In the case of the repeated key, the
    // second value, LoRam, would be refused if it were read, so the case also shows that later
    // rows of a key are not checked.
    const Case cases[] = {
        {"no extra rows", {}, {}},
        {"other keys only", {"Comment=LoROM", "Notes", "Game=x"}, {}},
        {"LoROM with a copier header",
         {"AddressMap=LoROM", "FileHeader=$200"},
         {TAddressMap::LoROM, 0x200, 0, 0}},
        {"keys and names in any case, among other rows",
         {"note=1", "addressmap=hirom", "FILEHEADER=x10", "x=y"},
         {TAddressMap::HiROM, 0x10, 0, 0}},
        {"the first row of a key counts",
         {"AddressMap=GameBoy", "AddressMap=LoRam"},
         {TAddressMap::GameBoy, 0, 0, 0}},
        {"NES-like banks behind an iNES header",
         {"AddressMap=Banked", "FileHeader=16", "BankSize=$4000", "BankBase=$8000"},
         {TAddressMap::Banked, 16, 0x4000, 0x8000}},
        {"banks that fill the 16 bits",
         {"AddressMap=Banked", "BankSize=0x10000"},
         {TAddressMap::Banked, 0, 0x10000, 0}},
        {"spaces before a number, a plus sign",
         {"AddressMap=ExHiROM", "FileHeader=  +512"},
         {TAddressMap::ExHiROM, 512, 0, 0}},
        {"empty values are rows not given", {"AddressMap=", "FileHeader=  ", "BankSize="}, {}},
        {"Linear written out", {"AddressMap=LINEAR", "FileHeader=0"}, {}},
        {"bank rows without Banked are read and unused",
         {"AddressMap=ExLoROM", "BankSize=$2000", "BankBase=$A000"},
         {TAddressMap::ExLoROM, 0, 0x2000, 0xA000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(RowsWith(c.extra)), Describe(c.expected)) << c.name;
}

TEST(AddressMapRows, TheTwelveRowsAreNeverRead) {
    TParamRows rows = InitialParamRows("f");
    // Index 11 is the twelfth row. LoRam is refused as an address map after that row, so getting
    // the default mapping shows that the row was not looked at.
    rows.SetLine(11, "AddressMap=LoRam"); // a row the setup would name Motorola
    EXPECT_EQ(Outcome(rows), Describe({}));
    // A list shorter than twelve rows has none after the twelfth.
    EXPECT_EQ(Outcome(TParamRows({"AddressMap=LoROM"})), Describe({}));
}

TEST(AddressMapRows, BadValuesNameTheRowAndTheValue) {
    struct Case {
        std::vector<std::string> extra;
        const char* message;
    };
    // Several cases sit just past a limit: $C001 + $4000 is $10001, one more than the $10000
    // allowed, and $80000000 is the first header size refused. The number of twenty nines does not
    // fit in 64 bits and must give the same message as any other that is too large, not wrap to a
    // small one. BankSize=0 is refused even without Banked, so bank rows are checked although they
    // are not used.
    const Case cases[] = {
        {{"AddressMap=LoRam"},
         "AddressMap must be Linear, LoROM, HiROM, ExLoROM, ExHiROM, GameBoy or Banked, not "
         "\"LoRam\"."},
        {{"AddressMap=Lo ROM"},
         "AddressMap must be Linear, LoROM, HiROM, ExLoROM, ExHiROM, GameBoy or Banked, not "
         "\"Lo ROM\"."},
        {{"FileHeader=-16"}, "FileHeader must be 0 or more, not \"-16\"."},
        {{"FileHeader=$200h"},
         "FileHeader must be a number (decimal, or hexadecimal after \"$\", \"x\" or \"0x\"), not "
         "\"$200h\"."},
        {{"FileHeader=$"},
         "FileHeader must be a number (decimal, or hexadecimal after \"$\", \"x\" or \"0x\"), not "
         "\"$\"."},
        {{"FileHeader=$80000000"},
         "FileHeader must be below 2 GiB ($80000000 bytes), not "
         "\"$80000000\"."},
        {{"FileHeader=99999999999999999999"},
         "FileHeader must be below 2 GiB ($80000000 bytes), not \"99999999999999999999\"."},
        {{"AddressMap=Banked", "BankSize=0"}, "BankSize must be 1 to $10000, not \"0\"."},
        {{"BankSize=0"}, "BankSize must be 1 to $10000, not \"0\"."},
        {{"AddressMap=Banked", "BankSize=$10001"}, "BankSize must be 1 to $10000, not \"$10001\"."},
        {{"AddressMap=Banked", "BankSize=$4000", "BankBase=$10000"},
         "BankBase must be 0 to $FFFF, not \"$10000\"."},
        {{"AddressMap=Banked", "BankSize=$4000", "BankBase=-1"},
         "BankBase must be 0 or more, not \"-1\"."},
        {{"AddressMap=Banked", "BankSize=$4000", "BankBase=$C001"},
         "BankBase plus BankSize must be at most $10000, so that a bank's addresses keep to 16 "
         "bits, not BankBase \"$C001\" with BankSize \"$4000\"."},
        {{"AddressMap=Banked"},
         "AddressMap Banked needs a BankSize row after the twelfth row (for "
         "example BankSize=$4000)."},
        {{"AddressMap=banked", "BankBase=$8000"},
         "AddressMap Banked needs a BankSize row after the twelfth row (for example "
         "BankSize=$4000)."},
    };
    // The name of a failing case is its first row, so each case needs at least one.
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(RowsWith(c.extra)), c.message) << c.extra.front();
}

// The search parameters carry the mapping; twelve rows leave it Linear
// without a header, today's rule.
TEST(AddressMapRows, ReadSearchParamsCarriesTheMapping) {
    // One object serves all the reads below, so that what an earlier read leaves behind would
    // show.
    TSearchData data;
    ReadSearchParams(RowsWith({"AddressMap=LoROM", "FileHeader=$200"}), data);
    EXPECT_EQ(Describe(data.AddressMapping), Describe({TAddressMap::LoROM, 0x200, 0, 0}));
    EXPECT_EQ(data.PtrBlockOffset, 0x21F274); // the twelve rows are read as before
    // Reading twelve rows must put the default mapping back; a reader that sets it only when the
    // rows exist would leave LoROM here.
    ReadSearchParams(InitialParamRows("f"), data);
    EXPECT_EQ(Describe(data.AddressMapping), Describe({}));
    // A bad row after the twelfth makes the whole read fail, not just the mapping.
    EXPECT_THROW(ReadSearchParams(RowsWith({"AddressMap=LoRam"}), data), EParamError);
}
