#pragma once

#include "engine/SearchData.h"

#include <cstdint>
#include <string_view>

// Number text: spaces (character 32) at the start, at most one sign "-" or
// "+", an optional hexadecimal mark ("$", "x", "X", "0x", "0X"), digits.
// Neither reading ever fails or checks a range.

// Offsets, PtrBlockSize and PtrReference. Takes decimal digits while the value
// is at most 922337203685477580 and hexadecimal ones while it is below 2^60,
// modulo 2^64, stops at anything else and keeps the sign: "12ab" gives 12,
// "-12ab" -12, "$FFFFFFFFFFFFFFFF" -1, "9223372036854775808" INT64_MIN.
int64_t ReadNumber64(std::string_view text);

// TextBlockSize, TextMultiply, PtrSize, PtrStep, PtrInterval. Takes decimal
// digits while the value is at most 214748364 and at most eight hexadecimal
// ones. A text that fits gives its signed value modulo 2^32 ("$FFFFFFFF" -1,
// "2147483648" INT32_MIN); one that does not gives the digits taken so far
// without their sign ("-12ab" 12, "3000000000" 300000000).
int32_t ReadNumber32(std::string_view text);

// Pairs of hexadecimal digits, each through HexToInt kept to 8 bits; a last
// character without a partner is ignored: "0D0A" gives {13, 10}, "G1" {0}.
TStopData ReadStopData(std::string_view text);

// True exactly when the text, with A to Z lowered, is "true".
bool ReadMotorola(std::string_view text);
