// Decodes each input into a search within the engine's requirements, with
// or without an address map, and stops at the first case where the engine's
// search and the literal one differ, or where the pointer index, given a
// group of string starts that no walk makes, differs from FindPointer's
// chains.
#include "tests/support/IndexCheck.h"
#include "tests/support/SearchCase.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCaseBytes bytes(data, size);
    // Half the inputs search through one of the address maps.
    const uint32_t map = bytes.Below(14);
    const TSearchCase searchCase =
        map < 7 ? MakeSearchCase(bytes)
                : MakeMappedSearchCase(
                      bytes, MakeAddressMapping(bytes, static_cast<TAddressMap>(map - 7)));
    const TScanPath path = bytes.Below(2) == 0 ? TScanPath::Portable : TScanPath::Best;
    const TSearchBatchLimits groups{bytes.Between(1, 8), bytes.Between(1, 256), path};
    std::string difference = DifferenceFromLiteral(searchCase, groups);
    if (difference.empty()) {
        TSearchData group = searchCase.Data;
        if (group.PtrStep <= 0)
            group.PtrStep = group.PtrSize;
        group.PtrBlock = searchCase.Ptr.empty() ? nullptr : searchCase.Ptr.data();
        difference = IndexDifference(group, MakeGroupStarts(bytes), path);
    }
    if (!difference.empty()) {
        std::fprintf(stderr, "%s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
