// vorlix-search with address map rows: given by --set or by a configuration
// file's rows after the twelfth, and refused before the file is opened.

#include "engine/TextWalk.h"
#include "sample/BankedCartridge.h"
#include "tests/cli/CliExample.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A LoROM image behind a $200 copier header: "ABCDEFG" ends bank $07 at
// file offset $401F8 ($07:FFF8) and "HI" starts bank $08 at $40200
// ($08:8000). At $1000 3-byte pointers to both, at $1010 2-byte ones (the
// bank-local addresses), at $1020 the file offsets a Linear search wants.
std::string LoRomImage() {
    std::string image(0x40300, '\xEE');
    image.replace(0, 0x200, std::string(0x200, '\x00'));
    image.replace(0x401F8, 11, "ABCDEFG\0HI\0"s);
    image.replace(0x1000, 6, "\xF8\xFF\x07\x00\x80\x08"s);
    image.replace(0x1010, 4, "\xF8\xFF\x00\x80"s);
    image.replace(0x1020, 6, "\xF8\x01\x04\x00\x02\x04"s);
    return image;
}

std::string LoRomConfig(const std::string& ptrSize, const std::string& ptrBlockOffset,
                        const std::string& extraRows) {
    return "File=lorom.smc\r\nTextBlockOffset=$401F8\r\nTextBlockSize=10\r\nTextMultiply=1\r\n"
           "StopData=00\r\nPtrBlockOffset=" +
           ptrBlockOffset + "\r\nPtrBlockSize=6\r\nPtrSize=" + ptrSize +
           "\r\nPtrReference=0\r\nPtrStep=" + ptrSize + "\r\nPtrInterval=0\r\nMotorola=False\r\n" +
           extraRows;
}

class CliAddressMapTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        dir.Write("lorom.smc", LoRomImage());
    }
};

} // namespace

