#include "engine/RelativeSearch.h"

#include "sample/Xorshift.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
    TXorshift random{seed};
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random.Next() >> 24);
    return bytes;
}

struct TCodes {
    uint8_t Width;
    bool Motorola;
    TCodeValue UpperA;
    TCodeValue LowerA;
    TFixedCodes Others;
};

void PutUnit(std::vector<uint8_t>& bytes, size_t at, uint32_t unit, const TCodes& codes) {
    if (codes.Width == 1) {
        bytes[at] = static_cast<uint8_t>(unit);
        return;
    }
    bytes[at + (codes.Motorola ? 1 : 0)] = static_cast<uint8_t>(unit);
    bytes[at + (codes.Motorola ? 0 : 1)] = static_cast<uint8_t>(unit >> 8);
}

// Writes `text` at `at` under `codes`; a character without a code keeps the
// random unit there.
void Plant(std::vector<uint8_t>& bytes, size_t at, const std::string& text, const TCodes& codes) {
    const std::vector<std::string> chars = WordCharacters(text);
    for (size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        const size_t where = at + i * codes.Width;
        if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z')
            PutUnit(bytes, where, codes.UpperA + (c[0] - 'A'), codes);
        else if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z')
            PutUnit(bytes, where, codes.LowerA + (c[0] - 'a'), codes);
        else if (codes.Others.count(c))
            PutUnit(bytes, where, codes.Others.at(c), codes);
    }
}

bool Found(const std::vector<TRelativePlace>& places, uint64_t offset, const TCodes& codes,
           bool hasUpper, bool hasLower) {
    return std::any_of(places.begin(), places.end(), [&](const TRelativePlace& p) {
        return p.Offset == offset && p.Encoding.Width == codes.Width &&
               p.Encoding.Motorola == codes.Motorola &&
               p.Encoding.UpperA == (hasUpper ? codes.UpperA : -1) &&
               p.Encoding.LowerA == (hasLower ? codes.LowerA : -1);
    });
}

struct TPlantCase {
    const char* Name;
    const char* Word;   // searched for
    const char* Stored; // what is written (the word with its wildcards filled in)
    TCodes Codes;
    bool HasUpper;
    bool HasLower;
};

const TPlantCase kPlantCases[] = {
    {"8-bit upper", "DRAGON", "DRAGON", {1, false, 0x80, -1, {}}, true, false},
    {"8-bit lower", "castle", "castle", {1, false, -1, 0x10, {}}, false, true},
    {"8-bit mixed", "Dragon", "Dragon", {1, false, 0xA0, 0x20, {}}, true, true},
    {"8-bit phrase", "Old Man", "Old Man", {1, false, 0x41, 0x61, {{" ", 0xC0}}}, true, true},
    {"8-bit star", "sw*rd", "sword", {1, false, -1, 0x00, {}}, false, true},
    {"8-bit digits",
     "LEVEL 42",
     "LEVEL 42",
     {1, false, 0x0A, -1, {{" ", 0}, {"4", 1}, {"2", 2}}},
     true,
     false},
    {"8-bit top of range", "ZYX", "ZYX", {1, false, 0xE6, -1, {}}, true, false},
    {"16-bit little upper", "DRAGON", "DRAGON", {2, false, 0x8260, -1, {}}, true, false},
    {"16-bit little mixed", "Potion", "Potion", {2, false, 0x0100, 0x0200, {}}, true, true},
    {"16-bit big lower", "potion", "potion", {2, true, -1, 0x8281, {}}, false, true},
    {"16-bit big phrase",
     "Old Man",
     "Old Man",
     {2, true, 0x0041, 0x0061, {{" ", 0x3000}}},
     true,
     true},
    {"16-bit big star", "KN*GHT", "KNIGHT", {2, true, 0xFF21, -1, {}}, true, false},
};

class RelativePlantTest : public testing::TestWithParam<TPlantCase> {};

