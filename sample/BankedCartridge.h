#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Deterministic images of banked consoles, whose pointers hold the address
// the console's program sees for a string: the bank in the third byte, the
// address inside the bank in the low two. Each has code-like filler, a text
// block whose strings run over several banks (the last string of a bank
// ends exactly at the bank's end, so that no string crosses one), a table of
// 3-byte pointers (address, then bank) to every string and, for each bank of
// text, a table of 2-byte bank-local pointers to that bank's strings.
//
//   SNES LoROM  512 KiB behind a $200 copier header, banks of 32 KiB at
//               $bb:8000; text from $08:8000 (file offset $40200) in a custom
//               non-ASCII encoding described by TableFile
//   Game Boy    256 KiB, banks of 16 KiB at $4000 (bank 0 at $0000); ASCII
//   NES-like    an iNES header of $10 bytes, 8 banks of 16 KiB at $8000;
//               ASCII ended by $FF

struct TPointerTable {
    uint32_t Offset = 0;           // file offset of the first entry
    uint8_t Width = 0;             // bytes per entry, least significant first
    std::vector<uint32_t> Targets; // per entry, the file offset of the string it points at
};

struct TBankedCartridge {
    std::vector<uint8_t> Image;
    uint32_t FileHeader = 0; // bytes before the banks
    uint32_t BankSize = 0;
    uint32_t BankBase = 0;        // the address of a bank's first byte
    bool FirstBankAtZero = false; // bank 0 seen at 0 (the Game Boy's fixed bank)
    uint32_t TextBlockOffset = 0;
    uint32_t TextBlockSize = 0; // up to the last string's terminator
    uint8_t Terminator = 0;
    std::vector<uint32_t> StringStarts; // file offsets, increasing
    std::vector<std::string> Texts;     // per string, as written (before encoding)
    TPointerTable Table3;               // every string, in order
    std::vector<TPointerTable> Tables2; // per bank of text, its strings
    std::string TableFile; // the encoding as a table file (HEX=text lines); empty: ASCII
};

TBankedCartridge MakeSnesLoRomCartridge();
TBankedCartridge MakeGameBoyCartridge();
TBankedCartridge MakeNesCartridge();

// The address the generator gives the byte at `fileOffset`, worked out from
// its bank: bank << 16 | (BankBase + offset inside the bank), or the offset
// itself inside a bank 0 seen at 0.
uint32_t BankedAddress(const TBankedCartridge& cart, uint32_t fileOffset);

// The parameter rows (a configuration file's lines, without line ends) that
// search `cart`, stored as `file`, for its 3-byte table, with the map rows
// after the twelfth.
std::vector<std::string> BankedSearchRows(const TBankedCartridge& cart, const std::string& file,
                                          const std::string& addressMap);
