/*
 * Builds pointers held in code by trying each combination of their parts, one scanned position at
 * a time. EachCombination hands what it builds to a callback, and the two public functions differ
 * only in that callback: one looks for a given number at one position, the other gathers the
 * numbers that a run keeps over the whole block. The scanned part has to lie in the pointer block,
 * while opcodes and the later parts may lie elsewhere in the file. Nearer parts are tried first,
 * and both callbacks rely on that order.
 */
#include "tests/support/CodeFormsLiteral.h"

#include <algorithm>
#include <functional>

namespace {

using TEach = std::function<void(const TCodePointer&)>;

// An offset outside the file is simply no opcode, so a scanned part at file offset 0, whose opcode
// would be at -1, is refused here without a read.
bool OpcodeAt(const TCodeArea& area, const TCodeFormat& format, int64_t offset) {
    return offset >= 0 && offset < area.FileSize && format.Opcodes[area.File[offset]];
}

// Does no bounds check: the caller makes sure that four bytes are there. Bytes 34 12 08 3C give
// 0x3C081234, or 0x3412083C with `motorola`.
uint32_t Word(const TCodeArea& area, int64_t offset, bool motorola) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t byte = area.File[offset + (motorola ? k : 3 - k)];
        word = word << 8 | byte;
    }
    return word;
}

// Every combination of parts whose scanned part is at `position`, in order.
void EachCombination(const TCodeArea& area, const TCodeFormat& format, int64_t position,
                     const TEach& each) {
    const int64_t at = area.BlockOffset + position;
    const int64_t window = format.CodeWindow;
    switch (format.Form) {
    case TCodeForm::Operand: {
        // All of the operand must fit in the block, but its opcode may be the byte just before the
        // block.
        if (position + format.PtrSize > area.BlockSize || !OpcodeAt(area, format, at - 1))
            return;
        uint32_t value = 0;
        for (int k = 0; k < format.PtrSize; ++k) {
            const uint32_t byte = area.File[at + k];
            value = format.Motorola ? value << 8 | byte : value | byte << (8 * k);
        }
        each({position, value, -1, -1});
        return;
    }
    case TCodeForm::ImmediatePair: {
        if (!OpcodeAt(area, format, at - 1))
            return;
        const uint32_t low = area.File[at];
        if (format.PtrSize == 1) {
            each({position, low, -1, -1});
            return;
        }
        // `h` is the opcode before the high operand. With a window of 3 and the low operand at
        // 100, it is looked for at 101 to 103.
        for (int64_t h = at + 1; h <= at + window; ++h) {
            if (h + 1 >= area.FileSize || !OpcodeAt(area, format, h))
                continue;
            const uint32_t high = area.File[h + 1];
            if (format.PtrSize == 2) {
                each({position, low | high << 8, h + 1, -1});
                continue;
            }
            // The bank's window is counted anew from the high operand at h + 1, not from the low
            // one.
            for (int64_t b = h + 2; b <= h + 1 + window; ++b) {
                if (b + 1 >= area.FileSize || !OpcodeAt(area, format, b))
                    continue;
                const uint32_t bank = area.File[b + 1];
                each({position, low | high << 8 | bank << 16, h + 1, b + 1});
            }
        }
        return;
    }
    case TCodeForm::HiLo: {
        // Alignment is that of the file offset, not of the position in the block, which may itself
        // start off a multiple of 4.
        if (at % 4 != 0 || position + 4 > area.BlockSize)
            return;
        const uint32_t lui = Word(area, at, format.Motorola);
        if (lui >> 26 != 0x0F || ((lui >> 21) & 31) != 0)
            return;
        const uint32_t reg = (lui >> 16) & 31;
        for (int64_t k = 1; k <= window; ++k) {
            const int64_t next = at + 4 * k;
            if (next + 4 > area.FileSize)
                return;
            const uint32_t word = Word(area, next, format.Motorola);
            const uint32_t opcode = word >> 26;
            // Another lui to the same register replaces the high half, so no later instruction can
            // pair with this one.
            if (opcode == 0x0F && ((word >> 21) & 31) == 0 && ((word >> 16) & 31) == reg)
                return;
            if (((word >> 21) & 31) != reg)
                continue;
            const uint32_t high = (lui & 0xFFFF) << 16;
            const uint32_t lowHalf = word & 0xFFFF;
            if (opcode == 0x09) {
                // addiu sign-extends its immediate, so a low half from 0x8000 up lowers the sum:
                // lui 0x8002 with 0xFFF0 makes 0x8001FFF0. ori below takes the same bits unsigned.
                const uint32_t extended = lowHalf >= 0x8000 ? lowHalf | 0xFFFF0000u : lowHalf;
                each({position, high + extended, next, -1});
            } else if (opcode == 0x0D) {
                each({position, high | lowHalf, next, -1});
            }
        }
        return;
    }
    }
}

uint32_t MaskOf(uint8_t size) {
    // Shifting a 32-bit number by 32 bits is undefined in C++, so width 4 has its own case.
    return size >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * size)) - 1;
}

} // namespace

bool LiteralCodePointerAt(const TCodeArea& area, const TCodeFormat& format, int64_t position,
                          uint32_t value, TCodePointer* parts) {
    if (position < 0 || position >= area.BlockSize)
        return false;
    value &= MaskOf(format.PtrSize);
    bool found = false;
    EachCombination(area, format, position, [&](const TCodePointer& pointer) {
        // The callback can't end the enumeration, so `found` makes it pass over whatever follows
        // the first match.
        if (found || pointer.Value != value)
            return;
        found = true;
        if (parts)
            *parts = pointer;
    });
    return found;
}

std::vector<TCodePointer> LiteralFindCodePointers(const TCodeArea& area, const TCodeFormat& format,
                                                  TValueRun run) {
    std::vector<TCodePointer> all;
    const uint32_t mask = MaskOf(format.PtrSize);
    for (int64_t position = 0; position < area.BlockSize; ++position) {
        std::vector<uint32_t> seen;
        EachCombination(area, format, position, [&](const TCodePointer& pointer) {
            // Subtracting under the mask lets a run wrap past zero. With 2-byte numbers, Base
            // 0xFFF0 and Limit 0x20, the value 0x0005 gives 0x15 and is kept.
            if (((pointer.Value - run.Base) & mask) > run.Limit ||
                !run.KeepsLowByte(static_cast<uint8_t>(pointer.Value)))
                return;
            if (std::find(seen.begin(), seen.end(), pointer.Value) != seen.end())
                return;
            seen.push_back(pointer.Value);
            all.push_back(pointer);
        });
    }
    return all;
}
