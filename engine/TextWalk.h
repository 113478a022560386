// The search as it runs: WalkText -> TPointerIndex -> FindCandidates.
// WalkText takes the string starts in groups; for each group a
// TPointerIndex (PointerIndex.h) makes one pass over the pointer block, in
// which FindCandidates (PointerScan.h) picks out the positions whose keys
// fall in the group's window, and lists each value's positions; the walk
// then follows every start's chain through those lists and reports it to a
// THitSink. SearchPointers is that walk with the result-line sink. The
// literal routines, FindPointer and EncodePointer (LiteralScan.h), are the
// same search one candidate at a time: the tests compare the walk with them,
// and the walk never calls them.

#pragma once

#include "engine/PointerScan.h"
#include "engine/RunControl.h"
#include "engine/SearchData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The window's stop flag, read by SearchPointers alone: a plain flag on the
// window's thread, which its Run command clears and its Stop command sets.
// Every other run is steered by its TRunControl.
extern bool StopRequested;

// A sink's answer to Begin: whether the walk goes on after this string start.
// The start itself is searched to its End either way.
enum class TSinkAnswer : uint8_t { GoOn, StopAfterThis };

// Where the walk reports what it finds: the hits as data. Every front end's
// output (result lines, csv, json, exports) is a format over these events.
//
// For every string start, in increasing text index, the walk calls
//   Begin(textIndex, stringOffset)       once, before that start is searched;
//   Hit(pointerOffset, value, run)       once per pointer to it in a run of
//                                        at least MinRun, in increasing
//                                        pointer position;
//   End(scanFoundNothing)                once, after the last Hit.
// and nothing between an End and the next Begin. The walk takes the string
// starts in groups (see TSearchBatchLimits) and, where it knows the number
// of hits of a group exactly (PtrInterval 0, MinRun 1), calls
//   Expect(starts, hits)                 before the group's first Begin:
//                                        the next `starts` string starts
//                                        have `hits` Hit calls between them
//                                        (fewer when the walk is stopped),
// so that a sink that keeps a list can make room at once. Ignoring it
// (the default) is always right.
//
// Before each Begin the walk reports the start to its run control as
// progress; after each End it tests the run control's stop request and
// returns if it is set. So a stop request, made at any time, and a Begin
// that answers StopAfterThis let the string start in hand (the first one,
// for a request made before the walk) be searched to its End; no further
// Begin follows. A walk in more than one group first makes each group's
// pass once to learn the runs (HitRuns.h); a stop requested before or
// during those passes ends them at once, and the first start, searched as
// the start in hand, then has the runs of its own group's pointers alone.
//
// Units:
//   textIndex      bytes from the first byte of the text block, 0 to
//                  TextBlockSize (a start just past the block is searched).
//   stringOffset   TextBlockOffset + textIndex, in 64 bits taken as
//                  unsigned; pointers encode its low 32 bits.
//   pointerOffset  the pointer's file offset: PtrBlockOffset + its position
//                  in the pointer block, in 64 bits taken as unsigned (what a
//                  result line shows).
//   value          the number the pointer holds, its PtrSize bytes read in
//                  the search's byte order (most significant byte first for
//                  Motorola): (the address AddressMapping gives stringOffset
//                  - PtrReference) modulo 2^32, masked to PtrSize bytes; with
//                  the Linear map and no header that address is the low 32
//                  bits of stringOffset. The same for every Hit of a start.
//                  A string inside the file header has no Hit.
//   run            the length of the run of found pointers that the hit
//                  belongs to, at least 1 (engine/HitRuns.h): consecutive
//                  entries PtrStep apart that each point at some string
//                  start of the text block, or pointers in code close
//                  together. A hit in a run shorter than MinRun is not
//                  reported; the chain goes on past it as before.
//   scanFoundNothing  true when the last scan for the start found no
//                  pointer (none at all, or no further one after the last
//                  pointer of its chain, reported or not); false when the
//                  chain ended because no further pointer fits in the
//                  block after its last pointer.
//                  A result list gets the not-found text exactly when true.
//
// Calls are virtual, one per event: cheap beside the scans, and the walk
// stays one compiled routine for every sink. Implementations are `final`.
// An exception thrown by a sink ends the walk and propagates to its caller.
class THitSink {
public:
    virtual void Expect(size_t starts, size_t hits) {
        (void)starts;
        (void)hits;
    }
    [[nodiscard]] virtual TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) = 0;
    virtual void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) = 0;
    virtual void End(bool scanFoundNothing) = 0;

