/*
 * Turns a string's file offset into the number its pointers store, then compares that with the
 * block's candidates in order.
 */
#include "engine/LiteralScan.h"

uint32_t EncodePointer(uint32_t fileOffset, TPointerFormat format) {
    const uint32_t value = MaskToSize(fileOffset - format.PtrReference, format.PtrSize);
    return format.Motorola ? ReverseBytes(value, format.PtrSize) : value;
}

int32_t FindPointer(uint32_t fileOffset, const uint8_t* area, TPointerFormat format,
                    int64_t length) {
    const int64_t step = format.PtrStep == 0 ? format.PtrSize : format.PtrStep;
    const uint32_t encoded = EncodePointer(fileOffset, format);
    for (int64_t i = 0; i + step + format.PtrInterval <= length; i += step) {
        // A step below PtrSize passes the loop's test too late: size 4, step 1, length 4 admits i
        // = 1.
        if (i + format.PtrSize > length)
            break;
        if (StoredNumber(area + i, format.PtrSize) == encoded)
            return static_cast<int32_t>(i);
    }
    return -1;
}
