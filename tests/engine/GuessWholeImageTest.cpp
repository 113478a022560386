#include "engine/EncodingGuess.h"
#include "engine/TextWalk.h"
#include "tests/support/GuessSearch.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// 2-byte tables in a whole cartridge image taken as the pointer block. Over
// hundreds of KiB every 2-byte value stands somewhere, so that every string
// start has a pointer by chance at any reference: the table is told only by
// its entries standing in a run, one every 2 bytes, each pointing at a
// string start. The table starts at an odd offset, where a search at step 2
// from the image's start never looks.

enum class TRunFiller { Random, Code65816 };

struct TRunCase {
    const char* Name;
    uint32_t ImageSize;
    TAddressMap Map; // LoROM: the text in one bank, its pointers the addresses' low 16 bits
    bool Motorola;
    bool OddTable; // the table at an odd file offset
    bool InOrder;  // the entries in the text's order, else shuffled
    int Strings;
    int Entries;
    TRunFiller Filler;
    uint32_t Seed;
};

void PrintTo(const TRunCase& c, std::ostream* os) {
    *os << c.Name;
}

// 65816-like code: opcodes with their operands, 16-bit ones into RAM or
// into the bank's code at $8000 and up, as a game's code reads them.
void FillCode(std::vector<uint8_t>& image, std::mt19937& random) {
    struct TOp {
        uint8_t Code;
        int Operand; // bytes; 2: a RAM address, -2: a code address
    };
    static constexpr TOp kOps[] = {
        {0xA9, 1},  {0xA2, 1},  {0xA0, 1}, {0x85, 1}, {0xA5, 1}, {0xC9, 1}, {0xD0, 1}, {0xF0, 1},
        {0x80, 1},  {0xE2, 1},  {0xC2, 1}, {0x69, 1}, {0x8D, 2}, {0xAD, 2}, {0xBD, 2}, {0x9D, 2},
        {0x20, -2}, {0x4C, -2}, {0x22, 3}, {0x60, 0}, {0x6B, 0}, {0x18, 0}, {0xE8, 0}, {0xC8, 0}};
    for (size_t at = 0; at < image.size();) {
        const TOp& op = kOps[random() % std::size(kOps)];
        image[at++] = op.Code;
        uint32_t operand = static_cast<uint32_t>(random());
        if (op.Operand == 2)
            operand &= 0x1FFF;
        else if (op.Operand == -2)
            operand = 0x8000 | (operand & 0x7FFF);
        for (int k = 0; k < std::abs(op.Operand) && at < image.size(); ++k)
            image[at++] = static_cast<uint8_t>(operand >> (8 * k));
    }
}

struct TPlanted {
    std::vector<uint8_t> Image;
    TSearchData Truth; // the planted encoding, its block moved to where the table starts
    TSearchData Given; // what the guess is given: the text rows, the whole image as the block
};

TPlanted Plant(const TRunCase& c) {
    std::mt19937 random(c.Seed);
    TPlanted planted;
    planted.Image.resize(c.ImageSize);
    if (c.Filler == TRunFiller::Random)
        for (uint8_t& b : planted.Image)
            b = static_cast<uint8_t>(random());
    else
        FillCode(planted.Image, random);

    // The text in the upper half of the image, inside one 32 KiB bank.
    std::vector<uint8_t> text;
    std::vector<uint32_t> starts;
    for (int n = 0; n < c.Strings; ++n) {
        starts.push_back(static_cast<uint32_t>(text.size()));
        for (int k = 0, length = 3 + static_cast<int>(random() % 22); k < length; ++k)
            text.push_back(static_cast<uint8_t>('A' + random() % 26));
        text.push_back(0);
    }
    const uint32_t bank = c.ImageSize / 0x8000 / 2 + random() % (c.ImageSize / 0x8000 / 4);
    const uint32_t textOffset =
        bank * 0x8000 + static_cast<uint32_t>(random() % (0x8000 - text.size()));
    std::memcpy(&planted.Image[textOffset], text.data(), text.size());

    std::vector<uint32_t> pointed(starts.begin(), starts.begin() + c.Entries);
    if (!c.InOrder)
        std::shuffle(pointed.begin(), pointed.end(), random);
    // The table in the lower half, at an odd or even offset as asked.
    uint32_t tableOffset = 0x8000 + static_cast<uint32_t>(random() % (c.ImageSize / 4));
    tableOffset = (tableOffset & ~1u) | (c.OddTable ? 1u : 0u);
    // The console's address of a string: LoROM banks show their 32 KiB at
    // $8000, so the low 16 bits of a LoROM address are those of the
    // offset in its bank with bit 15 set; Linear's are the offset's.
    const auto value = [&](uint32_t start) {
        const uint32_t offset = textOffset + start;
        return c.Map == TAddressMap::LoROM ? (0x8000 | (offset & 0x7FFF)) : (offset & 0xFFFF);
    };
    for (size_t n = 0; n < pointed.size(); ++n) {
        const uint32_t v = value(pointed[n]);
        const uint8_t low = static_cast<uint8_t>(v), high = static_cast<uint8_t>(v >> 8);
        planted.Image[tableOffset + 2 * n] = c.Motorola ? high : low;
        planted.Image[tableOffset + 2 * n + 1] = c.Motorola ? low : high;
    }

    TSearchData& given = planted.Given;
    given.TextBlockOffset = textOffset;
    given.TextBlock = planted.Image.data() + textOffset;
    given.TextBlockSize = static_cast<int32_t>(text.size()) - 1;
    given.StopData = {0x00};
    given.PtrBlockOffset = 0;
    given.PtrBlock = planted.Image.data();
    given.PtrBlockSize = c.ImageSize;

    TSearchData& truth = planted.Truth;
    truth = given;
    truth.PtrSize = 2;
    truth.Motorola = c.Motorola;
    truth.PtrStep = 2;
    truth.AddressMapping.Map = c.Map;
    // Linear: the file offset minus the value is the offset's bits above 16.
    truth.PtrReference = c.Map == TAddressMap::LoROM ? 0 : (textOffset & ~0xFFFFu);
    const uint32_t phase = tableOffset % 2;
    truth.PtrBlockOffset += phase;
    truth.PtrBlock += phase;
    truth.PtrBlockSize -= phase;
    return planted;
}