protected:
    THitSink() = default;
    THitSink(const THitSink&) = default;
    THitSink& operator=(const THitSink&) = default;
    ~THitSink() = default;
};

// How many string starts one pass over the pointer block serves, and how the
// pass finds its candidates. The pass's memory grows with the first two; a
// walk with more string starts makes more passes. Only the memory and the
// speed depend on them, never the events (Expect aside).
struct TSearchBatchLimits {
    int64_t MaxStarts = int64_t{1} << 22; // string starts per pass, at least 1
    int64_t MaxSpan = int64_t{1} << 27;   // bytes of text between a pass's first and last start
    TScanPath Scan = TScanPath::Best;
};

// Walks every string start of the text block and reports it, and every
// pointer to it, to `sink` as described at THitSink. The string starts are
// taken in groups within `limits`: the walk collects a group, finds the
// pointers to all of its starts in one pass over the pointer block, then
// reports each start of the group in turn.
// `run` reports every string start as progress (its text index, of
// TextBlockSize), is tested for a stop request after each string start and
// is asked after each pass whether the blocks are intact: when they are not,
// the walk returns before reporting that pass.
// The walk finishes `run` with how it ended.
// `data` must meet the requirements listed at TSearchData; the walk works
// on its own copy (with PtrStep 0 and below taken as PtrSize).
void WalkText(TSearchData data, THitSink& sink, TRunControl& run, TSearchBatchLimits limits = {});
// The same with a run control of its own: only the sink can end it early.
TRunEnd WalkText(TSearchData data, THitSink& sink, TSearchBatchLimits limits = {});

// Called with the text index of every string start before it is searched.
using TProgressProc = void (*)(int32_t textIndex);

// The file offset of a found pointer as a result line: upper-case
// hexadecimal of the unsigned 64-bit value, at least eight digits.
std::string FormatResultLine(uint64_t value);

// The sink of SearchPointers: appends the result line of every Hit to
// `results`, and `notFoundText` at every End whose scan found nothing,
// unless that text is empty.
class TResultLineSink final : public THitSink {
public:
    TResultLineSink(std::vector<std::string>& results, const std::string& notFoundText)
        : Results(results), NotFoundText(notFoundText), ListsNotFound(!notFoundText.empty()) {}

    void Expect(size_t starts, size_t hits) override;
    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override;
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) override;
    void End(bool scanFoundNothing) override;

private:
    std::vector<std::string>& Results;
    const std::string& NotFoundText;
    bool ListsNotFound;
};

// Walks every string start of the text block and appends one result line to
// `results` for every pointer to it, in the order of the string starts and,
// within one, of the pointer positions. A string start without any (further)
// pointer adds `notFoundText` unless it is empty. Before each string start
// the walk tests StopRequested, then calls `progress` (may be null); a stop
// requested there lets that start be searched to its end.
// `data` must meet the requirements listed at TSearchData; the search works
// on its own copy. Errors of appending propagate; lines already added stay.
void SearchPointers(std::vector<std::string>& results, TSearchData data,
                    const std::string& notFoundText, TProgressProc progress);
// SearchPointers under `run`, whose stop request and block check also end
// the walk (see WalkText); `run`'s own progress is not called. `beside`,
// when not null, is told every event the result lines are made from; its
// answers to Begin are not asked.
void SearchPointersInRun(std::vector<std::string>& results, TSearchData data,
                         const std::string& notFoundText, TProgressProc progress, TRunControl& run,
                         THitSink* beside = nullptr);
