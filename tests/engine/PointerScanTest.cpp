/*
 * Checks how a string's offset becomes the number a pointer holds in a block, and at which
 * position a block is found to hold it. The tests describe pointers through Format and list
 * expected bytes as they lie in the block. LittleEndian folds such a list into the number
 * EncodePointer returns, so a Motorola case differs from a plain one only in the order of its
 * bytes. The tests share no state, and every search runs on its own block.
 */
#include "engine/LiteralScan.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TPointerFormat Format(uint8_t size, bool motorola = false, int32_t step = 0, int32_t interval = 0,
                      uint32_t reference = 0) {
    // The fields are filled by position, interval before step, while the parameters take step
    // first. Both are int32_t, so a swap would compile and quietly change which positions are
    // searched.
    return {reference, size, motorola, interval, step};
}

// The number the bytes form read least significant byte first.
uint32_t LittleEndian(const std::vector<uint8_t>& bytes) {
    uint32_t value = 0;
    // The test comes before the decrement, so the unsigned index stops after 0 and an empty list
    // gives 0. For {0x56, 0x24} the value goes from 0x24 to 0x2456.
    for (size_t k = bytes.size(); k-- > 0;)
        value = (value << 8) | bytes[k];
    return value;
}

} // namespace

TEST(PointerScan, MaskAndReverse) {
    EXPECT_EQ(MaskToSize(0x12345678, 1), 0x78u);
    EXPECT_EQ(MaskToSize(0x12345678, 2), 0x5678u);
    EXPECT_EQ(MaskToSize(0x12345678, 3), 0x345678u);
    EXPECT_EQ(MaskToSize(0x12345678, 4), 0x12345678u);
    // Only the low `size` bytes are reversed and the rest dropped: at size 3, 0x345678 becomes
    // 0x785634.
    EXPECT_EQ(ReverseBytes(0x12345678, 1), 0x78u);
    EXPECT_EQ(ReverseBytes(0x12345678, 2), 0x7856u);
    EXPECT_EQ(ReverseBytes(0x12345678, 3), 0x785634u);
    EXPECT_EQ(ReverseBytes(0x12345678, 4), 0x78563412u);
}

TEST(PointerScan, EncodePointerBytesInBlockOrder) {
    struct Case {
        uint8_t size;
        bool motorola;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {4, false, {0x56, 0x24, 0x01, 0x00}},
        {4, true, {0x00, 0x01, 0x24, 0x56}},
        {3, false, {0x56, 0x24, 0x01}},
        {3, true, {0x01, 0x24, 0x56}},
        {2, false, {0x56, 0x24}},
        {2, true, {0x24, 0x56}},
        {1, false, {0x56}},
        {1, true, {0x56}},
    };
    // The reference is subtracted first: 0x13456 - 0x1000 = 0x12456, of which 2 bytes keep 0x2456.
    for (const Case& c : cases)
        EXPECT_EQ(EncodePointer(0x13456, Format(c.size, c.motorola, 0, 0, 0x1000)),
                  LittleEndian(c.bytes))
            << "size " << int(c.size) << (c.motorola ? " Motorola" : "");
}

TEST(PointerScan, EncodePointerWrapsBelowReference) {
    // 0x10 - 0x20 wraps to 0xFFFFFFF0, cut here to 0xFFF0.
    EXPECT_EQ(EncodePointer(0x10, Format(2, false, 0, 0, 0x20)), LittleEndian({0xF0, 0xFF}));
    EXPECT_EQ(EncodePointer(0x10, Format(2, true, 0, 0, 0x20)), LittleEndian({0xFF, 0xF0}));
    EXPECT_EQ(EncodePointer(0x10, Format(4, false, 0, 0, 0x20)), 0xFFFFFFF0u);
    // Offsets 65536 apart share a 2-byte pointer, 256 apart a 1-byte one.
    EXPECT_EQ(EncodePointer(0x1234, Format(2)), EncodePointer(0x31234, Format(2)));
    EXPECT_EQ(EncodePointer(0x12, Format(1)), EncodePointer(0x312, Format(1)));
    EXPECT_NE(EncodePointer(0x12, Format(2)), EncodePointer(0x312, Format(2)));
}

// Each block is an exact-size heap buffer, so a read past its end is caught
// by AddressSanitizer in the sanitizer build.
TEST(PointerScan, FindPointerLoopEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        TPointerFormat format;
        uint32_t target;
        // Position of the first match in the block, or -1.
        int32_t expected;
    };
    // A candidate must fit in the block and also lie within the bound set by step and interval:
    // {5, 0, 0} holds the target at 0, yet length 3 is below 2 + 2. In the Motorola 2-byte case,
    // reading the wrong byte order would match at 2 instead of 1.
    const Case cases[] = {
        {"last candidate ends at the block's end",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0},
         Format(4, false, 4, 0),
         7,
         12},
        {"interval 4 leaves out the last candidate",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0},
         Format(4, false, 4, 4),
         7,
         -1},
        {"interval 4 still examines 8",
         {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0},
         Format(4, false, 4, 4),
         7,
         8},
        {"step 1 finds an odd position",
         {9, 9, 9, 9, 9, 7, 0, 0, 0, 9, 9, 9},
         Format(4, false, 1, 0),
         7,
         5},
        {"step 1 compares nothing that reaches past the end",
         {9, 9, 9, 7, 0, 0},
         Format(4, false, 1, 0),
         7,
         -1},
        {"first match wins", {0, 0, 5, 0, 5, 0, 5, 0}, Format(2, false, 2, 0), 5, 2},
        {"step 0 stands for the size", {1, 0, 0, 2, 0, 0, 3, 0, 0}, Format(3), 3, 6},
        {"step 2 with size 4 overlaps",
         {1, 1, 2, 2, 3, 3, 4, 4},
         Format(4, false, 2, 0),
         0x04040303,
         4},
        {"negative interval lets the scan reach the end",
         {0, 0, 0, 0, 6, 0, 0, 0},
         Format(4, false, 4, -3),
         6,
         4},
        {"length below step plus interval", {5, 0, 0}, Format(2, false, 2, 2), 5, -1},
        {"Motorola 2-byte", {0x00, 0x12, 0x34, 0x12, 0x34, 0x00}, Format(2, true, 1, 0), 0x1234, 1},
        {"Motorola 1-byte equals plain 1-byte", {3, 4, 5}, Format(1, true, 1, 0), 5, 2},
        {"3-byte pointers compare three bytes only",
         {0x56, 0x34, 0x12, 0x99, 0x56, 0x34, 0x12},
         Format(3, false, 1, 0),
         0x123456,
         0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = c.block; // a heap buffer of exactly this size
        EXPECT_EQ(FindPointer(c.target, block.data(), c.format, static_cast<int64_t>(block.size())),
                  c.expected)
            << c.name;
    }
}

TEST(PointerScan, FindPointerReadsNothingForLengthZeroOrBelow) {
    // The null block makes any read fail, and subtracting from INT64_MIN would overflow, so the
    // length must be tested first.
    for (int64_t length : {int64_t{0}, int64_t{-1}, int64_t{-4}, INT64_MIN})
        EXPECT_EQ(FindPointer(0, nullptr, Format(4), length), -1) << "length " << length;
}
