#pragma once

#include "core/ParamRows.h"
#include "engine/AddressMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

// The value of the first row after the twelfth whose key is `key` in any
// letter case; nullopt when there is none or its value is only spaces.
std::optional<std::string> ExtraRowValue(const TParamRows& rows, std::string_view key);

// Refuses the row `key`: EParamError "KEY must be RULE, not \"VALUE\".".
[[noreturn]] void RefuseRow(std::string_view key, const std::string& rule,
                            const std::string& value);

// The number of the row after the twelfth `key`, nullopt without one.
// RefuseRow where it is no number, below `low` (saying `belowRule`, or
// `rule` where that is empty) or above `high` (saying `rule`).
std::optional<int64_t> ExtraNumberRow(const TParamRows& rows, std::string_view key, int64_t low,
                                      int64_t high, const std::string& rule,
                                      const std::string& belowRule = {});

// A whole number as the rows after the twelfth write one: spaces, an optional
// sign, an optional hexadecimal mark ("$", "x" or "0x"), digits and nothing
// after them; nullopt for any other text. Values beyond 2^40 in size are
// clamped there.
std::optional<int64_t> ReadWholeNumber(std::string_view text);
