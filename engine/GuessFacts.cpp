/*
 * Prepares what the guess works from: the string starts, their addresses under each map, the
 * families worth trying and the pointer values to try them on. CollectStrings comes first, since
 * SummariseMaps needs at least one start; the summaries then feed the thresholds, by which
 * ChooseFamilies drops families that could not stand out. GatherValues reads the pointer block for
 * the families left, taking all values where they are few or the width is narrow and linked ones
 * elsewhere. TGuessFacts carries the shared state, and long steps ask its Stop as they go.
 */
#include "engine/GuessFacts.h"

#include "engine/EncodingGuess.h"
#include "engine/GuessLinks.h"
#include "engine/GuessParallel.h"
#include "engine/StringStarts.h"

#include <algorithm>
#include <cmath>
#include <optional>

// Strings without an address under the mapping are skipped, so Address and Index run in parallel
// but may be shorter than TextIndex. Index holds a string's place in TextIndex, which stays the
// same from map to map and lets their hits be compared.
TMappedStrings MapStrings(const TGuessStrings& strings, const TAddressMapping& mapping) {
    TMappedStrings mapped;
    mapped.Address.reserve(strings.TextIndex.size());
    mapped.Index.reserve(strings.TextIndex.size());
    for (size_t k = 0; k < strings.TextIndex.size(); ++k) {
        const std::optional<uint32_t> address =
            MapAddress(mapping, strings.TextOffset + strings.TextIndex[k]);
        if (address) {
            mapped.Address.push_back(*address);
            mapped.Index.push_back(static_cast<uint32_t>(k));
        }
    }
    return mapped;
}

// SNES LoROM and HiROM boards address 4 MiB, the extended ones 8 MiB, Game
// Boy MBC5 512 banks of 16 KiB. A text that lies beyond cannot be seen
// through the map.
uint64_t ImageLimitOf(const TGuessMap& map) {
    switch (map.Map) {
    case TAddressMap::LoROM:
    case TAddressMap::HiROM:
        return uint64_t{4} << 20;
    case TAddressMap::ExLoROM:
    case TAddressMap::ExHiROM:
    case TAddressMap::GameBoy:
        return uint64_t{8} << 20;
    case TAddressMap::Banked:
        // Mappers number at most 256 banks.
        return uint64_t{256} * map.BankSize;
    // No limit: the comparison in SummariseMaps then leaves no map out for its size.
    default:
        return UINT64_MAX;
    }
}

// The map index is not checked and must lie within kGuessMaps. A map marked InesHeader takes the
// fixed header size, whatever fileHeader says.
TAddressMapping GuessMapping(int mapIndex, uint32_t fileHeader) {
    const TGuessMap& map = kGuessMaps[mapIndex];
    TAddressMapping mapping;
    mapping.Map = map.Map;
    mapping.FileHeader = map.InesHeader ? kInesHeaderSize : fileHeader;
    mapping.BankSize = map.BankSize;
    mapping.BankBase = map.BankBase;
    return mapping;
}

// The mark counts only at the very start of the file, so a block is looked at only if its offset
// is 0. The text block holds one byte more than TextBlockSize, hence the + 1.
bool StartsWithInesHeader(const TSearchData& data) {
    const auto ines = [](const uint8_t* bytes, int64_t size) {
        return bytes != nullptr && size >= 4 && bytes[0] == 'N' && bytes[1] == 'E' &&
               bytes[2] == 'S' && bytes[3] == 0x1A;
    };
    return (data.PtrBlockOffset == 0 && ines(data.PtrBlock, data.PtrBlockSize)) ||
           (data.TextBlockOffset == 0 && ines(data.TextBlock, data.TextBlockSize + 1));
}

namespace {

// The spans of the addresses' low bytes per width, their alignment and the first.
void MeasureAddresses(const TMappedStrings& mapped, TMapSummary& summary) {
    // Needs at least one address. The span is plain high less low without wrapping: 0x00FF and
    // 0x0100 at width 1 become 0xFF and 0, a span of 255.
    for (int width = 1; width <= 4; ++width) {
        const uint32_t mask = MaskOfWidth(width);
        uint32_t low = mask, high = 0;
        for (uint32_t address : mapped.Address) {
            low = std::min(low, address & mask);
            high = std::max(high, address & mask);
        }
        summary.Span[width] = high - low;
    }
    summary.FirstAddress = mapped.Address[0];
    // A bit set in any difference stays set, so the lowest one bounds the common alignment.
    // Addresses 0x8000, 0x8008 and 0x8014 give 8 | 0x14 = 0x1C, which fails 16 and 8 and passes 4.
    // A single string has no differences and keeps 16.
    uint32_t differences = 0;
    for (uint32_t address : mapped.Address)
        differences |= address - mapped.Address[0];
    summary.Alignment = 16;
    while (summary.Alignment > 1 && (differences & (summary.Alignment - 1)) != 0)
        summary.Alignment /= 2;
}

} // namespace

