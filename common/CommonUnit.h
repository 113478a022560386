#pragma once

#include <cstdint>
#include <string_view>

// Reads up to eight hexadecimal digits (0-9, A-F, a-f) as one signed 32-bit
// number. The empty text, a text longer than eight characters and a text with
// any character that is not a hexadecimal digit give 0. "FFFFFFFF" gives -1.
int32_t HexToInt(std::string_view text);

// Rounds `value` up to the next multiple of `multiple`. A multiple of 0 or
// below, a value that already is a multiple, and a negative value are
// returned unchanged. A result beyond the 32-bit range wraps modulo 2^32.
int32_t RoundUpTo(int32_t value, int32_t multiple);
