#include "engine/SearchBatches.h"

#include "engine/PointerIndex.h"
#include "engine/PointerTarget.h"
#include "engine/StringStarts.h"

#include <optional>

namespace {

// The group's search with a linear rule that gives every start of the group
// the target its mapping gives it. A group lies within one run of the
// mapping (TargetRunEnd), where the mapped address goes up by one from byte
// to byte as the file offset does, so only the reference moves. nullopt for
// a group inside the file header, whose starts no pointer reaches.
std::optional<TSearchData> LinearEquivalent(const TSearchData& data, int64_t first) {
    const TAddressMapping& mapping = data.AddressMapping;
    if (mapping.Map == TAddressMap::Linear && mapping.FileHeader == 0)
        return data;
    const uint64_t offset = StringStartOffset(data, first);
    const std::optional<uint32_t> address = MapAddress(mapping, offset);
    if (!address)
        return std::nullopt;
    TSearchData linear = data;
    linear.AddressMapping = {};
    linear.PtrReference = data.PtrReference + static_cast<uint32_t>(offset) - *address;
    return linear;
}

// The chain of hits of one string start, each scan answered by the index.
void ListPointers(std::vector<std::string>& results, const TSearchData& data,
                  const TPointerIndex* index, int64_t t, const std::string& notFoundText) {
    int64_t s = 0;
    for (;;) {
        const int64_t position = index ? index->Find(t, s) : -1;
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
        const int64_t runEnd = TargetRunEnd(data, first);
        do {
            starts.push_back(t);
            t = NextStringStart(data, t);
        } while (t <= data.TextBlockSize &&
                 static_cast<int64_t>(starts.size()) < limits.MaxStarts &&
                 t - first <= limits.MaxSpan && t < runEnd);
        const std::optional<TSearchData> linear = LinearEquivalent(data, first);
        std::optional<TPointerIndex> index;
        if (linear)
            index.emplace(*linear, starts, limits.MaxPositions);
        for (int64_t start : starts) {
            if (StopRequested)
                return;
            if (progress)
                progress(static_cast<int32_t>(start));
            ListPointers(results, data, index ? &*index : nullptr, start, notFoundText);
        }
    }
}
