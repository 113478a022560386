#include "engine/TextWalk.h"

#include "common/CommonUnit.h"
#include "engine/PointerScan.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

bool StopRequested = false;

namespace {

bool TerminatorAt(const TSearchData& data, int64_t t) {
    const auto length = static_cast<int64_t>(data.StopData.size());
    if (t + length > data.TextBlockSize)
        return false;
    return length == 0 ||
           std::memcmp(data.TextBlock + t, data.StopData.data(), static_cast<size_t>(length)) == 0;
}

// The string start after `t`. Works in 64 bits: a rounded start beyond the
// 32-bit range lies past the end of the text block and ends the walk, where a
// wrapped 32-bit value would send it back before the block.
int64_t NextStringStart(const TSearchData& data, int64_t t) {
    ++t;
    while (t <= data.TextBlockSize && !TerminatorAt(data, t))
        ++t;
    t += static_cast<int64_t>(data.StopData.size());
    if (t > INT32_MAX)
        return t; // past the end of every text block
    // Taken as unsigned, a rounded value that wrapped past 2^31 - 1 is exact again.
    t = static_cast<uint32_t>(RoundUpTo(static_cast<int32_t>(t), data.TextMultiply));
    return t + data.TextSkip;
}

void SearchStringStart(std::vector<std::string>& results, const TSearchData& data,
                       const TPointerFormat& format, int64_t t, const std::string& notFoundText) {
    const uint32_t fileOffset =
        static_cast<uint32_t>(data.TextBlockOffset) + static_cast<uint32_t>(t);
    int64_t s = 0;
    for (;;) {
        const int32_t i = FindPointer(fileOffset, data.PtrBlock + s, format, data.PtrBlockSize - s);
        if (i == -1) {
            if (!notFoundText.empty())
                results.push_back(notFoundText);
            return;
        }
        results.push_back(FormatResultLine(static_cast<uint64_t>(data.PtrBlockOffset) +
                                           static_cast<uint64_t>(s + i)));
        const int64_t next = s + i + format.PtrInterval + format.PtrStep;
        if (next + format.PtrSize > data.PtrBlockSize)
            return;
        s = next;
    }
}

} // namespace

std::string FormatResultLine(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%.8llX", static_cast<unsigned long long>(value));
    return text;
}

void SearchPointers(std::vector<std::string>& results, TSearchData data,
                    const std::string& notFoundText, TProgressProc progress) {
    if (data.PtrStep <= 0)
        data.PtrStep = data.PtrSize;
    const TPointerFormat format = PointerFormatOf(data);
    for (int64_t t = 0; t <= data.TextBlockSize; t = NextStringStart(data, t)) {
        if (StopRequested)
            return;
        if (progress)
            progress(static_cast<int32_t>(t));
        SearchStringStart(results, data, format, t, notFoundText);
    }
}
