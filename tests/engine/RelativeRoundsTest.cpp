#include "engine/RelativeRounds.h"

#include "tests/support/SearchCase.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TRoundCase {
    const char* Name;
    TRoundTest Test;
};

const TRoundCase kRoundCases[] = {
    {"evenly spaced", {1, 2, 3, 0xEF, 0xF5}},
    {"evenly spaced far apart", {2, 7, 12, 0x03, 0x10}},
    {"unevenly spaced", {1, 2, 5, 0xF8, 0xF5}},
    {"two letters", {0, 3, 3, 0x19, 0x19}},
    {"late in the word", {131, 133, 134, 0x01, 0x02}},
};

size_t Reach(const TRoundTest& t) {
    return 2 * std::max(t.Y, t.Z) - t.X;
}

std::vector<size_t> Flagged(const std::vector<uint8_t>& bytes, size_t rounds, const TRoundTest& t,
                            TScanPath path) {
    std::vector<size_t> flagged(rounds);
    flagged.resize(
        FlagRelativeRounds(bytes.data(), 0, rounds * kRelativeRound, t, flagged.data(), path));
    return flagged;
}

// Writes the test's three units: from `at` one byte apart per character, or
// the low bytes of 16-bit units from `at` (their first byte little-endian,
// their second big-endian).
void PlantUnits(std::vector<uint8_t>& bytes, size_t at, size_t stride, const TRoundTest& t,
                uint8_t first) {
    bytes[at + stride * t.X] = first;
    bytes[at + stride * t.Y] = static_cast<uint8_t>(first + t.D1);
    bytes[at + stride * t.Z] = static_cast<uint8_t>(first + t.D2);
}

} // namespace

// Units planted at each offset about the rounds' edges flag the round of
// the position that tests them: the word's own in 8 bits, X past it in 16
// bits little-endian and X + 1 past it big-endian; the vector pass flags
// what the plain one does.
TEST(RelativeRounds, FlagsTheRoundOfEachPlantedWord) {
    const size_t rounds = 12;
    for (const TRoundCase& c : kRoundCases) {
        TCaseBytes random(0x5EED + c.Test.X);
        std::vector<uint8_t> noise(rounds * kRelativeRound + Reach(c.Test));
        for (uint8_t& b : noise)
            b = random.Byte();
        const std::vector<size_t> none = Flagged(noise, rounds, c.Test, TScanPath::Portable);
        for (size_t at = 2 * kRelativeRound - 40; at < 4 * kRelativeRound + 40; ++at)
            for (int order = 0; order < 3; ++order) {
                std::vector<uint8_t> bytes = noise;
                const size_t stride = order == 0 ? 1 : 2;
                PlantUnits(bytes, at + (order == 2 ? 1 : 0), stride, c.Test, random.Byte());
                const size_t tested = order == 0 ? at : at + c.Test.X + (order == 2 ? 1 : 0);
                const std::string which = std::string(c.Name) + ", order " + std::to_string(order) +
                                          ", at " + std::to_string(at);
                const std::vector<size_t> plain =
                    Flagged(bytes, rounds, c.Test, TScanPath::Portable);
                ASSERT_EQ(Flagged(bytes, rounds, c.Test, TScanPath::Best), plain) << which;
                const size_t round = tested / kRelativeRound * kRelativeRound;
                ASSERT_TRUE(std::binary_search(plain.begin(), plain.end(), round)) << which;
                ASSERT_LE(plain.size(), none.size() + 1) << which;
            }
    }
}

// Over bytes of a few values, among them the test's differences from one
// of them, most rounds hold a passing position or many do: both passes flag
// the same ones, from any round on.
TEST(RelativeRounds, VectorPassSameAsPlainPass) {
    for (const TRoundCase& c : kRoundCases)
        for (const uint32_t values : {3u, 6u, 16u}) {
            TCaseBytes random(values * 977 + c.Test.Z);
            std::vector<uint8_t> alphabet = {0, c.Test.D1, c.Test.D2};
            while (alphabet.size() < values)
                alphabet.push_back(random.Byte());
            const size_t rounds = 64;
            std::vector<uint8_t> bytes(rounds * kRelativeRound + Reach(c.Test));
            for (uint8_t& b : bytes)
                b = alphabet[random.Below(values)];
            for (const size_t from : {size_t{0}, size_t{5}}) {
                std::vector<size_t> plain(rounds), best(rounds);
                plain.resize(FlagRelativeRounds(bytes.data(), from * kRelativeRound,
                                                rounds * kRelativeRound, c.Test, plain.data(),
                                                TScanPath::Portable));
                best.resize(FlagRelativeRounds(bytes.data(), from * kRelativeRound,
                                               rounds * kRelativeRound, c.Test, best.data(),
                                               TScanPath::Best));
                const std::string which = std::string(c.Name) + ", " + std::to_string(values) +
                                          " values, from round " + std::to_string(from);
                ASSERT_EQ(best, plain) << which;
                EXPECT_GT(plain.size(), 0u) << which;
            }
        }
}
