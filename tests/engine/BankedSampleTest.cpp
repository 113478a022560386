#include "engine/TextWalk.h"
#include "sample/BankedCartridge.h"
#include "tests/support/LiteralSearch.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// The banked samples searched through their address maps find every pointer
// the generator planted, in the walk's order, and nothing else; the literal
// search with the map applied agrees.

namespace {

struct TSample {
    const char* Name;
    TBankedCartridge (*Make)();
    TAddressMapping Mapping;
};

const TSample Samples[] = {
    {"SNES LoROM", MakeSnesLoRomCartridge, {TAddressMap::LoROM, 0x200, 0, 0}},
    {"Game Boy", MakeGameBoyCartridge, {TAddressMap::GameBoy, 0, 0, 0}},
    {"NES-like", MakeNesCartridge, {TAddressMap::Banked, 0x10, 0x4000, 0x8000}},
};

// The search of `table` for the strings from `textBegin` up to the string
// or the end at `textEnd`. The block stops short of the last terminator, so
// that the walk does not go on to a string start at `textEnd`.
TSearchData SearchOf(const TBankedCartridge& cart, const TPointerTable& table, uint32_t textBegin,
                     uint32_t textEnd, const TAddressMapping& mapping) {
    TSearchData data;
    data.TextBlockOffset = textBegin;
    data.TextBlock = cart.Image.data() + textBegin;
    data.TextBlockSize = static_cast<int32_t>(textEnd - textBegin - 1);
    data.PtrBlockOffset = table.Offset;
    data.PtrBlock = cart.Image.data() + table.Offset;
    data.PtrBlockSize = static_cast<int64_t>(table.Targets.size() * table.Width);
    data.TextMultiply = 1;
    data.StopData = {cart.Terminator};
    data.PtrSize = table.Width;
    data.PtrStep = table.Width;
    data.AddressMapping = mapping;
    return data;
}

// What the generator planted in `table` for the strings from `textBegin`
// to `textEnd`, as result lines in the walk's order: by string, then by
// entry.
std::vector<std::string> Planted(const TPointerTable& table, uint32_t textBegin, uint32_t textEnd,
                                 const std::vector<uint32_t>& starts) {
    std::vector<std::string> lines;
    for (uint32_t start : starts) {
        if (start < textBegin || start >= textEnd)
            continue;
        for (size_t k = 0; k < table.Targets.size(); ++k)
            if (table.Targets[k] == start)
                lines.push_back(FormatResultLine(table.Offset + k * table.Width));
    }
    return lines;
}

std::vector<std::string> Search(const TSearchData& data) {
    std::vector<std::string> lines;
    SearchPointers(lines, data, "", nullptr);
    return lines;
}

std::vector<std::string> Literal(const TSearchData& data) {
    std::vector<std::string> lines;
    LiteralSearchPointers(lines, data, "", nullptr);
    return lines;
}

} // namespace

TEST(BankedSamples, TheyAreBankedAsDescribed) {
    for (const TSample& sample : Samples) {
        const TBankedCartridge cart = sample.Make();
        SCOPED_TRACE(sample.Name);
        // Strings on both sides of each bank boundary the text crosses: the
        // last string of a bank ends at its end.
        ASSERT_GE(cart.Tables2.size(), 2u);
        for (size_t b = 0; b + 1 < cart.Tables2.size(); ++b) {
            const uint32_t next = cart.Tables2[b + 1].Targets.front();
            EXPECT_EQ((next - cart.FileHeader) % cart.BankSize, 0u);
            EXPECT_EQ(cart.Image[next - 1], cart.Terminator);
        }
        EXPECT_GE(cart.StringStarts.size(), 500u);
        EXPECT_EQ(cart.Table3.Targets.size(), cart.StringStarts.size());
        for (uint32_t start : cart.StringStarts)
            ASSERT_EQ(MapAddress(sample.Mapping, start), BankedAddress(cart, start)) << start;
    }
}

// The documented example: the first string of the LoROM sample, at file
// offset $40200 behind the copier header, is $08:8000, pointed at by the
// 3 bytes 00 80 08.
TEST(BankedSamples, LoRomFirstStringIsAtBank8) {
    const TBankedCartridge cart = MakeSnesLoRomCartridge();
    ASSERT_EQ(cart.StringStarts.front(), 0x40200u);
    const uint8_t* entry = cart.Image.data() + cart.Table3.Offset;
    EXPECT_EQ(std::vector<uint8_t>(entry, entry + 3), (std::vector<uint8_t>{0x00, 0x80, 0x08}));
    const std::vector<std::string> lines = Search(
        SearchOf(cart, cart.Table3, 0x40200, 0x40200 + 1, {TAddressMap::LoROM, 0x200, 0, 0}));
    EXPECT_EQ(lines, std::vector<std::string>{FormatResultLine(cart.Table3.Offset)});
    // Every byte of its text lies outside ASCII's printable range.
    for (uint32_t at = 0x40200; cart.Image[at] != cart.Terminator; ++at)
        EXPECT_TRUE(cart.Image[at] >= 0x80) << at;
}

