#include "engine/AddressMap.h"

#include "engine/TextWalk.h"

#include <gtest/gtest.h>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr TAddressMapping Mapping(TAddressMap map, uint32_t header = 0, uint32_t bankSize = 0,
                                  uint32_t bankBase = 0) {
    return {map, header, bankSize, bankBase};
}

std::string Hex(std::optional<uint32_t> value) {
    if (!value)
        return "none";
    std::ostringstream text;
    text << '$' << std::uppercase << std::hex << std::setw(6) << std::setfill('0') << *value;
    return text.str();
}

} // namespace

// The first byte of each map's first bank, both sides of its bank boundaries,
// the header's edge, and the layouts' documented landmarks (the SNES internal
// header at $7FB0/$FFB0 of bank $00, seen at file offsets $7FB0 in LoROM,
// $FFB0 in HiROM, $407FB0 in ExLoROM and $40FFB0 in ExHiROM).
TEST(AddressMap, DocumentedAddresses) {
    struct Case {
        const char* name;
        TAddressMapping mapping;
        uint64_t fileOffset;
        std::optional<uint32_t> expected;
    };
    const auto lo = Mapping(TAddressMap::LoROM);
    const auto loCopier = Mapping(TAddressMap::LoROM, 0x200);
    const auto hi = Mapping(TAddressMap::HiROM);
    const auto exLo = Mapping(TAddressMap::ExLoROM);
    const auto exHi = Mapping(TAddressMap::ExHiROM);
    const auto gb = Mapping(TAddressMap::GameBoy);
    const auto nes = Mapping(TAddressMap::Banked, 0x10, 0x4000, 0x8000);
    const Case cases[] = {
        {"Linear is the file offset", Mapping(TAddressMap::Linear), 0x21E4C4, 0x21E4C4},
        {"Linear keeps the low 32 bits", Mapping(TAddressMap::Linear), 0x100000010, 0x10},
        {"Linear header's last byte", Mapping(TAddressMap::Linear, 0x200), 0x1FF, std::nullopt},
        {"Linear after a header", Mapping(TAddressMap::Linear, 0x200), 0x200, 0},

        {"LoROM first byte", lo, 0, 0x008000},
        {"LoROM internal header", lo, 0x7FB0, 0x00FFB0},
        {"LoROM last byte of bank $00", lo, 0x7FFF, 0x00FFFF},
        {"LoROM first byte of bank $01", lo, 0x8000, 0x018000},
        {"LoROM bank $08", lo, 0x40000, 0x088000},
        {"LoROM last byte of 4 MiB", lo, 0x3FFFFF, 0x7FFFFF},
        {"LoROM copier header", loCopier, 0x1FF, std::nullopt},
        {"LoROM first byte after a copier header", loCopier, 0x200, 0x008000},
        {"LoROM copier: last byte of bank $00", loCopier, 0x81FF, 0x00FFFF},
        {"LoROM copier: first byte of bank $01", loCopier, 0x8200, 0x018000},
        {"LoROM copier: $40200 is $08:8000", loCopier, 0x40200, 0x088000},
        {"LoROM copier: last byte of bank $07", loCopier, 0x401FF, 0x07FFFF},

        {"HiROM first byte", hi, 0, 0xC00000},
        {"HiROM internal header", hi, 0xFFB0, 0xC0FFB0},
        {"HiROM last byte of bank $C0", hi, 0xFFFF, 0xC0FFFF},
        {"HiROM first byte of bank $C1", hi, 0x10000, 0xC10000},
        {"HiROM last byte of 4 MiB", hi, 0x3FFFFF, 0xFFFFFF},

        {"ExLoROM first byte", exLo, 0, 0x808000},
        {"ExLoROM last byte of bank $80", exLo, 0x7FFF, 0x80FFFF},
        {"ExLoROM first byte of bank $81", exLo, 0x8000, 0x818000},
        {"ExLoROM last byte of the first 4 MiB", exLo, 0x3FFFFF, 0xFFFFFF},
        {"ExLoROM first byte of the upper part", exLo, 0x400000, 0x008000},
        {"ExLoROM internal header", exLo, 0x407FB0, 0x00FFB0},
        {"ExLoROM upper part, bank $01", exLo, 0x408000, 0x018000},

        {"ExHiROM first byte", exHi, 0, 0xC00000},
        {"ExHiROM last byte of the first 4 MiB", exHi, 0x3FFFFF, 0xFFFFFF},
        {"ExHiROM first byte of the upper part", exHi, 0x400000, 0x400000},
        {"ExHiROM internal header", exHi, 0x40FFB0, 0x40FFB0},
        {"ExHiROM upper part, bank $41", exHi, 0x410000, 0x410000},

        {"GameBoy first byte", gb, 0, 0},
        {"GameBoy last byte of bank 0", gb, 0x3FFF, 0x3FFF},
        {"GameBoy first byte of bank 1", gb, 0x4000, 0x014000},
        {"GameBoy last byte of bank 1", gb, 0x7FFF, 0x017FFF},
        {"GameBoy first byte of bank 2", gb, 0x8000, 0x024000},
        {"GameBoy bank 5", gb, 0x14123, 0x054123},
        {"GameBoy bank $7F", gb, 0x1FFFFF, 0x7F7FFF},

        {"NES iNES header", nes, 0xF, std::nullopt},
        {"NES first byte", nes, 0x10, 0x008000},
        {"NES last byte of bank 0", nes, 0x400F, 0x00BFFF},
        {"NES first byte of bank 1", nes, 0x4010, 0x018000},
        {"NES bank 7", nes, 0x1C010 + 0x123, 0x078123},
        {"Banked 8 KiB at $A000", Mapping(TAddressMap::Banked, 0, 0x2000, 0xA000), 0x2001,
         0x01A001},
        {"Banked without a bank size", Mapping(TAddressMap::Banked, 0, 0, 0x8000), 0x10,
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(MapAddress(c.mapping, c.fileOffset)), Hex(c.expected)) << c.name;
}

// Inside one bank the address of the next byte is one more; only where a
// bank ends may it jump.
TEST(AddressMap, LinearInsideEachBank) {
    struct Case {
        TAddressMapping mapping;
        uint64_t bankSize; // 0: one run from the header's end on
    };
    const Case cases[] = {
        {Mapping(TAddressMap::Linear), 0},
        {Mapping(TAddressMap::Linear, 3), 0},
        {Mapping(TAddressMap::LoROM, 0x200), 0x8000},
        {Mapping(TAddressMap::HiROM), 0x10000},
        {Mapping(TAddressMap::ExLoROM, 0x200), 0x8000},
        {Mapping(TAddressMap::ExHiROM), 0x10000},
        {Mapping(TAddressMap::GameBoy), 0x4000},
        {Mapping(TAddressMap::Banked, 0x10, 0x4000, 0x8000), 0x4000},
        // Refused by the rows, where | and + differ; the bank stays linear.
        {Mapping(TAddressMap::Banked, 0, 0x6000, 0xC000), 0x6000},
    };
    constexpr uint64_t UpTo = 0x50000;
    for (const Case& c : cases) {
        const std::string name(AddressMapName(c.mapping.Map));
        const uint64_t header = c.mapping.FileHeader;
        for (uint64_t o = 0; o < header; ++o)
            ASSERT_FALSE(MapAddress(c.mapping, o)) << name << " header at " << o;
        for (uint64_t o = header; o + 1 < UpTo; ++o) {
            const uint64_t end = c.bankSize == 0
                                     ? UINT64_MAX
                                     : header + ((o - header) / c.bankSize + 1) * c.bankSize;
            const auto here = MapAddress(c.mapping, o);
            const auto next = MapAddress(c.mapping, o + 1);
            ASSERT_TRUE(here && next) << name << " at " << o;
            if (o + 1 != end && *next != *here + 1)
                FAIL() << name << ": offset " << o << " to " << o + 1 << " gives " << Hex(here)
                       << " to " << Hex(next);
        }
    }
}

TEST(AddressMap, NamesRoundTripInAnyCase) {
    const TAddressMap maps[] = {TAddressMap::Linear,  TAddressMap::LoROM,   TAddressMap::HiROM,
                                TAddressMap::ExLoROM, TAddressMap::ExHiROM, TAddressMap::GameBoy,
                                TAddressMap::Banked};
    const char* spelled[] = {"Linear", "LoROM", "HiROM", "ExLoROM", "ExHiROM", "GameBoy", "Banked"};
    for (size_t k = 0; k < std::size(maps); ++k) {
        EXPECT_EQ(AddressMapName(maps[k]), spelled[k]);
        EXPECT_EQ(ParseAddressMapName(spelled[k]), maps[k]) << spelled[k];
    }
    EXPECT_EQ(ParseAddressMapName("lorom"), TAddressMap::LoROM);
    EXPECT_EQ(ParseAddressMapName("EXHIROM"), TAddressMap::ExHiROM);
    EXPECT_EQ(ParseAddressMapName("gameboy"), TAddressMap::GameBoy);
    for (const char* bad : {"", "LoRam", "Lo ROM", " LoROM", "LoROM ", "Linear2", "GB"})
        EXPECT_EQ(ParseAddressMapName(bad), std::nullopt) << '"' << bad << '"';
}

// A string inside the file header has no address: no pointer reaches it,
// not even one holding what the header's offsets would map to if the
// subtraction of the header wrapped. The string after the header is found.
TEST(AddressMap, StringsInsideTheHeaderGetNoHit) {
    // Text at $1F8: "ABCDEFG" inside a $200 header, then "HI" at $200, the
    // first byte of the image ($00:8000).
    std::vector<uint8_t> text = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0, 'H', 'I', 0};
    // What $1F8 would map to with the header subtracted modulo 2^32, and $00:8000.
    std::vector<uint8_t> pointers = {0xF8, 0xFF, 0x7F, 0x00, 0x80, 0x00};
    TSearchData data;
    data.TextBlockOffset = 0x1F8;
    data.TextBlock = text.data();
    data.TextBlockSize = static_cast<int32_t>(text.size());
    data.PtrBlockOffset = 0x1000;
    data.PtrBlock = pointers.data();
    data.PtrBlockSize = static_cast<int64_t>(pointers.size());
    data.TextMultiply = 1;
    data.StopData = {0};
    data.PtrSize = 3;
    data.PtrStep = 3;
    data.AddressMapping = Mapping(TAddressMap::LoROM, 0x200);
    std::vector<std::string> lines;
    SearchPointers(lines, data, "-", nullptr);
    // After the hit at the block's end no further pointer fits: no "-" for "HI".
    EXPECT_EQ(lines, (std::vector<std::string>{"-", "00001003", "-"}));
}

