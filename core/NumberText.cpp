/*
 * Turns the text of parameter values into numbers, stop bytes and a flag. Both number readings let
 * ScanPrefix pass over spaces, sign and hexadecimal mark, then take digits through DigitValue
 * until one is invalid or the value has reached its limit. They differ in width and in the sign:
 * the 64-bit reading always applies it, the 32-bit one only when the whole text was used.
 */
#include "core/NumberText.h"

#include "common/AsciiText.h"
#include "common/CommonUnit.h"

namespace {

// The parts of a number text that both readings share.
struct TNumberForm {
    bool negative = false;
    bool hex = false;
    size_t digitsAt = 0; // index of the first character after sign and mark
};

TNumberForm ScanPrefix(std::string_view text) {
    TNumberForm form;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        form.negative = text[i] == '-';
        ++i;
    }
    // A zero belongs to the mark only with "x" or "X" behind it; in "0" or "05" it stays a digit.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        form.hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        form.hex = true;
        i += 2;
    }
    form.digitsAt = i;
    return form;
}

// The value of `c` as a digit of the given kind, or -1.
int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

int64_t ReadNumber64(std::string_view text) {
    const TNumberForm form = ScanPrefix(text);
    // Unsigned arithmetic gives the wrap modulo 2^64 without overflowing.
    uint64_t value = 0;
    for (size_t i = form.digitsAt; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], form.hex);
        if (digit < 0)
            break;
        if (form.hex) {
            // Tested before multiplying: a value below 2^60, times 16 plus 15, is at most 2^64 -
            // 1.
            if (value >= (uint64_t{1} << 60))
                break;
            value = value * 16 + static_cast<uint64_t>(digit);
        } else {
            // The largest value let through grows to at most 9223372036854775809, which still fits
            // the unsigned type.
            if (value > 922337203685477580u)
                break;
            value = value * 10 + static_cast<uint64_t>(digit);
        }
    }
    if (form.negative)
        value = 0 - value;
    return static_cast<int64_t>(value);
}

int32_t ReadNumber32(std::string_view text) {
    const TNumberForm form = ScanPrefix(text);
    uint32_t value = 0;
    size_t i = form.digitsAt;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], form.hex);
        if (digit < 0)
            break;
        if (form.hex) {
            if (value > (uint32_t{1} << 28) - 1)
                break;
            value = value * 16 + static_cast<uint32_t>(digit);
        } else {
            if (value > 214748364u)
                break;
            value = value * 10 + static_cast<uint32_t>(digit);
        }
    }
    // Needs at least one digit and nothing after the digits. Even a trailing space counts, so "-5
    // " gives 5 and not -5.
    const bool fits = i > form.digitsAt && i == text.size();
    if (fits && form.negative)
        value = 0 - value;
    return static_cast<int32_t>(value);
}

TStopData ReadStopData(std::string_view text) {
    TStopData bytes(text.size() / 2);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>(HexToInt(text.substr(2 * k, 2)) & 0xFF);
    return bytes;
}

bool ReadMotorola(std::string_view text) {
    return SameText(text, "true");
}