class GuessWholeImage : public testing::TestWithParam<TRunCase> {};

// The first candidate prints the lines the planted encoding prints: the
// table's entries and the chance hits of its reference and step.
TEST_P(GuessWholeImage, TheTablesEncodingComesFirst) {
    const TRunCase& c = GetParam();
    const TPlanted planted = Plant(c);
    const TGuessReport report = GuessEncodings(planted.Given, 0, 10);
    ASSERT_EQ(report.Refusal, TGuessRefusal::None) << c.Name;
    ASSERT_FALSE(report.Candidates.empty()) << c.Name << ": no candidate";
    const TGuessCandidate& best = report.Candidates.front();
    std::vector<std::string> expected, found;
    StopRequested = false;
    SearchPointers(expected, planted.Truth, "", nullptr);
    SearchPointers(found, WithEncoding(planted.Given, best), "", nullptr);
    EXPECT_EQ(found, expected) << c.Name << ": first " << int(best.PtrSize)
                               << (best.Motorola ? " BE" : " LE") << " $" << std::hex
                               << best.PtrReference << std::dec << " step " << best.PtrStep
                               << " at $" << std::hex << best.PtrBlockOffset << std::dec << ", "
                               << best.Strings << " strings, " << best.InRuns << " in runs, "
                               << found.size() << " lines, " << expected.size() << " expected";
    // Its whole table is one run; chance adds a few entries beside it.
    EXPECT_GE(best.InRuns, c.Entries) << c.Name;
    EXPECT_LE(best.InRuns, best.Pointers) << c.Name;
}

// Tables of 110 to 200 entries over random bytes and 65816-like code, in
// the text's order and shuffled, both byte orders; a 512 KiB LoROM image
// and a 2 MiB and 4 MiB Linear block.
const TRunCase kRunCases[] = {
    {"LoROM512KRandomOdd", 512 << 10, TAddressMap::LoROM, false, true, true, 300, 150,
     TRunFiller::Random, 71},
    {"LoROM512KCodeOdd", 512 << 10, TAddressMap::LoROM, false, true, true, 300, 120,
     TRunFiller::Code65816, 72},
    {"LoROM512KCodeOddShuffled", 512 << 10, TAddressMap::LoROM, false, true, false, 400, 200,
     TRunFiller::Code65816, 73},
    {"LoROM512KCodeEven", 512 << 10, TAddressMap::LoROM, false, false, true, 250, 110,
     TRunFiller::Code65816, 74},
    {"Linear2MRandomOdd", 2 << 20, TAddressMap::Linear, false, true, true, 300, 150,
     TRunFiller::Random, 75},
    {"Linear2MRandomBigEndian", 2 << 20, TAddressMap::Linear, true, false, false, 300, 120,
     TRunFiller::Random, 76},
    {"Linear4MRandomOddShuffled", 4 << 20, TAddressMap::Linear, false, true, false, 500, 200,
     TRunFiller::Random, 77},
};

INSTANTIATE_TEST_SUITE_P(Tables, GuessWholeImage, testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
