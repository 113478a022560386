#pragma once

#include "engine/PointerScan.h"
#include "engine/SearchData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Pointers held in code rather than in tables: the address is made by the
// operands of instructions, so its parts lie apart, after opcode bytes, or
// in two MIPS instructions. One pass over the pointer block lists every
// such pointer whose number falls in a run of values; the search then
// matches those numbers against its string starts as it does a table's.
//
// The forms:
//   ImmediatePair  the low byte is the operand right after an opcode byte of
//                  the set; the high byte the operand right after an opcode
//                  of the set at file offsets L+1 to L+CodeWindow, L being the
//                  low operand's offset; for PtrSize 3 the bank byte likewise
//                  after the high one. Every opcode in the window gives a
//                  candidate: any of them may complete a pointer. The number
//                  is low | high << 8 | bank << 16.
//   Operand        PtrSize contiguous bytes right after an opcode byte of the
//                  set, read in the pointer's byte order.
//   HiLo           a MIPS `lui rt, hi` at a file offset that is a multiple of
//                  4, then, within the next CodeWindow instructions, an
//                  `addiu rs, rt, lo` (number (hi << 16) + lo sign-extended)
//                  or `ori rs, rt, lo` ((hi << 16) | lo) that reads rt. The
//                  pairing of a lui ends at the next lui that writes the same
//                  register; no other instruction is decoded. Instructions
//                  are 4 bytes, little-endian unless Motorola.
// The scanned part (the low operand, the operand, the lui) lies in the
// pointer block, the Operand form's bytes wholly; the opcode before an
// operand and the other parts need only lie in the file.

enum class TCodeForm : uint8_t { ImmediatePair, Operand, HiLo };

// Which byte values are opcodes that an operand follows.
using TOpcodeSet = std::array<bool, 256>;

// Opcode bytes as text, hexadecimal numbers of one or two digits separated
// by blanks ("A9 A2 A0"); false when the text holds anything else or no
// number at all.
bool ParseOpcodes(const std::string& text, TOpcodeSet& opcodes);

struct TCodeFormat {
    TCodeForm Form = TCodeForm::Operand;
    uint8_t PtrSize = 2;     // ImmediatePair 1 to 3, Operand 1 to 4, HiLo 4
    bool Motorola = false;   // Operand: the operand's byte order; HiLo: the instructions'
    TOpcodeSet Opcodes{};    // ImmediatePair and Operand
    int32_t CodeWindow = 16; // ImmediatePair: bytes; HiLo: instructions; 0 and above
};

// Where the scan reads: the whole file, and the pointer block within it.
// Requires BlockOffset >= 0, BlockSize >= 0 and BlockOffset + BlockSize <=
// FileSize, FileSize below 2^62.
struct TCodeArea {
    const uint8_t* File = nullptr; // not owned
    int64_t FileSize = 0;
    int64_t BlockOffset = 0;
    int64_t BlockSize = 0;
};

// The numbers a scan keeps: `value` is kept when (value - Base), masked to
// the form's PtrSize bytes, is at most Limit and its lowest byte is one of
// LowBytes. Text whose string starts are aligned points at few low bytes:
// a low operand of another byte is passed over before its window is read.
struct TValueRun {
    uint32_t Base = 0;
    uint32_t Limit = UINT32_MAX;
    // Bit b % 64 of word b / 64: the lowest byte b may be kept.
    std::array<uint64_t, 4> LowBytes{~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    bool KeepsLowByte(uint8_t b) const { return (LowBytes[b >> 6] >> (b & 63)) & 1; }
};

// One pointer found in code.
struct TCodePointer {
    int64_t Position = 0; // the scanned part, from the pointer block's start
    uint32_t Value = 0;   // the number its parts make, masked to PtrSize bytes
    int64_t High = -1;    // file offset of the high operand or of the addiu/ori; -1: none
    int64_t Bank = -1;    // file offset of the bank operand; -1: none
    bool operator==(const TCodePointer&) const = default;
};

// Appends to `found` every pointer of the form whose number `run` keeps, in
// increasing Position, and at one position each distinct number once (in no
// particular order) with the parts that complete it first: the nearest high
// operand (instruction), then for it the nearest bank operand. Answers how many it appended.
// Time: one pass over the block and the CodeWindow bytes after it, plus per
// kept pointer at most twice CodeWindow; a lui costs at most CodeWindow.
// `path` as for FindCandidates: Portable keeps the opcode mask out of the
// AVX2 registers, for the tests to compare; the answer is the same.
size_t FindCodePointers(const TCodeArea& area, const TCodeFormat& format, TValueRun run,
                        std::vector<TCodePointer>& found, TScanPath path = TScanPath::Best);

// The pointer of the form at `position` of the pointer block that holds
// `value` (masked to PtrSize bytes), with the parts that FindCodePointers
// gives it: the nearest high operand (instruction) that completes the
// number, then for it the nearest bank operand; nullopt where no pointer
// there holds it. Time: at most about three times CodeWindow.
std::optional<TCodePointer> CodePointerAt(const TCodeArea& area, const TCodeFormat& format,
                                          int64_t position, uint32_t value);

// The scan that a search of a code form makes: its format from PtrForm,
// PtrSize, Motorola, PtrOpcodes and CodeWindow, its area from FileBytes and
// FileSize with the pointer block inside them. nullopt for a form that is not
// a code form, for opcodes missing where the form reads them, and where the
// pointer block does not lie in the file given.
struct TCodeSearch {
    TCodeFormat Format;
    TCodeArea Area;
};
std::optional<TCodeSearch> CodeSearchOf(const TSearchData& data);

// The MIPS instructions the HiLo form reads, as 32-bit words.
namespace mips {
constexpr uint32_t kLui = 0x0F;
constexpr uint32_t kAddiu = 0x09;
constexpr uint32_t kOri = 0x0D;
constexpr uint32_t Opcode(uint32_t word) {
    return word >> 26;
}
constexpr uint32_t Rs(uint32_t word) {
    return (word >> 21) & 31;
}
constexpr uint32_t Rt(uint32_t word) {
    return (word >> 16) & 31;
}
constexpr uint32_t Immediate(uint32_t word) {
    return word & 0xFFFF;
}
// lui is I-type with rs 0.
constexpr bool IsLui(uint32_t word) {
    return (word >> 21) == (kLui << 5);
}
constexpr uint32_t Encode(uint32_t opcode, uint32_t rs, uint32_t rt, uint32_t immediate) {
    return opcode << 26 | (rs & 31) << 21 | (rt & 31) << 16 | (immediate & 0xFFFF);
}
// The address a lui's immediate and an addiu's or ori's make.
constexpr uint32_t PairValue(uint32_t lui, uint32_t low) {
    const uint32_t high = Immediate(lui) << 16;
    if (Opcode(low) == kOri)
        return high | Immediate(low);
    return high + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(Immediate(low))));
}
} // namespace mips
