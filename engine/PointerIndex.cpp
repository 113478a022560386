#include "engine/PointerIndex.h"

#include "engine/PointerScan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace {

// Compilers turn this into one byte-swap instruction.
constexpr uint32_t Swap32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint32_t Load32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = Swap32(value);
    return value;
}

// What one pass looks for. A stored number is decoded instead of every
// string start being encoded: un-reversed for Motorola, then taken relative
// to the encoded value of the group's lowest start, which gives its key.
struct TScan {
    const uint8_t* Block;
    int64_t BlockSize;
    uint8_t Width;
    uint32_t Mask;
    uint32_t Base;   // the encoded value of the lowest start, not reversed
    uint32_t Domain; // keys below it can be a string start's
    int64_t Stride;
    int64_t Last; // the last position examined
};

// The stored number at `position`, read four bytes at once where they lie
// inside the block.
uint32_t StoredAt(const TScan& scan, int64_t position) {
    return position + 4 <= scan.BlockSize ? Load32(scan.Block + position) & scan.Mask
                                          : StoredNumber(scan.Block + position, scan.Width);
}

template <bool Motorola>
uint32_t KeyOfStored(const TScan& scan, uint32_t stored) {
    if constexpr (Motorola)
        stored = Swap32(stored) >> (8u * (4u - scan.Width));
    return (stored - scan.Base) & scan.Mask;
}

// Appends to `found`, in increasing order, every examined position whose
// key lies in the domain. Most positions of a file do not, so the loop
// only notes where one does and leaves the bitmap to the few that remain.
// Gives up, answering false, once more than `cap` are found.
template <bool Motorola>
bool PositionsInDomain(const TScan& scan, std::vector<uint32_t>& found, size_t cap) {
    constexpr int Buffered = 512;
    uint32_t buffer[Buffered];
    int count = 0;
    const uint8_t* const block = scan.Block;
    const int64_t stride = scan.Stride;
    const uint32_t mask = scan.Mask;
    const uint32_t domain = scan.Domain;
    // Four bytes are read at once while they lie inside the block; the last
    // few narrow candidates are read byte by byte.
    const int64_t lastWide = std::min(scan.Last, scan.BlockSize - 4);
    int64_t position = 0;
    for (; position <= lastWide; position += stride) {
        buffer[count] = static_cast<uint32_t>(position);
        count += KeyOfStored<Motorola>(scan, Load32(block + position) & mask) < domain;
        if (count == Buffered) [[unlikely]] {
            found.insert(found.end(), buffer, buffer + count);
            count = 0;
            if (found.size() > cap)
                return false;
        }
    }
    found.insert(found.end(), buffer, buffer + count);
    for (; position <= scan.Last; position += stride)
        if (KeyOfStored<Motorola>(scan, StoredNumber(block + position, scan.Width)) < domain)
            found.push_back(static_cast<uint32_t>(position));
    return found.size() <= cap;
}

// Calls visit(position, key) for every examined position whose key lies in
// the domain, in increasing order.
template <bool Motorola, class TVisit>
void VisitInDomain(const TScan& scan, TVisit&& visit) {
    for (int64_t position = 0; position <= scan.Last; position += scan.Stride) {
        const uint32_t key = KeyOfStored<Motorola>(scan, StoredAt(scan, position));
        if (key < scan.Domain)
            visit(static_cast<uint32_t>(position), key);
    }
}

} // namespace