// The 3-byte table over the whole text, which runs over several banks.
TEST(BankedSamples, ThreeByteTableAcrossBanks) {
    for (const TSample& sample : Samples) {
        const TBankedCartridge cart = sample.Make();
        const uint32_t begin = cart.TextBlockOffset, end = begin + cart.TextBlockSize;
        const TSearchData data = SearchOf(cart, cart.Table3, begin, end, sample.Mapping);
        const std::vector<std::string> lines = Search(data);
        EXPECT_EQ(lines, Planted(cart.Table3, begin, end, cart.StringStarts)) << sample.Name;
        EXPECT_EQ(lines, Literal(data)) << sample.Name;
        EXPECT_EQ(lines.size(), cart.StringStarts.size()) << sample.Name;
        // Without the map the file offsets are looked for, and none is there.
        TSearchData linear = data;
        linear.AddressMapping = {};
        EXPECT_TRUE(Search(linear).empty()) << sample.Name;
    }
}

// Each bank's 2-byte table: over its own bank exactly its strings; over the
// whole text, which spans banks, every planted pointer among the hits of
// the strings of other banks that share its bank-local address.
TEST(BankedSamples, TwoByteTablesPerBank) {
    for (const TSample& sample : Samples) {
        const TBankedCartridge cart = sample.Make();
        const uint32_t begin = cart.TextBlockOffset, end = begin + cart.TextBlockSize;
        for (size_t b = 0; b < cart.Tables2.size(); ++b) {
            const TPointerTable& table = cart.Tables2[b];
            const std::string name = std::string(sample.Name) + " bank " + std::to_string(b);
            const uint32_t bankBegin = table.Targets.front();
            const uint32_t bankEnd =
                b + 1 < cart.Tables2.size() ? cart.Tables2[b + 1].Targets.front() : end;
            const TSearchData own = SearchOf(cart, table, bankBegin, bankEnd, sample.Mapping);
            EXPECT_EQ(Search(own), Planted(table, bankBegin, bankEnd, cart.StringStarts)) << name;

            const TSearchData whole = SearchOf(cart, table, begin, end, sample.Mapping);
            const std::vector<std::string> lines = Search(whole);
            EXPECT_EQ(lines, Literal(whole)) << name;
            std::vector<std::string> sorted = lines;
            std::sort(sorted.begin(), sorted.end());
            for (const std::string& line : Planted(table, begin, end, cart.StringStarts))
                EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), line))
                    << name << " " << line;
        }
    }
}

// A text block of the last strings of one bank and the first of the next,
// with both tables: the 3-byte one tells the banks apart, the 2-byte one of
// the first bank finds its own strings' pointers, those of the next bank
// where their bank-local address matches one of them.
TEST(BankedSamples, TextAcrossOneBankBoundary) {
    for (const TSample& sample : Samples) {
        const TBankedCartridge cart = sample.Make();
        const uint32_t boundary = cart.Tables2[1].Targets.front();
        const auto at = std::find(cart.StringStarts.begin(), cart.StringStarts.end(), boundary);
        ASSERT_NE(at, cart.StringStarts.end());
        const uint32_t begin = *(at - 5);
        const uint32_t end = *(at + 5);
        const TSearchData three = SearchOf(cart, cart.Table3, begin, end, sample.Mapping);
        EXPECT_EQ(Search(three), Planted(cart.Table3, begin, end, cart.StringStarts))
            << sample.Name;
        EXPECT_EQ(Search(three).size(), 10u) << sample.Name;
        const TSearchData two = SearchOf(cart, cart.Tables2[0], begin, end, sample.Mapping);
        const std::vector<std::string> lines = Search(two);
        EXPECT_EQ(lines, Literal(two)) << sample.Name;
        const std::vector<std::string> own =
            Planted(cart.Tables2[0], begin, boundary, cart.StringStarts);
        EXPECT_EQ(own.size(), 5u) << sample.Name;
        EXPECT_TRUE(std::includes(lines.begin(), lines.end(), own.begin(), own.end()))
            << sample.Name;
    }
}
