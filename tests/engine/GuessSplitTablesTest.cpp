// The guess's split tables on whole images: the NES-like split sample,
// whose high table stands 16 bytes of NOP padding past the end of its low
// table (no false table of the last low bytes and the padding), the same
// image with the high table moved right after the low one, and random
// bytes around a text with no table at all.
#include "engine/EncodingGuess.h"
#include "sample/FormCartridges.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

int64_t RowNumber(const TFormSample& sample, const std::string& key) {
    for (const std::string& row : sample.Rows)
        if (row.rfind(key + "=", 0) == 0) {
            const std::string value = row.substr(key.size() + 1);
            return value[0] == '$' ? std::stoll(value.substr(1), nullptr, 16) : std::stoll(value);
        }
    ADD_FAILURE() << "no row " << key;
    return 0;
}

TGuessReport GuessWholeImage(const std::vector<uint8_t>& image, int64_t text, int64_t textSize) {
    TSearchData data;
    data.TextBlockOffset = static_cast<uint64_t>(text);
    data.TextBlock = image.data() + text;
    data.TextBlockSize = static_cast<int32_t>(textSize);
    data.StopData = {0x00};
    data.PtrBlockOffset = 0;
    data.PtrBlock = image.data();
    data.PtrBlockSize = static_cast<int64_t>(image.size());
    return GuessEncodings(data, 0, 10);
}

std::vector<TGuessCandidate> SplitCandidates(const TGuessReport& report) {
    std::vector<TGuessCandidate> split;
    std::copy_if(report.Candidates.begin(), report.Candidates.end(), std::back_inserter(split),
                 [](const TGuessCandidate& c) { return c.PtrForm == TPtrForm::Split; });
    return split;
}

TEST(GuessSplitTables, SampleWithPaddingBeforeItsHighTableListsNoFalseTable) {
    const TFormSample sample = MakeSplitSample("sample-split.nes");
    const int64_t low = RowNumber(sample, "PtrBlockOffset");
    const TGuessReport report = GuessWholeImage(sample.Image, RowNumber(sample, "TextBlockOffset"),
                                                RowNumber(sample, "TextBlockSize"));
    ASSERT_FALSE(report.Candidates.empty());
    EXPECT_EQ(report.Candidates.front().Strings, 48);
    // Its high table is not right after the low one: no table of that layout is true.
    for (const TGuessCandidate& c : SplitCandidates(report))
        ADD_FAILURE() << "a table at $" << std::hex << c.PtrBlockOffset << " of " << std::dec
                      << c.PtrBlockSize << " entries, the true one at $" << std::hex << low;
}

TEST(GuessSplitTables, HighTableRightAfterTheLowOneIsListedWithEveryString) {
    TFormSample sample = MakeSplitSample("sample-split.nes");
    const int64_t low = RowNumber(sample, "PtrBlockOffset");
    const int64_t entries = RowNumber(sample, "PtrBlockSize");
    const int64_t high = RowNumber(sample, "HighBlockOffset");
    std::copy_n(sample.Image.begin() + high, entries, sample.Image.begin() + low + entries);
    std::fill_n(sample.Image.begin() + low + 2 * entries, high - low - entries, 0xEA);
    const TGuessReport report = GuessWholeImage(sample.Image, RowNumber(sample, "TextBlockOffset"),
                                                RowNumber(sample, "TextBlockSize"));
    const std::vector<TGuessCandidate> split = SplitCandidates(report);
    ASSERT_EQ(split.size(), 1u);
    EXPECT_EQ(split[0].PtrBlockOffset, low);
    EXPECT_EQ(split[0].PtrBlockSize, entries);
    EXPECT_EQ(split[0].HighBlockOffset, low + entries);
    EXPECT_EQ(split[0].Strings, entries);
    EXPECT_EQ(split[0].Pointers, entries);
    EXPECT_EQ(report.Candidates.front().Strings, entries);
}

// Random bytes around strings, behind an iNES header or not: runs of bytes
// that are the strings' high bytes come by chance, and with them pairs
// that point at strings, but no table.
TEST(GuessSplitTables, RandomBytesListNoTable) {
    struct TCase {
        uint32_t Seed;
        size_t Size;
        int Strings;
        bool Ines;
    } cases[] = {{1, 0x8010, 48, true},
                 {2, 0x8010, 400, true},
                 {3, 0x40000, 200, false},
                 {4, 0x10000, 1500, false}};
    for (const TCase& c : cases) {
        std::mt19937 random(c.Seed);
        std::vector<uint8_t> image(c.Size);
        for (uint8_t& byte : image)
            byte = static_cast<uint8_t>(random());
        if (c.Ines) {
            const uint8_t ines[] = {'N', 'E', 'S', 0x1A, 2, 0};
            std::copy(std::begin(ines), std::end(ines), image.begin());
        }
        const int64_t text = 0x300;
        int64_t at = text;
        for (int k = 0; k < c.Strings; ++k) {
            const std::string line = "Text " + std::to_string(k);
            std::copy(line.begin(), line.end(), image.begin() + at);
            at += static_cast<int64_t>(line.size());
            image[at++] = 0;
        }
        const TGuessReport report = GuessWholeImage(image, text, at - text);
        EXPECT_EQ(report.Refusal, TGuessRefusal::None) << "seed " << c.Seed;
        for (const TGuessCandidate& s : SplitCandidates(report))
            ADD_FAILURE() << "seed " << c.Seed << ": a table at $" << std::hex << s.PtrBlockOffset
                          << " of " << std::dec << s.PtrBlockSize << " entries";
    }
}

} // namespace
