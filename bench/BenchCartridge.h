#pragma once

#include "engine/SearchData.h"
#include "sample/Cartridge.h"

#include <cstdint>
#include <string>

// The benchmarks' workload: a 32 MiB GBA-like cartridge (larger, up to 64 MiB,
// for more strings than that holds) whose text block of
// `strings` strings and whose table of one pointer per string lie near its
// end, behind 28 MiB of code-like filler.
struct TBenchCartridge {
    TCartridgeLayout Layout;
    TCartridge Cart;
};

// Throws std::invalid_argument when the strings do not fit (see MaxBenchStrings).
TBenchCartridge MakeBenchCartridge(uint32_t strings);

// The most strings the cartridge has room for.
uint32_t MaxBenchStrings();

// The search of the cartridge's strings with the window's initial pointer
// format, over its pointer table or, with `wholeFile`, over the whole image.
TSearchData BenchSearchData(const TBenchCartridge& bench, bool wholeFile);

// The parameter rows of that search as `--set KEY=VALUE` values, for a copy
// of the image at `path`.
std::string BenchParamRows(const TBenchCartridge& bench, bool wholeFile, const std::string& path);
