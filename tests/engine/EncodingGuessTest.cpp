#include "engine/EncodingGuess.h"

#include "engine/StringStarts.h"
#include "engine/TextWalk.h"
#include "sample/BankedCartridge.h"
#include "sample/Cartridge.h"
#include "tests/support/GuessSearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// What the search itself finds with one encoding: string starts with a
// pointer and result lines, counted through its progress calls.
struct TSearchTally {
    int64_t Strings = 0;
    int64_t Pointers = 0;
};

std::vector<std::string>* gLines = nullptr;
size_t gLinesAtStart = 0;
int64_t gStringsWithHits = 0;

void TallyProgress(int32_t) {
    if (gLines->size() > gLinesAtStart)
        ++gStringsWithHits;
    gLinesAtStart = gLines->size();
}

TSearchTally SearchTally(const TSearchData& data) {
    std::vector<std::string> lines;
    gLines = &lines;
    gLinesAtStart = 0;
    gStringsWithHits = 0;
    StopRequested = false;
    SearchPointers(lines, data, "", TallyProgress);
    TallyProgress(0); // the last string start
    gLines = nullptr;
    return {gStringsWithHits, static_cast<int64_t>(lines.size())};
}

enum class TFiller { Random, Code, Tables, Text };

const char* FillerName(TFiller filler) {
    switch (filler) {
    case TFiller::Random:
        return "random";
    case TFiller::Code:
        return "code";
    case TFiller::Tables:
        return "tables";
    case TFiller::Text:
        return "text";
    }
    return "?";
}

void Fill(std::vector<uint8_t>& image, size_t from, size_t to, TFiller filler,
          std::mt19937& random) {
    static const char* const Words[] = {"the",   "gate", "sword", "king", "you",    "found", "dark",
                                        "tower", "of",   "light", "shop", "closed", "map"};
    size_t at = from;
    while (at < to) {
        switch (filler) {
        case TFiller::Random:
            image[at++] = static_cast<uint8_t>(random());
            break;
        case TFiller::Code: {
            // ARM-like words: a condition and opcode nibble above random operands.
            const uint32_t word = 0xE0000000u | (random() & 0x0FFFFFFFu);
            for (int k = 0; k < 4 && at < to; ++k)
                image[at++] = static_cast<uint8_t>(word >> (8 * k));
            break;
        }
        case TFiller::Tables: {
            // Runs of small numbers and of offsets that climb in even steps.
            const uint32_t base = random() & 0xFFFFF0u, stride = 4u << (random() % 4);
            const int length = 8 + static_cast<int>(random() % 64);
            for (int n = 0; n < length && at < to; ++n) {
                const uint32_t word = (random() % 2) ? base + stride * n : random() % 300;
                for (int k = 0; k < 4 && at < to; ++k)
                    image[at++] = static_cast<uint8_t>(word >> (8 * k));
            }
            break;
        }
        case TFiller::Text: {
            const std::string word = std::string(Words[random() % 13]) + ' ';
            for (char c : word)
                if (at < to)
                    image[at++] = static_cast<uint8_t>(c);
            break;
        }
        }
    }
}

// A file with a text block of terminated strings and, in its pointer block,
// a table of pointers to some of them in shuffled order.
struct TPlanted {
    std::vector<uint8_t> Image;
    TSearchData Data;                // text and pointer block of the guess
    uint32_t Reference;              // as planted
    int32_t Step;                    // the table's stride, or its largest divisor up to 16
    int32_t Phase;                   // of the table's start, from the block's, modulo Step
    std::vector<uint32_t> Positions; // of the table's pointers in the pointer block
    bool LinearAlike = false;        // the map moves every string by one constant
};

struct TPlantCase {
    uint8_t Width;
    bool Motorola;
    TAddressMap Map;
    int Strings;
    int TableStride; // bytes from one table entry to the next
    TFiller Filler;
    uint32_t Seed;
    uint32_t TextOffset = 0; // 0: a place every map can address
    uint32_t TableAlign = 8; // the table starts at a multiple of this
    uint32_t TableShift = 0; // and this many bytes after it (below TableAlign)
};

std::string Describe(const TPlantCase& c) {
    return "width " + std::to_string(c.Width) + (c.Motorola ? " BE " : " LE ") +
           std::string(AddressMapName(c.Map)) + ", " + std::to_string(c.Strings) +
           " strings, stride " + std::to_string(c.TableStride) + ", " + FillerName(c.Filler) +
           ", seed " + std::to_string(c.Seed);
}