// Gives one summary per map, in the order of kGuessMaps. Maps that are left out or reach no string
// keep a count of 0 or the LeftOut mark, and ChooseFamilies passes over both.
std::array<TMapSummary, kGuessMaps.size()> SummariseMaps(const TGuessStrings& strings,
                                                         uint32_t fileHeader, bool inesHeader) {
    std::array<TMapSummary, kGuessMaps.size()> summaries{};
    // The starts ascend, so the last one lies furthest into the file and decides for all of them.
    const uint64_t lastOffset = strings.TextOffset + strings.TextIndex.back();
    for (size_t m = 0; m < kGuessMaps.size(); ++m) {
        TMapSummary& summary = summaries[m];
        if (kGuessMaps[m].InesHeader && !inesHeader) {
            summary.LeftOut = true;
            continue;
        }
        const TAddressMapping mapping = GuessMapping(static_cast<int>(m), fileHeader);
        // Measured after the header: Linear's image has no end to add it to.
        if (lastOffset >= mapping.FileHeader &&
            lastOffset - mapping.FileHeader >= ImageLimitOf(kGuessMaps[m])) {
            // Left out where it maps any string: nothing else of it is read.
            summary.LeftOut = std::any_of(
                strings.TextIndex.begin(), strings.TextIndex.end(), [&](uint32_t index) {
                    return MapAddress(mapping, strings.TextOffset + index).has_value();
                });
            continue;
        }
        const TMappedStrings mapped = MapStrings(strings, mapping);
        summary.Strings = static_cast<int64_t>(mapped.Address.size());
        if (mapped.Address.empty())
            continue;
        MeasureAddresses(mapped, summary);
        // A map that moves every string by one constant from an earlier map
        // (Linear first) finds what that one finds with another reference.
        for (size_t earlier = 0; earlier < m && !summary.LeftOut; ++earlier) {
            // Equal counts let the loop below index both lists alike, and as this map's count is
            // not 0, the other list has a first address too. A map already left out needs no
            // comparison: what it repeats is an earlier map still in use.
            if (summaries[earlier].Strings != summary.Strings || summaries[earlier].LeftOut)
                continue;
            const TMappedStrings other =
                MapStrings(strings, GuessMapping(static_cast<int>(earlier), fileHeader));
            // Addresses 0x8000 and 0x8010 against 0 and 0x10 give a shift of 0x8000, so a
            // reference larger by 0x8000 finds the same pointers.
            const uint32_t shift = mapped.Address[0] - other.Address[0];
            bool same = true;
            for (size_t k = 0; same && k < other.Address.size(); ++k)
                same = mapped.Index[k] == other.Index[k] &&
                       mapped.Address[k] - other.Address[k] == shift;
            summary.LeftOut = same;
        }
    }
    return summaries;
}

// Counts distinct values, not positions, per width, byte order, step and low four bits of the
// value. AlignedChanceOne reads these counts; widths above 2 have none.
TNarrowDistinct CountNarrowValues(const uint8_t* block, int64_t size) {
    TNarrowDistinct distinct{};
    for (int width = 1; width <= 2; ++width)
        for (bool motorola : {false, true}) {
            // Per value, bit s: it stands at a position that step kGuessSteps[s] examines.
            std::vector<uint8_t> present(size_t{1} << (8 * width), 0);
            // Every step examines its multiples up to the last 8 bytes.
            int64_t i = 0;
            // Far from the end the steps depend only on the position modulo 8, so a table lookup
            // does; the last positions ask StepsAt, which knows the block's size. A block below 8
            // bytes goes wholly through the second loop.
            for (; i + 8 <= size; ++i)
                present[ValueAt(block + i, width, motorola)] |= kStepsAtResidue[i & 7];
            for (; i + width <= size; ++i)
                present[ValueAt(block + i, width, motorola)] |= StepsAt(i, width, size);
            for (uint32_t value = 0; value <= MaskOfWidth(width); ++value)
                for (int s = 0; s < kStepCount; ++s)
                    distinct[width][motorola][s][value & 15] += (present[value] >> s) & 1;
        }
    return distinct;
}

