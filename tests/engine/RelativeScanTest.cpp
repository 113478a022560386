/*
 * Checks the address maps and the relative pointer scan against each other's assumptions, over one
 * shared table of maps. The first test takes offsets, asks for the length of the piece that starts
 * there and confirms that address minus offset stays the same up to the piece's end. The second
 * builds a block, a map and a key window for each combination of settings, runs the plain and the
 * vector pass over them and requires equal results. The plain pass is the reference, so a mistake
 * common to both passes goes unnoticed here.
 */
#include "engine/AddressMap.h"
#include "engine/PointerForms.h"
#include "engine/PointerFormsRelative.h"
#include "tests/support/SearchCase.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TMapCase {
    const char* Name;
    TAddressMapping Mapping;
};

// Both tests walk the whole table, so a new row is covered by each without further change. 3000
// and 7 are not powers of two: arithmetic that splits offsets by masks or shifts would fail on
// them.
const TMapCase kMaps[] = {
    {"Linear", {TAddressMap::Linear, 0, 0, 0}},
    {"Linear with a header", {TAddressMap::Linear, 0x200, 0, 0}},
    {"LoROM", {TAddressMap::LoROM, 0x200, 0, 0}},
    {"HiROM", {TAddressMap::HiROM, 0, 0, 0}},
    {"ExLoROM", {TAddressMap::ExLoROM, 0, 0, 0}},
    {"ExHiROM", {TAddressMap::ExHiROM, 0x10, 0, 0}},
    {"GameBoy", {TAddressMap::GameBoy, 0, 0, 0}},
    {"Banked of 3000", {TAddressMap::Banked, 0x10, 3000, 0x8000}},
    {"Banked of 7", {TAddressMap::Banked, 0, 7, 0x8000}},
};

} // namespace

// Over the length of a piece from a file offset the map's address is the
// offset plus one number (or none, in the header), the run the relative
// pass takes whole; offsets near 2^64 end their piece at its last one.
TEST(RelativeScan, AddressesRiseWithOffsetsWithinAPiece) {
    TCaseBytes bytes(0x91ECE);
    for (const TMapCase& m : kMaps)
        for (int round = 0; round < 300; ++round) {
            uint64_t offset = bytes.Below(0x900000);
            // Every third round wraps below zero on purpose: a remainder of 0 gives 2^64 - 1, and
            // 0xFFFF gives 2^64 - 0x10000.
            if (round % 3 == 0)
                offset = 0 - offset % 0x10000 - 1;
            const uint64_t length = AddressPieceLength(m.Mapping, offset);
            ASSERT_GE(length, 1u) << m.Name;
            // Written as a subtraction because offset + length could itself wrap. At offset 2^64 -
            // 1 only a length of 1 passes.
            ASSERT_LE(length - 1, UINT64_MAX - offset) << m.Name << ": past 2^64 from " << offset;
            const std::optional<uint32_t> first = MapAddress(m.Mapping, offset);
            // The cap keeps the probe within 16 MiB of the start when a piece is very long.
            const uint64_t last = offset + std::min<uint64_t>(length - 1, 0x1000000);
            // The midpoint is taken from the difference, since the sum of two offsets near 2^64
            // would overflow.
            for (const uint64_t at : {offset + (last - offset) / 2, last}) {
                const std::optional<uint32_t> address = MapAddress(m.Mapping, at);
                ASSERT_EQ(address.has_value(), first.has_value()) << m.Name << ": " << at;
                if (first) {
                    // Both sides are taken modulo 2^32, so offsets above 32 bits compare
                    // correctly: address 0x8000 at offset 0 and 0x8010 at offset 0x10 both leave
                    // 0x8000.
                    ASSERT_EQ(*address - static_cast<uint32_t>(at),
                              *first - static_cast<uint32_t>(offset))
                        << m.Name << ": offsets " << offset << " and " << at;
                }
            }
        }
}