TPlanted Plant(const TPlantCase& c) {
    std::mt19937 random(c.Seed);
    TPlanted planted;
    // Text in a place every map can address; LoROM and GameBoy see it across banks.
    const uint32_t nearStart = 0x10000 + 4 * (random() % 0x1000);
    const uint32_t textOffset = c.TextOffset != 0 ? c.TextOffset : nearStart;
    std::vector<uint8_t> text;
    std::vector<uint32_t> starts;
    const int multiply = 1 << (random() % 3);
    for (int n = 0; n < c.Strings; ++n) {
        while (text.size() % multiply != 0)
            text.push_back(0);
        starts.push_back(static_cast<uint32_t>(text.size()));
        const int length = 3 + static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k)
            text.push_back(static_cast<uint8_t>('a' + random() % 26));
        text.push_back(0);
    }
    const uint32_t textSize = static_cast<uint32_t>(text.size());

    // Pointers to a shuffled subset of at least half the strings.
    std::vector<uint32_t> pointed(starts);
    std::shuffle(pointed.begin(), pointed.end(), random);
    pointed.resize(std::max<size_t>(c.Strings / 2, pointed.size() * (50 + random() % 51) / 100));
    const uint32_t mask = c.Width == 4 ? 0xFFFFFFFFu : (1u << (8 * c.Width)) - 1u;
    planted.Reference = c.Map == TAddressMap::Linear ? static_cast<uint32_t>(random())
                                                     : static_cast<uint32_t>(random()) & mask &
                                                           (c.Width >= 3 ? 0xFF0000u : 0xF000u);
    if (c.Map != TAddressMap::Linear && c.Width == 4)
        planted.Reference = 0xFF000000u; // a console that sees the image at $01xxxxxx

    const uint32_t ptrOffset = (textOffset + textSize + 0xFFF) & ~0xFFFu;
    const uint32_t tableBytes = static_cast<uint32_t>(pointed.size()) * c.TableStride;
    // One-byte values fill any block of more than a few hundred bytes.
    const uint32_t ptrSize =
        c.Width == 1 ? 2 * tableBytes + 16 : std::max<uint32_t>(0x8000, 2 * tableBytes + 0x1000);
    const uint32_t tableStart =
        (random() % ((ptrSize - tableBytes) / c.TableAlign)) * c.TableAlign + c.TableShift;
    planted.Image.assign(ptrOffset + ptrSize + 64, 0);
    Fill(planted.Image, 0, textOffset, c.Filler, random);
    std::memcpy(&planted.Image[textOffset], text.data(), text.size());
    Fill(planted.Image, textOffset + textSize, planted.Image.size(), c.Filler, random);

    TAddressMapping mapping;
    mapping.Map = c.Map;
    for (size_t n = 0; n < pointed.size(); ++n) {
        const uint32_t value =
            (*MapAddress(mapping, textOffset + pointed[n]) - planted.Reference) & mask;
        const uint32_t at = ptrOffset + tableStart + static_cast<uint32_t>(n) * c.TableStride;
        planted.Positions.push_back(at - ptrOffset);
        // The rest of a record: other fields, never all zero.
        for (int k = c.Width; k < c.TableStride; ++k)
            planted.Image[at + k] = static_cast<uint8_t>(1 + random() % 255);
        for (int k = 0; k < c.Width; ++k) {
            const int shift = c.Motorola ? 8 * (c.Width - 1 - k) : 8 * k;
            planted.Image[at + k] = static_cast<uint8_t>(value >> shift);
        }
    }
    planted.LinearAlike = true;
    for (uint32_t start : starts)
        planted.LinearAlike = planted.LinearAlike &&
                              *MapAddress(mapping, textOffset + start) - (textOffset + start) ==
                                  *MapAddress(mapping, textOffset) - textOffset;
    planted.Step = 16;
    while (planted.Step > 1 && c.TableStride % planted.Step != 0)
        --planted.Step;
    planted.Phase = static_cast<int32_t>(tableStart % planted.Step);

    TSearchData& data = planted.Data;
    data.TextBlockOffset = textOffset;
    data.TextBlock = planted.Image.data() + textOffset;
    data.TextBlockSize = static_cast<int32_t>(textSize);
    data.TextMultiply = multiply;
    data.StopData = {0x00};
    data.PtrBlockOffset = ptrOffset;
    data.PtrBlock = planted.Image.data() + ptrOffset;
    data.PtrBlockSize = ptrSize;
    return planted;
}

