#include "engine/StringStarts.h"

#include "common/CommonUnit.h"

#include <cstring>

namespace {

// The first position from `from` on where the whole terminator stands inside
// the text block, or TextBlockSize + 1. An empty terminator stands everywhere.
int64_t FindTerminator(const TSearchData& data, int64_t from) {
    const auto length = static_cast<int64_t>(data.StopData.size());
    if (length == 0)
        return from;
    const int64_t last = data.TextBlockSize - length;
    const uint8_t* text = data.TextBlock;
    while (from <= last) {
        const void* hit =
            std::memchr(text + from, data.StopData[0], static_cast<size_t>(last - from + 1));
        if (hit == nullptr)
            break;
        from = static_cast<const uint8_t*>(hit) - text;
        if (length == 1 || std::memcmp(text + from + 1, data.StopData.data() + 1,
                                       static_cast<size_t>(length - 1)) == 0)
            return from;
        ++from;
    }
    return int64_t{data.TextBlockSize} + 1;
}

} // namespace

// Works in 64 bits: a rounded start beyond the 32-bit range lies past the end
// of the text block and ends the walk, where a wrapped 32-bit value would send
// it back before the block.
int64_t NextStringStart(const TSearchData& data, int64_t t) {
    t = FindTerminator(data, t + 1) + static_cast<int64_t>(data.StopData.size());
    if (t > INT32_MAX)
        return t; // past the end of every text block
    // Taken as unsigned, a rounded value that wrapped past 2^31 - 1 is exact
    // again. A multiple of 1 or below leaves every start as it is; a power
    // of two, the usual alignment, rounds without a division (t and the
    // multiple are below 2^31, so the 64-bit sum is exact too).
    const int32_t multiple = data.TextMultiply;
    if (multiple > 1 && (multiple & (multiple - 1)) == 0)
        t = (t + multiple - 1) & ~static_cast<int64_t>(multiple - 1);
    else if (multiple > 1)
        t = static_cast<uint32_t>(RoundUpTo(static_cast<int32_t>(t), multiple));
    return t + data.TextSkip;
}
