/*
 * Pins down how ReadNumber64, ReadNumber32, ReadStopData and ReadMotorola turn text into values,
 * malformed text included. The tests walk tables of literal cases and name the failing text in the
 * message, so one wrong reading does not hide the next. No reading is expected to throw: text that
 * cannot be used gives a plain value such as 0 or false.
 */
#include "core/NumberText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct TReadingCase {
    const char* text;
    int64_t reading64;
    // In decimal this reading stops before a digit once the value has passed INT32_MAX / 10:
    // 3000000000 ends as 300000000, while 2147483648 still takes its last digit and wraps to
    // INT32_MIN. A minus counts only if the text is read to its end, so "-16 " gives 16.
    int32_t reading32;
};

// Both readings of the same text side by side: they agree on texts that fit
// and part ways on signs, trailing junk and overflow.
const TReadingCase kReadings[] = {
    {"16", 16, 16},
    {"+16", 16, 16},
    {"$10", 16, 16},
    {"x10", 16, 16},
    {"X10", 16, 16},
    {"0x10", 16, 16},
    {"0X10", 16, 16},
    {"   16", 16, 16},
    {"16 ", 16, 16},
    {"-16", -16, -16},
    {"-$10", -16, -16},
    {"-16 ", -16, 16},
    {"12ab", 12, 12},
    {"-12ab", -12, 12},
    {"$ff", 255, 255},
    {"$FFFFFFFF", 0xFFFFFFFF, -1},
    {"$123456789", 0x123456789, 0x12345678},
    {"$FFFFFFFFFFFFFFFF", -1, -1},
    {"$10000000000000000", 0x1000000000000000, 0x10000000},
    {"3000000000", 3000000000, 300000000},
    {"2147483647", 2147483647, 2147483647},
    {"2147483648", 2147483648, INT32_MIN},
    {"-2147483648", -2147483648, INT32_MIN},
    {"-2147483649", -2147483649, INT32_MAX},
    {"21474836490", 21474836490, -2147483647},
    {"9223372036854775807", INT64_MAX, 922337203},
    {"9223372036854775808", INT64_MIN, 922337203},
    {"9223372036854775809", INT64_MIN + 1, 922337203},
    {"92233720368547758070", 9223372036854775807, 922337203},
    {"-9223372036854775808", INT64_MIN, 922337203},
    {"", 0, 0},
    {"abc", 0, 0},
    {"$", 0, 0},
    {"-", 0, 0},
    {"+", 0, 0},
    {"0x", 0, 0},
    {"$ 10", 0, 0},
    {"- 5", 0, 0},
    {"0", 0, 0},
    {"00012", 12, 12},
    {"0y5", 0, 0},
    {"+-5", 0, 0},
    {"\t5", 0, 0},
    {"1e3", 1, 1},
    {"$1g", 1, 1},
    {"x-1", 0, 0},
};

TEST(NumberText, ReadingsOfEveryForm) {
    for (const TReadingCase& c : kReadings) {
        EXPECT_EQ(ReadNumber64(c.text), c.reading64) << "64-bit reading of \"" << c.text << '"';
        EXPECT_EQ(ReadNumber32(c.text), c.reading32) << "32-bit reading of \"" << c.text << '"';
    }
}

// Characters are taken in pairs; a pair holding one that is no hex digit gives 00, and a lone last
// character gives nothing: "0a1" is just 0x0A.
TEST(NumberText, StopDataPairs) {
    const struct {
        const char* text;
        TStopData bytes;
    } cases[] = {
        {"00", {0x00}},  {"0D0A", {0x0D, 0x0A}}, {"0d0a", {0x0D, 0x0A}},
        {"00F", {0x00}}, {"G1", {0x00}},         {"F", {}},
        {"", {}},        {"FFfe", {0xFF, 0xFE}}, {" 1", {0x00}},
        {"1 ", {0x00}},  {"-1", {0x00}},         {"0a1", {0x0A}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadStopData(c.text), c.bytes) << "StopData \"" << c.text << '"';
}

// The whole text has to match: a space on either side, "truee" or "1" reads as false.
TEST(NumberText, MotorolaIsTrueOnlyForTrueInAnyCase) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {
        {"True", true},   {"TRUE", true},   {"true", true},   {"tRuE", true},
        {"True ", false}, {" True", false}, {"False", false}, {"1", false},
        {"yes", false},   {"", false},      {"tru", false},   {"truee", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadMotorola(c.text), c.value) << "Motorola \"" << c.text << '"';
}

} // namespace
