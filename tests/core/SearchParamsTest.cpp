/*
 * Checks how text rows of search settings turn into numeric search data, and which of those values
 * are refused before a search. Reading and checking are separate steps: the reader stores even
 * values that make no sense, such as a size of 260 or -1, and CheckSearchable later throws an
 * EParamError that names them. The reading tests therefore compare stored fields, while the
 * refusal tests fill the fields directly and compare the message.
 */
#include "core/SearchParams.h"

#include "core/Errors.h"
#include "core/ParamRows.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The message CheckSearchable refuses `data` with; empty when it is searchable.
std::string RefusalOf(const TSearchData& data) {
    // Only EParamError is turned into text. An exception of another type leaves the helper and
    // fails the test, so it cannot pass for a refusal.
    try {
        CheckSearchable(data);
    } catch (const EParamError& e) {
        return e.what();
    }
    return {};
}

// Reads into fresh search data, so a field that the rows do not set shows its default and nothing
// from an earlier case.
TSearchData Read(const TParamRows& rows) {
    TSearchData data;
    ReadSearchParams(rows, data);
    return data;
}

TEST(SearchParams, InitialRowsRead) {
    TSearchData data;
    // The address of this byte only serves as a recognisable value for both block pointers. The
    // reader must leave them alone, so the byte is never looked at.
    const uint8_t marker = 7;
    data.TextBlock = &marker;
    data.PtrBlock = &marker;
    data.TextSkip = 3;
    ReadSearchParams(InitialParamRows("f"), data);
    EXPECT_EQ(data.TextBlockOffset, 0x21E4C4);
    EXPECT_EQ(data.TextBlockSize, 3504);
    EXPECT_EQ(data.TextMultiply, 4);
    EXPECT_EQ(data.StopData, TStopData{0});
    EXPECT_EQ(data.PtrBlockOffset, 0x21F274);
    EXPECT_EQ(data.PtrBlockSize, 0x1A7C);
    EXPECT_EQ(data.PtrSize, 4);
    EXPECT_EQ(data.PtrReference, 0xF8000000u);
    EXPECT_EQ(data.PtrStep, 4);
    EXPECT_EQ(data.PtrInterval, 0);
    EXPECT_FALSE(data.Motorola);
    // The fields the rows do not describe keep what they held.
    EXPECT_EQ(data.TextBlock, &marker);
    EXPECT_EQ(data.PtrBlock, &marker);
    EXPECT_EQ(data.TextSkip, 3);
}

TEST(SearchParams, EachRowUsesItsReading) {
    // Width decides what a large value becomes: $FFFFFFFF is -1 in a 32-bit field but 4294967295
    // in PtrBlockSize, $1F8000000 keeps its low 32 bits, and 2^63 wraps to INT64_MIN. PtrSize
    // keeps 260 whole; cut to one byte it would be 4 and pass the later check. The text "-16 "
    // gives -16 for TextBlockOffset but 16 for PtrInterval. Numbers accept a trailing space,
    // whereas "True " with one counts as false.
    const struct {
        const char* key;
        const char* value;
        int64_t expected;
        // A lambda without captures converts to this pointer only if its return type matches
        // exactly, so the lambdas for narrower fields state int64_t, and those for 64-bit fields
        // can leave it out.
        int64_t (*field)(const TSearchData&);
    } cases[] = {
        {"TextBlockOffset", "-16 ", -16, [](const TSearchData& d) { return d.TextBlockOffset; }},
        {"PtrInterval", "-16 ", 16, [](const TSearchData& d) -> int64_t { return d.PtrInterval; }},
        {"PtrSize", "260", 260, [](const TSearchData& d) -> int64_t { return d.PtrSize; }},
        {"PtrSize", "$104", 260, [](const TSearchData& d) -> int64_t { return d.PtrSize; }},
        {"PtrSize", "-1", -1, [](const TSearchData& d) -> int64_t { return d.PtrSize; }},
        {"PtrSize", "$FFFFFFFF", -1, [](const TSearchData& d) -> int64_t { return d.PtrSize; }},
        {"PtrReference", "$1F8000000", 0xF8000000,
         [](const TSearchData& d) -> int64_t { return d.PtrReference; }},
        {"TextBlockSize", "$FFFFFFFF", -1,
         [](const TSearchData& d) -> int64_t { return d.TextBlockSize; }},
        {"PtrBlockSize", "$FFFFFFFF", 4294967295,
         [](const TSearchData& d) { return d.PtrBlockSize; }},
        {"PtrBlockOffset", "9223372036854775808", INT64_MIN,
         [](const TSearchData& d) { return d.PtrBlockOffset; }},
        {"TextMultiply", "x10", 16, [](const TSearchData& d) -> int64_t { return d.TextMultiply; }},
        {"PtrStep", "0x10", 16, [](const TSearchData& d) -> int64_t { return d.PtrStep; }},
        {"Motorola", "TRUE", 1, [](const TSearchData& d) -> int64_t { return d.Motorola; }},
        {"Motorola", "True ", 0, [](const TSearchData& d) -> int64_t { return d.Motorola; }},
    };
    for (const auto& c : cases) {
        // Each case starts from the complete initial rows and replaces one, so the remaining rows
        // are present and readable.
        TParamRows rows = InitialParamRows("f");
        rows.SetValue(c.key, c.value);
        EXPECT_EQ(c.field(Read(rows)), c.expected) << c.key << "=" << c.value;
    }
}

