#include "engine/SearchBatches.h"

#include "engine/PointerIndex.h"
#include "engine/PointerTarget.h"
#include "engine/StringStarts.h"

#include <algorithm>
#include <optional>

namespace {

// The chain of hits of one string start, each scan answered by the index.
void ListPointers(std::vector<std::string>& results, const TSearchData& data,
                  const TPointerIndex& index, size_t k, const std::string& notFoundText) {
    const auto offset = static_cast<uint64_t>(data.PtrBlockOffset);
    const bool nothingFurther = index.WalkChain(k, [&](int64_t position) {
        results.push_back(FormatResultLine(offset + static_cast<uint64_t>(position)));
    });
    if (nothingFurther && !notFoundText.empty())
        results.push_back(notFoundText);
}

// Room for the group's lines at once, where the index knows their number.
void ReserveLines(std::vector<std::string>& results, const TSearchData& data,
                  const TPointerIndex& index, size_t starts, const std::string& notFoundText) {
    if (data.PtrInterval != 0)
        return;
    size_t lines = results.size();
    for (size_t k = 0; k < starts; ++k)
        lines += index.HitBound(k) + (notFoundText.empty() ? 0 : 1);
    if (lines > results.capacity())
        results.reserve(std::max(lines, results.capacity() + results.capacity() / 2));
}

} // namespace

void SearchPointersInBatches(std::vector<std::string>& results, TSearchData data,
                             const std::string& notFoundText, TProgressProc progress,
                             TSearchBatchLimits limits) {
    if (data.PtrStep <= 0)
        data.PtrStep = data.PtrSize;
    const bool mapped =
        data.AddressMapping.Map != TAddressMap::Linear || data.AddressMapping.FileHeader != 0;
    std::vector<int64_t> starts;
    int64_t t = 0;
    while (t <= data.TextBlockSize) {
        if (StopRequested)
            return;
        starts.clear();
        const int64_t first = t;
        // Through a map, a group also ends where the addresses start over
        // lower down (LoROM's 4 MiB wrap, the upper part of ExLoROM and
        // ExHiROM): rising values keep the pass's run of keys as short as
        // the text, where values on both sides of the drop would stretch it
        // over most of the bank space.
        const std::optional<uint32_t> firstAddress = mapped ? StringAddress(data, t) : std::nullopt;
        uint32_t last = firstAddress.value_or(0);
        bool drops = false;
        do {
            starts.push_back(t);
            t = NextStringStart(data, t);
            if (firstAddress && t <= data.TextBlockSize) {
                const uint32_t next = StringAddress(data, t).value_or(last);
                drops = next < last;
                last = next;
            }
        } while (t <= data.TextBlockSize &&
                 static_cast<int64_t>(starts.size()) < limits.MaxStarts &&
                 t - first <= limits.MaxSpan && !drops);
        const TPointerIndex index(data, starts, limits.Scan);
        ReserveLines(results, data, index, starts.size(), notFoundText);
        for (size_t k = 0; k < starts.size(); ++k) {
            if (StopRequested)
                return;
            if (progress)
                progress(static_cast<int32_t>(starts[k]));
            ListPointers(results, data, index, k, notFoundText);
        }
    }
}
