#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A deterministic 1 MiB GBA-like image whose text is in a 16-bit,
// big-endian encoding of its own, with no table file: upper-case letters
// from $0121, lower-case ones from $0141, the space $0100, punctuation from
// $011B; each string ends with $FFFF and the next starts on a multiple of 4
// (the gap filled with $FF). A table of 4-byte little-endian pointers of the
// form file offset + $08000000 follows the text, behind random filler.
struct TTextCartridge {
    std::vector<uint8_t> Image;
    uint32_t TextBlockOffset = 0;
    uint32_t TextBlockSize = 0; // to where the string after the last would start
    uint32_t TextMultiply = 4;
    std::vector<uint8_t> Stop;          // as the file holds it
    std::vector<uint32_t> StringStarts; // file offsets, increasing
    std::vector<std::string> Texts;     // per string
    uint32_t PtrBlockOffset = 0;
    uint32_t PtrBlockSize = 0;
};

TTextCartridge MakeTextCartridge();

// The unit of a character of the text: letters, space and .!?, only.
uint16_t TextCartridgeUnit(char c);
