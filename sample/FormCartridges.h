#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Deterministic images whose pointers take a form other than a table of
// whole pointers, each with the parameter rows that search it:
//   split     NES-like: an iNES header, 16 KiB banks at $8000, the strings'
//             low bytes in one table and their high bytes in another, and
//             6502 code that loads each string's address as immediate
//             operands (LDA #<s, LDX #>s and the like); MakeSplitCodeSample
//             is the same image with the rows that search that code
//   gameboy   Game Boy-like: code that loads each string's address as the
//             operand of LD HL,nn (or LD DE,nn, LD BC,nn)
//   mips      little-endian MIPS code loaded at $80010000 that makes each
//             string's address with lui and addiu or ori, some of the low
//             halves $8000 or more
//   relative  each pointer holds the distance from its own offset to its
//             string, 2 bytes
//   scaled    4-byte pointers in units of 4 bytes to strings aligned to 4
struct TFormSample {
    std::vector<uint8_t> Image;
    std::vector<std::string> Rows;  // a configuration file's lines, without line ends
    std::vector<uint32_t> Pointers; // per string, in order: the result line of its pointer
};

// `file` is the image's name, as the File row names it.
TFormSample MakeSplitSample(const std::string& file);
TFormSample MakeSplitCodeSample(const std::string& file);
TFormSample MakeGameBoyCodeSample(const std::string& file);
TFormSample MakeMipsCodeSample(const std::string& file);
TFormSample MakeRelativeSample(const std::string& file);
TFormSample MakeScaledSample(const std::string& file);
