#pragma once

#include "core/ParamRows.h"
#include "engine/SearchData.h"

#include <array>
#include <string_view>

// The rows after the twelfth that describe the form of a pointer
// (engine/PointerForms.h), each optional and found by key in any letter case:
//   PtrForm          Table (the default), Split, ImmediatePair, Operand, HiLo
//                    or Relative
//   HighBlockOffset  Split: file offset of the high bytes' table, 0 or more
//   BankBlockOffset  Split with PtrSize 3: file offset of the bank bytes' table
//   PtrOpcodes       ImmediatePair, Operand: opcodes as hexadecimal bytes
//                    separated by spaces ("A9 A2 A0", the default)
//   CodeWindow       ImmediatePair: bytes (default 16), HiLo: instructions
//                    (default 8), from one part to the next; 1 to 256
//   PtrShift         0 (the default) to 3, for every form
// Numbers are written as the address map's rows write them. An empty value
// counts as a row not given.
inline constexpr std::array<std::string_view, 6> kPointerFormKeys = {
    "PtrForm", "HighBlockOffset", "BankBlockOffset", "PtrOpcodes", "CodeWindow", "PtrShift"};

// Reads the rows above into `data`'s form fields, giving a form the
// CodeWindow and PtrOpcodes of its own where the rows do not. Rows 1 to 12
// are never read here. Throws EParamError, naming the row and its value as
// written, for a value outside the ranges above.
void ReadPointerFormRows(const TParamRows& rows, TSearchData& data);

// Refuses, with EParamError naming the rows, a form its other fields cannot
// serve: Split without HighBlockOffset, or
// with a PtrSize other than 2 or 3, or with PtrSize 3 and no BankBlockOffset;
// ImmediatePair with a PtrSize other than 2 or 3; HiLo with a PtrSize other
// than 4. Needs the PtrSize checked first.
void CheckPointerForm(const TSearchData& data);

// Refuses, with an ELoadError naming the row, a HighBlockOffset or
// BankBlockOffset that the form reads and that lies past the end of a file of
// `fileSize` bytes.
void CheckPartOffsets(const TSearchData& data, int64_t fileSize);
