#include "engine/PointerIndex.h"

#include "engine/PointerScan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <tuple>

namespace {

// The keys of a group's string starts, one bit each.
struct TKeySet {
    std::vector<uint64_t> Bits;
    uint64_t Domain = 0; // every key below it has a bit

    bool Has(uint32_t key) const { return key < Domain && ((Bits[key >> 6] >> (key & 63)) & 1u); }
};

uint32_t Load32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

uint32_t LoadNarrow(const uint8_t* at, uint8_t width) {
    uint32_t value = 0;
    for (uint8_t k = width; k-- > 0;)
        value = (value << 8) | at[k];
    return value;
}

// Calls `keep(key, position)`, in increasing position, for every position
// 0, stride, 2 * stride ... up to `last` whose stored number is the encoded
// value of a string start in `keys`. Instead of encoding every string start,
// each stored number is decoded: un-reversed for Motorola, then taken
// relative to the encoded value of the lowest start, which gives the key.
template <bool Motorola, typename TKeep>
void ScanBlock(const TSearchData& data, const TKeySet& keys, uint32_t base, uint32_t mask,
               int64_t stride, int64_t last, TKeep keep) {
    const uint8_t* block = data.PtrBlock;
    const unsigned unused = 8u * (4u - data.PtrSize);
    auto consider = [&](int64_t position, uint32_t stored) {
        if constexpr (Motorola)
            stored = __builtin_bswap32(stored) >> unused;
        const uint32_t key = (stored - base) & mask;
        if (keys.Has(key)) [[unlikely]]
            keep(key, position);
    };
    // Four bytes are read at once while they lie inside the block; the
    // last few narrow candidates are read byte by byte.
    const int64_t lastWide = std::min(last, data.PtrBlockSize - 4);
    int64_t position = 0;
    for (; position <= lastWide; position += stride)
        consider(position, Load32(block + position) & mask);
    for (; position <= last; position += stride)
        consider(position, LoadNarrow(block + position, data.PtrSize));
}

} // namespace

TPointerIndex::TPointerIndex(const TSearchData& data, const std::vector<int64_t>& starts) {
    Step = data.PtrStep;
    // After every hit the chain moves on by PtrInterval + PtrStep, so the
    // residue of its scan position modulo the step moves by PtrInterval: the
    // residues it reaches from 0 are the multiples of gcd(step, interval mod step).
    int64_t shift = data.PtrInterval % Step;
    if (shift < 0)
        shift += Step;
    ClassWidth = std::gcd(Step, shift);
    Mask = MaskToSize(0xFFFFFFFFu, data.PtrSize);
    if (starts.empty())
        return;
    // FindPointer examines a position only while it leaves room for a whole
    // pointer and for step plus interval before the end; measured from the
    // block's start, that bound is the same for every scan position.
    const int64_t last =
        data.PtrBlockSize - std::max<int64_t>(Step + data.PtrInterval, data.PtrSize);
    if (last < 0)
        return;

    const auto [lowest, highest] = std::minmax_element(starts.begin(), starts.end());
    Lowest = *lowest;
    TKeySet keys;
    // Starts a multiple of 2^(8 * PtrSize) apart share one key, as they share
    // one encoded value.
    keys.Domain =
        std::min<uint64_t>(static_cast<uint64_t>(*highest - *lowest) + 1, uint64_t{Mask} + 1);
    keys.Bits.assign((keys.Domain + 63) / 64, 0);
    for (int64_t t : starts) {
        const uint32_t key = KeyOf(t);
        keys.Bits[key >> 6] |= uint64_t{1} << (key & 63);
    }

    const uint32_t base = MaskToSize(static_cast<uint32_t>(data.TextBlockOffset) +
                                         static_cast<uint32_t>(Lowest) - data.PtrReference,
                                     data.PtrSize);
    auto keep = [this](uint32_t key, int64_t position) {
        Entries.push_back({key, ClassOf(position), static_cast<uint32_t>(position)});
    };
    if (data.Motorola)
        ScanBlock<true>(data, keys, base, Mask, ClassWidth, last, keep);
    else
        ScanBlock<false>(data, keys, base, Mask, ClassWidth, last, keep);
    std::sort(Entries.begin(), Entries.end(), [](const TEntry& a, const TEntry& b) {
        return std::tie(a.Key, a.Class, a.Position) < std::tie(b.Key, b.Class, b.Position);
    });
}

int64_t TPointerIndex::Find(int64_t t, int64_t s) const {
    const TEntry probe{KeyOf(t), ClassOf(s), static_cast<uint32_t>(s)};
    const auto at = std::lower_bound(
        Entries.begin(), Entries.end(), probe, [](const TEntry& a, const TEntry& b) {
            return std::tie(a.Key, a.Class, a.Position) < std::tie(b.Key, b.Class, b.Position);
        });
    if (at == Entries.end() || at->Key != probe.Key || at->Class != probe.Class)
        return -1;
    return at->Position;
}

uint32_t TPointerIndex::KeyOf(int64_t t) const {
    return static_cast<uint32_t>(t - Lowest) & Mask;
}

uint32_t TPointerIndex::ClassOf(int64_t position) const {
    return static_cast<uint32_t>(position % Step / ClassWidth);
}