uint32_t MaskOf(uint8_t width) {
    return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u;
}

// The best candidate is the planted encoding: its width, byte order and map
// (Linear when the map only moves the text), a search with it finds every
// planted pointer, and its reference is the planted one where the map is.
void ExpectPlantedFirst(const TPlantCase& c, const TPlanted& planted, const TGuessReport& report) {
    ASSERT_FALSE(report.Candidates.empty()) << Describe(c);
    const TGuessCandidate& best = report.Candidates.front();
    EXPECT_EQ(best.PtrSize, c.Width) << Describe(c);
    EXPECT_EQ(best.Motorola, c.Width > 1 && c.Motorola) << Describe(c);
    const TAddressMap map = planted.LinearAlike ? TAddressMap::Linear : c.Map;
    EXPECT_EQ(best.Map, map) << Describe(c);
    if (best.Map == c.Map) {
        EXPECT_EQ((best.PtrReference - planted.Reference) & MaskOf(c.Width), 0u) << Describe(c);
    }
    if (testing::Test::HasFailure())
        for (const TGuessCandidate& k : report.Candidates)
            std::printf("  %d %s $%X step %d %s: %lld strings, %lld pointers, %.1f chance\n",
                        k.PtrSize, k.Motorola ? "BE" : "LE", k.PtrReference, k.PtrStep,
                        std::string(AddressMapName(k.Map)).c_str(),
                        static_cast<long long>(k.Strings), static_cast<long long>(k.Pointers),
                        k.Chance);
    std::vector<std::string> lines;
    SearchPointers(lines, WithEncoding(planted.Data, best), "", nullptr);
    std::vector<uint32_t> hits;
    for (const std::string& line : lines)
        hits.push_back(static_cast<uint32_t>(std::stoul(line, nullptr, 16) -
                                             static_cast<uint64_t>(planted.Data.PtrBlockOffset)));
    std::sort(hits.begin(), hits.end());
    for (uint32_t position : planted.Positions)
        ASSERT_TRUE(std::binary_search(hits.begin(), hits.end(), position))
            << Describe(c) << ": planted pointer at +" << position << " not found";
}

// Every width, byte order and map, table strides of packed, padded and
// record tables, in each kind of filler, from 20 to 50,000 strings.
const TPlantCase PlantCases[] = {
    {4, false, TAddressMap::Linear, 20, 4, TFiller::Random, 1},
    {4, false, TAddressMap::Linear, 50000, 4, TFiller::Code, 3},
    {4, false, TAddressMap::Linear, 2000, 4, TFiller::Tables, 4},
    {4, true, TAddressMap::HiROM, 800, 4, TFiller::Text, 5},
    {3, false, TAddressMap::LoROM, 500, 3, TFiller::Random, 6},
    {3, true, TAddressMap::HiROM, 1000, 4, TFiller::Code, 7},
    {3, false, TAddressMap::Linear, 5000, 8, TFiller::Tables, 8},
    {3, false, TAddressMap::ExLoROM, 200, 3, TFiller::Text, 9},
    {2, false, TAddressMap::Linear, 150, 2, TFiller::Random, 10},
    {2, false, TAddressMap::GameBoy, 100, 2, TFiller::Text, 12},
    {4, false, TAddressMap::GameBoy, 1500, 4, TFiller::Random, 14},
    {4, false, TAddressMap::ExHiROM, 40, 8, TFiller::Code, 15},
    {3, true, TAddressMap::Linear, 20000, 3, TFiller::Code, 16},
    {4, true, TAddressMap::Linear, 300, 8, TFiller::Code, 2},
    {2, true, TAddressMap::Linear, 400, 4, TFiller::Code, 11},
    {2, true, TAddressMap::LoROM, 60, 8, TFiller::Tables, 13},
    {1, false, TAddressMap::Linear, 20, 1, TFiller::Text, 17},
    {3, false, TAddressMap::GameBoy, 2447, 8, TFiller::Random, 211868099},
    {2, false, TAddressMap::HiROM, 935, 4, TFiller::Code, 2936575018},
    // Tables whose stride is no power of two: 3-byte entries, 5- and 6-byte records.
    {3, false, TAddressMap::Linear, 3000, 3, TFiller::Code, 21, 0, 24},
    {3, true, TAddressMap::LoROM, 800, 3, TFiller::Random, 22, 0, 24},
    {3, false, TAddressMap::HiROM, 1200, 3, TFiller::Tables, 25, 0, 24},
    {4, false, TAddressMap::Linear, 2000, 6, TFiller::Tables, 23, 0, 24},
    {2, false, TAddressMap::Linear, 300, 5, TFiller::Random, 24, 0, 40},
};