TEST_F(CliAddressMapTest, MapRowsFromTheFileOrFromSet) {
    const std::string lorom = "AddressMap=LoROM\r\nFileHeader=$200\r\n";
    const struct {
        const char* name;
        std::string config;
        std::vector<std::string> sets;
        std::string out;
    } cases[] = {
        {"3-byte pointers carry the bank",
         LoRomConfig("3", "$1000", lorom),
         {},
         "00001000\n00001003\n"},
        {"2-byte pointers are bank-local",
         LoRomConfig("2", "$1010", lorom),
         {},
         "00001010\n00001012\n"},
        {"map rows among other extra rows",
         LoRomConfig("3", "$1000", "Note=x\r\n" + lorom),
         {},
         "00001000\n00001003\n"},
        {"map rows by --set, keys in any case",
         LoRomConfig("3", "$1000", ""),
         {"addressmap=lorom", "FILEHEADER=0x200"},
         "00001000\n00001003\n"},
        {"--set replaces the file's map row",
         LoRomConfig("3", "$1000", "AddressMap=HiROM\r\n"),
         {"AddressMap=LoROM", "FileHeader=512"},
         "00001000\n00001003\n"},
        {"without map rows the file offsets count",
         LoRomConfig("3", "$1020", "Note=LoROM\r\n"),
         {},
         "00001020\n00001023\n"},
        {"the map keeps the Linear pointers out", LoRomConfig("3", "$1020", lorom), {}, ""},
        {"Linear with the header subtracts it",
         LoRomConfig("3", "$1020", ""),
         {"AddressMap=Linear", "FileHeader=$200"},
         ""},
    };
    for (const auto& c : cases) {
        const std::string config = dir.Write("lorom.cfg", c.config);
        std::vector<std::string> args{config};
        for (const std::string& set : c.sets)
            args.insert(args.end(), {"--set", set});
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

// csv and json carry the value each pointer holds: the address, with its
// bank for 3-byte pointers and bank-local for 2-byte ones, minus
// PtrReference.
TEST_F(CliAddressMapTest, ReportsCarryTheStoredValue) {
    const std::string lorom = "AddressMap=LoROM\r\nFileHeader=$200\r\n";
    const struct {
        std::string config;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {LoRomConfig("3", "$1000", lorom),
         {"--format", "csv", "--not-found", "-"},
         "pointer,string,index,text,value,run\n"
         "00001000,000401F8,0,\"ABCDEFG\",07FFF8,2\n"
         ",000401F8,0,\"ABCDEFG\",,\n"
         "00001003,00040200,8,\"HI\",088000,2\n"},
        {LoRomConfig("2", "$1010", lorom),
         {"--format", "json"},
         "[\n"
         "  {\"pointer\": \"00001010\", \"string\": \"000401F8\", \"index\": 0, \"text\": "
         "\"ABCDEFG\", \"value\": \"FFF8\", \"run\": 2},\n"
         "  {\"pointer\": \"00001012\", \"string\": \"00040200\", \"index\": 8, \"text\": "
         "\"HI\", \"value\": \"8000\", \"run\": 2}\n"
         "]\n"},
        {LoRomConfig("3", "$1000", lorom + "Note=x\r\n"),
         {"--format", "csv", "--set", "PtrReference=$10000", "--set", "PtrBlockSize=3"},
         "pointer,string,index,text,value,run\n"},
    };
    for (const auto& c : cases) {
        const std::string config = dir.Write("lorom.cfg", c.config);
        std::vector<std::string> args = c.args;
        args.push_back(config);
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << Join(args) << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << Join(args);
    }
}

// The rows are refused as the parameters are read, before the File row is
// opened: a missing file does not get its own message first.
TEST_F(CliAddressMapTest, BadMapValuesAreRefusedBeforeTheFileIsOpened) {
    const struct {
        std::vector<std::string> sets;
        std::string message;
    } cases[] = {
        {{"AddressMap=LoRam"},
         "AddressMap must be Linear, LoROM, HiROM, ExLoROM, ExHiROM, GameBoy or Banked, not "
         "\"LoRam\"."},
        {{"AddressMap=Banked", "BankSize=0"}, "BankSize must be 1 to $10000, not \"0\"."},
        {{"FileHeader=-16"}, "FileHeader must be 0 or more, not \"-16\"."},
        {{"AddressMap=Banked", "BankSize=$4000", "BankBase=$E000"},
         "BankBase plus BankSize must be at most $10000"},
        {{"AddressMap=Banked"}, "AddressMap Banked needs a BankSize row"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--set", "File=missing.bin"};
        for (const std::string& set : c.sets)
            args.insert(args.end(), {"--set", set});
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 2) << Join(args) << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("vorlix-search: " + c.message, 0), 0u) << Join(args) << "\n"
                                                                       << run.err;
        EXPECT_EQ(run.out, "") << Join(args);
    }
}

// The configurations the build writes beside the banked samples search their
// 3-byte tables: one line per string, each the entry that points at it.
TEST(CliBankedSamples, GeneratedConfigurationsFindEveryString) {
    const std::filesystem::path folder = std::filesystem::path(VORLIX_SAMPLE_FILE).parent_path();
    const struct {
        const char* config;
        TBankedCartridge (*make)();
    } cases[] = {
        {"sample-lorom.cfg", MakeSnesLoRomCartridge},
        {"sample-gb.cfg", MakeGameBoyCartridge},
        {"sample-nes.cfg", MakeNesCartridge},
    };
    for (const auto& c : cases) {
        const TBankedCartridge cart = c.make();
        std::string expected;
        for (size_t k = 0; k < cart.Table3.Targets.size(); ++k)
            expected += FormatResultLine(cart.Table3.Offset + 3 * k) + "\n";
        const TRun run = RunCli({"-q", (folder / c.config).string()}, folder);
        EXPECT_EQ(run.exitCode, 0) << c.config << "\n" << run.err;
        EXPECT_EQ(run.out, expected) << c.config;
    }
}

// The README's bank-local example: bank $08's 2-byte table over that bank's
// text alone lists exactly its strings' pointers.
TEST(CliBankedSamples, LoRomBankLocalTable) {
    const std::filesystem::path folder = std::filesystem::path(VORLIX_SAMPLE_FILE).parent_path();
    const TBankedCartridge cart = MakeSnesLoRomCartridge();
    const TPointerTable& table = cart.Tables2[0];
    ASSERT_EQ(table.Offset, 0x20300u);
    ASSERT_EQ(table.Targets.size(), 1564u);
    std::string expected;
    for (size_t k = 0; k < table.Targets.size(); ++k)
        expected += FormatResultLine(table.Offset + 2 * k) + "\n";
    const TRun run = RunCli({"-q", (folder / "sample-lorom.cfg").string(), "--set", "PtrSize=2",
                             "--set", "PtrStep=2", "--set", "PtrBlockOffset=0x20300", "--set",
                             "PtrBlockSize=0xC38", "--set", "TextBlockSize=0x7FFF"},
                            folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}
