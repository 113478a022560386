#pragma once

#include "core/AddressMapRows.h"
#include "core/MinRunRow.h"
#include "core/ParamRows.h"
#include "core/PointerFormRows.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A row after the twelfth that the program reads, with the value that
// stands for the row not being there.
struct TExtraRow {
    std::string_view Key;
    std::string_view Default;
};

// Every row after the twelfth that the program knows, in the order the grid
// lists them when all rows are shown. A new row joins here.
inline constexpr std::array<TExtraRow, 12> kExtraRows = {{
    {AddressMapKeys[0], "Linear"},
    {AddressMapKeys[1], "0"},
    {AddressMapKeys[2], ""},
    {AddressMapKeys[3], "0"},
    {TableFileKey, ""},
    {kPointerFormKeys[0], "Table"},
    {kPointerFormKeys[1], ""},
    {kPointerFormKeys[2], ""},
    {kPointerFormKeys[3], "A9 A2 A0"},
    {kPointerFormKeys[4], ""}, // the form's own: 16 bytes, 8 instructions
    {kPointerFormKeys[5], "0"},
    {kMinRunKey, "1"},
}};

// The keys of the rows after the twelfth, in order (a line without "=" has
// the empty key): what a loaded configuration brought with it.
std::vector<std::string> ExtraRowKeys(const TParamRows& rows);

// Appends each known row (kExtraRows) that no row after the twelfth has, in
// any letter case, with its default. Rows with fewer than twelve lines are
// left as they are: there is no place after the twelfth yet.
void ShowExtraRows(TParamRows& rows);

// Removes each row after the twelfth that is a known row, holds its default
// and whose key is not among `keptKeys` (any letter case): the rows that
// showing all rows added and nobody changed. Every other row stays, in order.
void DropUnchangedExtraRows(TParamRows& rows, const std::vector<std::string>& keptKeys);
