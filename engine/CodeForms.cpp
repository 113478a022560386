#include "engine/CodeForms.h"

#include "engine/OpcodeMask.h"
#include "engine/PointerScan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool ParseOpcodes(const std::string& text, TOpcodeSet& opcodes) {
    TOpcodeSet parsed{};
    bool any = false;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
            continue;
        }
        unsigned value = 0;
        size_t digits = 0;
        for (; at < text.size() && text[at] != ' ' && text[at] != '\t'; ++at, ++digits) {
            const char c = text[at];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            value = value * 16 + digit;
        }
        if (digits > 2)
            return false;
        parsed[value] = true;
        any = true;
    }
    if (!any)
        return false;
    opcodes = parsed;
    return true;
}

namespace {

uint64_t Load64(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// A set of byte values, as four words.
struct TByteSet {
    uint64_t Words[4] = {};
    void Add(uint8_t b) { Words[b >> 6] |= uint64_t{1} << (b & 63); }
    void Remove(uint8_t b) { Words[b >> 6] &= ~(uint64_t{1} << (b & 63)); }
    bool Has(uint8_t b) const { return (Words[b >> 6] >> (b & 63)) & 1; }
    template <class TEach>
    void ForEach(TEach&& each) const {
        for (unsigned w = 0; w < 4; ++w)
            for (uint64_t bits = Words[w]; bits != 0; bits &= bits - 1)
                each(static_cast<uint8_t>(w * 64 + static_cast<unsigned>(std::countr_zero(bits))));
    }
};

// Calls each(at, window, known) for every file offset `at` from `first` to
// `end` - 1 whose byte before is an opcode and whose byte at + offset is one
// of `operands`; first >= 1. Where `known`, bit i of `window` says whether
// the byte at at + 1 + i is an opcode, for i up to 61, all of them in the
// file with a byte after. Where the 64 bytes from at - 1 on are all
// opcodes and one of them is followed so, asks skip(at) first: the offsets
// from at up to what it answers (at itself: none) are passed over.
template <class TEach, class TSkip>
void EachAfterOpcode(const TCodeArea& area, const TOpcodeMask& opcodes, const TByteClass& operands,
                     int offset, int64_t first, int64_t end, TEach&& each, TSkip&& skip) {
    // The masks of a stretch at a time, so that the vector routine is
    // called once for many words and a skip wastes at most one stretch.
    constexpr int64_t kStretch = 64;
    uint64_t masks[kStretch];
    uint64_t follows[kStretch];
    int64_t at = first;
    while (at + 63 < end && at + 63 <= area.FileSize) {
        // Word i covers the bytes from at - 1 + 64 i on, those the loop
        // below takes, and its operands' bytes up to at + 64 (i + 1) +
        // offset - 1, all within the file.
        const int64_t words =
            std::min({kStretch, (area.FileSize - at - offset) / 64, (end - at - 64) / 64 + 1});
        if (words <= 0)
            break;
        opcodes.Fill(area.File + at - 1, static_cast<size_t>(words), masks, follows, operands,
                     offset);
        // Most words of code have no operand to look at (a run of opcodes
        // neither, when its byte is no operand wanted): the words that have
        // one are found as bits, without a branch per word.
        uint64_t having = 0;
        for (int64_t i = 0; i < words; ++i)
            having |= uint64_t{follows[i] != 0} << i;
        const int64_t stretch = at;
        bool skipped = false;
        for (; having != 0; having &= having - 1) {
            const int i = std::countr_zero(having);
            at = stretch + 64 * i;
            const uint64_t current = masks[i];
            if (current == ~uint64_t{0}) {
                const int64_t to = skip(at);
                if (to > at) {
                    at = to;
                    skipped = true;
                    break;
                }
            }
            const bool ahead = at + 128 <= area.FileSize;
            const uint64_t next = i + 1 < words ? masks[i + 1]
                                  : ahead       ? opcodes.Mask64(area.File + at + 63)
                                                : 0;
            for (uint64_t mask = follows[i]; mask != 0; mask &= mask - 1) {
                const int k = std::countr_zero(mask);
                // The opcode at at + k + 1 is bit k + 2 of current and next.
                const int shift = k + 2;
                const uint64_t window =
                    shift < 64 ? current >> shift | next << (64 - shift) : next >> (shift - 64);
                each(at + k, window, ahead);
            }
        }
        if (!skipped)
            at = stretch + 64 * words;
    }
    for (; at < end; ++at)
        if (opcodes.Has(area.File[at - 1]) && operands.Has(area.File[at + offset]))
            each(at, uint64_t{0}, false);
}

template <class TEach>
void EachAfterOpcode(const TCodeArea& area, const TOpcodeMask& opcodes, const TByteClass& operands,
                     int offset, int64_t first, int64_t end, TEach&& each) {
    EachAfterOpcode(area, opcodes, operands, offset, first, end, each,
                    [](int64_t at) { return at; });
}

struct TScan {
    const TCodeArea& Area;
    const TCodeFormat& Format;
    TValueRun Run;
    uint32_t Mask;
    std::vector<TCodePointer>& Found;
    const TOpcodeMask& Opcodes;
    const TByteClass& LowBytes; // Run's
    // Kept pointers gather here and join Found 64 at a time, so
    // that keeping one is a store, where a push onto the list was a call.
    static constexpr size_t kPending = 64;
    TCodePointer Pending[kPending]{};
    size_t PendingCount = 0;

    void Keep(const TCodePointer& pointer) {
        Pending[PendingCount++] = pointer;
        if (PendingCount == kPending)
            Flush();
    }
    void Flush() {
        Found.insert(Found.end(), Pending, Pending + PendingCount);
        PendingCount = 0;
    }
    size_t KeptCount() const { return Found.size() + PendingCount; }

    bool Keeps(uint32_t value) const {
        return ((value - Run.Base) & Mask) <= Run.Limit &&
               Run.KeepsLowByte(static_cast<uint8_t>(value));
    }
    bool IsOpcode(int64_t fileOffset) const { return Format.Opcodes[Area.File[fileOffset]]; }
    // The last file offset an opcode may have with its operand in the file.
    int64_t LastOpcode() const { return Area.FileSize - 2; }

    void Operand();
    void ImmediatePair();
    void ImmediatePairIn(int64_t first, int64_t end);
    int64_t RunInsideEnd(int64_t at, int64_t end) const;
    void FewAt(int64_t low, uint64_t known, uint64_t highBits);
    void PairsAt(int64_t low, const TByteSet& highs);
    void TriplesAt(int64_t low, const TByteSet& highs);
    int64_t NearestOperand(int64_t from, int64_t to, uint8_t value) const;
    void HiLo();
    void PairLui(int64_t at, uint32_t lui, std::vector<uint32_t>& kept);
};

void TScan::Operand() {
    const int64_t width = Format.PtrSize;
    const int64_t first = std::max<int64_t>(Area.BlockOffset, 1);
    const int64_t end = Area.BlockOffset + Area.BlockSize - width + 1;
    EachAfterOpcode(Area, Opcodes, LowBytes, Format.Motorola ? Format.PtrSize - 1 : 0, first, end,
                    [&](int64_t at, uint64_t, bool) {
                        uint32_t value = StoredNumber(Area.File + at, Format.PtrSize);
                        if (Format.Motorola)
                            value = ReverseBytes(value, Format.PtrSize);
                        if (Keeps(value))
                            Keep({at - Area.BlockOffset, value, -1, -1});
                    });
}

// The first operand at or after `from` and at most `to` (file offsets of the
// operands) that follows an opcode and holds `value`; -1 when none does.
int64_t TScan::NearestOperand(int64_t from, int64_t to, uint8_t value) const {
    for (int64_t at = from; at <= to; ++at)
        if (Area.File[at] == value && IsOpcode(at - 1))
            return at;
    return -1;
}

void TScan::PairsAt(int64_t low, const TByteSet& highs) {
    const uint32_t lowByte = Area.File[low];
    const int64_t window = Format.CodeWindow;
    highs.ForEach([&](uint8_t high) {
        const uint32_t value = lowByte | uint32_t{high} << 8;
        if (Keeps(value))
            Keep({low - Area.BlockOffset, value, NearestOperand(low + 2, low + window + 1, high),
                  -1});
    });
}

// The high candidates' bank operands follow some high operand by at most the
// window: for one high value, those after its nearest and within the window
// of its farthest, each of them after some high operand of that value.
void TScan::TriplesAt(int64_t low, const TByteSet& highs) {
    const uint32_t lowByte = Area.File[low];
    const int64_t window = Format.CodeWindow;
    const int64_t lastHigh = std::min(low + window + 1, LastOpcode() + 1);
    highs.ForEach([&](uint8_t high) {
        int64_t nearest = -1;
        int64_t farthest = -1;
        for (int64_t at = low + 2; at <= lastHigh; ++at)
            if (Area.File[at] == high && IsOpcode(at - 1)) {
                if (nearest < 0)
                    nearest = at;
                farthest = at;
            }
        TByteSet banks;
        const int64_t lastBank = std::min(farthest + window + 1, LastOpcode() + 1);
        for (int64_t at = nearest + 2; at <= lastBank; ++at) {
            const uint8_t bank = Area.File[at];
            if (!IsOpcode(at - 1) || banks.Has(bank))
                continue;
            banks.Add(bank);
            const uint32_t value = lowByte | uint32_t{high} << 8 | uint32_t{bank} << 16;
            if (!Keeps(value))
                continue;
            // The nearest high operand that this bank operand follows within
            // the window; one exists, the bank lying within the farthest's.
            const int64_t highAt = NearestOperand(std::max(nearest, at - window - 1), at - 2, high);
            Keep({low - Area.BlockOffset, value, highAt, at});
        }
    });
}

void TScan::ImmediatePair() {
    const int64_t first = std::max<int64_t>(Area.BlockOffset, 1);
    const int64_t end = Area.BlockOffset + Area.BlockSize;
    if (first >= end)
        return;
    if (Format.PtrSize == 1) {
        EachAfterOpcode(Area, Opcodes, LowBytes, 0, first, end, [&](int64_t at, uint64_t, bool) {
            if (Keeps(Area.File[at]))
                Keep({at - Area.BlockOffset, Area.File[at], -1, -1});
        });
        return;
    }
    ImmediatePairIn(first, end);
}

// A long run of one opcode byte gives every low operand well inside it the
// same number, made of that byte alone, and the same parts one byte on from
// the last: where the run does not keep that number, its inside is passed
// over in one step, so that such a run costs what other code costs instead
// of the window's work at every byte. Asked where 64 bytes from at - 1 on
// are opcodes; answers the first low operand after the inside, or `at`.
int64_t TScan::RunInsideEnd(int64_t at, int64_t end) const {
    const uint8_t byte = Area.File[at - 1];
    const uint64_t same = uint64_t{byte} * 0x0101010101010101u;
    for (int64_t word = at - 1; word < at + 63; word += 8)
        if (Load64(Area.File + word) != same)
            return at;
    uint32_t value = uint32_t{byte} | uint32_t{byte} << 8;
    if (Format.PtrSize == 3)
        value |= uint32_t{byte} << 16;
    if (Keeps(value))
        return at;
    // Every byte a low operand reads, up to its bank operand, lies within
    // this many bytes after it; the run is looked at no farther.
    const int64_t reach = 2 * int64_t{Format.CodeWindow} + 2;
    const int64_t limit = std::min(Area.FileSize, end + reach);
    int64_t runEnd = at + 63;
    while (runEnd + 8 <= limit && Load64(Area.File + runEnd) == same)
        runEnd += 8;
    while (runEnd < limit && Area.File[runEnd] == byte)
        ++runEnd;
    constexpr int64_t kShortest = 256; // inside positions worth a step of their own
    const int64_t to = std::min(runEnd - reach, end);
    return to - at >= kShortest ? to : at;
}

// The pointers of the low operand at `low` whose window has the high
// opcodes `highBits` (bit i: at low + 1 + i) of `known`, which covers every
// bank opcode too: high operands in order and for each its bank operands
// in order, so that a number's first combination is the one kept.
void TScan::FewAt(int64_t low, uint64_t known, uint64_t highBits) {
    const uint32_t lowByte = Area.File[low];
    const int64_t window = Format.CodeWindow;
    const uint64_t windowBits = (uint64_t{1} << window) - 1;
    uint32_t seen[4 * 31];
    size_t count = 0;
    const auto add = [&](uint32_t value, int64_t highAt, int64_t bankAt) {
        if (!Keeps(value) || std::find(seen, seen + count, value) != seen + count)
            return;
        seen[count++] = value;
        Keep({low - Area.BlockOffset, value, highAt, bankAt});
    };
    for (uint64_t bits = highBits; bits != 0; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        const int64_t highAt = low + 2 + i;
        const uint32_t pair = lowByte | uint32_t{Area.File[highAt]} << 8;
        if (Format.PtrSize == 2) {
            add(pair, highAt, -1);
            continue;
        }
        // Bank opcodes at highAt + 1 to highAt + window: bits i + 2 on.
        for (uint64_t banks = (known >> (i + 2)) & windowBits; banks != 0; banks &= banks - 1) {
            const int64_t bankAt = highAt + 2 + std::countr_zero(banks);
            add(pair | uint32_t{Area.File[bankAt]} << 16, highAt, bankAt);
        }
    }
}

void TScan::ImmediatePairIn(int64_t first, int64_t end) {
    if (first >= end)
        return;
    const int64_t window = Format.CodeWindow;
    const int64_t lastOpcode = LastOpcode();
    // The high operands of one low operand's window, opcodes at+1 to
    // at+window, as counts per byte value: a low operand close after the
    // last one slides the window there, so that a run of opcodes costs a
    // constant per byte; one farther off gets its window anew from the
    // opcode mask, which in most code is all but empty.
    uint32_t counts[256] = {};
    TByteSet highs;
    int64_t held = -1; // the low operand whose window `highs` holds
    const auto add = [&](int64_t opcode) {
        if (opcode > lastOpcode || !IsOpcode(opcode))
            return;
        const uint8_t high = Area.File[opcode + 1];
        if (counts[high]++ == 0)
            highs.Add(high);
    };
    const auto remove = [&](int64_t opcode) {
        if (opcode > lastOpcode || !IsOpcode(opcode))
            return;
        const uint8_t high = Area.File[opcode + 1];
        if (--counts[high] == 0)
            highs.Remove(high);
    };
    bool none = true;      // `highs` is empty
    size_t keptLast = 1;   // pointers kept at `held`
    int64_t runStart = -1; // where the run of one byte value that ends at `held`'s reach begins
    const auto fill = [&](int64_t at, uint64_t known, bool isKnown) {
        if (!none) {
            highs.ForEach([&](uint8_t high) { counts[high] = 0; });
            highs = {};
        }
        const int64_t last = std::min(at + window, lastOpcode);
        if (isKnown && window <= 61) {
            for (uint64_t mask = known & ((uint64_t{1} << window) - 1); mask != 0; mask &= mask - 1)
                add(at + 1 + std::countr_zero(mask));
        } else if (window <= 64 && at + 65 <= Area.FileSize) {
            uint64_t mask = Opcodes.Mask64(Area.File + at + 1);
            if (window < 64)
                mask &= (uint64_t{1} << window) - 1;
            for (; mask != 0; mask &= mask - 1) {
                const int64_t opcode = at + 1 + std::countr_zero(mask);
                if (opcode <= last)
                    add(opcode);
            }
        } else {
            for (int64_t opcode = at + 1; opcode <= last; ++opcode)
                add(opcode);
        }
    };
    EachAfterOpcode(
        Area, Opcodes, LowBytes, 0, first, end,
        [&](int64_t at, uint64_t known, bool isKnown) {
            // Most code has few opcodes of the set in a window: their
            // parts are read straight from the mask, and the next low
            // operand gets its window anew.
            if (isKnown && 2 * window <= 61) {
                const uint64_t highBits = known & ((uint64_t{1} << window) - 1);
                uint64_t beyondFour = highBits;
                for (int k = 0; k < 4; ++k)
                    beyondFour &= beyondFour - 1;
                if (beyondFour == 0) {
                    FewAt(at, known, highBits);
                    held = -1;
                    return;
                }
            }
            // In a run of repeated code the window often keeps its high
            // operands: the one leaving and the one coming in are alike.
            bool changed = true;
            if (held >= 0 && at - held <= 4) {
                changed = at - held > 1 || at + window + 1 >= Area.FileSize ||
                          IsOpcode(at) != IsOpcode(at + window) ||
                          Area.File[at + 1] != Area.File[at + window + 1];
                if (changed && window > 0)
                    for (int64_t next = held + 1; next <= at; ++next) {
                        remove(next);
                        add(next + window);
                    }
            } else {
                fill(at, known, isKnown);
            }
            // A pair's number is its low byte and a high operand's value, so
            // the same low byte and window keep what they kept last time.
            bool same = !changed && window > 0 && Format.PtrSize == 2 &&
                        Area.File[at] == Area.File[held] && keptLast == 0;
            // A bank operand lies up to twice the window on: within one run
            // of a single byte value, a low operand one byte on reads what
            // the last read, one byte on.
            const int64_t reach = at + 2 * window + 2;
            if (at == held + 1 && reach < Area.FileSize) {
                if (runStart < 0 || Area.File[reach] != Area.File[reach - 1])
                    runStart = Area.File[reach] == Area.File[reach - 1] ? reach - 1 : reach;
                same = same || (keptLast == 0 && runStart <= held - 1);
            } else {
                runStart = -1;
            }
            held = at;
            none = (highs.Words[0] | highs.Words[1] | highs.Words[2] | highs.Words[3]) == 0;
            if (none || same)
                return;
            const size_t before = KeptCount();
            if (Format.PtrSize == 2)
                PairsAt(at, highs);
            else
                TriplesAt(at, highs);
            keptLast = KeptCount() - before;
        },
        [&](int64_t at) {
            const int64_t to = RunInsideEnd(at, end);
            if (to > at)
                held = -1;
            return to;
        });
}

uint32_t WordAt(const uint8_t* at, bool motorola) {
    const uint32_t word = Load32(at);
    return motorola ? __builtin_bswap32(word) : word;
}

// The words at `at` to `at` + 63 that are lui instructions, as a mask of
// their first bytes' bits. A lui's top eleven bits are 001111 00000: in the
// bytes as stored, the fourth byte 0x3C and the third's top three bits 0,
// or for Motorola the first byte 0x3C and the second's top bits 0.
uint64_t LuiMask64(const uint8_t* at, bool motorola) {
    const uint32_t mask = motorola ? 0x0000E0FFu : 0xFFE00000u;
    const uint32_t lui = motorola ? 0x0000003Cu : 0x3C000000u;
    uint64_t found = 0;
#if defined(__SSE2__)
    const __m128i masks = _mm_set1_epi32(static_cast<int>(mask));
    const __m128i luis = _mm_set1_epi32(static_cast<int>(lui));
    for (int chunk = 0; chunk < 4; ++chunk) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * chunk));
        const __m128i same = _mm_cmpeq_epi32(_mm_and_si128(words, masks), luis);
        const auto lanes = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(same)));
        for (uint32_t bits = lanes; bits != 0; bits &= bits - 1)
            found |= uint64_t{1} << (16 * chunk + 4 * std::countr_zero(bits));
    }
