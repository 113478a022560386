/*
 * Checks two integer helpers against tables of inputs and results. A failing row is reported with
 * its arguments, and the rows after it still run.
 */
#include "common/CommonUnit.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

TEST(CommonUnit, RoundUpTo) {
    struct Case {
        int32_t value, multiple, expected;
    };
    // A negative value, or a multiple of 0 or less, comes back unchanged; otherwise 5 with 4 gives
    // 8.
    const Case cases[] = {
        {0, 4, 0},
        {1, 4, 4},
        {4, 4, 4},
        {5, 4, 8},
        {7, 0, 7},
        {7, -3, 7},
        {-5, 4, -5},
        {-8, 4, -8},
        {13, 1, 13},
        {INT32_MIN, -1, INT32_MIN},
        {INT32_MAX, 1, INT32_MAX},
        // The rounded value passes 2^31 - 1 and wraps like the 32-bit result does.
        {(1 << 30) + 2, (1 << 30) + 1, static_cast<int32_t>(0x80000002u)},
        {INT32_MAX, 4, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundUpTo(c.value, c.multiple), c.expected)
            << "RoundUpTo(" << c.value << ", " << c.multiple << ")";
}

TEST(CommonUnit, HexToInt) {
    struct Case {
        std::string text;
        int32_t expected;
    };
    // One to eight hex digits fill 32 bits in two's complement, so FFFFFFFF is -1. A sign, space,
    // prefix or ninth digit makes the result 0.
    const Case cases[] = {
        {"0D", 13},
        {"0d", 13},
        {"FF", 255},
        {"FFFFFFFF", -1},
        {"7fffffff", INT32_MAX},
        {"80000000", INT32_MIN},
        {"00", 0},
        {"a", 10},
        {"", 0},
        {"G1", 0},
        {"1G", 0},
        {" 1", 0},
        {"1 ", 0},
        {"123456789", 0},
        {"-1", 0},
        {"$1", 0},
        {"12345678", 0x12345678},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToInt(c.text), c.expected) << "HexToInt(\"" << c.text << "\")";
}
