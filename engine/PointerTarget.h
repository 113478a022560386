#pragma once

#include "engine/SearchData.h"

#include <cstdint>
#include <optional>

// The file offset of the string start `t` (a text index): TextBlockOffset + t
// taken as an unsigned 64-bit number.
inline uint64_t StringStartOffset(const TSearchData& data, int64_t t) {
    return static_cast<uint64_t>(data.TextBlockOffset) + static_cast<uint64_t>(t);
}

// The address the console sees for the string start `t`: the mapping's
// address of its file offset; nullopt inside the file header.
inline std::optional<uint32_t> StringAddress(const TSearchData& data, int64_t t) {
    return MapAddress(data.AddressMapping, StringStartOffset(data, t));
}

// The number a pointer to the string start `t` holds, as the pointer routines
// compare it with a candidate's stored number: the address the mapping gives
// its file offset, minus PtrReference modulo 2^32, in the low PtrSize bytes,
// byte-reversed for Motorola. nullopt for a string inside the file header,
// which no pointer can reach. With the Linear map and no header this is
// EncodePointer of the low 32 bits of the file offset.
std::optional<uint32_t> PointerTarget(const TSearchData& data, int64_t t);

// True when every string start's address is the low 32 bits of its file
// offset (the Linear map without a header), so that a caller may take it
// without a call per string start.
inline bool AddressIsOffset(const TAddressMapping& mapping) {
    return mapping.Map == TAddressMap::Linear && mapping.FileHeader == 0;
}

// The number the pointers to the string start `t` hold, read in their byte
// order (not reversed for Motorola): the address less PtrReference modulo
// 2^32, masked by `mask` (that of PtrSize bytes); nullopt inside the header.
inline std::optional<uint32_t> PointerNumber(const TSearchData& data, int64_t t, uint32_t mask) {
    if (AddressIsOffset(data.AddressMapping))
        return (static_cast<uint32_t>(StringStartOffset(data, t)) - data.PtrReference) & mask;
    const std::optional<uint32_t> address = StringAddress(data, t);
    if (!address)
        return std::nullopt;
    return (*address - data.PtrReference) & mask;
}
