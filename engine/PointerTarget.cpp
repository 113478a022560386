#include "engine/PointerTarget.h"

#include "engine/PointerScan.h"

uint64_t StringStartOffset(const TSearchData& data, int64_t t) {
    return static_cast<uint64_t>(data.TextBlockOffset) + static_cast<uint64_t>(t);
}

std::optional<uint32_t> PointerTarget(const TSearchData& data, int64_t t) {
    const std::optional<uint32_t> address =
        MapAddress(data.AddressMapping, StringStartOffset(data, t));
    if (!address)
        return std::nullopt;
    return EncodePointer(*address, PointerFormatOf(data));
}

int64_t TargetRunEnd(const TSearchData& data, int64_t t) {
    const uint64_t offset = StringStartOffset(data, t);
    const uint64_t end = MappedRunEnd(data.AddressMapping, offset);
    const uint64_t distance = end - offset;
    return distance > static_cast<uint64_t>(INT64_MAX - t) ? INT64_MAX
                                                           : t + static_cast<int64_t>(distance);
}