TAddressMapping TGuessFacts::MappingOf(int mapIndex) const {
    return GuessMapping(mapIndex, FileHeader);
}

// The threshold follows from the number of strings the map reaches and the chance that a single
// one has a pointer at this step. Without strings that chance is taken as 0.
int64_t TGuessFacts::ThresholdAt(const TGuessFamily& family, int s) const {
    const int64_t strings = Summary[family.MapIndex].Strings;
    const int64_t positions = PositionsAtStep(Data.PtrBlockSize, family.Width, kGuessSteps[s]);
    const double q = strings > 0 ? ChanceOfPointers(1, family.Width, positions) : 0;
    return ThresholdOf(strings, q, TrialsOf(family.Width), Settings.FalseAlarm);
}

// The chance that a value sought at this alignment stands in the block, from the values really
// there. Widths above 2 return 0, as no distinct values are counted for them.
double TGuessFacts::AlignedChanceOne(const TGuessFamily& family, uint32_t reference, int s) const {
    if (family.Width > 2)
        return 0;
    const uint32_t alignment = Summary[family.MapIndex].Alignment;
    // All addresses agree modulo the alignment, so all pointer values do as well. With a first
    // address of 0x8006, a reference of 0x8000 and an alignment of 4 the residue is 2.
    const uint32_t residue = (Summary[family.MapIndex].FirstAddress - reference) & (alignment - 1);
    uint32_t count = 0;
    // For residue 2 and alignment 4 this adds the classes 2, 6, 10 and 14. At width 1 there are
    // 256 / 4 = 64 such values, so 16 of them present give a chance of 0.25.
    for (uint32_t r = residue; r < 16; r += alignment)
        count += NarrowDistinct[family.Width][family.Motorola][s][r];
    return static_cast<double>(count) / (std::ldexp(1.0, 8 * family.Width) / alignment);
}

// Even if every string had a pointer, a family whose threshold lies above the number of its
// strings at each step could not reach it.
bool TGuessFacts::CanRise(const TGuessFamily& family) const {
    for (int s = 0; s < kStepCount; ++s)
        if (ThresholdAt(family, s) <= Summary[family.MapIndex].Strings)
            return true;
    return false;
}

// Differences to add to a reference modulo 2^32, which is why the negative ones are written as 0u
// - n. Where strings start on adjacent bytes the list is empty.
std::vector<uint32_t> TGuessFacts::NeighbourOffsets(int mapIndex) const {
    std::vector<uint32_t> offsets;
    if (SparseStarts) {
        offsets = {1u, 0u - 1u};
        const uint32_t alignment = Summary[mapIndex].Alignment;
        // At alignment 1 these would repeat the pair above.
        if (alignment > 1)
            offsets.insert(offsets.end(), {alignment, 0u - alignment});
    }
    return offsets;
}

// False means only that there are more than MaxGuessStrings starts. A stop returns true with the
// starts found so far, so the caller has to ask Stop itself.
bool CollectStrings(TGuessFacts& facts, const std::function<void(double)>& report) {
    const TSearchData& data = facts.Data;
    std::vector<uint32_t>& starts = facts.Strings.TextIndex;
    facts.Strings.TextOffset = static_cast<uint64_t>(data.TextBlockOffset);
    for (int64_t t = 0; t <= data.TextBlockSize; t = NextStringStart(data, t)) {
        if (static_cast<int64_t>(starts.size()) >= MaxGuessStrings)
            return false;
        starts.push_back(static_cast<uint32_t>(t));
        if ((starts.size() & 0xFFFF) == 0) {
            if (facts.Stop())
                return true;
            // The + 1.0 keeps the divisor above 0 for a text block whose size is 0, and the share
            // stays below 0.05.
            report(0.05 * static_cast<double>(t) / (data.TextBlockSize + 1.0));
        }
    }
    // One pair of starts less than 2 apart clears the flag and ends the loop; it is never set
    // here.
    for (size_t k = 1; k < starts.size() && facts.SparseStarts; ++k)
        facts.SparseStarts = starts[k] - starts[k - 1] >= 2;
    return true;
}

