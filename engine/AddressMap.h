#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// How the console sees the bytes of a cartridge image. Linear is the plain
// file offset; the others are the banked layouts of SNES, Game Boy and
// NES-like cartridges, where the address a program uses carries the bank in
// its third byte and a bank-local address in its low two.
enum class TAddressMap : uint8_t { Linear, LoROM, HiROM, ExLoROM, ExHiROM, GameBoy, Banked };

struct TAddressMapping {
    TAddressMap Map = TAddressMap::Linear;
    uint32_t FileHeader = 0; // bytes before the mapped image
    uint32_t BankSize = 0;   // Banked only
    uint32_t BankBase = 0;   // Banked only
};

namespace AddressMapDetail {
constexpr uint32_t ExtendedHalf = 0x400000;
constexpr uint32_t LoROM(uint32_t a) {
    return ((a << 1) & 0x7F0000u) | (a & 0x7FFFu) | 0x8000u;
}
} // namespace AddressMapDetail

// The address the console sees for `fileOffset`; nullopt inside the header.
// With a = fileOffset - FileHeader, all modulo 2^32:
//   Linear   a
//   LoROM    ((a << 1) & $7F0000) | (a & $7FFF) | $8000   (32 KiB banks from $00:8000)
//   HiROM    a | $C00000                                  (64 KiB banks from $C0:0000)
//   ExLoROM  below $400000 LoROM(a) | $800000, else LoROM(a - $400000)
//   ExHiROM  below $400000 a | $C00000, else a
//   GameBoy  bank n = a / $4000: n = 0 at a, n >= 1 at (n << 16) | ($4000 + a mod $4000)
//   Banked   ((a / BankSize) << 16) + BankBase + a mod BankSize
// For Banked, + is | wherever BankBase + BankSize <= $10000, as the parameter
// rows require; + keeps every bank linear for the values they refuse too.
// Banked with a BankSize of 0 maps nothing (nullopt); callers refuse it first.
// Linear with FileHeader 0 is the low 32 bits of the file offset.
// Inline: the search asks it once per string start.
inline std::optional<uint32_t> MapAddress(const TAddressMapping& mapping, uint64_t fileOffset) {
    if (fileOffset < mapping.FileHeader)
        return std::nullopt;
    const uint64_t wide = fileOffset - mapping.FileHeader;
    const auto a = static_cast<uint32_t>(wide);
    switch (mapping.Map) {
    case TAddressMap::Linear:
        return a;
    case TAddressMap::LoROM:
        return AddressMapDetail::LoROM(a);
    case TAddressMap::HiROM:
        return a | 0xC00000u;
    case TAddressMap::ExLoROM:
        return wide < AddressMapDetail::ExtendedHalf
                   ? AddressMapDetail::LoROM(a) | 0x800000u
                   : AddressMapDetail::LoROM(a - AddressMapDetail::ExtendedHalf);
    case TAddressMap::ExHiROM:
        return wide < AddressMapDetail::ExtendedHalf ? a | 0xC00000u : a;
    case TAddressMap::GameBoy: {
        const uint64_t bank = wide / 0x4000;
        if (bank == 0)
            return a;
        return static_cast<uint32_t>(bank << 16) | (0x4000u + (a & 0x3FFFu));
    }
    case TAddressMap::Banked: {
        if (mapping.BankSize == 0)
            return std::nullopt;
        const uint64_t bank = wide / mapping.BankSize;
        const auto within = static_cast<uint32_t>(wide % mapping.BankSize);
        return static_cast<uint32_t>(bank << 16) + mapping.BankBase + within;
    }
    }
    return std::nullopt;
}

// The first file offset after `fileOffset` from which the map's addresses
// may start over lower down: the next multiple of 4 MiB of the image for the
// SNES maps (LoROM's bank number wraps there, ExLoROM and ExHiROM go on in
// their other part, HiROM's 4 MiB repeat), where the bank number passes 16
// bits for GameBoy and Banked, 2^32 for Linear; measured after the header,
// which itself counts as rising into the image. UINT64_MAX where no such
// offset exists (Banked without a BankSize). Between two such offsets the
// addresses of increasing file offsets never go down.
uint64_t AddressRunEnd(const TAddressMapping& mapping, uint64_t fileOffset);

// Names as rows spell them ("Linear", "LoROM", ...), and back (any case).
std::string_view AddressMapName(TAddressMap map);
std::optional<TAddressMap> ParseAddressMapName(std::string_view text);
