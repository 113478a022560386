#pragma once

#include "engine/SearchData.h"

#include <cstdint>

// Pointer values are 32-bit numbers computed modulo 2^32; `width` is 1 to 4.

// The value with every byte from `width` upward cleared.
uint32_t MaskToSize(uint32_t value, uint8_t width);

// The low `width` bytes of `value` in reverse order; higher bytes are 0.
uint32_t ReverseBytes(uint32_t value, uint8_t width);

// The stored number of the candidate at `at`: `width` bytes read with the
// lowest address as the least significant.
uint32_t StoredNumber(const uint8_t* at, uint8_t width);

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
