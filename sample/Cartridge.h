#pragma once

#include <cstdint>
#include <vector>

// A deterministic GBA-like cartridge image: a header, filler code, a text
// block of 4-byte aligned 0-terminated strings and a table of 4-byte
// little-endian pointers of the form file offset + 0x08000000.
struct TCartridgeLayout {
    uint32_t ImageSize = 0x400000;
    uint32_t TextBlockOffset = 0x21E4C4;
    uint32_t TextBlockSize = 0xDB0;
    uint32_t PtrBlockOffset = 0x21F274;
    uint32_t PtrBlockSize = 0x1A7C;
    uint64_t Seed = 0x5EED;
    // 0: strings fill the text block. Otherwise exactly this many strings,
    // which must fit; the text block ends after the last one and the rest of
    // TextBlockSize stays filler.
    uint32_t StringCount = 0;
};

struct TCartridge {
    std::vector<uint8_t> Image;
    std::vector<uint32_t> StringStarts; // file offsets of the strings
    uint32_t PointerCount = 0;          // pointers to string starts in the table
    uint32_t TextBlockSize = 0;         // bytes the strings take
};

// Sizes and offsets must be multiples of 4, both blocks inside the image,
// the text block at least 64 bytes and the table at least 4 bytes per string.
TCartridge MakeCartridge(const TCartridgeLayout& layout);
