/*
 * Collects a block's distinct values with the residues of their positions and prepares them for
 * quick lookup. Narrow widths index a table directly; wide ones are packed into items, radix
 * sorted and merged, and need Finish before any lookup, since it builds the filter that lookup
 * reads first.
 */
#include "engine/GuessValues.h"

#include <array>

// Width 3 and 4: most values asked for are not there; a bit filter answers
// those before the search of Sorted.
void TValues::Finish() {
    if (!Dense.empty())
        return;
    FilterBits = 10;
    // At least 16 slots per value up to the cap of 2^26: 1000 values take 2^14. Slot shifts by
    // FilterBits, so the size must be settled before any bit is set.
    while (FilterBits < 26 && (size_t{1} << FilterBits) < 16 * Sorted.size())
        ++FilterBits;
    Filter.assign((size_t{1} << FilterBits) / 64, 0);
    for (uint32_t value : Sorted) {
        const uint32_t slot = Slot(value);
        Filter[slot >> 6] |= uint64_t{1} << (slot & 63);
    }
}

// Radix by radix, 11 bits at a time: a block's values are many and random.
void SortItemsByValue(std::vector<uint64_t>& items) {
    constexpr int DigitBits = 11;
    constexpr uint64_t Digit = (uint64_t{1} << DigitBits) - 1;
    std::vector<uint64_t> other(items.size());
    // Three stable passes, at shifts 8, 19 and 30, cover the 32 value bits; the residue byte below
    // them is never compared.
    for (int shift = 8; shift < 40; shift += DigitBits) {
        std::array<size_t, (size_t{1} << DigitBits) + 1> start{};
        for (uint64_t item : items)
            ++start[((item >> shift) & Digit) + 1];
        for (size_t k = 1; k < start.size(); ++k)
            start[k] += start[k - 1];
        for (uint64_t item : items)
            other[start[(item >> shift) & Digit]++] = item;
        items.swap(other);
    }
}

void TValues::Assign(std::vector<uint64_t>& items) {
    SortItemsByValue(items);
    AssignSorted(items);
}

// Equal values must be adjacent to merge: items 0x501 and 0x508 become value 5 with residues 0x09.
// Filter is not rebuilt here.
void TValues::AssignSorted(const std::vector<uint64_t>& items) {
    Sorted.clear();
    Residues.clear();
    for (uint64_t item : items) {
        const auto value = static_cast<uint32_t>(item >> 8);
        if (Sorted.empty() || Sorted.back() != value) {
            Sorted.push_back(value);
            Residues.push_back(0);
        }
        Residues.back() |= static_cast<uint8_t>(item);
    }
}

void TValues::ThinTo(size_t cap) {
    if (Sorted.size() <= cap)
        return;
    const double every = static_cast<double>(Sorted.size()) / static_cast<double>(cap);
    std::vector<uint64_t> thinned;
    thinned.reserve(cap);
    for (size_t j = 0; j < cap; ++j) {
        // The stride exceeds 1, so the picks are distinct and still ascending: 10 values thinned
        // to 4 keep places 0, 2, 5 and 7.
        const auto at = static_cast<size_t>(static_cast<double>(j) * every);
        thinned.push_back(uint64_t{Sorted[at]} << 8 | Residues[at]);
    }
    AssignSorted(thinned);
}

TValues AllValues(const uint8_t* block, int64_t size, int width, bool motorola) {
    TValues values;
    values.Searched = true;
    if (width <= 2) {
        values.Dense.assign(size_t{1} << (8 * width), 0);
        for (int64_t i = 0; i + width <= size; ++i)
            values.Dense[ValueAt(block + i, width, motorola)] |=
                static_cast<uint8_t>(1u << (i & 7));
        // Walking Dense upwards leaves Sorted in order without a sort.
        for (uint32_t value = 0; value <= MaskOfWidth(width); ++value)
            if (values.Dense[value] != 0) {
                values.Sorted.push_back(value);
                values.Residues.push_back(values.Dense[value]);
            }
        return values;
    }
    std::vector<uint64_t> items;
    items.reserve(static_cast<size_t>(std::max<int64_t>(0, size)));
    for (int64_t i = 0; i + width <= size; ++i)
        items.push_back(ValueItem(ValueAt(block + i, width, motorola), i));
    values.Assign(items);
    return values;
}
