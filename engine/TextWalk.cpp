#include "engine/TextWalk.h"

#include "engine/HitRuns.h"
#include "engine/PointerForms.h"
#include "engine/PointerIndex.h"
#include "engine/PointerScan.h"
#include "engine/PointerTarget.h"
#include "engine/StringStarts.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

bool StopRequested = false;

namespace {

// Two upper-case hexadecimal digits for each byte value.
struct THexPairs {
    char Pairs[256][2];
    constexpr THexPairs() : Pairs() {
        constexpr char Digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            Pairs[b][0] = Digits[b >> 4];
            Pairs[b][1] = Digits[b & 15];
        }
    }
};
constexpr THexPairs HexPairs;

// Written by hand: one line per hit makes this the search's most frequent
// call, and a formatted print costs more than the lookup of the hit. The
// eight digits every line has are four lookups of two, with neither a loop
// nor a test on the value; longer offsets add their digits one at a time.
// Writes the digits at the end of `text` and answers where they begin.
inline int WriteResultLine(char (&text)[16], uint64_t value) {
    std::memcpy(text + 14, HexPairs.Pairs[value & 0xFF], 2);
    std::memcpy(text + 12, HexPairs.Pairs[(value >> 8) & 0xFF], 2);
    std::memcpy(text + 10, HexPairs.Pairs[(value >> 16) & 0xFF], 2);
    std::memcpy(text + 8, HexPairs.Pairs[(value >> 24) & 0xFF], 2);
    int first = 8;
    for (uint64_t high = value >> 32; high != 0; high >>= 4)
        text[--first] = HexPairs.Pairs[high & 15][1];
    return first;
}

// The result line of a hit, made in its place at the end of the list, where
// a moved line would be copied again. Eight digits, the length of nearly
// every line, are made as one word and copied into the new line at once.
inline void AppendResultLine(std::vector<std::string>& results, uint64_t pointerOffset) {
    char text[16];
    if (pointerOffset >> 32 == 0) {
        WriteResultLine(text, pointerOffset);
        std::string& line = results.emplace_back(size_t{8}, '0');
        std::memcpy(line.data(), text + 8, 8);
        return;
    }
    const int first = WriteResultLine(text, pointerOffset);
    results.emplace_back(text + first, text + 16);
}

// The chain of hits of starts[k], walked in the index; answers the sink's
// answer to its Begin. Hits in shorter runs than MinRun are passed over.
TSinkAnswer ReportPointers(const TSearchData& data, const TPointerIndex& index, int64_t t, size_t k,
                           THitSink& sink) {
    // As StringStartOffset gives it, without a call per string start.
    const uint64_t stringOffset =
        static_cast<uint64_t>(data.TextBlockOffset) + static_cast<uint64_t>(t);
    const TSinkAnswer answer = sink.Begin(static_cast<int32_t>(t), stringOffset);
    const auto blockOffset = static_cast<uint64_t>(data.PtrBlockOffset);
    const uint32_t value = index.Number(k);
    const bool relative = data.PtrForm == TPtrForm::Relative;
    const auto minRun = static_cast<uint32_t>(std::max(data.MinRun, 1));
    const bool nothingFurther = index.WalkChain(k, [&](int64_t position, uint32_t run) {
        if (run < minRun)
            return;
        sink.Hit(blockOffset + static_cast<uint64_t>(position),
                 relative ? FormHitValue(data, position, value) : value, run);
    });
    sink.End(nothingFurther);
    return answer;
}

// The string starts of the group that begins at `t`, into `starts`;
// answers where the next group begins (past TextBlockSize: none).
int64_t CollectGroup(const TSearchData& data, int64_t t, const TSearchBatchLimits& limits,
                     std::vector<int64_t>& starts) {
    starts.clear();
    const int64_t first = t;
    // Through a map, a group also ends where the addresses may start
    // over lower down (LoROM's 4 MiB wrap, the upper part of ExLoROM and
    // ExHiROM): rising values keep the pass's run of keys as short as
    // the text, where values on both sides of the drop would stretch it
    // over most of the bank space.
    int64_t runEnd = INT64_MAX;
    if (data.AddressMapping.Map != TAddressMap::Linear || data.AddressMapping.FileHeader != 0) {
        const uint64_t offset = StringStartOffset(data, first);
        const uint64_t distance = AddressRunEnd(data.AddressMapping, offset) - offset;
        if (distance < static_cast<uint64_t>(INT64_MAX - first))
            runEnd = first + static_cast<int64_t>(distance);
    }
    do {
        starts.push_back(t);
        t = NextStringStart(data, t);
    } while (t <= data.TextBlockSize && static_cast<int64_t>(starts.size()) < limits.MaxStarts &&
             t - first <= limits.MaxSpan && t < runEnd);
    return t;
}

// A walk in several groups first makes every group's pass to learn the
// found positions of all of them, since a run may join positions of
// different groups. Answers how the walk ended when it must end here: a
// block lost bytes, or a stop was requested before or during these passes.
std::optional<TRunEnd> FindAllPointers(const TSearchData& data, TRunControl& run,
                                       const TSearchBatchLimits& limits,
                                       std::vector<int64_t>& starts, TFoundPointers& found) {
    std::vector<uint32_t> positions;
    for (int64_t t = 0; t <= data.TextBlockSize;) {
        if (run.StopRequested())
            return TRunEnd::Stopped;
        t = CollectGroup(data, t, limits, starts);
        TPointerIndex(data, starts, limits.Scan).AppendFound(positions);
        if (!run.BlocksIntact())
            return TRunEnd::FileShrunk;
    }
    found = TFoundPointers(std::move(positions), RunRuleOf(data));
    return std::nullopt;
}

