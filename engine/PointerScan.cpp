/*
 * Encodes a file offset once into the number a pointer to it would store, then compares each
 * candidate in the area with that number, so no candidate needs decoding.
 */
#include "engine/PointerScan.h"

namespace {

uint32_t MaskOf(uint8_t width) {
    // Shifting a 32-bit value by 32 is undefined, so width 4 is handled apart.
    return width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8u * width)) - 1u;
}

} // namespace

uint32_t StoredNumber(const uint8_t* at, uint8_t width) {
    uint32_t value = 0;
    for (uint8_t k = width; k-- > 0;)
        value = (value << 8) | at[k];
    return value;
}

uint32_t MaskToSize(uint32_t value, uint8_t width) {
    return value & MaskOf(width);
}

uint32_t ReverseBytes(uint32_t value, uint8_t width) {
    uint32_t result = 0;
    for (uint8_t k = 0; k < width && k < 4; ++k)
        result = (result << 8) | ((value >> (8u * k)) & 0xFFu);
    return result;
}

uint32_t EncodePointer(uint32_t fileOffset, TPointerFormat format) {
    // Wraps below the reference: offset 0x10, PtrReference 0x20 and PtrSize 2 give 0xFFF0.
    const uint32_t value = MaskToSize(fileOffset - format.PtrReference, format.PtrSize);
    return format.Motorola ? ReverseBytes(value, format.PtrSize) : value;
}

int32_t FindPointer(uint32_t fileOffset, const uint8_t* area, TPointerFormat format,
                    int64_t length) {
    const int64_t step = format.PtrStep == 0 ? format.PtrSize : format.PtrStep;
    const uint32_t encoded = EncodePointer(fileOffset, format);
    for (int64_t i = 0; i + step + format.PtrInterval <= length; i += step) {
        // With PtrStep below PtrSize, the loop condition alone could admit a read past length.
        if (i + format.PtrSize > length)
            break;
        if (StoredNumber(area + i, format.PtrSize) == encoded)
            return static_cast<int32_t>(i);
    }
    return -1;
}
