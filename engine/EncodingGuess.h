#pragma once

#include "engine/AddressMap.h"
#include "engine/GuessStats.h"
#include "engine/RunControl.h"
#include "engine/SearchData.h"

#include <cstdint>
#include <functional>
#include <vector>

// Finding the pointer encoding from the text: which width, byte order,
// reference, step and address map make the most string starts of the text
// block have a pointer in the pointer block.

// One encoding and what a search with it finds (PtrInterval 0).
struct TGuessCandidate {
    uint8_t PtrSize = 4;
    bool Motorola = false;
    // As the grid takes it: for Linear the file offset minus the stored
    // value (so $F8000000 for pointers that add $08000000); for a map, and
    // any width, the one of the equivalent references below 2^(8 * PtrSize)
    // whenever the map already gives the address the program uses.
    uint32_t PtrReference = 0;
    int32_t PtrStep = 1; // 1 to 16: the stride the table's hits share
    // Where the table's entries stand: this many bytes (below PtrStep) on
    // from multiples of PtrStep counted from the given pointer block's
    // start. The counts are those of a search in the block moved on by
    // it, PtrBlockOffset and PtrBlockSize below.
    int32_t PtrPhase = 0;
    int64_t PtrBlockOffset = 0;
    int64_t PtrBlockSize = 0;
    TAddressMap Map = TAddressMap::Linear;
    uint32_t BankSize = 0;   // Banked only
    uint32_t BankBase = 0;   // Banked only
    uint32_t FileHeader = 0; // the one given, or $10 for a map behind an iNES header
    int64_t Strings = 0;     // string starts with at least one pointer
    int64_t Pointers = 0;    // hits, a pointer counted under every string it points at
    // Of its pointers (places in the block), those in a run of at least
    // kLeastRun (GuessRuns.h) entries PtrStep apart that each point at a
    // string start: a table's entries, seldom chance's. Exact for the best
    // candidate; for the others, of their first 2^18 hits.
    int64_t InRuns = 0;
    double Chance = 0; // string starts expected to have a pointer in random bytes
    // Of InRuns, what random bytes give: where single values are so common
    // that Strings cannot rise above Chance (2-byte pointers in a block of
    // hundreds of KiB), a table is told by its runs, InRuns well above this.
    double RunChance = 0;
    // Table, or a form of pointers in code (GuessCodeForms.h) with its
    // opcodes and, for ImmediatePair, its CodeWindow; a code form's step is
    // 1, and its InRuns and RunChance are 0.
    TPtrForm PtrForm = TPtrForm::Table;
    std::vector<uint8_t> PtrOpcodes;
    int32_t CodeWindow = 0;
    // Split (GuessSplitTables.h): the high table's file offset, right after
    // the low table that PtrBlockOffset and PtrBlockSize give; -1 for the
    // other forms.
    int64_t HighBlockOffset = -1;
};

// Why a guess cannot be made at all.
enum class TGuessRefusal : uint8_t {
    None,
    TooFewStrings,     // the text block has fewer than two string starts
    EmptyPointerBlock, // a pointer block of 0 bytes or fewer than one pointer
    TooManyStrings,    // more string starts than the guess keeps in memory
};

struct TGuessReport {
    TGuessRefusal Refusal = TGuessRefusal::None;
    bool Stopped = false; // a stop request ended the guess; Candidates are incomplete
    int64_t StringStarts = 0;
    // Best first: the most string starts above chance, then Linear before a
    // map, the fewer positions examined (the larger step), little-endian
    // before big-endian; the low bytes of a table's pointers (a narrower
    // width) right below the table's width. Only candidates well above what
    // chance gives and above what references next to them find (values
    // that crowd a range give every nearby reference hits); of encodings
    // that find the same hits, or mostly the hits of a better one, only the
    // better one.
    std::vector<TGuessCandidate> Candidates;
};

// The guess reports its progress to its run control in these steps.
inline constexpr int64_t kGuessProgressSteps = 1000;

// The string starts kept at most (4 bytes each per map looked at).
inline constexpr int64_t MaxGuessStrings = int64_t{1} << 24;

// Guesses the encoding of the pointers to the string starts of `data`'s
// text block (TextBlockOffset, TextBlockSize, TextMultiply, StopData) in its
// pointer block (PtrBlockOffset is not needed; positions count from the
// block's first byte). The encoding fields of `data` are ignored, and so are
// its pointer form fields: every candidate is a Table without PtrShift, or,
// where the pointer block starts the file (it is then taken as the file), one
// of the code forms of GuessCodeForms.h or a Split table of
// GuessSplitTables.h. Widths 1
// to 4, both byte orders, every reference, the maps Linear, LoROM, HiROM,
// ExLoROM, ExHiROM and GameBoy with `fileHeader`, for 2- and 3-byte
// pointers also Banked with 16 KiB banks at $8000, 8 KiB at $8000, $A000 or
// $C000, and 32 KiB at $8000 (with FileHeader $10 as well where the text or
// the pointer block starts the file and it begins with an iNES header,
// "NES" and $1A), steps 8, 4, 2 and 1, and
// then for each table the largest stride up to 16 that its hits share.
// Every reported count is exact: it is what SearchPointers finds with that
// encoding; the best one's are those of a run of the search itself.
// `run`'s stop request is tested between pieces of work; its progress is
// called now and then with the part done, of kGuessProgressSteps; the guess
// finishes it Stopped or Finished. Memory grows with the
// number of string starts (a few dozen bytes each) and is otherwise bounded
// by fixed caps on the values and votes kept, beside the block itself.
TGuessReport GuessEncodings(const TSearchData& data, uint32_t fileHeader, size_t maxCandidates,
                            TRunControl& run);
// The same with a run control of its own, which nothing stops.
TGuessReport GuessEncodings(const TSearchData& data, uint32_t fileHeader, size_t maxCandidates);

// The exact counts of one encoding: `format`'s PtrSize, Motorola and
// PtrReference (PtrInterval must be 0), at each step 1, 2, 4 and 8.
struct TStepCount {
    int32_t Step = 1;
    int64_t Strings = 0;
    int64_t Pointers = 0;
    int64_t Positions = 0; // candidate positions the scan examines
    double Chance = 0;
};
std::vector<TStepCount> CountEncodingSteps(const TSearchData& data, const TAddressMapping& mapping);
