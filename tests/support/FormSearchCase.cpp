#include "engine/PointerForms.h"
#include "tests/support/SearchCase.h"

#include <algorithm>
#include <optional>

namespace {

void WriteNumber(std::vector<uint8_t>& block, size_t at, uint32_t value, const TSearchData& d) {
    for (int32_t b = 0; b < d.PtrSize; ++b)
        block[at + static_cast<size_t>(d.Motorola ? d.PtrSize - 1 - b : b)] =
            static_cast<uint8_t>(value >> (8 * b));
}

std::optional<uint32_t> AddressOf(const TSearchData& d, int64_t t) {
    return MapAddress(d.AddressMapping,
                      static_cast<uint64_t>(d.TextBlockOffset) + static_cast<uint64_t>(t));
}

// Split: the pointer block, the high table and the bank table at random
// places of a file a little larger than the block.
void MakeSplit(TCaseBytes& bytes, TSearchCase& c) {
    TSearchData& d = c.Data;
    d.PtrSize = bytes.Between(2, 3);
    d.Motorola = false;
    if (bytes.Below(3) == 0)
        d.PtrStep = 0;
    const int32_t step = d.PtrStep <= 0 ? 1 : d.PtrStep;
    if (step + d.PtrInterval < 1)
        d.PtrInterval = 0;
    const auto block = static_cast<int64_t>(c.Ptr.size());
    const int64_t fileSize = block + bytes.Between(1, 64);
    c.File.resize(static_cast<size_t>(fileSize));
    for (uint8_t& b : c.File)
        b = static_cast<uint8_t>(bytes.Below(4));
    c.PtrAt = bytes.Between(0, static_cast<int32_t>(fileSize - block));
    std::copy(c.Ptr.begin(), c.Ptr.end(), c.File.begin() + c.PtrAt);
    d.PtrBlockOffset = c.PtrAt;
    d.HighBlockOffset = bytes.Between(0, static_cast<int32_t>(fileSize - 1));
    d.BankBlockOffset = bytes.Between(0, static_cast<int32_t>(fileSize - 1));
    const uint32_t mask = MaskOfWidth(static_cast<unsigned>(d.PtrSize));
    const uint32_t count = block > 0 ? bytes.Below(static_cast<uint32_t>(block / 2 + 1)) : 0;
    for (uint32_t k = 0; k < count; ++k) {
        const std::optional<uint32_t> address =
            AddressOf(d, bytes.Between(0, std::max(d.TextBlockSize, 0)));
        if (!address)
            continue;
        const uint32_t value = ((*address - d.PtrReference) >> d.PtrShift) & mask;
        const int64_t i = bytes.Below(static_cast<uint32_t>(block));
        const int64_t parts[] = {c.PtrAt + i, d.HighBlockOffset + i, d.BankBlockOffset + i};
        for (int32_t b = 0; b < d.PtrSize; ++b)
            if (parts[b] < fileSize)
                c.File[static_cast<size_t>(parts[b])] = static_cast<uint8_t>(value >> (8 * b));
    }
}

void PlantShifted(TCaseBytes& bytes, TSearchCase& c, bool relative) {
    TSearchData& d = c.Data;
    const auto block = static_cast<int64_t>(c.Ptr.size());
    if (block < d.PtrSize)
        return;
    const uint32_t mask = MaskOfWidth(static_cast<unsigned>(d.PtrSize));
    const uint32_t count = bytes.Below(static_cast<uint32_t>(block / 2 + 1));
    for (uint32_t k = 0; k < count; ++k) {
        const std::optional<uint32_t> address =
            AddressOf(d, bytes.Between(0, std::max(d.TextBlockSize, 0)));
        const uint32_t at = bytes.Below(static_cast<uint32_t>(block - d.PtrSize + 1));
        std::optional<uint32_t> own = 0;
        if (relative)
            own = MapAddress(d.AddressMapping, static_cast<uint64_t>(d.PtrBlockOffset) + at);
        if (!address || !own)
            continue;
        WriteNumber(c.Ptr, at, ((*address - *own - d.PtrReference) >> d.PtrShift) & mask, d);
    }
}

} // namespace

TSearchCase MakeFormSearchCase(TCaseBytes& bytes, TPtrForm form) {
    TSearchCase c;
    if (bytes.Below(3) == 0) {
        static constexpr TAddressMap kMaps[] = {TAddressMap::LoROM, TAddressMap::HiROM,
                                                TAddressMap::GameBoy, TAddressMap::Banked};
        c = MakeMappedSearchCase(bytes, MakeAddressMapping(bytes, kMaps[bytes.Below(4)]));
    } else {
        c = MakeSearchCase(bytes);
    }
    c.Data.PtrForm = form;
    c.Data.PtrShift = bytes.Between(0, 3);
    // Near the text's own offsets, so that relative numbers stay small.
    if (form == TPtrForm::Relative && bytes.Below(2) == 0)
        c.Data.PtrReference = static_cast<uint32_t>(bytes.Between(-16, 16));
    switch (form) {
    case TPtrForm::Split:
        MakeSplit(bytes, c);
        break;
    case TPtrForm::Relative:
        PlantShifted(bytes, c, true);
        break;
    default:
        PlantShifted(bytes, c, false);
        break;
    }
    return c;
}
