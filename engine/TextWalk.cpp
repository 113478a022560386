#include "engine/TextWalk.h"

#include "engine/SearchBatches.h"

#include <cstdint>
#include <cstdio>
#include <utility>

bool StopRequested = false;

std::string FormatResultLine(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%.8llX", static_cast<unsigned long long>(value));
    return text;
}

void SearchPointers(std::vector<std::string>& results, TSearchData data,
                    const std::string& notFoundText, TProgressProc progress) {
    SearchPointersInBatches(results, std::move(data), notFoundText, progress, {});
}
