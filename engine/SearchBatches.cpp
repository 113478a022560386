#include "engine/SearchBatches.h"

#include "engine/PointerIndex.h"
#include "engine/StringStarts.h"

namespace {

// The chain of hits of one string start, each scan answered by the index.
void ListPointers(std::vector<std::string>& results, const TSearchData& data,
                  const TPointerIndex& index, int64_t t, const std::string& notFoundText) {
    int64_t s = 0;
    for (;;) {
        const int64_t position = index.Find(t, s);
        if (position < 0) {
            if (!notFoundText.empty())
                results.push_back(notFoundText);
            return;
        }
        results.push_back(FormatResultLine(static_cast<uint64_t>(data.PtrBlockOffset) +
                                           static_cast<uint64_t>(position)));
        const int64_t next = position + data.PtrInterval + data.PtrStep;
        if (next + data.PtrSize > data.PtrBlockSize)
            return;
        s = next;
    }
}

} // namespace

void SearchPointersInBatches(std::vector<std::string>& results, TSearchData data,
                             const std::string& notFoundText, TProgressProc progress,
                             TSearchBatchLimits limits) {
    if (data.PtrStep <= 0)
        data.PtrStep = data.PtrSize;
    std::vector<int64_t> starts;
    int64_t t = 0;
    while (t <= data.TextBlockSize) {
        if (StopRequested)
            return;
        starts.clear();
        const int64_t first = t;
        do {
            starts.push_back(t);
            t = NextStringStart(data, t);
        } while (t <= data.TextBlockSize &&
                 static_cast<int64_t>(starts.size()) < limits.MaxStarts &&
                 t - first <= limits.MaxSpan);
        const TPointerIndex index(data, starts, limits.MaxPositions);
        for (int64_t start : starts) {
            if (StopRequested)
                return;
            if (progress)
                progress(static_cast<int32_t>(start));
            ListPointers(results, data, index, start, notFoundText);
        }
    }
}
