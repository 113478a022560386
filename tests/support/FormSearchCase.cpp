/*
 * Makes search cases for each pointer form out of the bytes it is given. MakeFormSearchCase takes
 * a general case, sets form, shift and reference, and then hands it to the maker for that form,
 * which plants pointers to random text offsets. The planted numbers are computed from the shift,
 * reference and address map, so these must be settled before planting. Split and code forms also
 * lay out a whole file around the pointer block, while the other forms write into the block alone.
 * Later plants may overwrite earlier ones, so a planted pointer need not survive.
 */
#include "engine/CodeForms.h"
#include "engine/PointerForms.h"
#include "tests/support/SearchCase.h"

#include <algorithm>
#include <optional>

namespace {

// The caller makes sure that PtrSize bytes fit from `at`. With PtrSize 2, 0x1234 is stored as 34
// 12, or as 12 34 when Motorola is set.
void WriteNumber(std::vector<uint8_t>& block, size_t at, uint32_t value, const TSearchData& d) {
    for (int32_t b = 0; b < d.PtrSize; ++b)
        block[at + static_cast<size_t>(d.Motorola ? d.PtrSize - 1 - b : b)] =
            static_cast<uint8_t>(value >> (8 * b));
}

std::optional<uint32_t> AddressOf(const TSearchData& d, int64_t t) {
    return MapAddress(d.AddressMapping,
                      static_cast<uint64_t>(d.TextBlockOffset) + static_cast<uint64_t>(t));
}

// Split: the pointer block, the high table and the bank table at random
// places of a file a little larger than the block.
void MakeSplit(TCaseBytes& bytes, TSearchCase& c) {
    TSearchData& d = c.Data;
    d.PtrSize = bytes.Between(2, 3);
    d.Motorola = false;
    if (bytes.Below(3) == 0)
        d.PtrStep = 0;
    const int32_t step = d.PtrStep <= 0 ? 1 : d.PtrStep;
    // A search moves on from a hit by step plus interval, so a negative interval that would leave
    // it standing still or going back is dropped.
    if (int64_t{step} + d.PtrInterval < 1)
        d.PtrInterval = 0;
    const auto block = static_cast<int64_t>(c.Ptr.size());
    // At least one byte more than the block, so that the ranges for the table offsets below hold
    // even when the block is empty.
    const int64_t fileSize = block + bytes.Between(1, 64);
    c.File.resize(static_cast<size_t>(fileSize));
    // Only four byte values, so that the filler often makes the same numbers as the planted
    // pointers.
    for (uint8_t& b : c.File)
        b = static_cast<uint8_t>(bytes.Below(4));
    c.PtrAt = bytes.Between(0, static_cast<int32_t>(fileSize - block));
    std::copy(c.Ptr.begin(), c.Ptr.end(), c.File.begin() + c.PtrAt);
    d.PtrBlockOffset = c.PtrAt;
    // The tables may overlap the block or each other, and may run past the end of the file, which
    // leaves some positions without a high or bank byte.
    d.HighBlockOffset = bytes.Between(0, static_cast<int32_t>(fileSize - 1));
    d.BankBlockOffset = bytes.Between(0, static_cast<int32_t>(fileSize - 1));
    const uint32_t mask = MaskOfWidth(static_cast<unsigned>(d.PtrSize));
    const uint32_t count = block > 0 ? bytes.Below(static_cast<uint32_t>(block / 2 + 1)) : 0;
    for (uint32_t k = 0; k < count; ++k) {
        // The range includes TextBlockSize itself, as the text walk also takes a start at the very
        // end of the text.
        const std::optional<uint32_t> address =
            AddressOf(d, bytes.Between(0, std::max(d.TextBlockSize, 0)));
        if (!address)
            continue;
        // The shift drops low bits, so not every plant is a true pointer. Address 0x8013 with
        // reference 0x8000 and shift 2 gives 4, which stands for 0x8010.
        const uint32_t value = ((*address - d.PtrReference) >> d.PtrShift) & mask;
        const int64_t i = bytes.Below(static_cast<uint32_t>(block));
        // One index serves all three tables: with i = 5, the low, high and bank bytes are each the
        // sixth of their table.
        const int64_t parts[] = {c.PtrAt + i, d.HighBlockOffset + i, d.BankBlockOffset + i};
        for (int32_t b = 0; b < d.PtrSize; ++b)
            if (parts[b] < fileSize)
                c.File[static_cast<size_t>(parts[b])] = static_cast<uint8_t>(value >> (8 * b));
    }
}

// Bytes past the end of the file are dropped, so the last word may be cut short when the file size
// is no multiple of 4.
void PutWord(std::vector<uint8_t>& file, int64_t at, uint32_t word, bool motorola) {
    for (int64_t k = 0; k < 4 && at + k < static_cast<int64_t>(file.size()); ++k)
        file[static_cast<size_t>(at + k)] =
            static_cast<uint8_t>(motorola ? word >> (24 - 8 * k) : word >> (8 * k));
}

// Code: a file a little larger than the pointer block, of opcodes and a few
// operand values (for HiLo, of lui, addiu, ori and other words), so that
// parts repeat and numbers collide; then pointers to string starts with
// their parts at any distance, some beyond the window.
void FillCode(TCaseBytes& bytes, TSearchCase& c) {
    TSearchData& d = c.Data;
    const std::vector<uint8_t>& opcodes = d.PtrOpcodes;
    if (d.PtrForm == TPtrForm::HiLo) {
        // Words start at multiples of 4 from the start of the file, where the HiLo form looks for
        // instructions, wherever the block will lie.
        for (size_t at = 0; at < c.File.size(); at += 4) {
            // Three registers only, so that a lui often meets an instruction that reads the same
            // register, or another lui that ends its search.
            const uint32_t reg = bytes.Below(3);
            const uint32_t immediate = bytes.Below(4) == 0 ? bytes.Byte() : bytes.Below(6);
            const uint32_t pick = bytes.Below(5);
            const uint32_t word = pick == 0   ? static_cast<uint32_t>(bytes.Wide())
                                  : pick == 1 ? mips::Encode(mips::kLui, 0, reg, immediate)
                                  : pick == 2
                                      ? mips::Encode(mips::kOri, reg, bytes.Below(3), immediate)
                                      : mips::Encode(mips::kAddiu, reg, bytes.Below(3), immediate);
            PutWord(c.File, static_cast<int64_t>(at), word, d.Motorola);
        }
        return;
    }
    uint8_t operands[3];
    for (uint8_t& operand : operands)
        operand = static_cast<uint8_t>(bytes.Below(8));
    const uint32_t opcodeShare = bytes.Below(5); // of 4: 4 and above, nothing but opcodes
    for (uint8_t& byte : c.File)
        byte = bytes.Below(4) < opcodeShare
                   ? opcodes[bytes.Below(static_cast<uint32_t>(opcodes.size()))]
                   : operands[bytes.Below(3)];
}

// `at` is the file offset of the scanned part: the operand, the low operand of a pair, or the lui.
void PlantCode(TCaseBytes& bytes, TSearchCase& c, int64_t at, uint32_t number) {
    TSearchData& d = c.Data;
    const auto fileSize = static_cast<int64_t>(c.File.size());
    const auto opcode = [&]() {
        return d.PtrOpcodes[bytes.Below(static_cast<uint32_t>(d.PtrOpcodes.size()))];
    };
    // An opcode may fall before the file and a distant part after it. Such bytes are skipped,
    // which leaves an incomplete pointer in the case.
    const auto put = [&](int64_t offset, uint8_t byte) {
        if (offset >= 0 && offset < fileSize)
            c.File[static_cast<size_t>(offset)] = byte;
    };
    switch (d.PtrForm) {
    case TPtrForm::Operand:
        put(at - 1, opcode());
        for (int32_t b = 0; b < d.PtrSize; ++b)
            put(at + (d.Motorola ? d.PtrSize - 1 - b : b), static_cast<uint8_t>(number >> (8 * b)));
        break;
    case TPtrForm::ImmediatePair: {
        put(at - 1, opcode());
        put(at, static_cast<uint8_t>(number));
        int64_t part = at;
        for (int32_t b = 1; b < d.PtrSize; ++b) {
            // Distances run two past what the window reaches: with CodeWindow 5, opcodes 1 to 5
            // bytes after the last operand can be found and those at 6 or 7 can't.
            part += bytes.Between(1, d.CodeWindow + 2);
            put(part, opcode());
            put(++part, static_cast<uint8_t>(number >> (8 * b)));
        }
        break;
    }
    default: {
        // Rounding down can put the lui up to 3 bytes before the chosen place, and so before the
        // start of the block.
        at &= ~int64_t{3};
        const uint32_t reg = bytes.Below(3);
        const bool ori = bytes.Below(2) == 0;
        // Since addiu subtracts when its low half is 0x8000 or more, the high half is rounded up
        // to make up for it. 0x8001FFF0 is split into 0x8002 and 0xFFF0, but for ori into 0x8001
        // and 0xFFF0.
        const uint32_t high = ori ? number >> 16 : (number + 0x8000) >> 16;
        PutWord(c.File, at, mips::Encode(mips::kLui, 0, reg, high), d.Motorola);
        // The farthest choice is one instruction beyond the window. A second instruction that
        // would not fit in the file is left out, and the lui then stands alone.
        const int64_t low = at + 4 * bytes.Between(1, d.CodeWindow + 1);
        if (low + 4 <= fileSize)
            PutWord(c.File, low,
                    mips::Encode(ori ? mips::kOri : mips::kAddiu, reg, bytes.Below(3), number),
                    d.Motorola);
        break;
    }
    }
}

void MakeCode(TCaseBytes& bytes, TSearchCase& c) {
    TSearchData& d = c.Data;
    // HiLo makes a full 32-bit number, hence 4. A pair gets at least two operands, while a single
    // operand may have any width from 1 to 4.
    d.PtrSize = d.PtrForm == TPtrForm::HiLo            ? 4
                : d.PtrForm == TPtrForm::ImmediatePair ? bytes.Between(2, 3)
                                                       : bytes.Between(1, 4);
    if (bytes.Below(3) == 0)
        d.PtrStep = 0;
    const int32_t step = d.PtrStep <= 0 ? 1 : d.PtrStep;
    if (int64_t{step} + d.PtrInterval < 1)
        d.PtrInterval = 0;
    d.CodeWindow = bytes.Between(1, d.PtrForm == TPtrForm::HiLo ? 10 : 20);
    static constexpr uint8_t kOpcodes[] = {0xA9, 0xA2, 0xA0, 0x21, 0x00, 0x01, 0x02, 0x03};
    // The same opcode may be drawn twice. Four of the choices, 0x00 to 0x03, are also possible
    // operand values in FillCode, so an operand can pass for an opcode.
    d.PtrOpcodes.resize(bytes.Between(1, 3));
    for (uint8_t& opcode : d.PtrOpcodes)
        opcode = kOpcodes[bytes.Below(8)];
    const auto block = static_cast<int64_t>(c.Ptr.size());
    const int64_t fileSize = block + bytes.Between(1, 64);
    c.File.resize(static_cast<size_t>(fileSize));
    FillCode(bytes, c);
    c.PtrAt = bytes.Between(0, static_cast<int32_t>(fileSize - block));
    d.PtrBlockOffset = c.PtrAt;
    const uint32_t mask = MaskOfWidth(static_cast<unsigned>(d.PtrSize));
    // The number of positions at which the scanned part still fits in the block. It can be zero or
    // negative for a short block, and then nothing is planted.
    const int64_t room = block - ScannedWidth(d) + 1;
    const uint32_t count = room > 0 ? bytes.Below(static_cast<uint32_t>(room / 3 + 2)) : 0;
    for (uint32_t k = 0; k < count; ++k) {
        const std::optional<uint32_t> address =
            AddressOf(d, bytes.Between(0, std::max(d.TextBlockSize, 0)));
        if (!address)
            continue;
        const uint32_t number = ((*address - d.PtrReference) >> d.PtrShift) & mask;
        PlantCode(bytes, c, c.PtrAt + bytes.Below(static_cast<uint32_t>(room)), number);
    }
}

// For a table of whole pointers. Entries go at any byte of the block, whatever PtrStep is, so some
// lie where a scan never looks.
void PlantShifted(TCaseBytes& bytes, TSearchCase& c, bool relative) {
    TSearchData& d = c.Data;
    const auto block = static_cast<int64_t>(c.Ptr.size());
    // Keeps the unsigned range for `at` below from wrapping when not even one pointer fits.
    if (block < d.PtrSize)
        return;
    const uint32_t mask = MaskOfWidth(static_cast<unsigned>(d.PtrSize));
    const uint32_t count = bytes.Below(static_cast<uint32_t>(block / 2 + 1));
    for (uint32_t k = 0; k < count; ++k) {
        const std::optional<uint32_t> address =
            AddressOf(d, bytes.Between(0, std::max(d.TextBlockSize, 0)));
        const uint32_t at = bytes.Below(static_cast<uint32_t>(block - d.PtrSize + 1));
        // Stays 0 for absolute pointers, so that one formula serves both kinds. A relative entry
        // at address 0x8020 pointing to 0x8100 holds 0xE0 when reference and shift are 0.
        std::optional<uint32_t> own = 0;
        if (relative)
            own = MapAddress(d.AddressMapping, static_cast<uint64_t>(d.PtrBlockOffset) + at);
        if (!address || !own)
            continue;
        WriteNumber(c.Ptr, at, ((*address - *own - d.PtrReference) >> d.PtrShift) & mask, d);
    }
}

} // namespace

