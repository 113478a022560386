// A 2-byte pointer over a text block of several banks points at the string
// at its place in every bank. An insertion script writes it once: under the
// string of the pointer's own bank where the map is banked and that string
// is among them, else under the first; the other strings name it in a
// comment, and standard error says how many there are.

#include "sample/BankedCartridge.h"
#include "tests/cli/AtlasReader.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace {

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(value));
    return text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The bytes of the pointer at `offset` of `image`, as the reader's write of it.
void ExpectBytesInFile(const TAtlasWrite& write, const std::string& image) {
    ASSERT_LE(write.Offset + write.Bytes.size(), image.size());
    const std::string inFile = image.substr(write.Offset, write.Bytes.size());
    EXPECT_EQ(std::string(write.Bytes.begin(), write.Bytes.end()), inFile)
        << "pointer at " << Hex(write.Offset);
}

struct TSharedCase {
    const char* map;
    const char* atlasMap;
    uint32_t bankSize;
    uint32_t header;
    uint32_t tableBank;
    bool ownBank; // the string of the table's bank gets the pointer, not the first
};

// Strings of 15 "A" and the terminator from $100 into bank 1 up to $1000
// into bank 2; a table of three 2-byte pointers at $2000 into `tableBank`,
// to the places $200 (in both banks), $10 (in bank 2 only) and $300 (both).
TEST(AtlasSharedPointers, EachPointerIsWrittenOnce) {
    const TSharedCase cases[] = {
        {"LoROM", "LOROM00", 0x8000, 0x200, 2, true}, {"LoROM", "LOROM00", 0x8000, 0, 3, false},
        {"HiROM", "HIROM", 0x10000, 0, 2, true},      {"GameBoy", "GB", 0x4000, 0, 2, true},
        {"GameBoy", "GB", 0x4000, 0x10, 0, false},    {"Linear", "", 0x10000, 0x10, 2, false},
    };
    const uint32_t places[] = {0x200, 0x10, 0x300};
    for (const TSharedCase& c : cases) {
        const std::string name = std::string(c.map) + " header " + Hex(c.header) +
                                 " table in bank " + std::to_string(c.tableBank);
        const uint64_t bank1 = c.header + c.bankSize;
        const uint64_t bank2 = bank1 + c.bankSize;
        const uint64_t textStart = bank1 + 0x100;
        const uint64_t textEnd = bank2 + 0x1000;
        std::string image(c.header + 4 * c.bankSize, '\0');
        for (uint64_t at = textStart; at < textEnd; at += 16)
            image.replace(at, 16, std::string(15, 'A') + "\xFF");
        const uint64_t table = c.header + c.tableBank * c.bankSize + 0x2000;
        std::map<uint64_t, uint64_t> expected; // pointer offset: the string it goes under
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t value = AtlasMapAddress(c.atlasMap, bank2 + places[k] - c.header);
            image[table + 2 * k] = static_cast<char>(value);
            image[table + 2 * k + 1] = static_cast<char>(value >> 8);
            const bool shared = places[k] >= 0x100;
            expected[table + 2 * k] = (c.ownBank || !shared ? bank2 : bank1) + places[k];
        }
        const TTempDir dir;
        dir.Write("game.bin", image);
        dir.Write("game.tbl", "41=A\n/FF=<END>\n");
        const TRun run = RunCli({"--set",    "File=game.bin",
                                 "--set",    "TextBlockOffset=" + Hex(textStart),
                                 "--set",    "TextBlockSize=" + Hex(textEnd - textStart),
                                 "--set",    "TextMultiply=1",
                                 "--set",    "StopData=FF",
                                 "--set",    "PtrBlockOffset=" + Hex(table),
                                 "--set",    "PtrBlockSize=6",
                                 "--set",    "PtrSize=2",
                                 "--set",    "PtrReference=0",
                                 "--set",    "PtrStep=2",
                                 "--set",    std::string("AddressMap=") + c.map,
                                 "--set",    "FileHeader=" + Hex(c.header),
                                 "--table",  "game.tbl",
                                 "--format", "atlas"},
                                dir.Path());
        ASSERT_EQ(run.exitCode, 0) << name << "\n" << run.err;
        EXPECT_EQ(run.err, "vorlix-search: 2 pointers point at more than one string: each is "
                           "written once, under the string of its own bank or else the first, "
                           "and named in a comment under the others\n")
            << name;
        EXPECT_EQ(Count(run.out, "\n// #WRITE(Ptr, $"), 2u) << name << "\n" << run.out;
        const TAtlasScript script = ReadAtlasScript(run.out);
        std::map<uint64_t, uint64_t> written;
        for (const TAtlasWrite& write : script.Writes) {
            EXPECT_TRUE(written.emplace(write.Offset, write.Position).second)
                << name << ": the pointer at " << Hex(write.Offset) << " is written twice";
            ExpectBytesInFile(write, image);
        }
        EXPECT_EQ(written, expected) << name << "\n" << run.out;
    }
}

// The bank-local table of the SNES sample's first bank over the text of all
// three banks: its strings come first, and each pointer is written under
// its string of that bank.
TEST(AtlasSharedPointers, SnesSampleBankLocalTableOverEveryBank) {
    const std::filesystem::path folder = std::filesystem::path(VORLIX_SAMPLE_FILE).parent_path();
    const TRun run = RunCli({"-q", "sample-lorom.cfg", "--set", "PtrSize=2", "--set", "PtrStep=2",
                             "--set", "PtrBlockOffset=0x20300", "--set", "PtrBlockSize=0xC38",
                             "--table", "sample-lorom.tbl", "--format", "atlas"},
                            folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "vorlix-search: 76 pointers point at more than one string: each is "
                       "written once, under the string of its own bank or else the first, and "
                       "named in a comment under the others\n");
    const TAtlasScript script = ReadAtlasScript(run.out);
    const TBankedCartridge cart = MakeSnesLoRomCartridge();
    const std::string image(cart.Image.begin(), cart.Image.end());
    std::map<uint64_t, uint64_t> written;
    for (const TAtlasWrite& write : script.Writes) {
        EXPECT_TRUE(written.emplace(write.Offset, write.Position).second)
            << "the pointer at " << Hex(write.Offset) << " is written twice";
        // Bank $08's text: $40000 to $47FFF of the image.
        EXPECT_LT(write.Position, 0x48200u) << "the pointer at " << Hex(write.Offset);
        ExpectBytesInFile(write, image);
    }
    EXPECT_EQ(written.size(), 0xC38u / 2);
}

} // namespace
