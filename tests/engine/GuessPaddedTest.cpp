#include "engine/EncodingGuess.h"
#include "engine/StringStarts.h"
#include "engine/TextWalk.h"
#include "tests/support/GuessSearch.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Texts padded with zeros, read with TextMultiply 1: every second zero of the
// padding starts a string of its own, so that only one string start in five
// or in ten has a pointer, as in a table of error messages laid out on
// boundaries. The guess must still find the table among them.

enum class TPaddedFiller { Random, Code };

struct TPaddedCase {
    uint8_t Width;
    bool Motorola;
    int Every; // one string start in this many has a pointer
    TPaddedFiller Filler;
    uint32_t Seed;
};

std::string Describe(const TPaddedCase& c) {
    return "width " + std::to_string(c.Width) + (c.Motorola ? " BE" : " LE") + ", one in " +
           std::to_string(c.Every) + (c.Filler == TPaddedFiller::Random ? ", random" : ", code") +
           ", seed " + std::to_string(c.Seed);
}

void Fill(std::vector<uint8_t>& image, size_t from, size_t to, TPaddedFiller filler,
          std::mt19937& random) {
    for (size_t at = from; at < to;) {
        if (filler == TPaddedFiller::Random) {
            image[at++] = static_cast<uint8_t>(random());
            continue;
        }
        // ARM-like words: a condition and opcode nibble above random operands.
        const uint32_t word = 0xE0000000u | (random() & 0x0FFFFFFFu);
        for (int k = 0; k < 4 && at < to; ++k)
            image[at++] = static_cast<uint8_t>(word >> (8 * k));
    }
}

struct TPadded {
    std::vector<uint8_t> Image;
    TSearchData Truth; // the planted encoding at the table's own step
    int64_t Entries = 0;
};

TPadded PlantPadded(const TPaddedCase& c) {
    std::mt19937 random(c.Seed);
    TPadded planted;
    const int strings = 150 * c.Every;
    const uint32_t textOffset = 0x2000 + 4 * (random() % 0x400);
    std::vector<uint8_t> text;
    for (int n = 0; n < strings; ++n) {
        for (int k = 0, length = 2 + static_cast<int>(random() % 20); k < length; ++k)
            text.push_back(static_cast<uint8_t>('a' + random() % 26));
        // The terminator, then padding to the next boundary of 8 or 16.
        const size_t boundary = c.Every >= 10 ? 16 : 8;
        do
            text.push_back(0);
        while (text.size() % boundary != 0);
    }
    TSearchData& data = planted.Truth;
    data.TextBlockOffset = textOffset;
    data.TextBlockSize = static_cast<int32_t>(text.size()) - 1;
    data.TextMultiply = 1;
    data.StopData = {0x00};
    std::vector<uint32_t> starts;
    data.TextBlock = text.data();
    for (int64_t t = 0; t <= data.TextBlockSize; t = NextStringStart(data, t))
        starts.push_back(static_cast<uint32_t>(t));
    std::shuffle(starts.begin(), starts.end(), random);
    starts.resize(std::max<size_t>(4, starts.size() / c.Every));

    const uint32_t width = c.Width;
    const uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u;
    const uint32_t reference = static_cast<uint32_t>(random());
    const uint32_t ptrOffset = (textOffset + static_cast<uint32_t>(text.size()) + 0xFFF) & ~0xFFFu;
    const uint32_t tableBytes = static_cast<uint32_t>(starts.size()) * width;
    const uint32_t ptrSize = 0x8000;
    // A multiple of every width: the table at its own step.
    const uint32_t tableStart = 24 * (random() % ((ptrSize - tableBytes) / 24));
    planted.Image.assign(ptrOffset + ptrSize, 0);
    Fill(planted.Image, 0, planted.Image.size(), c.Filler, random);
    std::memcpy(&planted.Image[textOffset], text.data(), text.size());
    for (size_t n = 0; n < starts.size(); ++n) {
        const uint32_t value = (textOffset + starts[n] - reference) & mask;
        for (uint32_t k = 0; k < width; ++k)
            planted.Image[ptrOffset + tableStart + n * width + k] =
                static_cast<uint8_t>(value >> (c.Motorola ? 8 * (width - 1 - k) : 8 * k));
    }
    planted.Entries = static_cast<int64_t>(starts.size());
    data.TextBlock = planted.Image.data() + textOffset;
    data.PtrBlockOffset = ptrOffset;
    data.PtrBlock = planted.Image.data() + ptrOffset;
    data.PtrBlockSize = static_cast<int32_t>(ptrSize);
    data.PtrSize = c.Width;
    data.Motorola = c.Motorola;
    data.PtrReference = reference;
    data.PtrStep = static_cast<int32_t>(width);
    return planted;
}

class GuessPadded : public testing::TestWithParam<TPaddedCase> {};

// The first candidate prints the planted table's lines: it is the planted
// encoding or one that finds the same.
TEST_P(GuessPadded, TheTablesEncodingComesFirst) {
    const TPaddedCase& c = GetParam();
    const TPadded planted = PlantPadded(c);
    const TGuessReport report = GuessEncodings(planted.Truth, 0, 10);
    ASSERT_EQ(report.Refusal, TGuessRefusal::None) << Describe(c);
    ASSERT_FALSE(report.Candidates.empty()) << Describe(c) << ": no candidate";
    const TGuessCandidate& best = report.Candidates.front();
    std::vector<std::string> expected, found;
    StopRequested = false;
    SearchPointers(expected, planted.Truth, "", nullptr);
    SearchPointers(found, WithEncoding(planted.Truth, best), "", nullptr);
    EXPECT_EQ(found, expected) << Describe(c) << ": first " << int(best.PtrSize)
                               << (best.Motorola ? " BE" : " LE") << " $" << std::hex
                               << best.PtrReference << std::dec << " step " << best.PtrStep << ", "
                               << best.Strings << " strings, " << found.size() << " lines, "
                               << expected.size() << " expected";
    // The table is one run of its entries, at the best one's step; chance
    // adds a few more.
    EXPECT_GE(best.InRuns, planted.Entries) << Describe(c);
    EXPECT_LE(best.InRuns, best.Pointers) << Describe(c);
}

// Widths 2 to 4 and both byte orders, one string start in five and in ten,
// over random bytes and code. One byte reaches 256 bytes of text: its few
// strings, one in five pointed at, never rise above what chance gives every
// reference and step of a byte, even where the block is the table alone.
std::vector<TPaddedCase> PaddedCases() {
    std::vector<TPaddedCase> cases;
    uint32_t seed = 44;
    for (uint8_t width = 2; width <= 4; ++width)
        for (bool motorola : {false, true}) {
            for (int every : {5, 10})
                for (TPaddedFiller filler : {TPaddedFiller::Random, TPaddedFiller::Code})
                    cases.push_back({width, motorola, every, filler, ++seed});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tables, GuessPadded, testing::ValuesIn(PaddedCases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
