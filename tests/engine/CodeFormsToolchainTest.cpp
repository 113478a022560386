// Programs built with real toolchains, where they are installed: the
// compiler places the pointers, its linker's symbols and relocations say
// where the strings and the instructions are, and the scan must find every
// one of them there and nothing else holding those numbers.
#include "engine/CodeForms.h"
#include "engine/TextWalk.h"
#include "tests/engine/ToolchainFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Three strings, one passed alone and two together, through a store that
// the compiler must keep.
constexpr const char* kProgram = R"(const char kHello[] = "HELLO";
const char kWorld[] = "WORLD, A LONGER ONE";
const char kThird[] = "THIRD";
const char* volatile gShown;
void CALL Show(const char* s) { gShown = s; }
void CALL ShowTwo(const char* a, const char* b) { gShown = a; gShown = b; }
ENTRY { Show(kHello); ShowTwo(kWorld, kThird); }
)";

const char* const kStrings[] = {"kHello", "kWorld", "kThird"};

size_t Count(const std::string& text, const std::regex& pattern) {
    return static_cast<size_t>(std::distance(
        std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

std::vector<TCodePointer> Find(const std::vector<uint8_t>& image, const TCodeFormat& format,
                               uint32_t value) {
    const auto size = static_cast<int64_t>(image.size());
    std::vector<TCodePointer> found;
    FindCodePointers({image.data(), size, 0, size}, format, {value, 0}, found);
    return found;
}

TCodeFormat Format(TCodeForm form, uint8_t size, const char* opcodes, int32_t window) {
    TCodeFormat format;
    format.Form = form;
    format.PtrSize = size;
    format.CodeWindow = window;
    EXPECT_TRUE(ParseOpcodes(opcodes, format.Opcodes));
    return format;
}

// The hits of the string start at `stringOffset` of a walk over the image,
// the whole of it the pointer block, whose addresses are file offsets plus
// `load`.
class TFirstStartHits final : public THitSink {
public:
    TSinkAnswer Begin(int32_t textIndex, uint64_t) override {
        first_ = textIndex == 0;
        return first_ ? TSinkAnswer::GoOn : TSinkAnswer::StopAfterThis;
    }
    void Hit(uint64_t pointerOffset, uint32_t, uint32_t) override {
        if (first_)
            Hits.push_back(static_cast<int64_t>(pointerOffset));
    }
    void End(bool) override {}
    std::vector<int64_t> Hits;

private:
    bool first_ = false;
};

std::vector<int64_t> WalkHits(const std::vector<uint8_t>& image, TPtrForm form, int32_t size,
                              const char* opcodes, int32_t window, uint32_t load,
                              uint32_t stringOffset) {
    TSearchData data;
    data.TextBlockOffset = stringOffset;
    data.TextBlock = image.data() + stringOffset;
    data.TextBlockSize = static_cast<int32_t>(image.size() - stringOffset);
    data.StopData = {0};
    data.TextMultiply = 1;
    data.PtrBlock = image.data();
    data.PtrBlockSize = static_cast<int64_t>(image.size());
    data.PtrSize = size;
    data.PtrReference = 0u - load;
    data.PtrForm = form;
    data.CodeWindow = window;
    TOpcodeSet set{};
    EXPECT_TRUE(ParseOpcodes(opcodes, set));
    for (int b = 0; b < 256; ++b)
        if (set[b])
            data.PtrOpcodes.push_back(static_cast<uint8_t>(b));
    data.FileBytes = image.data();
    data.FileSize = static_cast<int64_t>(image.size());
    TFirstStartHits sink;
    WalkText(data, sink);
    return sink.Hits;
}

std::vector<int64_t> Positions(const std::vector<TCodePointer>& found) {
    std::vector<int64_t> positions;
    for (const TCodePointer& pointer : found)
        positions.push_back(pointer.Position);
    return positions;
}

} // namespace

// cc65 loads a pointer argument as lda #<s / ldx #>s; the map gives the
// image's load address, the labels the strings' addresses, the compiler's
// own assembly how many loads of each there are.
TEST(CodeFormsToolchain, Cc65ImmediatePairs) {
    if (!Installed("cl65") || !Installed("cc65"))
        GTEST_SKIP() << "skipped: cc65 not installed (apt-get install cc65)";
    TToolchainFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    folder.Write(
        "n.c", std::regex_replace(std::regex_replace(kProgram, std::regex("CALL"), "__fastcall__"),
                                  std::regex("ENTRY"), "int main(void)"));
    ASSERT_TRUE(folder.Run("cc65 -t none -O n.c -o n.s && "
                           "cl65 -t none -o n.bin -m n.map -Ln n.lbl n.s"))
        << folder.Read("log.txt");
    const std::string map = folder.Read("n.map");
    std::smatch startup;
    ASSERT_TRUE(std::regex_search(map, startup, std::regex(R"(\nSTARTUP\s+([0-9A-F]{6}))"))) << map;
    const uint32_t base = static_cast<uint32_t>(std::stoul(startup[1].str(), nullptr, 16));
    const auto labels =
        Symbols(folder.Read("n.lbl"), std::regex(R"(al ([0-9A-F]+) \._(k\w+))"), 2, 1);
    const std::vector<uint8_t> image = Bytes(folder.Read("n.bin"));
    const std::string assembly = folder.Read("n.s");
    const TCodeFormat format = Format(TCodeForm::ImmediatePair, 2, "A9 A2 A0", 16);
    for (const char* name : kStrings) {
        ASSERT_EQ(labels.count(name), 1u) << name << "\n" << folder.Read("n.lbl");
        const uint32_t address = labels.at(name);
        // The labels and the load address read right: the string is there.
        ASSERT_LT(address - base, image.size()) << name;
        EXPECT_EQ(image[address - base], name[1]) << name;
        const size_t loads =
            Count(assembly, std::regex(std::string(R"(lda\s+#<\(_)") + name + R"(\))"));
        ASSERT_GE(loads, 1u) << name << "\n" << assembly;
        const std::vector<TCodePointer> found = Find(image, format, address);
        EXPECT_EQ(found.size(), loads) << name;
        for (const TCodePointer& pointer : found) {
            // The low operand's lda and the high operand's ldx.
            EXPECT_EQ(image[pointer.Position - 1], 0xA9) << name;
            ASSERT_GE(pointer.High, 1) << name;
            EXPECT_EQ(image[pointer.High], address >> 8) << name;
        }
        // The search finds them there, the string's pointers.
        EXPECT_EQ(WalkHits(image, TPtrForm::ImmediatePair, 2, "A9 A2 A0", 16, base, address - base),
                  Positions(found))
            << name;
    }
}

// sdcc for the Game Boy's processor passes a pointer in DE or BC, loaded as
// ld de/bc,#s; the image from makebin is the address space from 0.
TEST(CodeFormsToolchain, SdccOperands) {
    if (!Installed("sdcc") || !Installed("makebin"))
        GTEST_SKIP() << "skipped: sdcc not installed (apt-get install sdcc)";
    TToolchainFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    folder.Write("g.c", std::regex_replace(std::regex_replace(kProgram, std::regex("CALL "), ""),
                                           std::regex("ENTRY"), "void main(void)"));
    ASSERT_TRUE(folder.Run("sdcc -msm83 --code-loc 0x0200 --data-loc 0xC000 g.c && "
                           "makebin g.ihx g.gb"))
        << folder.Read("log.txt");
    const auto symbols =
        Symbols(folder.Read("g.noi"), std::regex(R"(DEF _(k\w+) 0x([0-9A-Fa-f]+))"), 1, 2);
    const std::vector<uint8_t> image = Bytes(folder.Read("g.gb"));
    const std::string assembly = folder.Read("g.asm");
    const TCodeFormat format = Format(TCodeForm::Operand, 2, "21 11 01", 16);
    for (const char* name : kStrings) {
        ASSERT_EQ(symbols.count(name), 1u) << name << "\n" << folder.Read("g.noi");
        const size_t loads =
            Count(assembly, std::regex(std::string(R"(ld\s+(hl|de|bc),\s*#_)") + name + "\\b"));
        ASSERT_GE(loads, 1u) << name << "\n" << assembly;
        const std::vector<TCodePointer> found = Find(image, format, symbols.at(name));
        EXPECT_EQ(found.size(), loads) << name;
        for (const TCodePointer& pointer : found)
            EXPECT_TRUE(image[pointer.Position - 1] == 0x21 ||
                        image[pointer.Position - 1] == 0x11 || image[pointer.Position - 1] == 0x01)
                << name;
        EXPECT_EQ(WalkHits(image, TPtrForm::Operand, 2, "21 11 01", 16, 0, symbols.at(name)),
                  Positions(found))
            << name;
    }
}

// gcc for little-endian MIPS, without position-independent code, loads an
// address as lui/addiu; --emit-relocs keeps the linker's R_MIPS_HI16 and
// R_MIPS_LO16 relocations, which say where each pair is. The strings lie at
// addresses whose low halves are 0x8000 or more, so each lui holds the high
// half plus one and each addiu a negative number.
TEST(CodeFormsToolchain, MipselHiLoPairs) {
    if (!Installed("mipsel-linux-gnu-gcc"))
        GTEST_SKIP() << "skipped: mipsel gcc not installed (apt-get install gcc-mipsel-linux-gnu)";
    TToolchainFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    folder.Write("m.c", std::regex_replace(std::regex_replace(kProgram, std::regex("CALL "),
                                                              "__attribute__((noinline)) "),
                                           std::regex("ENTRY"), "void Start(void)"));
    constexpr uint32_t kBase = 0x80010000;
    ASSERT_TRUE(folder.Run(
        "mipsel-linux-gnu-gcc -O1 -mno-abicalls -fno-pic -no-pie -static -G0 -ffreestanding "
        "-nostdlib -Wl,--emit-relocs -Wl,-Ttext=0x80010000 "
        "-Wl,--section-start=.rodata=0x80018000 -Wl,-e,Start -o m.elf m.c && "
        "mipsel-linux-gnu-objcopy -O binary -j .text -j .rodata m.elf m.bin && "
        "mipsel-linux-gnu-readelf -rW m.elf >m.rel"))
        << folder.Read("log.txt");
    const std::vector<uint8_t> image = Bytes(folder.Read("m.bin"));
    const TCodeFormat format = Format(TCodeForm::HiLo, 4, "00", 8);
    // Each HI16 pairs with the next LO16 of the same symbol.
    const std::string relocations = folder.Read("m.rel");
    const std::regex line(
        R"(([0-9a-f]{8})\s+[0-9a-f]{8}\s+R_MIPS_(HI|LO)16\s+([0-9a-f]{8})\s+(\w+))");
    struct TPair {
        std::string Symbol;
        uint32_t Value;
        int64_t Lui;
        int64_t Low = -1;
    };
    std::vector<TPair> pairs;
    for (auto it = std::sregex_iterator(relocations.begin(), relocations.end(), line);
         it != std::sregex_iterator(); ++it) {
        const auto offset = static_cast<int64_t>(std::stoul((*it)[1].str(), nullptr, 16) - kBase);
        const std::string symbol = (*it)[4].str();
        if ((*it)[2].str() == "HI") {
            pairs.push_back(
                {symbol, static_cast<uint32_t>(std::stoul((*it)[3].str(), nullptr, 16)), offset});
            continue;
        }
        for (TPair& pair : pairs)
            if (pair.Symbol == symbol && pair.Low < 0 && pair.Lui < offset) {
                pair.Low = offset;
                break;
            }
    }
    // The store to gShown pairs a lui with a sw: a relocation, but no pointer.
    size_t strings = 0;
    for (const TPair& pair : pairs) {
        if (pair.Symbol[0] != 'k')
            continue;
        SCOPED_TRACE(pair.Symbol);
        ++strings;
        ASSERT_GE(pair.Low, 0) << relocations;
        EXPECT_GE(pair.Value & 0xFFFF, 0x8000u);
        const std::vector<TCodePointer> found = Find(image, format, pair.Value);
        const TCodePointer expected{pair.Lui, pair.Value, pair.Low, -1};
        EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end())
            << "lui at " << pair.Lui << ", lo at " << pair.Low;
        EXPECT_EQ(found.size(), 1u);
        EXPECT_EQ(WalkHits(image, TPtrForm::HiLo, 4, "00", 8, kBase, pair.Value - kBase),
                  std::vector<int64_t>{pair.Lui});
    }
    EXPECT_EQ(strings, 3u) << relocations;
}
