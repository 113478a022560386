#include "core/ProgressPercent.h"

namespace {

// A positive value significand * 2^exponent, the significand normalised to
// 64 bits (its top bit set), as the extended format holds it.
struct TExtended {
    uint64_t significand;
    int exponent;
};

// Rounds `kept`, the top bits of a longer significand, to the nearest by the
// first dropped bit (`half`) and whether any later one is set (`sticky`), a
// tie to even; a carry out of the top bit renormalises.
TExtended RoundToNearest(TExtended value, bool half, bool sticky) {
    if (half && (sticky || (value.significand & 1) != 0)) {
        ++value.significand;
        if (value.significand == 0) {
            value.significand = uint64_t{1} << 63;
            ++value.exponent;
        }
    }
    return value;
}

// a / b for 0 < a, b < 2^32, rounded to 64 bits by long division.
TExtended Quotient(uint64_t a, uint64_t b) {
    int exponent = 0;
    // Bring the quotient into [1, 2); both stay below 2^34.
    while (a < b) {
        a <<= 1;
        --exponent;
    }
    while (a >= 2 * b) {
        b <<= 1;
        ++exponent;
    }
    uint64_t significand = 0;
    for (int bit = 0; bit < 64; ++bit) {
        significand <<= 1;
        if (a >= b) {
            a -= b;
            significand |= 1;
        }
        a <<= 1;
    }
    // `a` is now twice the remainder: the next bit and whether more follow.
    const bool half = a >= b;
    const bool sticky = half ? a != b : a != 0;
    return RoundToNearest({significand, exponent - 63}, half, sticky);
}

// value * 100, rounded to 64 bits. The exact product has 70 or 71 bits,
// kept as two 64-bit words.
TExtended TimesHundred(TExtended value) {
    const uint64_t low = (value.significand & 0xFFFFFFFFu) * 100;
    const uint64_t high = (value.significand >> 32) * 100;
    // product = top * 2^64 + bottom
    const uint64_t bottom = low + (high << 32);
    const uint64_t top = (high >> 32) + (bottom < low ? 1 : 0);
    int shift = 0;
    while ((top >> shift) != 0)
        ++shift;
    // Drop the `shift` lowest bits (6 or 7) so that 64 remain.
    const uint64_t significand = (top << (64 - shift)) | (bottom >> shift);
    const uint64_t dropped = bottom & ((uint64_t{1} << shift) - 1);
    const uint64_t halfBit = uint64_t{1} << (shift - 1);
    return RoundToNearest({significand, value.exponent + shift}, (dropped & halfBit) != 0,
                          (dropped & (halfBit - 1)) != 0);
}

// The whole number nearest to the value, a half to the even one.
uint64_t RoundToWhole(TExtended value) {
    if (value.exponent >= 0)
        return value.significand << value.exponent; // not reached: values stay below 2^38
    const int fraction = -value.exponent;
    if (fraction > 64)
        return 0; // below one half
    if (fraction == 64)
        return value.significand > (uint64_t{1} << 63) ? 1 : 0; // exactly one half goes to 0
    const uint64_t whole = value.significand >> fraction;
    const uint64_t rest = value.significand & ((uint64_t{1} << fraction) - 1);
    const uint64_t half = uint64_t{1} << (fraction - 1);
    if (rest > half || (rest == half && (whole & 1) != 0))
        return whole + 1;
    return whole;
}

uint64_t Magnitude(int32_t value) {
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value))
                     : static_cast<uint64_t>(value);
}

} // namespace

int64_t ProgressPercent(int32_t textIndex, int32_t size) {
    if (size == 0)
        return 100;
    if (textIndex == 0)
        return 0;
    // Each rounding is to the nearest, which is symmetric: work on the
    // magnitudes and give the sign back at the end.
    const uint64_t whole =
        RoundToWhole(TimesHundred(Quotient(Magnitude(textIndex), Magnitude(size))));
    const bool negative = (textIndex < 0) != (size < 0);
    return negative ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
}
