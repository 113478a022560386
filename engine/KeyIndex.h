#pragma once

#include "engine/PointerScan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Numbers the distinct keys of a run of keys from 0 to a limit, and finds a
// key's number again: the question both the search's pointer index and the
// guess's exact counter ask for every candidate of a pass.
//
// A dense run is a bitmap with the number of set bits before each word
// (about 3 bits per key of the run); there a key's number is its rank among
// the distinct keys. A sparse run is an open-addressed table of 8 bytes per
// slot, at least two slots per key given; there keys are numbered in the
// order they first come. The two agree when the keys come ascending.
class TKeyIndex final {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Whether a run of `runKeys` keys that `keyCount` keys are looked up in
    // is kept as a bitmap: below 2^23 keys, or 32 per key looked up.
    static bool IsDense(uint64_t runKeys, size_t keyCount) {
        return runKeys <= std::max<uint64_t>(uint64_t{1} << 23, 32 * uint64_t{keyCount});
    }

    TKeyIndex() = default;

    // `keys`: each from 0 to `limit`, in any order, repeats allowed; `dense`
    // chooses the bitmap (see IsDense).
    TKeyIndex(const std::vector<uint32_t>& keys, uint32_t limit, bool dense);

    // Distinct keys numbered.
    uint32_t Count() const { return count_; }
    bool IsBitmap() const { return !bits_.empty(); }

    // The number of `key` (at most the limit), or kNone.
    uint32_t Find(uint32_t key) const {
        if (!bits_.empty())
            return FindInBitmap(key);
        if (hashValues_.empty())
            return kNone;
        const uint32_t slotMask = static_cast<uint32_t>(hashKeys_.size() - 1);
        for (uint32_t slot = (key * 0x9E3779B1u) >> hashShift_;; slot = (slot + 1) & slotMask) {
            if (hashValues_[slot] == kNone)
                return kNone;
            if (hashKeys_[slot] == key)
                return hashValues_[slot];
        }
    }

    // Find where IsBitmap(): the lookup a pass inlines for every candidate.
    uint32_t FindInBitmap(uint32_t key) const {
        const uint64_t word = bits_[key >> 6];
        const uint64_t bit = uint64_t{1} << (key & 63);
        if ((word & bit) == 0)
            return kNone;
        return before_[key >> 6] + CountBits(word & (bit - 1));
    }

private:
    std::vector<uint64_t> bits_;   // bit k: key k is numbered
    std::vector<uint32_t> before_; // set bits in the words of bits_ before each
    std::vector<uint32_t> hashKeys_;
    std::vector<uint32_t> hashValues_; // the keys' numbers; kNone: an empty slot
    unsigned hashShift_ = 32;
    uint32_t count_ = 0;
};

inline TKeyIndex::TKeyIndex(const std::vector<uint32_t>& keys, uint32_t limit, bool dense) {
    if (dense) {
        bits_.assign((uint64_t{limit} + 1 + 63) / 64, 0);
        for (uint32_t key : keys)
            bits_[key >> 6] |= uint64_t{1} << (key & 63);
        before_.resize(bits_.size());
        for (size_t word = 0; word < bits_.size(); ++word) {
            before_[word] = count_;
            count_ += CountBits(bits_[word]);
        }
        return;
    }
    unsigned bits = 1;
    while ((size_t{1} << bits) < 2 * keys.size())
        ++bits;
    hashShift_ = 32 - bits;
    hashKeys_.assign(size_t{1} << bits, 0);
    hashValues_.assign(size_t{1} << bits, kNone);
    const uint32_t slotMask = (uint32_t{1} << bits) - 1;
    for (uint32_t key : keys) {
        uint32_t slot = (key * 0x9E3779B1u) >> hashShift_;
        while (hashValues_[slot] != kNone && hashKeys_[slot] != key)
            slot = (slot + 1) & slotMask;
        if (hashValues_[slot] == kNone) {
            hashKeys_[slot] = key;
            hashValues_[slot] = count_++;
        }
    }
}