TPointerIndex::TPointerIndex(const TSearchData& data, const std::vector<int64_t>& starts,
                             int64_t maxPositions)
    : Block(data.PtrBlock), BlockSize(data.PtrBlockSize),
      TextOffset(static_cast<uint32_t>(data.TextBlockOffset)), Format(PointerFormatOf(data)) {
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

    const auto [lowest, highest] = std::minmax_element(starts.begin(), starts.end());
    Lowest = *lowest;
    // Starts a multiple of 2^(8 * PtrSize) apart share one key, as they share
    // one encoded value.
    const auto domain = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(*highest - *lowest) + 1, uint64_t{Mask} + 1));
    KeyBits.assign((uint64_t{domain} + 63) / 64, 0);
    for (int64_t t : starts) {
        const uint32_t key = KeyOf(t);
        KeyBits[key >> 6] |= uint64_t{1} << (key & 63);
    }
    KeysBefore.resize(KeyBits.size() + 1);
    KeysBefore[0] = 0;
    for (size_t word = 0; word < KeyBits.size(); ++word)
        KeysBefore[word + 1] =
            KeysBefore[word] + static_cast<uint32_t>(std::popcount(KeyBits[word]));
    const uint32_t keyCount = KeysBefore.back();
    Begin.assign(size_t{keyCount} + 1, 0);

    // FindPointer examines a position only while it leaves room for a whole
    // pointer and for step plus interval before the end; measured from the
    // block's start, that bound is the same for every scan position.
    TScan scan;
    scan.Block = data.PtrBlock;
    scan.BlockSize = data.PtrBlockSize;
    scan.Width = data.PtrSize;
    scan.Mask = Mask;
    scan.Base = MaskToSize(static_cast<uint32_t>(data.TextBlockOffset) +
                               static_cast<uint32_t>(Lowest) - data.PtrReference,
                           data.PtrSize);
    scan.Domain = domain;
    scan.Stride = ClassWidth;
    scan.Last = data.PtrBlockSize - std::max<int64_t>(Step + data.PtrInterval, data.PtrSize);
    if (scan.Last < 0)
        return;
    const auto cap = static_cast<size_t>(maxPositions);
    std::vector<uint32_t> inDomain;
    const bool fits = data.Motorola ? PositionsInDomain<true>(scan, inDomain, cap)
                                    : PositionsInDomain<false>(scan, inDomain, cap);
    if (fits) {
        // Keep those whose key is a string start's, grouped by key (a
        // counting sort, so each group stays in increasing position).
        std::vector<uint32_t> keys;
        std::vector<uint32_t> kept;
        for (uint32_t position : inDomain) {
            const uint32_t stored = StoredAt(scan, position);
            const uint32_t key =
                data.Motorola ? KeyOfStored<true>(scan, stored) : KeyOfStored<false>(scan, stored);
            if (HasKey(key)) {
                keys.push_back(key);
                kept.push_back(position);
                ++Begin[RankOf(key) + 1];
            }
        }
        std::partial_sum(Begin.begin(), Begin.end(), Begin.begin());
        Positions.resize(kept.size());
        std::vector<uint32_t> next(Begin.begin(), Begin.end() - 1);
        for (size_t k = 0; k < kept.size(); ++k)
            Positions[next[RankOf(keys[k])]++] = kept[k];
    } else {
        // Too many positions to keep them all: count them per key, keep the
        // keys with the fewest while they fit, and let the chains of the
        // others scan. Those keys are the densest, so their scans are short
        // between hits.
        std::vector<uint32_t>().swap(inDomain);
        std::vector<uint32_t> counts(keyCount, 0);
        const auto count = [&](uint32_t, uint32_t key) {
            if (HasKey(key))
                ++counts[RankOf(key)];
        };
        if (data.Motorola)
            VisitInDomain<true>(scan, count);
        else
            VisitInDomain<false>(scan, count);
        std::vector<uint32_t> byCount(keyCount);
        std::iota(byCount.begin(), byCount.end(), 0u);
        std::stable_sort(byCount.begin(), byCount.end(),
                         [&counts](uint32_t a, uint32_t b) { return counts[a] < counts[b]; });
        Scanned.assign(keyCount, true);
        size_t total = 0;
        for (uint32_t rank : byCount) {
            if (total + counts[rank] > cap)
                break;
            total += counts[rank];
            Scanned[rank] = false;
        }
        for (uint32_t rank = 0; rank < keyCount; ++rank)
            Begin[rank + 1] = Begin[rank] + (Scanned[rank] ? 0 : counts[rank]);
        Positions.resize(total);
        std::vector<uint32_t> next(Begin.begin(), Begin.end() - 1);
        const auto keep = [&](uint32_t position, uint32_t key) {
            if (!HasKey(key))
                return;
            const uint32_t rank = RankOf(key);
            if (!Scanned[rank])
                Positions[next[rank]++] = position;
        };
        if (data.Motorola)
            VisitInDomain<true>(scan, keep);
        else
            VisitInDomain<false>(scan, keep);
    }
    if (ClassWidth != Step)
        for (uint32_t rank = 0; rank < keyCount; ++rank)
            std::stable_sort(Positions.begin() + Begin[rank], Positions.begin() + Begin[rank + 1],
                             [this](uint32_t a, uint32_t b) { return ClassOf(a) < ClassOf(b); });
}

int64_t TPointerIndex::Find(int64_t t, int64_t s) const {
    if (!Scanned.empty() && Scanned[RankOf(KeyOf(t))]) {
        const int32_t i =
            FindPointer(TextOffset + static_cast<uint32_t>(t), Block + s, Format, BlockSize - s);
        return i < 0 ? -1 : s + i;
    }
    if (Positions.empty())
        return -1;
    const uint32_t rank = RankOf(KeyOf(t));
    const auto first = Positions.begin() + Begin[rank];
    const auto last = Positions.begin() + Begin[rank + 1];
    const uint32_t wanted = ClassOf(s);
    const auto at = std::lower_bound(first, last, s, [this, wanted](uint32_t position, int64_t s) {
        const uint32_t positionClass = ClassOf(position);
        return positionClass < wanted || (positionClass == wanted && position < s);
    });
    if (at == last || ClassOf(*at) != wanted)
        return -1;
    return *at;
}

uint32_t TPointerIndex::KeyOf(int64_t t) const {
    return static_cast<uint32_t>(t - Lowest) & Mask;
}

bool TPointerIndex::HasKey(uint32_t key) const {
    return (KeyBits[key >> 6] >> (key & 63)) & 1u;
}

uint32_t TPointerIndex::RankOf(uint32_t key) const {
    const uint64_t below = KeyBits[key >> 6] & ((uint64_t{1} << (key & 63)) - 1);
    return KeysBefore[key >> 6] + static_cast<uint32_t>(std::popcount(below));
}

uint32_t TPointerIndex::ClassOf(int64_t position) const {
    return static_cast<uint32_t>(position % Step / ClassWidth);
}