// The vector pass against the plain one over blocks large enough for its
// chunks and across pieces of each map: every width and byte order, every
// shift, the strides it treats apart, and windows narrow, wide and wrapping.
TEST(RelativeScan, VectorPassSameAsPlainPass) {
    TCaseBytes bytes(0x4E1A7);
    // With 9 maps, 4 widths, 4 shifts and 9 strides there are 1296 cases, and the other settings
    // are drawn afresh in each. Strides below the width make neighbouring numbers overlap.
    const int64_t strides[] = {1, 2, 3, 4, 6, 8, 12, 32, 33};
    for (const TMapCase& m : kMaps)
        for (int32_t width = 1; width <= 4; ++width)
            for (int32_t shift = 0; shift <= 3; ++shift)
                for (int64_t stride : strides) {
                    TSearchData data;
                    data.PtrForm = TPtrForm::Relative;
                    data.PtrSize = width;
                    data.PtrShift = shift;
                    data.Motorola = bytes.Below(2) == 0;
                    data.AddressMapping = m.Mapping;
                    data.PtrReference = bytes.Below(2) == 0 ? 0 : bytes.Wide();
                    // 0xFFFFF000 lies 4096 bytes below 2^32 and the last entry 5000 below 2^64, so
                    // longer blocks run across those limits.
                    const uint64_t offsets[] = {0, 0x7C00, 0xFFFFF000u, bytes.Wide(),
                                                0 - uint64_t{5000}};
                    data.PtrBlockOffset = static_cast<int64_t>(offsets[bytes.Below(5)]);
                    std::vector<uint8_t> block(static_cast<size_t>(bytes.Between(300, 9000)));
                    // Small numbers, so that their keys fall near the window.
                    for (uint8_t& b : block)
                        b = bytes.Below(3) == 0 ? static_cast<uint8_t>(bytes.Wide()) : 0;
                    // The search data and the window both point into this vector, so it must not
                    // be resized before the two passes have run.
                    data.PtrBlock = block.data();
                    data.PtrBlockSize = static_cast<int64_t>(block.size());
                    TKeyWindow window;
                    window.Block = block.data();
                    window.BlockSize = data.PtrBlockSize;
                    window.Width = static_cast<uint8_t>(width);
                    window.Motorola = data.Motorola;
                    window.Stride = stride;
                    // A number at the block's size less the width still fits whole. A block of 300
                    // with width 4 gives 296 at most and 256 at least, beyond the largest first
                    // position, 3 * 33 = 99.
                    window.Last = data.PtrBlockSize - width - bytes.Between(0, 40);
                    // Near the block's own addresses, where its small numbers point.
                    const uint32_t own =
                        MapAddress(m.Mapping, static_cast<uint64_t>(data.PtrBlockOffset) +
                                                  m.Mapping.FileHeader)
                            .value_or(0);
                    // The window starts up to 0x2000 to either side of the expected key; near zero
                    // the unsigned sum wraps to the top of the range.
                    window.Base = own + data.PtrReference + bytes.Below(0x4000) - 0x2000;
                    const uint32_t limits[] = {0, 0x40, 0x3000, 0xFFFFFFFFu};
                    window.Limit = limits[bytes.Below(4)];
                    const int64_t first = stride * bytes.Between(0, 3);
                    // One slot for each position from 0 to the last, and one spare: a last of 256
                    // with stride 33 has 8 positions and gets 9 slots.
                    const size_t room = static_cast<size_t>(window.Last / stride + 2);
                    std::vector<uint32_t> plain(room), plainKeys(room), best(room), bestKeys(room);
                    // The call writes into the full-size vectors first; its returned count then
                    // trims the positions.
                    plain.resize(FindRelativeCandidates(data, window, first, window.Last,
                                                        plain.data(), plainKeys.data(),
                                                        TScanPath::Portable));
                    best.resize(FindRelativeCandidates(data, window, first, window.Last,
                                                       best.data(), bestKeys.data(),
                                                       TScanPath::Best));
                    // The count trimmed only the positions, so the keys are cut to match before
                    // they are compared; slots past the count hold no results.
                    plainKeys.resize(plain.size());
                    bestKeys.resize(best.size());
                    const std::string which =
                        std::string(m.Name) + ", width " + std::to_string(width) + ", shift " +
                        std::to_string(shift) + ", stride " + std::to_string(stride);
                    // Equality covers order as well as content, so the vector pass must report
                    // candidates in the plain pass's order.
                    ASSERT_EQ(best, plain) << which;
                    ASSERT_EQ(bestKeys, plainKeys) << which;
                }
}