// Where the addresses may start over lower down, and that they never do
// between two such places, around the 4 MiB points of the SNES maps and
// the bank numbers' 16-bit limit of the banked ones.
TEST(AddressMap, AddressRunsNeverGoDown) {
    struct Case {
        TAddressMapping mapping;
        uint64_t fileOffset;
        uint64_t runEnd;
        bool drops; // the address right after the run is lower
    };
    const Case cases[] = {
        {Mapping(TAddressMap::Linear), 0x21E4C4, uint64_t{1} << 32, false},
        {Mapping(TAddressMap::Linear, 0x200), 0x10, (uint64_t{1} << 32) + 0x200, false},
        {Mapping(TAddressMap::LoROM, 0x200), 0x40200, 0x400200, true},
        {Mapping(TAddressMap::LoROM, 0x200), 0x400200, 0x800200, true},
        {Mapping(TAddressMap::HiROM), 0x3FFFFF, 0x400000, true},
        {Mapping(TAddressMap::ExLoROM), 0x3FFFFF, 0x400000, true},
        {Mapping(TAddressMap::ExHiROM), 0x3FFFFF, 0x400000, true},
        {Mapping(TAddressMap::ExHiROM), 0x400000, 0x800000, false},
        {Mapping(TAddressMap::GameBoy), 0x4000, uint64_t{1} << 30, false},
        {Mapping(TAddressMap::Banked, 0x10, 0x4000, 0x8000), 0x10, (uint64_t{1} << 30) + 0x10,
         false},
        {Mapping(TAddressMap::Banked, 0x10, 0, 0x8000), 0x10, UINT64_MAX, false},
    };
    for (const Case& c : cases) {
        const std::string name(AddressMapName(c.mapping.Map));
        EXPECT_EQ(AddressRunEnd(c.mapping, c.fileOffset), c.runEnd) << name << " " << c.fileOffset;
        if (c.runEnd == UINT64_MAX || c.runEnd > (uint64_t{1} << 31))
            continue;
        // Rising up to the run's end, lower right after it where the map
        // starts over there.
        std::optional<uint32_t> last;
        for (uint64_t o = c.runEnd - 0x9000; o < c.runEnd; ++o) {
            const auto address = MapAddress(c.mapping, o);
            ASSERT_TRUE(address) << name << " " << o;
            if (last) {
                ASSERT_GE(*address, *last) << name << " " << o;
            }
            last = address;
        }
        if (c.drops) {
            EXPECT_LT(MapAddress(c.mapping, c.runEnd), last) << name;
        }
    }
}