#else
    for (int word = 0; word < 16; ++word)
        if ((Load32(at + 4 * word) & mask) == lui)
            found |= uint64_t{1} << (4 * word);
#endif
    return found;
}

void TScan::PairLui(int64_t at, uint32_t lui, std::vector<uint32_t>& kept) {
    const int64_t window = Format.CodeWindow;
    const uint32_t reg = mips::Rt(lui);
    kept.clear();
    for (int64_t k = 1; k <= window && at + 4 * k + 4 <= Area.FileSize; ++k) {
        const int64_t lowAt = at + 4 * k;
        const uint32_t low = WordAt(Area.File + lowAt, Format.Motorola);
        if (mips::IsLui(low) && mips::Rt(low) == reg)
            break;
        const uint32_t op = mips::Opcode(low);
        if ((op != mips::kAddiu && op != mips::kOri) || mips::Rs(low) != reg)
            continue;
        const uint32_t value = mips::PairValue(lui, low);
        if (!Keeps(value) || std::find(kept.begin(), kept.end(), value) != kept.end())
            continue;
        kept.push_back(value);
        Keep({at - Area.BlockOffset, value, lowAt, -1});
    }
}

void TScan::HiLo() {
    const int64_t end = Area.BlockOffset + Area.BlockSize;
    // The numbers already kept for the lui in hand: at most the window's.
    std::vector<uint32_t> kept;
    int64_t at = (Area.BlockOffset + 3) & ~int64_t{3};
    for (; at + 64 <= end; at += 64)
        for (uint64_t luis = LuiMask64(Area.File + at, Format.Motorola); luis != 0;
             luis &= luis - 1) {
            const int64_t lui = at + std::countr_zero(luis);
            PairLui(lui, WordAt(Area.File + lui, Format.Motorola), kept);
        }
    for (; at + 4 <= end; at += 4) {
        const uint32_t lui = WordAt(Area.File + at, Format.Motorola);
        if (mips::IsLui(lui))
            PairLui(at, lui, kept);
    }
}

} // namespace

