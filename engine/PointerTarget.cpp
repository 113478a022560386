/*
 * Maps a string start to its address before encoding it; an unmapped start yields nullopt.
 */
#include "engine/PointerTarget.h"

#include "engine/LiteralScan.h"

std::optional<uint32_t> PointerTarget(const TSearchData& data, int64_t t) {
    const std::optional<uint32_t> address = StringAddress(data, t);
    if (!address)
        return std::nullopt;
    return EncodePointer(*address, PointerFormatOf(data));
}
