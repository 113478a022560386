#pragma once

#include "engine/AddressMap.h"
#include "engine/EncodingGuess.h"
#include "engine/GuessSettings.h"
#include "engine/GuessStats.h"
#include "engine/GuessValues.h"
#include "engine/RunControl.h"
#include "engine/SearchData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// What the guess learns of the text and the pointer block before it votes:
// the string starts, what each map makes of them, which families of
// encodings can rise above chance at all, and the values each offers.

// The string starts of the text block.
struct TGuessStrings {
    std::vector<uint32_t> TextIndex; // of every string start, in walk order
    uint64_t TextOffset = 0;
};

// The addresses of the string starts under one map: those with an address.
struct TMappedStrings {
    std::vector<uint32_t> Address;
    std::vector<uint32_t> Index; // position in TGuessStrings::TextIndex
};

TMappedStrings MapStrings(const TGuessStrings& strings, const TAddressMapping& mapping);

// What the guess learns of one map without keeping its addresses.
struct TMapSummary {
    // Repeats an earlier map (plus a constant), or the text lies beyond its
    // images; the rest is measured only where the text lies inside them.
    bool LeftOut = false;
    int64_t Strings = 0;            // string starts with an address
    std::array<uint32_t, 5> Span{}; // per width: max - min of the addresses' low bytes
    uint32_t Alignment = 16;        // largest power of two up to 16 dividing all differences
    uint32_t FirstAddress = 0;
};

// The largest image `map` describes, measured after the file header;
// UINT64_MAX for a map without an end.
uint64_t ImageLimitOf(const TGuessMap& map);

// The mapping of kGuessMaps[mapIndex] behind `fileHeader` (or the iNES header).
TAddressMapping GuessMapping(int mapIndex, uint32_t fileHeader);

// A summary per map of kGuessMaps, with `fileHeader`; `strings` has at
// least one string start. The maps behind an iNES header are left out
// unless `inesHeader`.
std::array<TMapSummary, kGuessMaps.size()>
SummariseMaps(const TGuessStrings& strings, uint32_t fileHeader, bool inesHeader = false);

// Whether the file starts with an iNES header, as far as `data` shows its
// first bytes (a text or pointer block at offset 0).
bool StartsWithInesHeader(const TSearchData& data);

// One width, byte order and map: the encodings that share values and votes.
struct TGuessFamily {
    int Width = 4;
    bool Motorola = false;
    int MapIndex = 0; // in kGuessMaps
};

// [width][byte order][step][value modulo 16]: the distinct values of widths
// 1 and 2 at the positions each step examines.
using TNarrowDistinct =
    std::array<std::array<std::array<std::array<uint32_t, 16>, kStepCount>, 2>, 3>;

TNarrowDistinct CountNarrowValues(const uint8_t* block, int64_t size);

// What every later stage reads, filled in by the first ones.
struct TGuessFacts {
    const TSearchData& Data;
    uint32_t FileHeader = 0;
    const TGuessSettings& Settings;
    const TRunControl& Run;
    TGuessStrings Strings;
    std::array<TMapSummary, kGuessMaps.size()> Summary{};
    TNarrowDistinct NarrowDistinct{}; // only where a family of widths 1 and 2 is looked at
    bool SparseStarts = true;         // no string start follows another by one byte
    bool InesHeader = false;          // the file starts with an iNES header

    // Whether the run is asked to end, or the file under its blocks became
    // shorter: a shrink within the last page raises no fault, and what the
    // guess would go on to read of the lost bytes is not the file's. Asked
    // between pieces of work, some 100 times in a guess of a second.
    bool Stop() const { return Run.StopRequested() || !Run.BlocksIntact(); }
    TAddressMapping MappingOf(int mapIndex) const;
    // The fewest strings with a pointer that count as above chance at step s.
    int64_t ThresholdAt(const TGuessFamily& family, int s) const;
    // For widths 1 and 2, the chance that a string has a pointer when the
    // block's values are taken at random from those of the strings'
    // alignment: structured data crowds the aligned values (offsets,
    // addresses), which random bytes would not. 0 for wider pointers.
    double AlignedChanceOne(const TGuessFamily& family, uint32_t reference, int s) const;
    // Whether any encoding of the family can count as above chance.
    bool CanRise(const TGuessFamily& family) const;
    // The references next to one whose votes and hits it must rise above:
    // one unit and one alignment of the map's strings either way, where no
    // string start follows another by one byte; none otherwise.
    std::vector<uint32_t> NeighbourOffsets(int mapIndex) const;
};

// The place in kGuessMaps of the map `candidate` was found with.
inline int GuessMapIndexOf(const TGuessFacts& facts, const TGuessCandidate& candidate) {
    return GuessMapIndex(candidate.Map, candidate.BankSize, candidate.BankBase,
                         candidate.FileHeader, facts.FileHeader);
}

// The string starts of `facts.Data`'s text block into facts.Strings, with
// SparseStarts; false when there are more than MaxGuessStrings. Asks
// facts.Stop() now and then and returns early (true) when it answers so.
bool CollectStrings(TGuessFacts& facts, const std::function<void(double)>& report);

// The families worth looking at: widths 4 to 1, each byte order (one for
// width 1), each map that has strings, is not left out and can rise.
std::vector<TGuessFamily> ChooseFamilies(const TGuessFacts& facts);

// Per width and byte order: the values the families of that width and
// order vote with (every value of a small block or a narrow width, else
// those that link or run as a table's do); empty sets for the others.
using TValueSets = std::array<std::array<TValues, 2>, 5>;
struct TGuessValues {
    TValueSets Values;
    // Per family of widths 3 and 4 in a small block: the values that link
    // under its own map's window as well (empty elsewhere). Every value of
    // the block leaves room for a few anchors only, too few to find a table
    // that points at one string in five or ten; the linked ones are few and
    // vote with many.
    std::vector<TValues> Linked;
};
// Calls `report` with 0.15 once the plain sets are in.
TGuessValues GatherValues(const TGuessFacts& facts, const std::vector<TGuessFamily>& families,
                          const std::function<void(double)>& report);
