#pragma once

#include "engine/LiteralScan.h"
#include "engine/TextWalk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Bytes that drive the making of search cases: from a seed, an endless
// pseudo-random stream; from a fuzzer's input, those bytes and then zeros.
class TCaseBytes final {
public:
    explicit TCaseBytes(uint64_t seed);
    TCaseBytes(const uint8_t* data, size_t size);

    uint8_t Byte();
    uint32_t Below(uint32_t n); // 0 to n - 1; n >= 1
    int32_t Between(int32_t low, int32_t high);
    uint64_t Wide();

private:
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    uint64_t State = 0; // used when Data is null
};

// One search with blocks of its own. Blocks of size 0 or below are absent
// (null), and every block is a heap buffer of exactly its size, so a stray
// read shows under AddressSanitizer.
struct TSearchCase {
    std::vector<uint8_t> Text;
    std::vector<uint8_t> Ptr;
    TSearchData Data; // TextBlock and PtrBlock are set by RunSearch
    // For a form whose parts lie anywhere in the file: the whole file, with
    // the pointer block PtrAt bytes into it (Ptr is then unused).
    std::vector<uint8_t> File;
    int64_t PtrAt = 0;
    std::string NotFoundText;
    bool StopBefore = false; // a stop already requested when the search starts
    int32_t StopInCall = 0;  // set StopRequested during this progress call (1 = first); 0: never
    std::string Describe() const;
};

// A case of the given pointer format (meeting the search's requirements;
// its PtrReference is chosen here, to suit the text's offset) with random
// blocks: small alphabets, so that terminators, hits and
// duplicate encoded values are common, and pointers to string starts
// written over the pointer block at any position, overlapping or not.
TSearchCase MakeSearchCase(TCaseBytes& bytes, TPointerFormat format);

// A case with a random pointer format as well, always within the search's
// requirements.
TSearchCase MakeSearchCase(TCaseBytes& bytes);

// A random mapping of the kind `map`: a small file header, and for Banked
// banks of a few bytes to a few KiB at any base, some of them too large for
// the bank's 16 bits.
TAddressMapping MakeAddressMapping(TCaseBytes& bytes, TAddressMap map);

// A case searched through `mapping`, with a text block that lies across the
// header's end or bank boundaries and pointers to its strings' addresses
// planted in the pointer block; of the given or a random pointer format.
TSearchCase MakeMappedSearchCase(TCaseBytes& bytes, TPointerFormat format, TAddressMapping mapping);
TSearchCase MakeMappedSearchCase(TCaseBytes& bytes, TAddressMapping mapping);

// A random case of the pointer form `form` (any of them) with a PtrShift of
// 0 to 3, on the linear map or a random one, its pointers planted as the
// form stores them. Split's high and bank tables lie anywhere in a file of
// their own, and may run past its end; code fills a file of its own, the
// pointer block within it, with the parts of its pointers at any distance.
TSearchCase MakeFormSearchCase(TCaseBytes& bytes, TPtrForm form);

// What one search produced: its lines and progress calls, or, for a walk,
// its events as texts ("begin 3 103", "hit 206 103", "end nothing" or
// "end full"; numbers in hexadecimal but the text index).
struct TSearchOutcome {
    std::vector<std::string> Lines;
    std::vector<int32_t> ProgressCalls;
    std::vector<std::string> Events;
    bool operator==(const TSearchOutcome&) const = default;
};

using TSearchRoutine =
    std::function<void(std::vector<std::string>&, TSearchData, const std::string&, TProgressProc)>;
using TWalkRoutine = std::function<void(TSearchData, THitSink&, TRunControl&)>;

// Runs `search` on the case; StopRequested is false again afterwards.
TSearchOutcome RunSearch(const TSearchCase& searchCase, const TSearchRoutine& search);

// Runs `walk` on the case with a sink that records its events; a stop
// "before the search" is requested of the run control before the walk, one
// "during a progress call" during that Begin: of the run control when the
// call's number is odd, by Begin's answer when it is even.
TSearchOutcome RunWalk(const TSearchCase& searchCase, const TWalkRoutine& walk);

// Empty when both are equal, else where they first differ.
std::string FirstDifference(const TSearchOutcome& expected, const TSearchOutcome& actual);

// Runs the literal walk and search, and the engine's WalkText (with the
// default limits and with `groups`) and SearchPointers on the case: empty
// when they agree, else which one differs first, where, and the case.
std::string DifferenceFromLiteral(const TSearchCase& searchCase, TSearchBatchLimits groups);
