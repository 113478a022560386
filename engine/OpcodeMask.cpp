/*
 * Marks, 64 bytes to a word, which bytes of a block belong to an opcode set and which of those
 * have a byte of a second set after them. The constructors turn each set into lookup tables once.
 * Fill then picks a routine by the number of opcodes and the kind of operand set, so that the
 * inner loops carry no such choice. Without AVX2, or for an empty set, it goes word by word
 * through Mask64 and tests operands only behind the opcodes found.
 */
#include "engine/OpcodeMask.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_OPCODES_AVX2 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

TByteBits BitsOf(const std::array<bool, 256>& set) {
    TByteBits bits{};
    // Made for every batch of a search: eight values at a time, most of
    // them none.
    for (int from = 0; from < 256; from += 8) {
        // Eight bools read as one number are zero just when all eight are false. The memcpy makes
        // no demand on the array's alignment.
        uint64_t eight;
        std::memcpy(&eight, set.data() + from, sizeof eight);
        if (eight == 0)
            continue;
        for (int b = from; b < from + 8; ++b)
            if (set[b])
                bits[b >> 6] |= uint64_t{1} << (b & 63);
    }
    return bits;
}

#ifdef VORLIX_OPCODES_AVX2

bool HasAvx2() {
    // The processor is asked on the first call only; the static keeps the answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// How the vector routines test 32 bytes at once: against up to four
// opcodes, each held in every byte of a register, or by the nibble rows of
// a TByteClass, looked up 16 entries at a time by shuffles, the byte's top
// bit (the high nibble's half) choosing between the two rows.
struct TAvx2Sets {
    __m256i Each[4];
    __m256i OpcodeRows[2];
    __m256i OperandRows[2];
    // Read by the Aligned test alone: a byte is in the set when its bits under OperandMask equal
    // OperandRemainder.
    __m256i OperandMask, OperandRemainder;
    __m256i BitOf;
    __m256i Nibble;
};

// A lane becomes 0xFF when its byte is in the set. For 0xA9 the low nibble 9 picks entry 9, the
// set top bit picks rows[1], and the high nibble 10 picks bit 2 (10 % 8), the bit that TByteClass
// sets for that value.
__attribute__((target("avx2"))) inline __m256i InRows(__m256i bytes, const __m256i (&rows)[2],
                                                      const TAvx2Sets& sets) {
    // The shuffle gives 0 for an index with its top bit set, so bytes from 0x80 up must be cut to
    // their nibble first.
    const __m256i low = _mm256_and_si256(bytes, sets.Nibble);
    // The shift works on 16-bit lanes and brings in bits of the neighbouring byte; the mask drops
    // them.
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), sets.Nibble);
    const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(rows[0], low),
                                           _mm256_shuffle_epi8(rows[1], low), bytes);
    const __m256i bit = _mm256_shuffle_epi8(sets.BitOf, high);
    return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
}

// Count 1 to 4: that many opcodes compared; 0: the opcodes' rows.
template <int Count>
__attribute__((target("avx2"))) inline __m256i Opcodes32(const uint8_t* from,
                                                         const TAvx2Sets& sets) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    if constexpr (Count == 0) {
        return InRows(bytes, sets.OpcodeRows, sets);
    } else {
        __m256i any = _mm256_cmpeq_epi8(bytes, sets.Each[0]);
        for (int k = 1; k < Count; ++k)
            any = _mm256_or_si256(any, _mm256_cmpeq_epi8(bytes, sets.Each[k]));
        return any;
    }
}

__attribute__((target("avx2"))) inline uint64_t Bits64(__m256i low, __m256i high) {
    // Each half passes through uint32_t because movemask returns an int: with byte 31 set,
    // widening it directly would extend the sign over the upper 32 bits.
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// How an operand is tested: All needs no look at it, Aligned takes a mask and a comparison, Rows
// the nibble lookup.
enum class TFollow { All, Aligned, Rows };

template <TFollow Follow>
__attribute__((target("avx2"))) inline __m256i Operands32(const uint8_t* from,
                                                          const TAvx2Sets& sets) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    if constexpr (Follow == TFollow::Aligned)
        return _mm256_cmpeq_epi8(_mm256_and_si256(bytes, sets.OperandMask), sets.OperandRemainder);
    else
        return InRows(bytes, sets.OperandRows, sets);
}