TRunEnd Walk(TSearchData data, THitSink& sink, TRunControl& run, TSearchBatchLimits limits) {
    if (data.PtrStep <= 0)
        data.PtrStep = DefaultPtrStep(data);
    // Room for a whole group at once: pages that no start reaches are never
    // touched, where growing the list would copy it and touch fresh ones.
    std::vector<int64_t> starts;
    starts.reserve(static_cast<size_t>(std::clamp<int64_t>(
        int64_t{data.TextBlockSize} + 1, 1, std::max<int64_t>(limits.MaxStarts, 1))));
    if (data.TextBlockSize < 0)
        return TRunEnd::Finished;
    TFoundPointers found;
    int64_t next = CollectGroup(data, 0, limits, starts);
    bool learned = false;
    if (next <= data.TextBlockSize) {
        const std::optional<TRunEnd> end = FindAllPointers(data, run, limits, starts, found);
        if (end == TRunEnd::FileShrunk)
            return *end;
        // A stop ends the passes at once, however many are left (minutes of
        // them in a text block of 256 MiB), and still lets the first start
        // be searched as the start in hand; its runs are then those of its
        // own group's pointers.
        learned = !end;
        next = CollectGroup(data, 0, limits, starts);
    }
    // The number of hits is known where every found position is a hit.
    const bool expect = data.PtrInterval == 0 && data.MinRun <= 1;
    for (;;) {
        const TPointerIndex index(data, starts, limits.Scan, learned ? &found : nullptr);
        // What the pass read of a block that has since lost its bytes is
        // not reported: zeros, or bytes past the file's new end.
        if (!run.BlocksIntact())
            return TRunEnd::FileShrunk;
        if (expect) {
            size_t hits = 0;
            for (size_t k = 0; k < starts.size(); ++k)
                hits += index.HitBound(k);
            sink.Expect(starts.size(), hits);
        }
        for (size_t k = 0; k < starts.size(); ++k) {
            run.Report(starts[k], data.TextBlockSize);
            if (ReportPointers(data, index, starts[k], k, sink) == TSinkAnswer::StopAfterThis)
                return TRunEnd::SinkEnded;
            if (run.StopRequested())
                return TRunEnd::Stopped;
        }
        if (next > data.TextBlockSize)
            break;
        next = CollectGroup(data, next, limits, starts);
    }
    return TRunEnd::Finished;
}

// The sink of SearchPointers: result lines, the progress routine and the
// window's stop flag, tested after the routine has let the window's input run.
class TSearchPointersSink final : public THitSink {
public:
    TSearchPointersSink(std::vector<std::string>& results, const std::string& notFoundText,
                        TProgressProc progress, THitSink* beside)
        : lines_(results, notFoundText), results_(results), progress_(progress), beside_(beside) {}

    void Expect(size_t starts, size_t hits) override {
        lines_.Expect(starts, hits);
        if (beside_)
            beside_->Expect(starts, hits);
    }
    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override {
        if (progress_)
            progress_(textIndex);
        (void)lines_.Begin(textIndex, stringOffset);
        if (beside_)
            (void)beside_->Begin(textIndex, stringOffset);
        return StopRequested ? TSinkAnswer::StopAfterThis : TSinkAnswer::GoOn;
    }
    // What lines_.Hit does, without a call per hit.
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) override {
        AppendResultLine(results_, pointerOffset);
        if (beside_)
            beside_->Hit(pointerOffset, value, run);
    }
    void End(bool scanFoundNothing) override {
        lines_.End(scanFoundNothing);
        if (beside_)
            beside_->End(scanFoundNothing);
    }

private:
    TResultLineSink lines_;
    std::vector<std::string>& results_;
    TProgressProc progress_;
    THitSink* beside_;
};

} // namespace

void WalkText(TSearchData data, THitSink& sink, TRunControl& run, TSearchBatchLimits limits) {
    run.Finish(Walk(std::move(data), sink, run, limits));
}

TRunEnd WalkText(TSearchData data, THitSink& sink, TSearchBatchLimits limits) {
    TRunControl run;
    WalkText(std::move(data), sink, run, limits);
    return run.End();
}

std::string FormatResultLine(uint64_t value) {
    char text[16];
    const int first = WriteResultLine(text, value);
    return std::string(text + first, text + 16);
}

// Room for the group's lines at once, so the list does not grow line by line.
void TResultLineSink::Expect(size_t starts, size_t hits) {
    const size_t lines = Results.size() + hits + (ListsNotFound ? starts : 0);
    if (lines > Results.capacity())
        Results.reserve(std::max(lines, Results.capacity() + Results.capacity() / 2));
}

TSinkAnswer TResultLineSink::Begin(int32_t, uint64_t) {
    return TSinkAnswer::GoOn;
}

void TResultLineSink::Hit(uint64_t pointerOffset, uint32_t, uint32_t) {
    AppendResultLine(Results, pointerOffset);
}

void TResultLineSink::End(bool scanFoundNothing) {
    if (scanFoundNothing && ListsNotFound)
        Results.push_back(NotFoundText);
}

void SearchPointers(std::vector<std::string>& results, TSearchData data,
                    const std::string& notFoundText, TProgressProc progress) {
    TRunControl run;
    SearchPointersInRun(results, std::move(data), notFoundText, progress, run, nullptr);
}

void SearchPointersInRun(std::vector<std::string>& results, TSearchData data,
                         const std::string& notFoundText, TProgressProc progress, TRunControl& run,
                         THitSink* beside) {
    if (StopRequested) {
        run.Finish(TRunEnd::Stopped);
        return;
    }
    TSearchPointersSink sink(results, notFoundText, progress, beside);
    WalkText(std::move(data), sink, run);
}