size_t FindCodePointers(const TCodeArea& area, const TCodeFormat& format, TValueRun run,
                        std::vector<TCodePointer>& found, TScanPath path) {
    const size_t before = found.size();
    const TOpcodeMask opcodes(format.Opcodes, path);
    const TByteClass lowBytes(run.LowBytes);
    TScan scan{area, format, run, MaskOfWidth(format.PtrSize), found, opcodes, lowBytes};
    switch (format.Form) {
    case TCodeForm::Operand:
        scan.Operand();
        break;
    case TCodeForm::ImmediatePair:
        scan.ImmediatePair();
        break;
    case TCodeForm::HiLo:
        scan.HiLo();
        break;
    }
    scan.Flush();
    return found.size() - before;
}

std::optional<TCodePointer> CodePointerAt(const TCodeArea& area, const TCodeFormat& format,
                                          int64_t position, uint32_t value) {
    if (position < 0 || position >= area.BlockSize)
        return std::nullopt;
    value &= MaskOfWidth(format.PtrSize);
    const int64_t at = area.BlockOffset + position;
    const auto opcodeAt = [&](int64_t offset) {
        return offset >= 0 && offset < area.FileSize && format.Opcodes[area.File[offset]];
    };
    const int64_t window = format.CodeWindow;
    switch (format.Form) {
    case TCodeForm::Operand: {
        if (position + format.PtrSize > area.BlockSize || !opcodeAt(at - 1))
            return std::nullopt;
        uint32_t number = StoredNumber(area.File + at, format.PtrSize);
        if (format.Motorola)
            number = ReverseBytes(number, format.PtrSize);
        if (number != value)
            return std::nullopt;
        return TCodePointer{position, value, -1, -1};
    }
    case TCodeForm::ImmediatePair: {
        if (!opcodeAt(at - 1) || area.File[at] != (value & 0xFF))
            return std::nullopt;
        if (format.PtrSize == 1)
            return TCodePointer{position, value, -1, -1};
        const auto high = static_cast<uint8_t>(value >> 8);
        const auto bank = static_cast<uint8_t>(value >> 16);
        // A bank operand that does not complete the number for one high
        // operand completes it for none: its byte is what it is. So each is
        // examined once, however many high operands reach it.
        int64_t banksFrom = 0;
        for (int64_t h = at + 1; h <= at + window && h + 1 < area.FileSize; ++h) {
            if (!opcodeAt(h) || area.File[h + 1] != high)
                continue;
            if (format.PtrSize == 2)
                return TCodePointer{position, value, h + 1, -1};
            for (int64_t b = std::max(banksFrom, h + 2);
                 b <= h + 1 + window && b + 1 < area.FileSize; ++b)
                if (opcodeAt(b) && area.File[b + 1] == bank)
                    return TCodePointer{position, value, h + 1, b + 1};
            banksFrom = h + 2 + window;
        }
        return std::nullopt;
    }
    case TCodeForm::HiLo: {
        if (at % 4 != 0 || position + 4 > area.BlockSize)
            return std::nullopt;
        const uint32_t lui = WordAt(area.File + at, format.Motorola);
        if (!mips::IsLui(lui))
            return std::nullopt;
        const uint32_t reg = mips::Rt(lui);
        for (int64_t k = 1; k <= window && at + 4 * k + 4 <= area.FileSize; ++k) {
            const uint32_t low = WordAt(area.File + at + 4 * k, format.Motorola);
            if (mips::IsLui(low) && mips::Rt(low) == reg)
                break;
            const uint32_t op = mips::Opcode(low);
            if ((op == mips::kAddiu || op == mips::kOri) && mips::Rs(low) == reg &&
                mips::PairValue(lui, low) == value)
                return TCodePointer{position, value, at + 4 * k, -1};
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<TCodeSearch> CodeSearchOf(const TSearchData& data) {
    TCodeSearch search;
    switch (data.PtrForm) {
    case TPtrForm::ImmediatePair:
        search.Format.Form = TCodeForm::ImmediatePair;
        break;
    case TPtrForm::Operand:
        search.Format.Form = TCodeForm::Operand;
        break;
    case TPtrForm::HiLo:
        search.Format.Form = TCodeForm::HiLo;
        break;
    default:
        return std::nullopt;
    }
    if (data.PtrSize < 1 || data.PtrSize > 4 || data.CodeWindow < 0)
        return std::nullopt;
    search.Format.PtrSize = static_cast<uint8_t>(data.PtrSize);
    search.Format.Motorola = data.Motorola;
    search.Format.CodeWindow = data.CodeWindow;
    for (const uint8_t opcode : data.PtrOpcodes)
        search.Format.Opcodes[opcode] = true;
    if (search.Format.Form != TCodeForm::HiLo && data.PtrOpcodes.empty())
        return std::nullopt;
    // Compared as addresses, not subtracted, so that a block from another
    // buffer is refused rather than given an offset.
    const uint8_t* file = data.FileBytes;
    const int64_t blockSize = std::max<int64_t>(data.PtrBlockSize, 0);
    if (file == nullptr || data.FileSize < 0 || (blockSize > 0 && data.PtrBlock == nullptr))
        return std::nullopt;
    const auto begin = reinterpret_cast<uintptr_t>(file);
    const auto block = reinterpret_cast<uintptr_t>(blockSize > 0 ? data.PtrBlock : file);
    if (block < begin || block - begin > static_cast<uint64_t>(data.FileSize) ||
        static_cast<uint64_t>(blockSize) > static_cast<uint64_t>(data.FileSize) - (block - begin))
        return std::nullopt;
    search.Area = {file, data.FileSize, static_cast<int64_t>(block - begin), blockSize};
    return search;
}