TEST(SearchParams, MissingRowsReadAsEmptyText) {
    TSearchData data;
    // The fields are filled with nonzero values first, so a reader that skipped an absent row
    // would leave them behind and be noticed. The bare "PtrSize" row has no "=" and counts as
    // having no value, which gives 0.
    data.PtrSize = 9;
    data.StopData = {1, 2};
    data.Motorola = true;
    data.PtrBlockSize = 5;
    ReadSearchParams(TParamRows(std::vector<std::string>{"File=x", "PtrSize"}), data);
    EXPECT_EQ(data.PtrSize, 0);
    EXPECT_TRUE(data.StopData.empty());
    EXPECT_FALSE(data.Motorola);
    EXPECT_EQ(data.PtrBlockSize, 0);
}

TEST(SearchParams, CheckSearchableRefusesWhatTheEngineCannotRun) {
    // The distance from one pointer to the next has to be at least 1. A step of 0 is replaced by
    // PtrSize, so size 4 with interval -3 gives 1 and passes, while -4 gives 0 and is refused. The
    // step of -5 passes as well, so it is not added as it stands. In the last row 2147483647 plus
    // -2147483648 is -1, which the message must report exactly.
    const struct {
        int size;
        int step;
        int interval;
        const char* message; // nullptr: searchable
    } cases[] = {
        {1, 1, 0, nullptr},
        {4, 0, -3, nullptr},
        {2, -5, 0, nullptr},
        {4, 4, -3, nullptr},
        {0, 4, 0, "PtrSize must be 1 to 4, not 0."},
        {5, 4, 0, "PtrSize must be 1 to 4, not 5."},
        {255, 4, 0, "PtrSize must be 1 to 4, not 255."},
        {260, 4, 0, "PtrSize must be 1 to 4, not 260."},
        {-1, 4, 0, "PtrSize must be 1 to 4, not -1."},
        {INT32_MIN, 4, 0, "PtrSize must be 1 to 4, not -2147483648."},
        {4, 4, -4,
         "PtrStep plus PtrInterval must be at least 1, not 0 (PtrStep 4, PtrInterval -4)."},
        {4, 0, -4,
         "PtrStep plus PtrInterval must be at least 1, not 0 (PtrStep 0, taken as PtrSize 4, "
         "PtrInterval -4)."},
        {1, 2147483647, INT32_MIN,
         "PtrStep plus PtrInterval must be at least 1, not -1 (PtrStep 2147483647, PtrInterval "
         "-2147483648)."},
    };
    for (const auto& c : cases) {
        TSearchData data;
        data.PtrSize = c.size;
        data.PtrStep = c.step;
        data.PtrInterval = c.interval;
        const std::string message = RefusalOf(data);
        // Comparing a string with a null char pointer is undefined, so the null that marks a
        // searchable case is replaced by empty text.
        EXPECT_EQ(message, c.message ? c.message : "")
            << "PtrSize " << c.size << ", PtrStep " << c.step << ", PtrInterval " << c.interval;
    }
}

// Offsets and sizes that no file can make right are refused before any file
// is opened; those that depend on the file are the loader's.
TEST(SearchParams, CheckSearchableRefusesBlockRangesOfNoFile) {
    // The largest offsets pass together with the largest sizes, so the end of a block is not
    // judged here. The pointer block size is 64 bits wide, which lets 0x80000000 arrive as a
    // positive number and be refused for its size, one above the accepted 0x7FFFFFFF. A text size
    // of 32 bits cannot get that high.
    const struct {
        int64_t textOffset, ptrOffset, ptrSize;
        int32_t textSize;
        const char* message; // nullptr: searchable
    } cases[] = {
        {0, 0, 0, 0, nullptr},
        {INT64_MAX, INT64_MAX, 0x7FFFFFFF, INT32_MAX, nullptr},
        {-1, 0, 0, 0, "TextBlockOffset must be 0 or more, not -1."},
        {0, 0, 0, -1, "TextBlockSize must be 0 or more, not -1."},
        {0, INT64_MIN, 0, 0, "PtrBlockOffset must be 0 or more, not -9223372036854775808."},
        {0, 0, -5, 0, "PtrBlockSize must be 0 or more, not -5."},
        {0, 0, 0x80000000, 0,
         "PtrBlockSize must be below 2 GiB (2147483648 bytes), not 2147483648."},
    };
    for (const auto& c : cases) {
        TSearchData data;
        // A pointer size between 1 and 4 is needed here, or the refusal of the size could take the
        // place of the one for the range.
        data.PtrSize = 4;
        data.TextBlockOffset = c.textOffset;
        data.TextBlockSize = c.textSize;
        data.PtrBlockOffset = c.ptrOffset;
        data.PtrBlockSize = c.ptrSize;
        const std::string message = RefusalOf(data);
        EXPECT_EQ(message, c.message ? c.message : "")
            << c.textOffset << " " << c.textSize << " " << c.ptrOffset << " " << c.ptrSize;
    }
}

} // namespace
