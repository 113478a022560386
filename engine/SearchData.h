#pragma once

#include "engine/AddressMap.h"

#include <cstdint>
#include <vector>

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
//  4. TextBlockSize and PtrBlockSize are below 2^31.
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
};