// Planted at an odd and an even offset, the word is found with its
// encoding, however the bytes around it fall.
TEST_P(RelativePlantTest, FindsThePlantedWord) {
    const TPlantCase& c = GetParam();
    for (const size_t at : {size_t{1001}, size_t{20000}}) {
        std::vector<uint8_t> bytes = RandomBytes(32768, 7 + at);
        Plant(bytes, at, c.Stored, c.Codes);
        const std::vector<TRelativePlace> places = FindRelativeWord(bytes, c.Word);
        EXPECT_TRUE(Found(places, at, c.Codes, c.HasUpper, c.HasLower)) << c.Name << " at " << at;
        for (const TRelativePlace& p : places)
            if (p.Offset == at && p.Encoding.Width == c.Codes.Width &&
                p.Encoding.Motorola == c.Codes.Motorola) {
                for (const auto& [text, unit] : c.Codes.Others)
                    EXPECT_EQ(p.Encoding.Fixed.at(text), unit) << c.Name << ": " << text;
                const char first = c.Stored[0];
                const TCodeValue start = first <= 'Z' ? c.Codes.UpperA : c.Codes.LowerA;
                EXPECT_EQ(p.First, static_cast<uint32_t>(start + ((first | 0x20) - 'a'))) << c.Name;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RelativePlantTest, testing::ValuesIn(kPlantCases),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The pass takes the bytes in rounds of several blocks and the rest one at a
// time: a word is found at every offset, in the first block, across a
// round's blocks and in the tail, whatever the file's length; so is one
// whose letters lie unevenly, and ones whose letters start late, which the
// first test takes a block or a round after the word's start.
TEST(RelativeSearchTest, FindsTheWordAtEveryOffset) {
    const TCodes orders[] = {{1, false, 0xA0, 0x20, {{" ", 0x10}}},
                             {2, false, 0x3120, 0x3160, {{" ", 0x3000}}},
                             {2, true, 0x3120, 0x3160, {{" ", 0x3000}}}};
    const std::string words[] = {"Dragon", "Old Man", std::string(10, '*') + "Dragon",
                                 std::string(130, '*') + "Dragon"};
    for (const std::string& word : words)
        for (const size_t size : {size_t{333}, size_t{700}, size_t{1201}, size_t{2100}})
            for (const TCodes& codes : orders)
                for (size_t at = 0; at + word.size() * codes.Width <= size; ++at) {
                    std::vector<uint8_t> bytes = RandomBytes(size, 3);
                    Plant(bytes, at, word, codes);
                    EXPECT_TRUE(Found(FindRelativeWord(bytes, word), at, codes, true, true))
                        << word << ", " << size << " bytes, width " << int{codes.Width}
                        << (codes.Motorola ? " big-endian" : "") << ", at " << at;
                }
}

// Bytes that hold the letters' differences but break another rule are no
// place of the word.
TEST(RelativeSearchTest, RefusesWhatNoAlphabetCouldStore) {
    struct {
        const char* Name;
        const char* Word;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"alphabet below 0", "CAB", {0x01, 0xFF, 0x00}},
        {"alphabet above 255", "XYZ", {0xFE, 0xFF, 0x00}},
        {"space inside the letters", "AB CD", {0x10, 0x11, 0x12, 0x12, 0x13}},
        {"one character, two units", "AB-CD-", {0x10, 0x11, 0x50, 0x12, 0x13, 0x51}},
        {"two characters, one unit", "AB-CD+", {0x10, 0x11, 0x50, 0x12, 0x13, 0x50}},
        {"cases overlap", "ABab", {0x10, 0x11, 0x20, 0x21}},
    };
    for (const auto& c : cases) {
        const std::vector<TRelativePlace> places = FindRelativeWord(c.Bytes, c.Word);
        const bool at0 = std::any_of(places.begin(), places.end(), [](const TRelativePlace& p) {
            return p.Offset == 0 && p.Encoding.Width == 1;
        });
        EXPECT_FALSE(at0) << c.Name;
    }
    const std::vector<uint8_t> fits = {0x10, 0x11, 0x50, 0x12, 0x13, 0x50};
    EXPECT_EQ(FindRelativeWord(fits, "AB-CD-").size(), 1u);
}

// A table's unit for a character holds for its own width and byte order.
TEST(RelativeSearchTest, ATableFixesOtherCharactersByOrder) {
    const std::vector<uint8_t> narrow = {0x10, 0x11, 0x50, 0x12, 0x13};
    const std::vector<uint8_t> big = {0x01, 0x10, 0x01, 0x11, 0x30, 0x00, 0x01, 0x12, 0x01, 0x13};
    struct {
        const char* Name;
        const std::vector<uint8_t>& Bytes;
        TFixedByOrder Fixed;
        size_t Places;
    } cases[] = {
        {"8-bit, none", narrow, {}, 1},
        {"8-bit, the space's", narrow, {TFixedCodes{{" ", 0x50}}, {}, {}}, 1},
        {"8-bit, another", narrow, {TFixedCodes{{" ", 0x51}}, {}, {}}, 0},
        {"8-bit, another order's", narrow, {TFixedCodes{}, {{" ", 0x51}}, {{" ", 0x51}}}, 1},
        {"big-endian, the space's", big, {TFixedCodes{}, {}, {{" ", 0x3000}}}, 1},
        {"big-endian, another", big, {TFixedCodes{}, {}, {{" ", 0x0030}}}, 0},
        {"big-endian, little-endian's", big, {TFixedCodes{}, {{" ", 0x0030}}, {}}, 1},
    };
    for (const auto& c : cases) {
        const std::vector<TRelativePlace> places = FindRelativeWord(c.Bytes, "AB CD", c.Fixed);
        const auto at0 = std::count_if(places.begin(), places.end(),
                                       [](const TRelativePlace& p) { return p.Offset == 0; });
        EXPECT_EQ(static_cast<size_t>(at0), c.Places) << c.Name;
    }
}

// The pass looks at its run control between steps of its bytes: a word is
// found across the end of a step as well as inside one.
TEST(RelativeSearchTest, FindsTheWordAcrossThePassSteps) {
    const TCodes orders[] = {
        {1, false, 0xA0, 0x20, {}}, {2, false, 0x3120, 0x3160, {}}, {2, true, 0x3120, 0x3160, {}}};
    const std::vector<uint8_t> random = RandomBytes(2 * kRelativeStepBytes + 777, 11);
    for (const TCodes& codes : orders)
        for (const size_t step : {kRelativeStepBytes, 2 * kRelativeStepBytes})
            for (const size_t at : {step - 13, step - 7, step - 1, step, step + 1}) {
                std::vector<uint8_t> bytes = random;
                Plant(bytes, at, "Dragon", codes);
                EXPECT_TRUE(Found(FindRelativeWord(bytes, "Dragon"), at, codes, true, true))
                    << "width " << int{codes.Width} << (codes.Motorola ? " big-endian" : "")
                    << ", at " << at;
            }
}

// A run reports its bytes passed, word after word, rising to the whole and
// ends Finished with the places of a run without a control; a stop asked
// for from the progress callback, in a word's pass, between two words or
// once the passes are done, ends it there: Stopped, no places, nothing
// reported after.
TEST(RelativeSearchTest, RunControlReportsProgressAndStops) {
    const size_t size = 3 * kRelativeStepBytes + 12345;
    std::vector<uint8_t> bytes = RandomBytes(size, 17);
    const TCodes codes{1, false, 0x80, 0xA0, {{" ", 0xFE}}};
    for (const size_t at : {size_t{100}, kRelativeStepBytes - 3, size - 20})
        Plant(bytes, at, "Fire Sword", codes);
    const std::vector<std::string> words = {"Fire Sword", "Fire"};
    const auto total = static_cast<int64_t>(2 * size);
    const TRelativeReport unsteered = FindRelativeWords(bytes, words);
    ASSERT_EQ(unsteered.Places.size(), 6u);

    const struct {
        const char* Name;
        int64_t StopAt; // the first report at or past it asks for the stop; -1 never
    } cases[] = {
        {"never", -1},
        {"first word's pass", 1},
        {"second word's pass", static_cast<int64_t>(size) + 1},
        {"between the words", static_cast<int64_t>(size)},
        {"after the passes", total},
    };
    for (const auto& c : cases) {
        std::vector<int64_t> reports;
        size_t askedAt = 0; // reports when the stop was asked for
        TRunControl run;
        run.SetProgress([&](int64_t done, int64_t all) {
            EXPECT_EQ(all, total) << c.Name;
            reports.push_back(done);
            if (c.StopAt >= 0 && done >= c.StopAt && askedAt == 0) {
                askedAt = reports.size();
                run.RequestStop();
            }
        });
        const TRelativeReport report = FindRelativeWords(bytes, words, {}, run);
        ASSERT_FALSE(reports.empty()) << c.Name;
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << c.Name;
        if (c.StopAt < 0) {
            EXPECT_EQ(run.End(), TRunEnd::Finished) << c.Name;
            EXPECT_GE(reports.size(), 2 * (size / kRelativeStepBytes)) << c.Name;
            EXPECT_EQ(reports.back(), total) << c.Name;
            ASSERT_EQ(report.Places.size(), unsteered.Places.size()) << c.Name;
            for (size_t k = 0; k < report.Places.size(); ++k) {
                const TRelativePlace& a = report.Places[k];
                const TRelativePlace& b = unsteered.Places[k];
                EXPECT_TRUE(a.Offset == b.Offset && a.Word == b.Word && a.Encoding == b.Encoding &&
                            a.Agreed == b.Agreed)
                    << c.Name << ": place " << k;
            }
            EXPECT_EQ(report.Encodings, unsteered.Encodings) << c.Name;
            EXPECT_EQ(report.PlaceCounts, unsteered.PlaceCounts) << c.Name;
            continue;
        }
        EXPECT_EQ(run.End(), TRunEnd::Stopped) << c.Name;
        EXPECT_EQ(askedAt, reports.size()) << c.Name << ": reported after the stop";
        EXPECT_TRUE(report.Places.empty() && report.Encodings.empty()) << c.Name;
        EXPECT_LT(reports.back(), c.StopAt + static_cast<int64_t>(kRelativeStepBytes)) << c.Name;
    }
}

TEST(RelativeSearchTest, NeedsTwoLettersOfOneCase) {
    for (const char* word : {"A", "Ab", "1 2", "*", ""})
        EXPECT_FALSE(RelativeWordProblem(word).empty()) << word;
    for (const char* word : {"AB", "ab", "a*b", "Hi there"})
        EXPECT_TRUE(RelativeWordProblem(word).empty()) << word;
}

// Equal letters pass at every byte of a run of equal bytes: the places kept
// stop at the limit, and the report says so.
TEST(RelativeSearchTest, PlacesStopAtTheLimit) {
    const std::vector<uint8_t> zeros(size_t{1} << 20, 0);
    EXPECT_EQ(FindRelativeWord(zeros, "AAA", {}, 100).size(), 100u);
    const TRelativeReport report = FindRelativeWords(zeros, {"AAA"});
    EXPECT_TRUE(report.Truncated);
    EXPECT_EQ(report.Places.size(), kMaxRelativePlaces);
    const std::vector<uint8_t> few = {0, 0, 0, 0};
    EXPECT_FALSE(FindRelativeWords(few, {"AAA"}).Truncated);
}

// Random bytes hold the word's differences as often as chance says, and
// each such place is reported: the rule has no way to tell them apart.
TEST(RelativeSearchTest, RandomBytesMatchAsOftenAsChanceSays) {
    const size_t size = size_t{4} << 20;
    const std::vector<uint8_t> bytes = RandomBytes(size, 99);
    const std::vector<TRelativePlace> places = FindRelativeWord(bytes, "CAT");
    const auto narrow = std::count_if(places.begin(), places.end(), [](const TRelativePlace& p) {
        return p.Encoding.Width == 1;
    });
    // Two differences of one byte each, and `A` (the unit of C less 2) from 0 to 230.
    const double expected = static_cast<double>(size - 2) / 65536.0 * 231.0 / 256.0;
    EXPECT_GT(narrow, expected * 0.6);
    EXPECT_LT(narrow, expected * 1.4);
    EXPECT_LE(places.size() - static_cast<size_t>(narrow), 2u) << "16-bit places by chance";
    for (const TRelativePlace& p : places)
        if (p.Encoding.Width == 1) {
            ASSERT_EQ(bytes[p.Offset + 1], bytes[p.Offset] - 2) << p.Offset;
            ASSERT_EQ(bytes[p.Offset + 2], bytes[p.Offset] + 17) << p.Offset;
        }
}

// The same word under two alphabets (a decoy) gives two encodings; a second
// word stored under one of them picks that one and fixes the space between.
TEST(RelativeSearchTest, LaterWordsNarrowTheEncoding) {
    std::vector<uint8_t> bytes = RandomBytes(65536, 5);
    const TCodes real{1, false, 0x80, 0xA0, {{" ", 0xFE}}};
    const TCodes decoy{1, false, 0x30, -1, {}};
    Plant(bytes, 100, "Fire Sword", real);
    Plant(bytes, 5000, "FIRE", decoy);
    Plant(bytes, 9000, "Fire", real);

    const TRelativeReport one = FindRelativeWords(bytes, {"FIRE"});
    EXPECT_TRUE(Found(one.Places, 5000, decoy, true, false));
    const TRelativeReport two = FindRelativeWords(bytes, {"Fire", "Fire Sword"});
    ASSERT_FALSE(two.Encodings.empty());
    const TRelativeEncoding& best = two.Encodings.front();
    EXPECT_EQ(best.UpperA, 0x80);
    EXPECT_EQ(best.LowerA, 0xA0);
    EXPECT_EQ(best.Fixed.at(" "), 0xFEu);
    EXPECT_EQ(two.PlaceCounts.front(), 3); // "Fire" twice, "Fire Sword" once
    for (const TRelativePlace& p : two.Places)
        EXPECT_NE(p.Offset, 5000u) << "the decoy's case does not fit the words";
}

} // namespace
