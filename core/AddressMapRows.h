#pragma once

#include "core/ParamRows.h"
#include "engine/AddressMap.h"

#include <array>
#include <string_view>

// The rows after the twelfth that describe how the console sees the file,
// each optional and found by key in any letter case:
//   AddressMap  Linear (the default), LoROM, HiROM, ExLoROM, ExHiROM, GameBoy
//               or Banked
//   FileHeader  bytes before the mapped image: 0 (the default) to below 2 GiB
//   BankSize    Banked: bytes per bank, 1 to $10000
//   BankBase    Banked: the address of a bank's first byte, 0 to $FFFF, with
//               BankBase + BankSize at most $10000
// Numbers are written as in the other rows (decimal, or hexadecimal after
// "$", "x" or "0x"), but must be whole numbers with nothing after the digits.
// An empty value counts as a row not given.
inline constexpr std::array<std::string_view, 4> AddressMapKeys = {"AddressMap", "FileHeader",
                                                                   "BankSize", "BankBase"};

// The mapping the rows after the twelfth describe; Linear without a header
// when none of them is there. Rows 1 to 12 are never read here, whatever
// their keys. Throws EParamError, naming the row and its value as written,
// for a value outside the ranges above, and for Banked without a BankSize.
TAddressMapping ReadAddressMapping(const TParamRows& rows);
