#include "engine/TextWalk.h"

#include "engine/SearchBatches.h"

#include <cstdint>
#include <utility>

bool StopRequested = false;

// Written by hand: one line per hit makes this the search's most frequent
// call, and a formatted print costs more than the lookup of the hit.
std::string FormatResultLine(uint64_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    char text[16];
    int first = 16;
    do {
        text[--first] = Digits[value & 15];
        value >>= 4;
    } while (value != 0);
    while (first > 8)
        text[--first] = '0';
    return std::string(text + first, text + 16);
}

void SearchPointers(std::vector<std::string>& results, TSearchData data,
                    const std::string& notFoundText, TProgressProc progress) {
    SearchPointersInBatches(results, std::move(data), notFoundText, progress, {});
}