template <int Count, TFollow Follow>
__attribute__((target("avx2"))) void FillAvx2(const uint8_t* at, size_t words, uint64_t* masks,
                                              uint64_t* follows, const TAvx2Sets& sets,
                                              int offset) {
    for (size_t i = 0; i < words; ++i, at += 64) {
        const __m256i low = Opcodes32<Count>(at, sets);
        const __m256i high = Opcodes32<Count>(at + 32, sets);
        masks[i] = Bits64(low, high);
        if constexpr (Follow != TFollow::All) {
            // Loading from one byte plus `offset` further on puts each opcode's operand in the
            // opcode's own lane, so a plain AND joins the two tests.
            const uint8_t* operand = at + 1 + offset;
            follows[i] = Bits64(_mm256_and_si256(low, Operands32<Follow>(operand, sets)),
                                _mm256_and_si256(high, Operands32<Follow>(operand + 32, sets)));
        } else {
            follows[i] = masks[i];
        }
    }
}

__attribute__((target("avx2"))) inline __m256i Rows256(const uint8_t (&row)[16]) {
    // The load needs the 16-byte alignment that rows_ is declared with. Both halves get the same
    // row since the shuffle looks up each 128-bit half by itself.
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(row)));
}

template <int Count>
__attribute__((target("avx2"))) void FillAvx2Sets(const uint8_t* at, size_t words, uint64_t* masks,
                                                  uint64_t* follows, const uint8_t* list,
                                                  const TByteClass& opcodes,
                                                  const TByteClass& operands, int offset) {
    TAvx2Sets sets;
    for (int k = 0; k < 4; ++k)
        sets.Each[k] = _mm256_set1_epi8(static_cast<char>(list[k]));
    for (int half = 0; half < 2; ++half) {
        sets.OpcodeRows[half] = Rows256(opcodes.Rows()[half]);
        sets.OperandRows[half] = Rows256(operands.Rows()[half]);
    }
    // Entry h holds 1 << (h % 8), so the pattern repeats after 8 entries for the high nibbles and
    // after 16 for the register's other half; -128 is 0x80 as a signed char.
    sets.BitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2,
                                  4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    sets.Nibble = _mm256_set1_epi8(0x0F);
    sets.OperandMask = _mm256_set1_epi8(static_cast<char>(operands.Mask()));
    sets.OperandRemainder = _mm256_set1_epi8(static_cast<char>(operands.Remainder()));
    // All comes before Aligned because a set of every byte answers true to both.
    if (operands.All())
        FillAvx2<Count, TFollow::All>(at, words, masks, follows, sets, offset);
    else if (operands.Aligned())
        FillAvx2<Count, TFollow::Aligned>(at, words, masks, follows, sets, offset);
    else
        FillAvx2<Count, TFollow::Rows>(at, words, masks, follows, sets, offset);
}

#endif

} // namespace

TByteClass::TByteClass(const TByteBits& bits) : bits_(bits) {
    if ((bits[0] & bits[1] & bits[2] & bits[3]) == ~uint64_t{0}) {
        // mask_ and remainder_ stay 0 here, which is what makes All() true.
        aligned_ = true;
        std::memset(rows_, 0xFF, sizeof rows_);
        return;
    }
    // Made for every batch of a search: a pass over the set bits alone.
    int count = 0;
    int first = -1;
    unsigned differ = 0;
    for (unsigned w = 0; w < 4; ++w)
        for (uint64_t rest = bits[w]; rest != 0; rest &= rest - 1) {
            const unsigned b = w * 64 + static_cast<unsigned>(__builtin_ctzll(rest));
            // This layout and the lookup in InRows must change together: 0xA9 sets bit 2 of
            // rows_[1][9].
            rows_[b >> 7][b & 15] |= static_cast<uint8_t>(1u << ((b >> 4) & 7));
            if (first < 0)
                first = static_cast<int>(b);
            differ |= b ^ static_cast<unsigned>(first);
            ++count;
        }
    // The bits where the members differ are free; the set is aligned when
    // it holds every byte that agrees with its first on the others.
    mask_ = static_cast<uint8_t>(~differ);
    remainder_ = static_cast<uint8_t>(first & mask_);
    aligned_ = count > 0 && count == 256 >> __builtin_popcount(mask_);
}

