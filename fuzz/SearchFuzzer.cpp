// Decodes each input into a search within the engine's requirements, with
// or without an address map, and stops at the first case where the engine's
// search and the literal one differ, or where the pointer index, given a
// group of string starts that no walk makes, differs from FindPointer's
// chains.
#include "engine/PointerForms.h"
#include "tests/support/IndexCheck.h"
#include "tests/support/SearchCase.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCaseBytes bytes(data, size);
    // Most inputs search a table, about half of them through one of the
    // address maps; the rest a shifted table, split tables, relative pointers
    // or pointers in code.
    static constexpr TPtrForm kForms[] = {TPtrForm::Table,    TPtrForm::Split,
                                          TPtrForm::Relative, TPtrForm::ImmediatePair,
                                          TPtrForm::Operand,  TPtrForm::HiLo};
    const uint32_t map = bytes.Below(20);
    const TSearchCase searchCase =
        map < 7    ? MakeSearchCase(bytes)
        : map < 14 ? MakeMappedSearchCase(
                         bytes, MakeAddressMapping(bytes, static_cast<TAddressMap>(map - 7)))
                   : MakeFormSearchCase(bytes, kForms[map - 14]);
    const TScanPath path = bytes.Below(2) == 0 ? TScanPath::Portable : TScanPath::Best;
    const TSearchBatchLimits groups{bytes.Between(1, 8), bytes.Between(1, 256), path};
    std::string difference = DifferenceFromLiteral(searchCase, groups);
    // The index check follows FindPointer, which reads tables alone.
    if (difference.empty() && map < 14) {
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
