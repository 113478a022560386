#include "CommonUnit.h"

int32_t HexToInt(std::string_view text) {
    if (text.empty() || text.size() > 8)
        return 0;
    uint32_t sum = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return 0;
        sum = sum * 16 + digit;
    }
    return static_cast<int32_t>(sum);
}

int32_t RoundUpTo(int32_t value, int32_t multiple) {
    if (multiple <= 0)
        return value;
    // multiple > 0, so neither the division nor the remainder can overflow.
    const int32_t quotient = value / multiple;
    const int32_t remainder = value - quotient * multiple;
    if (remainder <= 0)
        return value;
    // quotient * multiple + multiple can pass 2^31 - 1; wrap it as the
    // 32-bit result type does instead of overflowing a signed number.
    const int64_t rounded = static_cast<int64_t>(quotient) * multiple + multiple;
    return static_cast<int32_t>(static_cast<uint32_t>(rounded));
}
