#include "engine/AddressMap.h"

#include "common/AsciiText.h"

#include <array>

// The SNES layouts follow the memory map chapter of Nintendo's SNES
// Development Manual (book 1): mode 20 (LoROM) shows 32 KiB of the image in
// the upper half of each bank from $00 (mirrored from $80), mode 21 (HiROM)
// whole 64 KiB banks from $C0 (mirrored in the upper halves of $00-$3F and
// $80-$BF), mode 25 (ExHiROM) the first 4 MiB at $C0-$FF and the rest at
// $40-$7D. ExLoROM is not one of Nintendo's modes; its layout (the first
// 4 MiB at $80-$FF:8000, the rest at $00-$7D:8000) is the one boards of
// that kind are documented with by the homebrew community. Banks $7E-$7F are
// work RAM on the console, so the last 64 KiB of a full 4 MiB LoROM image,
// mapped there by the formula, is reached by programs only through its
// mirror at $FE-$FF (PtrReference $FF800000 adds that $800000).
// The Game Boy layout is that of its cartridge bus: bank 0 fixed at
// $0000-$3FFF, the switchable bank n at $4000-$7FFF, with the bank number
// kept in the third byte so that 3-byte values name the bank.

namespace {

constexpr uint32_t ExtendedHalf = AddressMapDetail::ExtendedHalf;

constexpr std::array<std::string_view, 7> Names = {"Linear",  "LoROM",   "HiROM", "ExLoROM",
                                                   "ExHiROM", "GameBoy", "Banked"};

} // namespace

uint64_t AddressRunEnd(const TAddressMapping& mapping, uint64_t fileOffset) {
    uint64_t run = 0;
    switch (mapping.Map) {
    case TAddressMap::Linear:
        run = uint64_t{1} << 32;
        break;
    case TAddressMap::LoROM:
    case TAddressMap::HiROM:
    case TAddressMap::ExLoROM:
    case TAddressMap::ExHiROM:
        run = ExtendedHalf;
        break;
    case TAddressMap::GameBoy:
        run = uint64_t{0x4000} << 16;
        break;
    case TAddressMap::Banked:
        if (mapping.BankSize == 0)
            return UINT64_MAX;
        run = uint64_t{mapping.BankSize} << 16;
        break;
    }
    const uint64_t a = fileOffset < mapping.FileHeader ? 0 : fileOffset - mapping.FileHeader;
    const uint64_t end = (a / run + 1) * run;
    return end > UINT64_MAX - mapping.FileHeader ? UINT64_MAX : end + mapping.FileHeader;
}

std::string_view AddressMapName(TAddressMap map) {
    const auto k = static_cast<size_t>(map);
    return k < Names.size() ? Names[k] : std::string_view{};
}

std::optional<TAddressMap> ParseAddressMapName(std::string_view text) {
    for (size_t k = 0; k < Names.size(); ++k)
        if (SameText(text, Names[k]))
            return static_cast<TAddressMap>(k);
    return std::nullopt;
}
