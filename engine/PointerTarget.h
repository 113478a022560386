#pragma once

#include "engine/SearchData.h"

#include <cstdint>
#include <optional>

// The file offset of the string start `t` (a text index): TextBlockOffset + t
// taken as an unsigned 64-bit number.
uint64_t StringStartOffset(const TSearchData& data, int64_t t);

// The address the console sees for the string start `t`: the mapping's
// address of its file offset; nullopt inside the file header.
std::optional<uint32_t> StringAddress(const TSearchData& data, int64_t t);

// The number a pointer to the string start `t` holds, as the pointer routines
// compare it with a candidate's stored number: the address the mapping gives
// its file offset, minus PtrReference modulo 2^32, in the low PtrSize bytes,
// byte-reversed for Motorola. nullopt for a string inside the file header,
// which no pointer can reach. With the Linear map and no header this is
// EncodePointer of the low 32 bits of the file offset.
std::optional<uint32_t> PointerTarget(const TSearchData& data, int64_t t);
