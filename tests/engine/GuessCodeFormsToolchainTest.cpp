// The guess of pointers in code, on programs built with real toolchains
// where they are installed: cc65's lda #< / ldx #> pairs and sdcc's Game Boy
// ld de/bc/hl loads, the whole image as the pointer block.
#include "engine/EncodingGuess.h"
#include "engine/TextWalk.h"
#include "tests/engine/ToolchainFolder.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Program prints the index as two digits, and ExpectFormGuessed demands exactly this many symbols,
// so a symbol listing that fails to parse ends the check early.
constexpr int kStrings = 40;

// kStrings strings of like lengths, each shown once through a store the
// compiler must keep.
std::string Program(const std::string& call, const std::string& entry) {
    std::string text;
    char line[96];
    for (int n = 0; n < kStrings; ++n) {
        // The precision n % 7 appends zero to six letters, so n = 13 gives "MESSAGE 13ABCDEF" and
        // n = 14 gives "MESSAGE 14". The varying lengths keep the string addresses from being
        // evenly spaced.
        std::snprintf(line, sizeof line, "const char kS%02d[] = \"MESSAGE %02d%.*s\";\n", n, n,
                      n % 7, "ABCDEFG");
        text += line;
    }
    // The volatile qualifies the pointer, not the characters, so each call's store has to happen
    // and each string's address has to appear in the code.
    text += "const char* volatile gShown;\nvoid " + call + "Show(const char* s) { gShown = s; }\n" +
            entry + " {\n";
    for (int n = 0; n < kStrings; ++n) {
        std::snprintf(line, sizeof line, "    Show(kS%02d);\n", n);
        text += line;
    }
    return text + "}\n";
}

// The string starts of a search with `candidate` that have a pointer.
class TStrings final : public THitSink {
public:
    // Remembers the text index so that later hits can be credited to it; the set then keeps one
    // entry however many pointers lead to the same start.
    TSinkAnswer Begin(int32_t textIndex, uint64_t) override {
        index_ = textIndex;
        return TSinkAnswer::GoOn;
    }
    void Hit(uint64_t, uint32_t, uint32_t) override { Found.insert(index_); }
    void End(bool) override {}
    std::set<int32_t> Found;

private:
    int32_t index_ = 0;
};

// Guesses `image` (loaded at `base`) with the strings as the text block and
// the whole image as the pointer block: a candidate of `form` must be
// listed, and its search gives every string a pointer.
void ExpectFormGuessed(const std::vector<uint8_t>& image, uint32_t base,
                       const std::map<std::string, uint32_t>& strings, TPtrForm form) {
    ASSERT_EQ(strings.size(), static_cast<size_t>(kStrings));
    uint32_t first = UINT32_MAX, last = 0;
    for (const auto& [name, address] : strings) {
        // Addresses become image offsets here, since the blocks below are cut out of the image by
        // offset.
        first = std::min(first, address - base);
        last = std::max(last, address - base);
    }
    ASSERT_LT(last + 16, image.size());
    TSearchData data;
    data.TextBlockOffset = first;
    data.TextBlock = image.data() + first;
    // The 16 extra bytes take in the body of the last string. If that is kS39, it has 10 + 39 % 7
    // = 14 characters and a terminator, 15 bytes in all.
    data.TextBlockSize = static_cast<int32_t>(last - first + 16);
    data.StopData = {0x00};
    data.PtrBlockOffset = 0;
    data.PtrBlock = image.data();
    data.PtrBlockSize = static_cast<int64_t>(image.size());
    const TGuessReport report = GuessEncodings(data, 0, 10);
    // Takes the first listed candidate of the form; candidates of other forms may stand before it
    // without failing the test.
    const auto found = std::find_if(report.Candidates.begin(), report.Candidates.end(),
                                    [&](const TGuessCandidate& c) { return c.PtrForm == form; });
    ASSERT_NE(found, report.Candidates.end())
        << report.Candidates.size() << " candidates, none of the form";
    // The search repeats the guess's blocks and takes its pointer settings from the candidate, so
    // it tests whether the reported settings are enough to find the pointers again.
    TSearchData search = data;
    search.PtrSize = found->PtrSize;
    search.PtrReference = found->PtrReference;
    search.PtrStep = found->PtrStep;
    search.AddressMapping = {found->Map, found->FileHeader, found->BankSize, found->BankBase};
    search.PtrForm = found->PtrForm;
    search.PtrOpcodes = found->PtrOpcodes;
    search.CodeWindow = found->CodeWindow;
    search.FileBytes = image.data();
    search.FileSize = data.PtrBlockSize;
    TStrings hits;
    WalkText(search, hits);
    std::set<uint32_t> pointed;
    // A hit index counts from the start of the text block: with base 0x0800, first 0x0120 and
    // index 0x10, the address is 0x0930.
    for (int32_t index : hits.Found)
        pointed.insert(first + static_cast<uint32_t>(index) + base);
    // Only the known string starts are required; a pointer found to some other text position does
    // not fail this loop.
    for (const auto& [name, address] : strings)
        EXPECT_EQ(pointed.count(address), 1u) << name << " at $" << std::hex << address;
    // The candidate's own count must agree with the separate walk, extra starts included.
    EXPECT_EQ(found->Strings, static_cast<int64_t>(hits.Found.size()));
    EXPECT_GT(static_cast<double>(found->Strings), found->Chance);
}

