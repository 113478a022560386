#pragma once

#include "engine/AddressMap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The numbers the guess's stages share: the maps and steps it tries, how
// many positions a step examines, and what random bytes give.

// A map the guess tries: Banked with its bank size and base, and with a
// file header of its own where the file starts with an iNES header.
struct TGuessMap {
    TAddressMap Map = TAddressMap::Linear;
    uint32_t BankSize = 0;
    uint32_t BankBase = 0;
    bool InesHeader = false; // FileHeader $10, only behind an iNES header

    friend constexpr bool operator==(const TGuessMap&, const TGuessMap&) = default;
};

// The header of an iNES file, which the NES maps are tried behind.
inline constexpr uint32_t kInesHeaderSize = 0x10;

// The maps tried, in the order they rank when all else is equal: the
// common NES-like bank layouts after the consoles' own maps.
inline constexpr std::array<TGuessMap, 16> kGuessMaps = {{
    {TAddressMap::Linear},
    {TAddressMap::LoROM},
    {TAddressMap::HiROM},
    {TAddressMap::ExLoROM},
    {TAddressMap::ExHiROM},
    {TAddressMap::GameBoy},
    {TAddressMap::Banked, 0x4000, 0x8000},
    {TAddressMap::Banked, 0x2000, 0x8000},
    {TAddressMap::Banked, 0x2000, 0xA000},
    {TAddressMap::Banked, 0x2000, 0xC000},
    {TAddressMap::Banked, 0x8000, 0x8000},
    {TAddressMap::Banked, 0x4000, 0x8000, true},
    {TAddressMap::Banked, 0x2000, 0x8000, true},
    {TAddressMap::Banked, 0x2000, 0xA000, true},
    {TAddressMap::Banked, 0x2000, 0xC000, true},
    {TAddressMap::Banked, 0x8000, 0x8000, true},
}};

// The place in kGuessMaps of `map` with `bankSize` and `bankBase` (Banked
// only) behind `fileHeader`, where the guess was given `givenHeader`; the
// first with `map` where none matches.
inline int GuessMapIndex(TAddressMap map, uint32_t bankSize = 0, uint32_t bankBase = 0,
                         uint32_t fileHeader = 0, uint32_t givenHeader = 0) {
    for (size_t m = 0; m < kGuessMaps.size(); ++m) {
        const TGuessMap& g = kGuessMaps[m];
        if (g.Map == map && (map != TAddressMap::Banked ||
                             (g.BankSize == bankSize && g.BankBase == bankBase &&
                              (g.InesHeader ? kInesHeaderSize : givenHeader) == fileHeader)))
            return static_cast<int>(m);
    }
    for (size_t m = 0; m < kGuessMaps.size(); ++m)
        if (kGuessMaps[m].Map == map)
            return static_cast<int>(m);
    return 0;
}

// The steps tried; step s of the counts is kGuessSteps[s].
inline constexpr int kStepCount = 4;
inline constexpr std::array<int32_t, kStepCount> kGuessSteps = {1, 2, 4, 8};

// Per position modulo 8, bit s: a multiple of kGuessSteps[s].
inline constexpr std::array<uint8_t, 8> kStepsAtResidue = {0xF, 0x1, 0x3, 0x1, 0x7, 0x1, 0x3, 0x1};

// Per step, bit r: the step examines positions that are r modulo 8.
inline constexpr std::array<uint8_t, kStepCount> kStepResidues = {0xFF, 0x55, 0x11, 0x01};

// The positions a scan at `step` examines in a block of `size` bytes for
// pointers of `width` bytes: each leaves room for a whole step and pointer.
int64_t PositionsAtStep(int64_t size, int width, int step);

// The steps that examine `position` of a block of `size` bytes (bit s: step
// kGuessSteps[s]): those it is a multiple of, while a whole step and
// pointer of `width` bytes from it fit in the block.
inline uint8_t StepsAt(int64_t position, int width, int64_t size) {
    uint8_t steps = kStepsAtResidue[position & 7];
    if (position + 8 > size)
        for (int s = 0; s < kStepCount; ++s)
            if (position + std::max(kGuessSteps[s], width) > size)
                steps &= static_cast<uint8_t>(~(1u << s));
    return steps;
}

// A well mixed 64-bit hash of `value` (splitmix64's finaliser): sums of it
// tell sets of hits apart.
inline uint64_t MixBits(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// The smallest count of `strings` string starts, each hit by chance with
// probability `q`, that random bytes reach with probability below
// `falseAlarm / trials`; strings + 1 where no count is that unlikely.
int64_t ThresholdOf(int64_t strings, double q, double trials, double falseAlarm);

// The encodings of one width that a threshold guards against: every
// reference, both byte orders, every step.
double TrialsOf(int width);

// Expected string starts with a pointer when `strings` string starts are
// looked for among `positions` random values of `width` bytes.
double ChanceOfPointers(int64_t strings, uint8_t width, int64_t positions);

// `count` elements of `from`, evenly spread over it (all of them when it
// has no more).
std::vector<uint32_t> Spread(const std::vector<uint32_t>& from, size_t count);

// Sorts `values` and removes repeats.
void SortUnique(std::vector<uint32_t>& values);