TSearchCase MakeFormSearchCase(TCaseBytes& bytes, TPtrForm form) {
    TSearchCase c;
    if (bytes.Below(3) == 0) {
        static constexpr TAddressMap kMaps[] = {TAddressMap::LoROM, TAddressMap::HiROM,
                                                TAddressMap::GameBoy, TAddressMap::Banked};
        c = MakeMappedSearchCase(bytes, MakeAddressMapping(bytes, kMaps[bytes.Below(4)]));
    } else {
        c = MakeSearchCase(bytes);
    }
    // Set only now, because either branch above replaces the whole case.
    c.Data.PtrForm = form;
    c.Data.PtrShift = bytes.Between(0, 3);
    // Near the text's own offsets, so that relative numbers stay small.
    if (form == TPtrForm::Relative && bytes.Below(2) == 0)
        c.Data.PtrReference = static_cast<uint32_t>(bytes.Between(-16, 16));
    switch (form) {
    case TPtrForm::Split:
        MakeSplit(bytes, c);
        break;
    case TPtrForm::Relative:
        PlantShifted(bytes, c, true);
        break;
    case TPtrForm::ImmediatePair:
    case TPtrForm::Operand:
    case TPtrForm::HiLo:
        MakeCode(bytes, c);
        break;
    default:
        PlantShifted(bytes, c, false);
        break;
    }
    return c;
}
