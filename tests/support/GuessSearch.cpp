/*
 * Applies a guess to its own copy of the search data.
 */
#include "tests/support/GuessSearch.h"

TSearchData WithEncoding(TSearchData data, const TGuessCandidate& candidate) {
    data.PtrSize = candidate.PtrSize;
    data.Motorola = candidate.Motorola;
    data.PtrReference = candidate.PtrReference;
    data.PtrStep = candidate.PtrStep;
    data.PtrInterval = 0;
    data.AddressMapping.Map = candidate.Map;
    data.AddressMapping.BankSize = candidate.BankSize;
    data.AddressMapping.BankBase = candidate.BankBase;
    data.AddressMapping.FileHeader = candidate.FileHeader;
    // Offset, pointer and size move together so that the block's end stays put: phase 1 turns 16
    // bytes into the last 15.
    data.PtrBlockOffset += candidate.PtrPhase;
    data.PtrBlock += candidate.PtrPhase;
    data.PtrBlockSize -= candidate.PtrPhase;
    return data;
}
