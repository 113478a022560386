#pragma once

#include "engine/PointerScan.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Which bytes of code are opcodes of a set, one bit per byte, and which of
// those an operand byte of another set follows: the part of the code
// forms' pass that reads every byte of the block. It runs in AVX2 registers
// where the processor has them (chosen at run time), else in SSE2 or plain
// C++; every path gives the same bits.

// A set of byte values: bit b % 64 of word b / 64 for value b.
using TByteBits = std::array<uint64_t, 4>;

// A set of byte values as the vector routines look it up: by a byte's low
// nibble, a bit per high nibble, bit h % 8 of the first row for h below 8
// and of the second for the others; and, where the set is every byte b
// with b & Mask equal to Remainder (the low bytes of aligned string
// starts, or every byte), those two.
class TByteClass final {
public:
    explicit TByteClass(const TByteBits& bits);
    bool Has(uint8_t b) const { return (bits_[b >> 6] >> (b & 63)) & 1; }
    const TByteBits& Bits() const { return bits_; }
    bool All() const { return aligned_ && mask_ == 0; }
    bool Aligned() const { return aligned_; }
    uint8_t Mask() const { return mask_; }
    uint8_t Remainder() const { return remainder_; }
    const uint8_t (&Rows() const)[2][16] { return rows_; }

private:
    TByteBits bits_;
    bool aligned_ = false;
    uint8_t mask_ = 0;
    uint8_t remainder_ = 0;
    alignas(16) uint8_t rows_[2][16] = {};
};

class TOpcodeMask final {
public:
    // `opcodes[b]`: byte value b is an opcode. `path` Portable keeps to the
    // paths without AVX2, for the tests to compare with the best one.
    TOpcodeMask(const std::array<bool, 256>& opcodes, TScanPath path);

    bool Has(uint8_t b) const { return opcodes_[b]; }

    // Bit k for at[k], k from 0 to 63; reads those 64 bytes.
    uint64_t Mask64(const uint8_t* at) const;

    // For i below `words`: masks[i] = Mask64(at + 64 * i), and follows[i]
    // the bits k of it for which at[64 * i + k + 1 + offset] is one of
    // `operands`. Reads the bytes up to at[64 * words + offset]; offset 0 to 3.
    void Fill(const uint8_t* at, size_t words, uint64_t* masks, uint64_t* follows,
              const TByteClass& operands, int offset) const;

private:
    const std::array<bool, 256>& opcodes_;
    uint8_t list_[4] = {}; // the first four opcodes, the first again past the set's own
    int count_ = 0;
    bool avx2_ = false;
    TByteClass class_;
};
