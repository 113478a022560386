#pragma once

#include "core/ParamRows.h"
#include "engine/SearchData.h"

#include <cstdint>
#include <string>

// The engine counts a block's bytes in signed 32-bit numbers, so a block has
// fewer than 2^31 bytes; the messages name the limit as kBlockSizeLimitText.
inline constexpr int64_t kBlockSizeLimit = int64_t{1} << 31;
inline constexpr const char* kBlockSizeLimitText = "2 GiB (2147483648 bytes)";
constexpr bool WithinBlockSizeLimit(int64_t size) {
    return size < kBlockSizeLimit;
}

// Reads the parameter rows into `data`: every field but TextBlock, PtrBlock
// and TextSkip, each from the value of its key (a missing key reads as the
// empty text). The twelve rows' values are not checked and never fail; the
// address mapping (ReadAddressMapping), the pointer's form
// (ReadPointerFormRows) and MinRun (ReadMinRunRow) come from the rows after
// the twelfth, whose bad values throw EParamError, before any file is opened.
void ReadSearchParams(const TParamRows& rows, TSearchData& data);

// Refuses, with EParamError naming the parameter and its value, a record the
// engine cannot search: a PtrSize other than 1 to 4, a PtrStep (taken as
// PtrSize where it is 0 or below) plus PtrInterval below 1, or a block
// offset or size that BlockRangeProblem refuses, or a pointer form that
// CheckPointerForm refuses. Both front ends call it
// after ReadSearchParams, before any file is opened.
void CheckSearchable(const TSearchData& data);

// What is wrong with a block's offset and size whatever the file: a negative
// offset or size, or a size of 2^31 bytes or more. The message names the
// parameters `name`Offset and `name`Size ("TextBlock", "PtrBlock"); empty
// when there is nothing wrong.
std::string BlockRangeProblem(const std::string& name, int64_t offset, int64_t size);
