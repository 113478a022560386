#pragma once

#include "engine/AddressMap.h"
#include "engine/RunControl.h"
#include "engine/SearchData.h"

#include <cstdint>
#include <optional>
#include <vector>

// Pointers that point at more than one string, and the one string an
// insertion script writes each under. With 2-byte pointers, strings whose
// addresses differ by a multiple of 65536 share a value, and in a banked map
// so do the strings at the same place of every bank; an inserter writes a
// pointer as often as the script says, the last write winning. So each is
// written once: under the string in the pointer's own bank (the bank its
// file offset maps to), where the map is banked and that string is among
// those it points at; else under the first.

// Where a hit's pointer is written: under this string, or under another
// string of its own bank, or under the first string it points at.
enum class TPointerHome : uint8_t { Here, OwnBank, First };

class TSharedPointers {
public:
    // Walks `data` once (it must meet WalkText's requirements) to find the
    // pointers that point at several strings, unless no two string starts of
    // the text block can hold the same value. Keeps three bits per byte of
    // the pointer block, nothing per hit. `run` (may be null) is the control
    // of the walk that follows: its stop request ends this one too, and so
    // do blocks it finds no longer intact; this walk reports no progress to
    // it and does not finish it.
    TSharedPointers(const TSearchData& data, const TRunControl* run);

    // How many pointers point at more than one string.
    int64_t Count() const { return count_; }

    // Where the pointer at `pointerOffset` of a hit under the string at
    // `stringOffset` is written. Asked for every hit of a walk of the same
    // `data`, in the walk's order, it answers Here once per pointer.
    TPointerHome Home(uint64_t pointerOffset, uint64_t stringOffset);

private:
    friend class TSharedPointerFinder;

    // The bank `offset` maps to; none in the file header or in a map
    // without banks.
    std::optional<uint32_t> Bank(uint64_t offset) const;

    TAddressMapping mapping_;
    uint64_t ptrBlockOffset_ = 0;
    std::vector<bool> shared_;
    std::vector<bool> ownBank_;   // among the strings is the one of its own bank
    std::vector<bool> unwritten_; // seen by the first walk, not yet written by the second
    int64_t count_ = 0;
};