// The order is fixed: wide before narrow, motorola false before true, then maps as in kGuessMaps.
// GatherValues matches its Linked sets to families by their place in this list.
std::vector<TGuessFamily> ChooseFamilies(const TGuessFacts& facts) {
    std::vector<TGuessFamily> families;
    for (int width = 4; width >= 1; --width)
        for (bool motorola : {false, true}) {
            if (width == 1 && motorola)
                continue; // one byte reads the same in both orders
            for (int m = 0; m < static_cast<int>(kGuessMaps.size()); ++m) {
                // Banked programs keep 2-byte addresses, or a bank byte beside them.
                if (kGuessMaps[m].Map == TAddressMap::Banked && width != 2 && width != 3)
                    continue;
                const TGuessFamily family{width, motorola, m};
                const TMapSummary& summary = facts.Summary[m];
                if (summary.Strings >= 2 && !summary.LeftOut && facts.CanRise(family))
                    families.push_back(family);
            }
        }
    return families;
}

// Values holds one set per width and byte order, shared by the maps; Linked holds one per family,
// filled only for widths 3 and 4 where all values were taken. Work is first listed, then spread
// over the cores, and the sets are finished at the end.
TGuessValues GatherValues(const TGuessFacts& facts, const std::vector<TGuessFamily>& families,
                          const std::function<void(double)>& report) {
    const TSearchData& data = facts.Data;
    const auto stop = [&facts] { return facts.Stop(); };
    TGuessValues gathered;
    TValueSets& values = gathered.Values;
    std::vector<TLinkRule> rules;
    for (int width = 1; width <= 4; ++width)
        for (bool motorola : {false, true}) {
            bool wanted = false;
            // Starts with the narrowest window and the largest alignment. The families then widen
            // the one and lower the other, so that a single rule admits the links of all their
            // maps.
            TLinkRule rule{width, motorola, 0, 16};
            for (const TGuessFamily& family : families)
                if (family.Width == width && family.Motorola == motorola) {
                    const TMapSummary& summary = facts.Summary[family.MapIndex];
                    wanted = true;
                    rule.Window = std::max(rule.Window, summary.Span[width]);
                    rule.Alignment = std::min(rule.Alignment, summary.Alignment);
                }
            if (!wanted)
                continue;
            if (width <= 2 ||
                PositionsAtStep(data.PtrBlockSize, width, 1) <= facts.Settings.AllValuesLimit)
                values[width][motorola] =
                    AllValues(data.PtrBlock, data.PtrBlockSize, width, motorola);
            // Widths 3 and 4 in a block too large for all values get a rule instead.
            if (width >= 3 && !values[width][motorola].Searched)
                rules.push_back(rule);
        }
    report(0.15);
    // The small block's linked values, each family by its own map's window:
    // the widest of all maps would let random bytes link too often.
    gathered.Linked.resize(families.size());
    std::vector<size_t> linkedFamilies;
    for (size_t k = 0; k < families.size(); ++k)
        if (families[k].Width >= 3 && values[families[k].Width][families[k].Motorola].Searched)
            linkedFamilies.push_back(k);
    // The text's place counted from the start of the pointer block: 0xC00 for a text at 0x1000 and
    // a block at 0x400, negative if the text comes first.
    const int64_t textFirst = data.TextBlockOffset - data.PtrBlockOffset;
    // Each rule's values on a core of its own.
    ForEachOnCores(rules.size() + linkedFamilies.size(), [&](size_t k) {
        // Numbers below rules.size() are rules, the rest linked families. Each task writes a set
        // of its own in containers that no longer grow, so no lock is needed.
        if (k >= rules.size()) {
            const TGuessFamily& family = families[linkedFamilies[k - rules.size()]];
            const TMapSummary& summary = facts.Summary[family.MapIndex];
            const TLinkRule rule{family.Width, family.Motorola, summary.Span[family.Width],
                                 summary.Alignment};
            gathered.Linked[linkedFamilies[k - rules.size()]] =
                std::move(LinkedValueSets(data.PtrBlock, data.PtrBlockSize, {rule}, stop).front());
            return;
        }
        const TLinkRule& rule = rules[k];
        TValues& set = values[rule.Width][rule.Motorola];
        set = std::move(LinkedValueSets(data.PtrBlock, data.PtrBlockSize, {rule}, stop).front());
        // Links too common to tell a table by one: by a run of them.
        if (!set.Searched && !facts.Stop())
            set = ChainedValues(data.PtrBlock, data.PtrBlockSize, rule, textFirst,
                                textFirst + data.TextBlockSize + 1, stop);
    });
    // Only after all tasks are done, and for every set, also those left empty.
    for (auto& byOrder : values)
        for (TValues& set : byOrder)
            set.Finish();
    for (TValues& set : gathered.Linked)
        set.Finish();
    return gathered;
}