TOpcodeMask::TOpcodeMask(const std::array<bool, 256>& opcodes, TScanPath path)
    : opcodes_(opcodes), class_(BitsOf(opcodes)) {
    // opcodes_ is a reference, so the caller's array must outlive this object and stay unchanged:
    // list_ and class_ are taken from it once.
    const TByteBits& bits = class_.Bits();
    for (unsigned w = 0; w < 4; ++w)
        for (uint64_t rest = bits[w]; rest != 0; rest &= rest - 1) {
            if (count_ < 4)
                list_[count_] = static_cast<uint8_t>(w * 64 + __builtin_ctzll(rest));
            // Counting goes on past the four listed, since Mask64 and Fill take a count above 4 to
            // mean that list_ is incomplete.
            ++count_;
        }
    // Comparing with a repeated opcode changes nothing, whereas a slot left at 0 would mark zero
    // bytes as opcodes.
    for (int k = count_; k < 4; ++k)
        list_[k] = list_[0];
#ifdef VORLIX_OPCODES_AVX2
    avx2_ = path == TScanPath::Best && HasAvx2();
#else
    (void)path;
#endif
}

uint64_t TOpcodeMask::Mask64(const uint8_t* at) const {
    // An empty set leaves list_ all zero, so it must be answered before the comparisons below.
    if (count_ == 0)
        return 0;
#if defined(__SSE2__)
    if (count_ <= 4) {
        uint64_t mask = 0;
        const __m128i each[4] = {
            _mm_set1_epi8(static_cast<char>(list_[0])), _mm_set1_epi8(static_cast<char>(list_[1])),
            _mm_set1_epi8(static_cast<char>(list_[2])), _mm_set1_epi8(static_cast<char>(list_[3]))};
        for (int chunk = 0; chunk < 4; ++chunk) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * chunk));
            const __m128i any = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, each[0]), _mm_cmpeq_epi8(bytes, each[1])),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, each[2]), _mm_cmpeq_epi8(bytes, each[3])));
            mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(any))} << (16 * chunk);
        }
        return mask;
    }
#endif
    // Sets of more than four opcodes, and builds without SSE2, look up one byte at a time.
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        mask |= uint64_t{opcodes_[at[k]]} << k;
    return mask;
}

void TOpcodeMask::Fill(const uint8_t* at, size_t words, uint64_t* masks, uint64_t* follows,
                       const TByteClass& operands, int offset) const {
#ifdef VORLIX_OPCODES_AVX2
    // An empty set goes to the loop below, where Mask64 gives 0 without reading the bytes.
    if (avx2_ && count_ > 0) {
        switch (count_) {
        case 1:
            FillAvx2Sets<1>(at, words, masks, follows, list_, class_, operands, offset);
            return;
        case 2:
            FillAvx2Sets<2>(at, words, masks, follows, list_, class_, operands, offset);
            return;
        case 3:
            FillAvx2Sets<3>(at, words, masks, follows, list_, class_, operands, offset);
            return;
        case 4:
            FillAvx2Sets<4>(at, words, masks, follows, list_, class_, operands, offset);
            return;
        default:
            // Count 0 stands for five or more opcodes, found through the rows of class_.
            FillAvx2Sets<0>(at, words, masks, follows, list_, class_, operands, offset);
            return;
        }
    }
#endif
    const bool all = operands.All();
    for (size_t i = 0; i < words; ++i) {
        const uint8_t* word = at + 64 * i;
        masks[i] = Mask64(word);
        follows[i] = masks[i];
        if (all)
            continue;
        // Walks a copy of the opcode bits while clearing those in follows[i] whose operand fails.
        // For k = 63 the operand already lies in the next word's bytes.
        for (uint64_t bits = masks[i]; bits != 0; bits &= bits - 1) {
            const int k = __builtin_ctzll(bits);
            if (!operands.Has(word[k + 1 + offset]))
                follows[i] &= ~(uint64_t{1} << k);
        }
    }
}