class GuessPlanted : public testing::TestWithParam<TPlantCase> {};

TEST_P(GuessPlanted, PlantedEncodingComesFirstWithTheSearchsCounts) {
    const TPlantCase& c = GetParam();
    const TPlanted planted = Plant(c);
    StopRequested = false;
    const TGuessReport report = GuessEncodings(planted.Data, 0, 10);
    ASSERT_EQ(report.Refusal, TGuessRefusal::None) << Describe(c);
    ExpectPlantedFirst(c, planted, report);
    if (report.Candidates.empty())
        return;
    EXPECT_EQ(report.Candidates.front().PtrStep, planted.Step) << Describe(c);
    EXPECT_EQ(report.Candidates.front().PtrPhase, planted.Phase) << Describe(c);

    // Every listed candidate's counts are what the search finds with it.
    for (const TGuessCandidate& candidate : report.Candidates) {
        const TSearchTally tally = SearchTally(WithEncoding(planted.Data, candidate));
        EXPECT_EQ(candidate.Strings, tally.Strings) << Describe(c);
        EXPECT_EQ(candidate.Pointers, tally.Pointers) << Describe(c);
        EXPECT_GT(candidate.Strings, candidate.Chance) << Describe(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, GuessPlanted, testing::ValuesIn(PlantCases));

// Tables whose entries start off the block's multiples of their stride: the
// best candidate's search prints exactly the table's lines where the table
// lies, none where a window straddles two entries (outside it, the filler's
// chance hits stay).
const TPlantCase PhasedCases[] = {
    {3, false, TAddressMap::LoROM, 800, 3, TFiller::Code, 31, 0, 24, 0},
    {3, false, TAddressMap::LoROM, 800, 3, TFiller::Code, 32, 0, 24, 1},
    {3, true, TAddressMap::Linear, 800, 3, TFiller::Tables, 33, 0, 24, 2},
    {3, false, TAddressMap::HiROM, 1200, 3, TFiller::Random, 34, 0, 24, 2},
    {2, false, TAddressMap::Linear, 300, 5, TFiller::Code, 35, 0, 40, 3},
    {4, false, TAddressMap::Linear, 1000, 6, TFiller::Tables, 36, 0, 24, 4},
    {2, false, TAddressMap::LoROM, 600, 2, TFiller::Code, 37, 0, 8, 1},
};

TEST(GuessPhased, BestPrintsExactlyTheTablesLines) {
    for (const TPlantCase& c : PhasedCases) {
        const TPlanted planted = Plant(c);
        StopRequested = false;
        const TGuessReport report = GuessEncodings(planted.Data, 0, 10);
        ASSERT_FALSE(report.Candidates.empty()) << Describe(c);
        const TGuessCandidate& best = report.Candidates.front();
        std::vector<std::string> lines;
        SearchPointers(lines, WithEncoding(planted.Data, best), "", nullptr);
        std::vector<uint32_t> table = planted.Positions;
        std::sort(table.begin(), table.end());
        // Of the lines where the table lies, each place once.
        std::vector<uint32_t> hits;
        for (const std::string& line : lines) {
            const auto hit = static_cast<uint32_t>(
                std::stoul(line, nullptr, 16) - static_cast<uint64_t>(planted.Data.PtrBlockOffset));
            if (hit >= table.front() && hit < table.back() + static_cast<uint32_t>(c.TableStride))
                hits.push_back(hit);
        }
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        EXPECT_TRUE(hits == table && best.PtrStep == planted.Step && best.PtrPhase == planted.Phase)
            << Describe(c) << ", shift " << c.TableShift << ": " << hits.size() << " lines for "
            << table.size() << " entries, step " << best.PtrStep << " at phase " << best.PtrPhase;
    }
}

// Random widths, orders, maps, strides and fillers beyond the table above.
TEST(GuessPlantedRandom, PlantedEncodingComesFirst) {
    std::mt19937 random(20261221);
    const TAddressMap maps[] = {TAddressMap::Linear, TAddressMap::LoROM, TAddressMap::HiROM,
                                TAddressMap::GameBoy};
    for (int round = 0; round < 12; ++round) {
        TPlantCase c;
        c.Width = static_cast<uint8_t>(2 + random() % 3);
        c.Motorola = random() % 2;
        c.Map = maps[random() % 4];
        c.Strings = 20 + static_cast<int>(random() % 3000);
        const int strides[] = {c.Width == 3 ? 3 : c.Width, 4, 8};
        c.TableStride = std::max<int>(c.Width, strides[random() % 3]);
        c.Filler = static_cast<TFiller>(random() % 4);
        c.Seed = static_cast<uint32_t>(random());
        const TPlanted planted = Plant(c);
        StopRequested = false;
        ExpectPlantedFirst(c, planted, GuessEncodings(planted.Data, 0, 10));
    }
}

// Where the right answer is that nothing explains the strings.
struct TDecoyCase {
    const char* Name;
    int Strings;
    uint32_t BlockSize;
    bool OneByteTable; // the block is a table of small numbers, one byte each
};

class GuessDecoy : public testing::TestWithParam<TDecoyCase> {};

TEST_P(GuessDecoy, FindsNothing) {
    const TDecoyCase& c = GetParam();
    std::mt19937 random(77);
    TPlantCase plant{4, false, TAddressMap::Linear, c.Strings, 4, TFiller::Random, 99};
    TPlanted planted = Plant(plant);
    // Overwrite the table: only random bytes or one-byte numbers remain.
    std::vector<uint8_t> block(c.BlockSize);
    for (uint8_t& b : block)
        b = static_cast<uint8_t>(c.OneByteTable ? random() % 256 : random());
    planted.Data.PtrBlock = block.data();
    planted.Data.PtrBlockSize = c.BlockSize;
    StopRequested = false;
    const TGuessReport report = GuessEncodings(planted.Data, 0, 10);
    EXPECT_EQ(report.Refusal, TGuessRefusal::None) << c.Name;
    EXPECT_TRUE(report.Candidates.empty())
        << c.Name << ": " << int(report.Candidates.front().PtrSize) << " bytes, "
        << report.Candidates.front().Strings << " strings";
}

const TDecoyCase DecoyCases[] = {
    {"random bytes, small block", 200, 0x2000, false},
    {"random bytes, large block", 3000, 0x100000, false},
    {"random bytes, many strings", 40000, 0x40000, false},
    {"table of one-byte values", 500, 0x3000, true},
};

INSTANTIATE_TEST_SUITE_P(Decoys, GuessDecoy, testing::ValuesIn(DecoyCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The sample cartridge, guessed from its text and pointer block, gives back
// the rows it was made with; behind a file header, the same table with a
// reference moved by the header.
TEST(GuessSample, GivesTheSamplesOwnRowsBack) {
    const TCartridgeLayout layout;
    const TCartridge cart = MakeCartridge(layout);
    TSearchData data;
    data.TextBlockOffset = layout.TextBlockOffset;
    data.TextBlock = cart.Image.data() + layout.TextBlockOffset;
    data.TextBlockSize = static_cast<int32_t>(layout.TextBlockSize);
    data.PtrBlockOffset = layout.PtrBlockOffset;
    data.PtrBlock = cart.Image.data() + layout.PtrBlockOffset;
    data.PtrBlockSize = layout.PtrBlockSize;
    data.TextMultiply = 4;
    data.StopData = {0x00};
    const struct {
        uint32_t FileHeader;
        uint32_t Reference;
    } cases[] = {{0, 0xF8000000u}, {0x200, 0xF7FFFE00u}};
    for (const auto& c : cases) {
        StopRequested = false;
        const TGuessReport report = GuessEncodings(data, c.FileHeader, 10);
        ASSERT_FALSE(report.Candidates.empty()) << "header " << c.FileHeader;
        const TGuessCandidate& best = report.Candidates.front();
        EXPECT_EQ(best.PtrSize, 4) << "header " << c.FileHeader;
        EXPECT_FALSE(best.Motorola) << "header " << c.FileHeader;
        EXPECT_EQ(best.PtrReference, c.Reference) << "header " << c.FileHeader;
        EXPECT_EQ(best.PtrStep, 4) << "header " << c.FileHeader;
        EXPECT_EQ(best.Map, TAddressMap::Linear) << "header " << c.FileHeader;
        EXPECT_EQ(best.Pointers, cart.PointerCount) << "header " << c.FileHeader;
    }
}

// Linear tables behind a file header: the header moves every address by one
// constant, so the table is still Linear's, also where the text lies beyond
// the images that the banked maps describe.
struct THeaderCase {
    TPlantCase Plant;
    uint32_t FileHeader;
};

class GuessBehindHeader : public testing::TestWithParam<THeaderCase> {};

TEST_P(GuessBehindHeader, LinearTableComesFirst) {
    const THeaderCase& c = GetParam();
    const TPlanted planted = Plant(c.Plant);
    const std::string name = Describe(c.Plant) + ", header " + std::to_string(c.FileHeader);
    StopRequested = false;
    const TGuessReport report = GuessEncodings(planted.Data, c.FileHeader, 10);
    ASSERT_FALSE(report.Candidates.empty()) << name;
    const TGuessCandidate& best = report.Candidates.front();
    EXPECT_EQ(best.Map, TAddressMap::Linear) << name;
    EXPECT_EQ(best.PtrSize, c.Plant.Width) << name;
    TSearchData data = WithEncoding(planted.Data, best);
    data.AddressMapping.FileHeader = c.FileHeader;
    std::vector<std::string> lines;
    SearchPointers(lines, data, "", nullptr);
    std::vector<uint32_t> hits;
    for (const std::string& line : lines)
        hits.push_back(static_cast<uint32_t>(std::stoul(line, nullptr, 16) -
                                             static_cast<uint64_t>(planted.Data.PtrBlockOffset)));
    std::sort(hits.begin(), hits.end());
    for (uint32_t position : planted.Positions)
        ASSERT_TRUE(std::binary_search(hits.begin(), hits.end(), position))
            << name << ": planted pointer at +" << position << " not found";
}

const THeaderCase HeaderCases[] = {
    {{4, false, TAddressMap::Linear, 300, 4, TFiller::Random, 21}, 0x200},
    {{4, true, TAddressMap::Linear, 2000, 8, TFiller::Code, 22, 0x3FF000}, 0x200},
    {{3, false, TAddressMap::Linear, 500, 3, TFiller::Tables, 23}, 0x10},
    {{2, false, TAddressMap::Linear, 150, 2, TFiller::Random, 24}, 0x200},
    {{4, false, TAddressMap::Linear, 3000, 4, TFiller::Text, 25, 0x7FC000}, 0x8000},
};

INSTANTIATE_TEST_SUITE_P(Headers, GuessBehindHeader, testing::ValuesIn(HeaderCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The banked samples, with the whole image as the pointer block (the user
// does not know where the tables are): their 3-byte tables and maps come
// first, with every planted pointer among the hits.
TEST(GuessSample, BankedImagesWholeFileGiveTheirTablesBack) {
    struct TBankedCase {
        const char* Name;
        TBankedCartridge Cart;
        TAddressMap Map;
    };
    const TBankedCase cases[] = {{"SNES LoROM", MakeSnesLoRomCartridge(), TAddressMap::LoROM},
                                 {"Game Boy", MakeGameBoyCartridge(), TAddressMap::GameBoy}};
    for (const TBankedCase& c : cases) {
        const TBankedCartridge& cart = c.Cart;
        TSearchData data;
        data.TextBlockOffset = cart.TextBlockOffset;
        data.TextBlock = cart.Image.data() + cart.TextBlockOffset;
        data.TextBlockSize = static_cast<int32_t>(cart.TextBlockSize);
        data.StopData = {cart.Terminator};
        data.PtrBlock = cart.Image.data();
        data.PtrBlockSize = static_cast<int32_t>(cart.Image.size());
        StopRequested = false;
        const TGuessReport report = GuessEncodings(data, cart.FileHeader, 10);
        EXPECT_FALSE(report.Candidates.empty()) << c.Name;
        if (report.Candidates.empty())
            continue;
        const TGuessCandidate& best = report.Candidates.front();
        EXPECT_EQ(best.PtrSize, 3) << c.Name;
        EXPECT_FALSE(best.Motorola) << c.Name;
        EXPECT_EQ(best.Map, c.Map) << c.Name;
        EXPECT_EQ(best.PtrReference, 0u) << c.Name;
        const TSearchTally tally = SearchTally(WithEncoding(data, best));
        EXPECT_EQ(best.Strings, tally.Strings) << c.Name;
        EXPECT_EQ(best.Pointers, tally.Pointers) << c.Name;
        EXPECT_GE(best.Strings, static_cast<int64_t>(cart.Table3.Targets.size())) << c.Name;
    }
}

// An NES-like image: PRG banks of words, a text that crosses a
// bank boundary, and elsewhere a table of 2-byte pointers as the program in
// its bank window sees them; with or without the iNES header before it.
struct TNesCase {
    const char* Name;
    bool InesHeader;
    uint32_t BankSize;
    uint32_t BankBase;
    uint32_t Seed;
};

class GuessNes : public testing::TestWithParam<TNesCase> {};

TEST_P(GuessNes, WholeFileGivesTheBankedTableLines) {
    const TNesCase& c = GetParam();
    std::mt19937 random(c.Seed);
    const uint32_t header = c.InesHeader ? 0x10 : 0;
    std::vector<uint8_t> image(header + 0x20000);
    Fill(image, 0, image.size(), TFiller::Text, random);
    if (c.InesHeader) {
        const uint8_t ines[16] = {'N', 'E', 'S', 0x1A, 8, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(image.data(), ines, sizeof ines);
    }
    TSearchData truth;
    truth.TextBlockOffset = header + 0x7000; // across the banks at $8000 of every size
    std::vector<uint32_t> starts;
    uint32_t at = static_cast<uint32_t>(truth.TextBlockOffset);
    for (int n = 0; n < 400; ++n) {
        starts.push_back(at);
        for (int k = 0, length = 4 + static_cast<int>(random() % 16); k < length; ++k)
            image[at++] = static_cast<uint8_t>('a' + random() % 26);
        image[at++] = 0;
    }
    truth.TextBlock = image.data() + truth.TextBlockOffset;
    truth.TextBlockSize = static_cast<int32_t>(at - 1 - truth.TextBlockOffset);
    truth.StopData = {0x00};
    truth.PtrBlock = image.data();
    truth.PtrBlockSize = static_cast<int32_t>(image.size());
    truth.PtrSize = 2;
    truth.PtrStep = 2;
    truth.AddressMapping = {TAddressMap::Banked, header, c.BankSize, c.BankBase};
    std::shuffle(starts.begin(), starts.end(), random);
    for (size_t n = 0; n < starts.size(); ++n) {
        const uint32_t value = *MapAddress(truth.AddressMapping, starts[n]) & 0xFFFF;
        image[header + 0x14000 + 2 * n] = static_cast<uint8_t>(value);
        image[header + 0x14000 + 2 * n + 1] = static_cast<uint8_t>(value >> 8);
    }

    StopRequested = false;
    const TGuessReport report = GuessEncodings(truth, 0, 10);
    ASSERT_FALSE(report.Candidates.empty()) << c.Name;
    const TGuessCandidate& best = report.Candidates.front();
    std::vector<std::string> expected, found;
    SearchPointers(expected, truth, "", nullptr);
    SearchPointers(found, WithEncoding(truth, best), "", nullptr);
    EXPECT_EQ(found, expected) << c.Name << ": first " << int(best.PtrSize) << " bytes "
                               << AddressMapName(best.Map) << " $" << std::hex << best.BankSize
                               << " at $" << best.BankBase << " behind $" << best.FileHeader
                               << " ref $" << best.PtrReference << " step " << std::dec
                               << best.PtrStep << ": " << found.size() << " lines, "
                               << expected.size() << " expected";
    EXPECT_GE(expected.size(), starts.size()) << c.Name;
}

const TNesCase NesCases[] = {
    {"16 KiB banks at $8000 behind an iNES header", true, 0x4000, 0x8000, 31},
    {"16 KiB banks at $8000, bare", false, 0x4000, 0x8000, 32},
    {"8 KiB banks at $8000, bare", false, 0x2000, 0x8000, 33},
    {"8 KiB banks at $A000 behind an iNES header", true, 0x2000, 0xA000, 34},
    {"8 KiB banks at $C000, bare", false, 0x2000, 0xC000, 35},
    {"32 KiB banks at $8000 behind an iNES header", true, 0x8000, 0x8000, 36},
};

INSTANTIATE_TEST_SUITE_P(Banks, GuessNes, testing::ValuesIn(NesCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A narrow Linear reference is written as the file offset minus the value,
// as the README's recipes give it.
TEST(GuessReference, NarrowLinearReferenceIsFileOffsetMinusValue) {
    // A Game Boy bank 5 text at $14100, pointed at by 2-byte values $4100 and on.
    std::vector<uint8_t> image(0x20000, 0);
    std::mt19937 random(5);
    for (uint8_t& b : image)
        b = static_cast<uint8_t>(random());
    std::vector<uint32_t> starts;
    uint32_t at = 0x14100;
    for (int n = 0; n < 60; ++n) {
        starts.push_back(at);
        for (int k = 0; k < 9; ++k)
            image[at++] = 'a';
        image[at++] = 0;
    }
    const uint32_t table = 0x18000;
    for (size_t n = 0; n < starts.size(); ++n) {
        const uint32_t value = starts[n] - 0x10000;
        image[table + 2 * n] = static_cast<uint8_t>(value);
        image[table + 2 * n + 1] = static_cast<uint8_t>(value >> 8);
    }
    TSearchData data;
    data.TextBlockOffset = 0x14100;
    data.TextBlock = image.data() + 0x14100;
    data.TextBlockSize = static_cast<int32_t>(at - 0x14100 - 1);
    data.StopData = {0x00};
    data.PtrBlockOffset = table;
    data.PtrBlock = image.data() + table;
    data.PtrBlockSize = 0x200;
    StopRequested = false;
    const TGuessReport report = GuessEncodings(data, 0, 10);
    ASSERT_FALSE(report.Candidates.empty());
    EXPECT_EQ(report.Candidates.front().PtrSize, 2);
    EXPECT_EQ(report.Candidates.front().PtrReference, 0x10000u);
}

TEST(GuessRefusals, ClearReasons) {
    std::vector<uint8_t> bytes(64, 0x41);
    bytes[10] = 0;
    TSearchData data;
    data.TextBlock = bytes.data();
    data.TextBlockSize = 8; // no terminator inside: one string start
    data.StopData = {0x00};
    data.PtrBlock = bytes.data();
    data.PtrBlockSize = 64;
    EXPECT_EQ(GuessEncodings(data, 0, 10).Refusal, TGuessRefusal::TooFewStrings);
    data.TextBlockSize = 40;
    data.PtrBlockSize = 0;
    EXPECT_EQ(GuessEncodings(data, 0, 10).Refusal, TGuessRefusal::EmptyPointerBlock);
}

// The exact counts at every step are those of the search with that step,
// for every map, width and byte order, in data full of near misses.
TEST(CountEncodingSteps, EqualsTheSearchAtEveryStep) {
    std::mt19937 random(31);
    const TAddressMap maps[] = {TAddressMap::Linear,  TAddressMap::LoROM,   TAddressMap::HiROM,
                                TAddressMap::ExLoROM, TAddressMap::ExHiROM, TAddressMap::GameBoy};
    for (int round = 0; round < 60; ++round) {
        TPlantCase c{
            static_cast<uint8_t>(1 + random() % 4), random() % 2 == 1,   maps[random() % 6],
            20 + static_cast<int>(random() % 300),  1 << (random() % 4), TFiller::Tables,
            static_cast<uint32_t>(random())};
        c.TableStride = std::max<int>(c.TableStride, c.Width);
        TPlanted planted = Plant(c);
        TSearchData data = planted.Data;
        data.PtrSize = c.Width;
        data.Motorola = c.Motorola;
        data.PtrReference = planted.Reference;
        data.PtrBlockSize -= random() % 8; // a block that ends at every residue
        TAddressMapping mapping;
        mapping.Map = c.Map;
        mapping.FileHeader = random() % 3 == 0 ? 0x200 : 0;
        data.AddressMapping = mapping;
        for (const TStepCount& count : CountEncodingSteps(data, mapping)) {
            data.PtrStep = count.Step;
            const TSearchTally tally = SearchTally(data);
            ASSERT_EQ(count.Strings, tally.Strings) << Describe(c) << ", step " << count.Step;
            ASSERT_EQ(count.Pointers, tally.Pointers) << Describe(c) << ", step " << count.Step;
        }
    }
}

TEST(ChanceOfPointers, ExpectedStringsInRandomBytes) {
    // One position of one byte: each string has a 1/256 chance.
    EXPECT_NEAR(ChanceOfPointers(256, 1, 1), 1.0, 1e-9);
    EXPECT_NEAR(ChanceOfPointers(1000, 4, int64_t{1} << 32), 1000 * (1 - std::exp(-1.0)), 1e-3);
    EXPECT_EQ(ChanceOfPointers(1000, 2, 0), 0.0);
    EXPECT_NEAR(ChanceOfPointers(100, 2, 1 << 24), 100.0, 1e-6);
}

} // namespace
