#pragma once

#include "CliOptions.h"
#include "engine/SearchData.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The bytes as printable ASCII: "\xNN" for every other byte, "\\" for a backslash.
std::string EscapeBytes(std::span<const uint8_t> bytes);

// The first bytes of the string at `textIndex` of the text block: up to 32,
// ending before the terminator or at the end of the block.
std::span<const uint8_t> StringHead(std::span<const uint8_t> text, const TStopData& stop,
                                    int32_t textIndex);

// The csv or json report of the result lines. `textIndexOfLine[k]` is the
// string start that line k was found for; a line equal to a non-empty
// `notFoundText` is a scan without a (further) pointer, unless it is a hit
// whose result line reads the same. `data` holds the searched blocks.
std::string FormatReport(TOutputFormat format, const std::vector<std::string>& lines,
                         const std::vector<int32_t>& textIndexOfLine, const TSearchData& data,
                         std::span<const uint8_t> text, const std::string& notFoundText);