TEST(GuessCodeFormsToolchain, Cc65ImmediatePairs) {
    if (!Installed("cl65") || !Installed("cc65"))
        GTEST_SKIP() << "skipped: cc65 not installed (apt-get install cc65)";
    const TToolchainFolder folder;
    // With __fastcall__ cc65 passes the argument in A and X, so each call loads the string's
    // address as a low and high immediate.
    folder.Write("n.c", Program("__fastcall__ ", "int main(void)"));
    ASSERT_TRUE(folder.Run("cc65 -t none -O n.c -o n.s && "
                           "cl65 -t none -o n.bin -m n.map -Ln n.lbl n.s"))
        << folder.Read("log.txt");
    std::smatch startup;
    const std::string map = folder.Read("n.map");
    // The image is taken to begin with the STARTUP segment, so its start address in the linker map
    // serves as the load address.
    ASSERT_TRUE(std::regex_search(map, startup, std::regex(R"(\nSTARTUP\s+([0-9A-F]{6}))"))) << map;
    const auto base = static_cast<uint32_t>(std::stoul(startup[1].str(), nullptr, 16));
    const std::string bytes = folder.Read("n.bin");
    ExpectFormGuessed(
        {bytes.begin(), bytes.end()}, base,
        Symbols(folder.Read("n.lbl"), std::regex(R"(al ([0-9A-F]+) \._(kS\d+))"), 2, 1),
        TPtrForm::ImmediatePair);
}

TEST(GuessCodeFormsToolchain, SdccGameBoyOperands) {
    if (!Installed("sdcc") || !Installed("makebin"))
        GTEST_SKIP() << "skipped: sdcc not installed (apt-get install sdcc)";
    const TToolchainFolder folder;
    folder.Write("g.c", Program("", "void main(void)"));
    // Code goes to ROM at 0x0200, while the writable gShown goes to work RAM at 0xC000, outside
    // the addresses of the strings.
    ASSERT_TRUE(folder.Run("sdcc -msm83 --code-loc 0x0200 --data-loc 0xC000 g.c && "
                           "makebin g.ihx g.gb"))
        << folder.Read("log.txt");
    const std::string bytes = folder.Read("g.gb");
    // The base is 0 because the ROM image starts at address 0, which makes symbol addresses equal
    // to file offsets.
    ExpectFormGuessed(
        {bytes.begin(), bytes.end()}, 0,
        Symbols(folder.Read("g.noi"), std::regex(R"(DEF _(kS\d+) 0x([0-9A-Fa-f]+))"), 1, 2),
        TPtrForm::Operand);
}

} // namespace
