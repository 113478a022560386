// The forms a pointer takes in a file (the row PtrForm):
//   Table          PtrSize contiguous bytes at each scanned position.
//   Split          entry i's low byte at the scanned position i * PtrStep of
//                  the pointer block, its high byte at HighBlockOffset +
//                  i * PtrStep and, for PtrSize 3, its bank byte at
//                  BankBlockOffset + i * PtrStep; its number is
//                  low | high << 8 | bank << 16.
//   ImmediatePair  the low, high (and bank) bytes as operands of opcodes of
//                  PtrOpcodes, each within CodeWindow bytes of the last.
//   Operand        PtrSize contiguous bytes right after an opcode of PtrOpcodes.
//   HiLo           a MIPS lui and the addiu or ori within CodeWindow
//                  instructions that reads its register.
//   Relative       as Table, but the number is the string's address minus the
//                  pointer's own address.
// Every form stores (address - PtrReference) >> PtrShift, masked to PtrSize
// bytes (for Relative, less the pointer's own address first).

#pragma once

#include "engine/PointerScan.h"
#include "engine/SearchData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr std::array<std::string_view, 6> kPtrFormNames = {
    "Table", "Split", "ImmediatePair", "Operand", "HiLo", "Relative"};

// The form named `name`, in any letter case and without surrounding spaces;
// nullopt for any other text.
std::optional<TPtrForm> ParsePtrFormName(std::string_view name);

// The form's name as kPtrFormNames spells it.
std::string_view PtrFormName(TPtrForm form);

// Whether the pointers of `form` are read from code (CodeForms.h): ImmediatePair,
// Operand and HiLo.
bool PtrFormInCode(TPtrForm form);

// Whether a pointer of `form` may have parts outside the pointer block, so
// that the search needs FileBytes.
bool PtrFormReadsFile(TPtrForm form);

// The CodeWindow a form takes without the row: 16 bytes for ImmediatePair,
// 8 instructions for HiLo, 0 for the others.
int32_t DefaultCodeWindow(TPtrForm form);

// The opcodes ImmediatePair and Operand take without the row: the 6502 and
// 65816 immediate loads LDA, LDX and LDY.
inline constexpr std::array<uint8_t, 3> kDefaultPtrOpcodes = {0xA9, 0xA2, 0xA0};

// The bytes of a pointer the scan steps over: 1 for Split and ImmediatePair
// (the low byte, the low operand), PtrSize for the others.
int32_t ScannedWidth(const TSearchData& data);

// The PtrStep that a PtrStep of 0 or below stands for: PtrSize for Table and
// Relative; 1 for Split and the code forms, whose every byte is a scanned
// position (HiLo's lui lies at a multiple of 4 by its file offset, whatever
// the block's own offset).
int32_t DefaultPtrStep(const TSearchData& data);

// The numbers the pass's keys run over, modulo (mask + 1): PtrSize bytes,
// and for Relative with a shift PtrShift bits more (at most 32), since a
// string's address is matched there rather than the stored number.
uint32_t FormKeyMask(const TSearchData& data);

// The key that the pointers to the string start `t` have, masked by `mask`
// (FormKeyMask): for Relative the string's address, for every other form the
// number they hold, (address - PtrReference) >> PtrShift, un-reversed for
// Motorola. nullopt inside the file header and for an address that is not a
// multiple of 2^PtrShift.
std::optional<uint32_t> FormStartNumber(const TSearchData& data, int64_t t, uint32_t mask);

// The number the pointer at `position` of the pointer block holds, read in
// the search's byte order: its PtrSize bytes for Relative; `startNumber`,
// which every other form's hits hold alike.
uint32_t FormHitValue(const TSearchData& data, int64_t position, uint32_t startNumber);

// The pass's candidates for a form other than Table, as FindCandidates
// gives them for a table: among the scanned positions from `first` to
// `last` (window.Stride apart), each whose key (the number it holds; for
// Relative the address it points at), minus window.Base and
// masked by FormKeyMask, is at most window.Limit, with that key, in
// increasing position. A position may appear more than once where the form
// gives it several numbers. `positions` and `keys` need room for every
// examined position of the range. The code forms, which may give a position
// many numbers, are found by the index's own pass over the file (CodeForms.h)
// and have none here. `path` as for FindCandidates: both give the same answers.
size_t FindFormCandidates(const TSearchData& data, const TKeyWindow& window, int64_t first,
                          int64_t last, uint32_t* positions, uint32_t* keys,
                          TScanPath path = TScanPath::Best);

// Where the parts of a found pointer other than its scanned one lie, as file
// offsets; -1 for a part the form does not have.
struct TPointerParts {
    int64_t High = -1; // Split, ImmediatePair: the high byte
    int64_t Bank = -1; // Split, ImmediatePair with PtrSize 3: the bank byte
    int64_t Lo = -1;   // HiLo: the addiu or ori
};

// The parts of the pointer that the walk reported at `pointerOffset` with
// `value` (the Hit's arguments). Of the code forms' several possible parts,
// those FindCodePointers gives: the nearest high operand (or instruction)
// that completes the number, then for it the nearest bank operand. `data`
// is the searched one, with FileBytes for the forms that read the file.
TPointerParts PointerPartsOf(const TSearchData& data, uint64_t pointerOffset, uint32_t value);
