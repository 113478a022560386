#pragma once

#include "engine/PointerScan.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The values of a pointer block that the guess of the pointer encoding
// pairs with string addresses.

// The value a pointer at `at` holds: `width` bytes (1 to 4), least
// significant first, or with `motorola` most significant first.
inline uint32_t ValueAt(const uint8_t* at, int width, bool motorola) {
    const auto w = static_cast<uint8_t>(width);
    if (!motorola)
        return StoredNumber(at, w);
    uint32_t value = 0;
    for (uint8_t k = 0; k < w; ++k)
        value = (value << 8) | at[k];
    return value;
}

// `value` standing at `position`, as an item for TValues::Assign.
inline uint64_t ValueItem(uint32_t value, int64_t position) {
    return uint64_t{value} << 8 | (1u << (position & 7));
}

// Orders ValueItem items by their values; the residues of one value keep
// their order.
void SortItemsByValue(std::vector<uint64_t>& items);

// The distinct values of one width and byte order that may be pointers,
// each with the residues modulo 8 of the positions it stands at (bit r set:
// it stands at a position that is r modulo 8).
struct TValues {
    std::vector<uint32_t> Sorted;
    std::vector<uint8_t> Residues; // of Sorted's values
    std::vector<uint8_t> Dense;    // width 1 and 2: the residues of every value, 0 for none
    bool Searched = false;         // false: no pointer table can be told from these bytes

    // Call once the values are in and before ResiduesOf.
    void Finish();

    // The residues of the positions `value` stands at; 0 when it is not there.
    // Inline: the guess asks it for every pair of an anchor and a value.
    uint8_t ResiduesOf(uint32_t value) const {
        if (!Dense.empty())
            return Dense[value];
        const uint32_t slot = Slot(value);
        if (!((Filter[slot >> 6] >> (slot & 63)) & 1))
            return 0;
        const auto at = std::lower_bound(Sorted.begin(), Sorted.end(), value);
        return at != Sorted.end() && *at == value
                   ? Residues[static_cast<size_t>(at - Sorted.begin())]
                   : 0;
    }

    // Sorted and Residues from (value << 8 | residues) items, in any order,
    // duplicates allowed; sorts `items`.
    void Assign(std::vector<uint64_t>& items);
    // The same from items already in order of their values.
    void AssignSorted(const std::vector<uint64_t>& items);

    // At most `cap` values, evenly spread over their order: a table keeps
    // enough of its values to be voted for.
    void ThinTo(size_t cap);

private:
    uint32_t Slot(uint32_t value) const { return (value * 0x9E3779B1u) >> (32 - FilterBits); }

    std::vector<uint64_t> Filter;
    int FilterBits = 10;
};

// Every value of `width` bytes (1 to 4) and byte order in the `size` bytes of
// `block`, with the residues of its positions; Searched true. Widths 1 and 2
// fill Dense too.
TValues AllValues(const uint8_t* block, int64_t size, int width, bool motorola);
