#pragma once

#include "engine/PointerScan.h"
#include "engine/SearchData.h"

#include <cstdint>

// The pointer routines in their literal form: a string start's encoded value,
// and a scan that compares it with one candidate after another. The search
// does not call them; it finds the same pointers through TPointerIndex (see
// TextWalk.h). They stay as the reference that the search, the index and the
// generated cases are checked against.

// The last five fields of TSearchData, as these routines take them.
struct TPointerFormat {
    uint32_t PtrReference = 0;
    uint8_t PtrSize = 0;
    bool Motorola = false;
    int32_t PtrInterval = 0;
    int32_t PtrStep = 0;
};

inline TPointerFormat PointerFormatOf(const TSearchData& data) {
    return {data.PtrReference, static_cast<uint8_t>(data.PtrSize), data.Motorola, data.PtrInterval,
            data.PtrStep};
}

// The number a pointer to `fileOffset` holds, read least significant byte
// first from the block: (fileOffset - PtrReference) masked to PtrSize bytes,
// byte-reversed for Motorola.
uint32_t EncodePointer(uint32_t fileOffset, TPointerFormat format);

// Index, from `area`, of the first candidate whose stored number equals the
// encoded value of `fileOffset`, or -1. Candidates lie every PtrStep bytes
// (0 stands for PtrSize) while i + PtrStep + PtrInterval <= length, and never
// reach past `length`. A length of 0 or below reads nothing.
// Requires PtrSize 1 to 4, a step of at least 1 and length below 2^31.
int32_t FindPointer(uint32_t fileOffset, const uint8_t* area, TPointerFormat format,
                    int64_t length);
