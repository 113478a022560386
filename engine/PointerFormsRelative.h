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

// The first file offset after `fileOffset` (at or after the map's header)
// from which the map's address may stop being the file offset plus the
// same number modulo 2^32: the end of its 32 KiB LoROM bank, its 16 KiB Game
// Boy bank, its bank of BankSize bytes, its 4 MiB of HiROM; UINT64_MAX for
// Linear and for a Banked map without a BankSize.
uint64_t AddressPieceEnd(const TAddressMapping& mapping, uint64_t fileOffset);
