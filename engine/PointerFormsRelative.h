// The pass of the Relative form: its candidates as FindFormCandidates gives
// them, in vector registers where the processor has them.
#pragma once

#include "engine/PointerScan.h"
#include "engine/SearchData.h"

#include <cstddef>
#include <cstdint>

// Among the scanned positions from `first` to `last` (window.Stride apart),
// each whose key, the address its relative number points at minus
// window.Base and masked by FormKeyMask, is at most window.Limit, with that
// key, in increasing position. Positions whose own address the map does not
// give (inside the header) have none. Both paths give the same answers.
size_t FindRelativeCandidates(const TSearchData& data, const TKeyWindow& window, int64_t first,
                              int64_t last, uint32_t* positions, uint32_t* keys,
                              TScanPath path = TScanPath::Best);

// How many file offsets from `fileOffset` on (at least 1) the map gives as
// that offset's address plus their distance from it, modulo 2^32, or all
// give none (the header): to the end of the header, of the 32 KiB LoROM
// bank, the 16 KiB Game Boy bank, the bank of BankSize bytes, the 4 MiB of
// HiROM; without an end for Linear and for a Banked map without a BankSize,
// but never past the offset 2^64 - 1, after which MapAddress starts again.
uint64_t AddressPieceLength(const TAddressMapping& mapping, uint64_t fileOffset);
