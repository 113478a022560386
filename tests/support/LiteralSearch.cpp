#include "tests/support/LiteralSearch.h"

#include "common/CommonUnit.h"
#include "engine/PointerScan.h"

#include <cstring>
#include <optional>

namespace {

bool TerminatorAt(const TSearchData& data, int64_t t) {
    const auto length = static_cast<int64_t>(data.StopData.size());
    return t + length <= data.TextBlockSize &&
           (length == 0 || std::memcmp(data.TextBlock + t, data.StopData.data(),
                                       static_cast<size_t>(length)) == 0);
}

int64_t Advance(const TSearchData& data, int64_t t) {
    ++t;
    while (t <= data.TextBlockSize && !TerminatorAt(data, t))
        ++t;
    t += static_cast<int64_t>(data.StopData.size());
    if (t > INT32_MAX)
        return t;
    return static_cast<uint32_t>(RoundUpTo(static_cast<int32_t>(t), data.TextMultiply)) +
           int64_t{data.TextSkip};
}

void SearchStringStart(std::vector<std::string>& results, const TSearchData& data, int64_t t,
                       const std::string& notFoundText) {
    // FindPointer encodes what it is given as if it were a file offset; the
    // address the console sees stands in for it.
    const std::optional<uint32_t> address =
        MapAddress(data.AddressMapping,
                   static_cast<uint64_t>(data.TextBlockOffset) + static_cast<uint64_t>(t));
    const TPointerFormat format = PointerFormatOf(data);
    int64_t s = 0;
    for (;;) {
        const int32_t i =
            address ? FindPointer(*address, data.PtrBlock + s, format, data.PtrBlockSize - s) : -1;
        if (i == -1) {
            if (!notFoundText.empty())
                results.push_back(notFoundText);
            return;
        }
        results.push_back(FormatResultLine(static_cast<uint64_t>(data.PtrBlockOffset) +
                                           static_cast<uint64_t>(s + i)));
        const int64_t next = s + i + data.PtrInterval + data.PtrStep;
        if (next + data.PtrSize > data.PtrBlockSize)
            return;
        s = next;
    }
}

} // namespace

void LiteralSearchPointers(std::vector<std::string>& results, TSearchData data,
                           const std::string& notFoundText, TProgressProc progress) {
    if (data.PtrStep <= 0)
        data.PtrStep = data.PtrSize;
    for (int64_t t = 0; t <= data.TextBlockSize; t = Advance(data, t)) {
        if (StopRequested)
            return;
        if (progress)
            progress(static_cast<int32_t>(t));
        SearchStringStart(results, data, t, notFoundText);
    }
}
