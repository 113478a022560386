#pragma once

#include "engine/AddressMap.h"

#include <cstdint>
#include <vector>

// Where the bytes of one pointer lie and how they make its number; see
// engine/PointerForms.h. Table is the search of rows 1 to 12.
enum class TPtrForm : uint8_t { Table, Split, ImmediatePair, Operand, HiLo, Relative };

// The terminator that ends every string of the text block; may be empty.
using TStopData = std::vector<uint8_t>;

// Everything one search needs. All offsets, sizes and positions are bytes.
//
// What the search requires before it may be started (nothing checks it here):
//  1. TextBlock holds at least TextBlockSize readable bytes and PtrBlock at
//     least PtrBlockSize (a size of 0 or below needs none);
//  2. PtrSize is 1 to 4;
//  3. with PtrStep taken as PtrSize where it is 0 or below,
//     PtrStep + PtrInterval >= 1;
//  4. TextBlockSize and PtrBlockSize are below 2^31;
//  5. a form other than Table has what CheckSearchable (core/SearchParams.h)
//     asks of it, and where its parts may lie outside the pointer block,
//     FileBytes holds the whole file with PtrBlock inside it.
struct TSearchData {
    int64_t TextBlockOffset = 0;        // file offset of the text block; only its low 32 bits count
    const uint8_t* TextBlock = nullptr; // not owned
    int32_t TextBlockSize = 0;
    int64_t PtrBlockOffset = 0;        // added to every reported position, in 64 bits
    const uint8_t* PtrBlock = nullptr; // not owned
    int64_t PtrBlockSize = 0;
    int32_t TextMultiply = 0; // alignment of string starts; 1 and below: none
    int32_t TextSkip = 0;     // added after the rounding; nothing sets it
    TStopData StopData;
    uint32_t PtrReference = 0; // subtracted from a file offset, modulo 2^32
    int32_t PtrSize = 0;       // pointer width, 1 to 4; the number as read, so that a check sees it
    bool Motorola = false;     // true: most significant byte first
    int32_t PtrInterval = 0;   // gap passed over after a hit; also shortens every scan
    int32_t PtrStep = 0;       // stride of the scan; 0 and below stand for PtrSize
    // How a string's file offset becomes the address its pointers hold; the
    // default, Linear without a header, is the file offset itself.
    TAddressMapping AddressMapping;

    // The pointer forms' rows after the twelfth; their defaults give the
    // search of rows 1 to 12.
    TPtrForm PtrForm = TPtrForm::Table;
    int64_t HighBlockOffset = -1;    // Split: file offset of the high bytes' table; -1 none
    int64_t BankBlockOffset = -1;    // Split, PtrSize 3: file offset of the bank bytes' table
    std::vector<uint8_t> PtrOpcodes; // ImmediatePair, Operand: the opcodes before an operand
    int32_t CodeWindow = 0;          // ImmediatePair: bytes, HiLo: instructions, to the next part
    int32_t PtrShift = 0; // 0 to 3: the stored number is the address difference >> PtrShift
    // The whole file, for the parts of a pointer outside the pointer block;
    // not owned, null for Table and Relative.
    const uint8_t* FileBytes = nullptr;
    int64_t FileSize = 0;
    // Only hits in runs of at least this many found pointers are reported
    // (engine/HitRuns.h); 1 and below: every hit.
    int32_t MinRun = 1;
};
