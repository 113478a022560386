// vorlix-search --guess end to end: the sample, a banked image, a written
// configuration searched again, and the answers for input that has nothing.

#include "core/ConfigFile.h"
#include "engine/AddressMap.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>

namespace {

// Checks the guess against the plain search: what --guess counts or writes must agree with what a
// search through the same encoding lists. The bundled sample serves where no file is named; other
// tests build images from fixed seeds, place strings, and use MapAddress to write a pointer table
// whose encoding the guess has to recover. Where a configuration is written, a second run reads it
// back without the options of the first, so the file alone must carry the result. The remaining
// tests cover inputs without an answer, file paths between folders, and the help text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty element, so the size is the number of rows, a header row
    // included.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The number of distinct string offsets in vorlix-search's csv (second column).
size_t StringsInCsv(const std::string& csv) {
    std::set<std::string> strings;
    const std::vector<std::string> lines = Lines(csv);
    // Starts at 1 to skip the header. In "00001000,000401F8,0," the pointer and its comma fill
    // columns 0 to 8, so substr(9, 8) gives "000401F8". Rows of strings not found have an empty
    // pointer column and would be cut wrongly, so the csv must be made without --not-found.
    for (size_t k = 1; k < lines.size(); ++k)
        strings.insert(lines[k].substr(9, 8));
    return strings.size();
}

TEST(CliGuess, SampleGivesItsOwnRowsBackWithTheSearchsCounts) {
    const TTempDir cwd;
    // With no configuration named, the run uses the program's initial rows, which search the
    // sample. The guess below starts from the same rows, so the counts are comparable.
    const TRun search = RunCli({"--format", "csv"}, cwd.Path());
    ASSERT_EQ(search.exitCode, 0) << search.err;
    const size_t pointers = Lines(search.out).size() - 1;
    const size_t strings = StringsInCsv(search.out);

    const TRun json = RunCli({"--guess", "--format", "json"}, cwd.Path());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The expected text ends before the value of "chance", which is left open. Reference $F8000000
    // amounts to adding $08000000 in 32 bits: offset $100 is stored as $08000100.
    const std::string first = "[\n  {\"PtrSize\": 4, \"Motorola\": false, \"PtrReference\": "
                              "\"$F8000000\", \"PtrStep\": 4, \"AddressMap\": \"Linear\", "
                              "\"strings\": " +
                              std::to_string(strings) +
                              ", \"pointers\": " + std::to_string(pointers) + ", \"chance\": ";
    // rfind with position 0 can match only at the start, so this asks that the sample's own
    // encoding is ranked first.
    EXPECT_EQ(json.out.rfind(first, 0), 0u) << json.out;
    EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n") << json.out;

    const TRun plain = RunCli({"--guess"}, cwd.Path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::vector<std::string> rows = Lines(plain.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_LE(rows.size(), 11u) << "at most ten candidates";
    // Reading by words makes the column widths irrelevant. rows[0] is the header, rows[1] the best
    // candidate.
    std::istringstream best(rows[1]);
    std::string size, motorola, reference, step, map;
    size_t bestStrings = 0, bestPointers = 0;
    best >> size >> motorola >> reference >> step >> map >> bestStrings >> bestPointers;
    // The five columns are joined so that one comparison covers them: 4, False, $F8000000, 4 and
    // Linear.
    EXPECT_EQ(size + motorola + reference + step + map, "4False$F80000004Linear") << rows[1];
    EXPECT_EQ(bestStrings, strings);
    EXPECT_EQ(bestPointers, pointers);
}

// Rows of another pointer form, as a configuration made for other pointers
// carries them: the guess looks for plain tables whatever they say, counts
// its lines as such a search finds them, and -o writes the rows that search
// the plain table.
TEST(CliGuess, RowsOfAnotherFormAreSetBackToThePlainTable) {
    const std::vector<std::vector<std::string>> forms = {
        {"PtrForm=Relative"}, {"PtrShift=2"}, {"PtrForm=Relative", "PtrShift=1"}};
    for (const std::vector<std::string>& form : forms) {
        // A new folder for each form, so that a found.cfg from the form before cannot be searched
        // by mistake.
        const TTempDir cwd;
        std::string name;
        std::vector<std::string> guess;
        for (const std::string& row : form) {
            guess.insert(guess.end(), {"--set", row});
            name += row + " ";
        }
        // Copied before -o is added below, so the listing and the writing run start from the same
        // --set rows.
        std::vector<std::string> json = guess;
        json.insert(json.end(), {"--guess", "--format", "json"});
        const TRun listed = RunCli(json, cwd.Path());
        ASSERT_EQ(listed.exitCode, 0) << name << listed.err;
        EXPECT_NE(listed.out.find("\"PtrReference\": \"$F8000000\", \"PtrStep\": 4, "
                                  "\"AddressMap\": \"Linear\", \"strings\": 182, "
                                  "\"pointers\": 239"),
                  std::string::npos)
            << name << listed.out;
        guess.insert(guess.end(), {"--guess", "-o", "found.cfg", "-q"});
        ASSERT_EQ(RunCli(guess, cwd.Path()).exitCode, 0) << name;
        // The --set rows are not repeated here: a Relative or PtrShift row left in found.cfg would
        // take effect and change the result.
        const TRun search = RunCli({"found.cfg"}, cwd.Path());
        ASSERT_EQ(search.exitCode, 0) << name << search.err;
        // The plain output has no header line, so its line count is the pointer count itself, 239.
        EXPECT_EQ(Lines(search.out).size(), 239u) << name;
    }
}

// --guess -o writes the rows with the best encoding; searching them finds
// what the guess counted. Here a SNES LoROM image with a copier header whose
// text crosses a bank, pointed at by 3-byte addresses.
TEST(CliGuess, WrittenConfigurationSearchesTheGuessedEncoding) {
    const TTempDir dir;
    // The standard fixes the sequence mt19937 gives for a seed, so the image is the same on every
    // platform.
    std::mt19937 random(14);
    std::string image(0x60000, '\0');
    for (char& c : image)
        c = static_cast<char>(random());
    // Without the header the text starts at $17F00, $100 bytes before the bank boundary at $18000.
    // The 400 strings take at least 5 bytes each, 2000 in all, so the text surely crosses it.
    const uint32_t header = 0x200, textOffset = header + 0x17F00;
    std::vector<uint32_t> starts;
    uint32_t at = textOffset;
    for (int n = 0; n < 400; ++n) {
        starts.push_back(at);
        const int length = 4 + static_cast<int>(random() % 20);
        for (int k = 0; k < length; ++k)
            image[at++] = static_cast<char>('a' + random() % 26);
        image[at++] = '\0';
    }
    // The last terminator is counted in the block here.
    const uint32_t textSize = at - textOffset;
    TAddressMapping mapping;
    mapping.Map = TAddressMap::LoROM;
    mapping.FileHeader = header;
    const uint32_t table = 0x40000;
    // Around the table, bytes that point nowhere, so that every count is the table's.
    std::fill(image.begin() + (table - 0x1000), image.begin() + (table + 0x7000), '\xFF');
    // Only every second string gets a pointer, so 400 strings give 200 entries, packed without
    // gaps by n / 2.
    for (size_t n = 0; n < starts.size(); n += 2) {
        // The first string, at $18100, is $17F00 without the header: bank 2, address $FF00. It is
        // stored low byte first as 00 FF 02.
        const uint32_t address = *MapAddress(mapping, starts[n]);
        for (int k = 0; k < 3; ++k)
            image[table + 3 * (n / 2) + k] = static_cast<char>(address >> (8 * k));
    }
    const std::string file = dir.Write("game.sfc", image);
    // FileHeader is given but AddressMap is not, so LoROM has to come out of the guess. The
    // pointer block covers exactly the $8000 bytes filled above, with the table $1000 bytes into
    // it.
    const std::vector<std::string> rows = {
        "--set", "File=" + file,
        "--set", "TextBlockOffset=" + std::to_string(textOffset),
        "--set", "TextBlockSize=" + std::to_string(textSize),
        "--set", "TextMultiply=1",
        "--set", "PtrBlockOffset=" + std::to_string(table - 0x1000),
        "--set", "PtrBlockSize=" + std::to_string(0x8000),
        "--set", "FileHeader=$200"};
    std::vector<std::string> guess = rows;
    guess.insert(guess.end(), {"--guess", "-o", dir / "guess.cfg", "-q"});
    const TRun written = RunCli(guess, dir.Path());
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const std::vector<std::string> config = SplitTextLines(ReadFileBytes(dir / "guess.cfg"));
    // Twelve rows have fixed places, which is why PtrSize, PtrReference and Motorola are checked
    // by index. The map rows follow them, and are looked for in any order.
    ASSERT_GE(config.size(), 14u);
    EXPECT_EQ(config[7], "PtrSize=3");
    EXPECT_EQ(config[8], "PtrReference=$0");
    EXPECT_EQ(config[11], "Motorola=False");
    EXPECT_NE(std::find(config.begin() + 12, config.end(), "AddressMap=LoROM"), config.end());
    EXPECT_NE(std::find(config.begin() + 12, config.end(), "FileHeader=$200"), config.end());

    std::vector<std::string> json = rows;
    json.insert(json.end(), {"--guess", "--format", "json"});
    const TRun counted = RunCli(json, dir.Path());
    ASSERT_EQ(counted.exitCode, 0) << counted.err;
    const TRun search = RunCli({dir / "guess.cfg"}, dir.Path());
    ASSERT_EQ(search.exitCode, 0) << search.err;
    EXPECT_EQ(Lines(search.out).size(), 200u);
    EXPECT_NE(counted.out.find("\"AddressMap\": \"LoROM\", \"strings\": 200, \"pointers\": 200"),
              std::string::npos)
        << counted.out;
}

// An NES image behind its iNES header, guessed with the whole file as the
// pointer block and no FileHeader given: the written configuration has the
// banks and the header, and the listing says them.
TEST(CliGuess, BankedImageBehindAnInesHeaderWritesItsBanks) {
    const TTempDir dir;
    std::mt19937 random(25);
    // The filler is letters and spaces, with codes below $80. Two such bytes read as a pointer
    // stay below $8000, the BankBase used here, so the filler cannot look like a banked address.
    std::string image(0x10 + 0x20000, ' ');
    for (char& c : image)
        c = random() % 5 == 0 ? ' ' : static_cast<char>('a' + random() % 26);
    // The length 8 is needed because the text contains zero bytes. In an iNES header the fifth
    // byte counts 16 KB program banks: 8 of them are the $20000 bytes that follow the header.
    image.replace(0, 8, std::string("NES\x1A\x08\x00\x10\x00", 8));
    const uint32_t header = 0x10, textOffset = header + 0x7000;
    std::vector<uint32_t> starts;
    uint32_t at = textOffset;
    for (int n = 0; n < 400; ++n) {
        starts.push_back(at);
        for (int k = 0, length = 4 + static_cast<int>(random() % 16); k < length; ++k)
            image[at++] = static_cast<char>('a' + random() % 26);
        image[at++] = '\0';
    }
    // The first string is at $7000 without the header, $1000 into its $2000-byte bank, so its
    // address is $9000. The table keeps just the low two bytes, 00 90, and the bank itself is not
    // stored.
    const TAddressMapping mapping{TAddressMap::Banked, header, 0x2000, 0x8000};
    for (size_t n = 0; n < starts.size(); ++n) {
        const uint32_t address = *MapAddress(mapping, starts[n]);
        image[header + 0x14000 + 2 * n] = static_cast<char>(address);
        image[header + 0x14000 + 2 * n + 1] = static_cast<char>(address >> 8);
    }
    const std::string file = dir.Write("game.nes", image);
    // A PtrBlockSize of 0 reaches from the offset to the end of the file. The text size leaves out
    // the last terminator, so the block ends with the last string and no further start follows it.
    const std::vector<std::string> rows = {
        "--set", "File=" + file,
        "--set", "TextBlockOffset=" + std::to_string(textOffset),
        "--set", "TextBlockSize=" + std::to_string(at - 1 - textOffset),
        "--set", "TextMultiply=1",
        "--set", "StopData=00",
        "--set", "PtrBlockOffset=0",
        "--set", "PtrBlockSize=0"};
    std::vector<std::string> guess = rows;
    guess.push_back("--guess");
    const TRun listed = RunCli(guess, dir.Path());
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::string first = Lines(listed.out).at(1);
    EXPECT_NE(first.find(" Banked "), std::string::npos) << listed.out;
    EXPECT_NE(first.find("BankSize=$2000 BankBase=$8000 FileHeader=$10"), std::string::npos)
        << listed.out;
    guess.insert(guess.end(), {"-o", dir / "guess.cfg"});
    const TRun written = RunCli(guess, dir.Path());
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const std::vector<std::string> config = SplitTextLines(ReadFileBytes(dir / "guess.cfg"));
    // Searched over the whole file, so the order of the rows is not fixed by this test.
    for (const char* row :
         {"PtrSize=2", "AddressMap=Banked", "BankSize=$2000", "BankBase=$8000", "FileHeader=$10"})
        EXPECT_NE(std::find(config.begin(), config.end(), row), config.end()) << row;
    const TRun search = RunCli({dir / "guess.cfg"}, dir.Path());
    ASSERT_EQ(search.exitCode, 0) << search.err;
    EXPECT_EQ(Lines(search.out).size(), starts.size());
}

TEST(CliGuess, NothingFoundAndUnusableInput) {
    const TTempDir dir;
    std::mt19937 random(3);
    std::string image(0x20000, '\0');
    for (char& c : image)
        c = static_cast<char>(random());
    for (uint32_t at = 0x1000; at < 0x3000; at += 16)
        image.replace(
            at, 16, "a few words ok.",
            16); // 15 characters and the terminator: 512 strings and the start after the last
    const std::string file = dir.Write("noise.bin", image);
    const std::string old = dir.Write("old.cfg", "old\r\n");
    // The cases append their own --set rows after these, and the later value of a row counts.
    const std::vector<std::string> base = {"--guess",
                                           "--set",
                                           "File=" + file,
                                           "--set",
                                           "TextBlockOffset=$1000",
                                           "--set",
                                           "TextBlockSize=$2000",
                                           "--set",
                                           "PtrBlockOffset=$8000",
                                           "--set",
                                           "PtrBlockSize=$10000"};
    // Finding nothing is exit code 0 when the guess is only listed, with an empty array in json,
    // but 1 when -o asked for a file; unusable input gives 2. A text size of 8 covers half of one
    // string, and pointer offset $20000 is the image's end, so size 0 leaves nothing there.
    const struct {
        std::vector<std::string> extra;
        int exitCode;
        std::string out;
        std::string message;
    } cases[] = {
        {{}, 0, "", "no encoding gives more of the 513 strings a pointer"},
        {{"--format", "json"}, 0, "[]\n", "no encoding"},
        {{"--set", "TextBlockSize=8"}, 2, "", "fewer than two string starts"},
        {{"--set", "PtrBlockOffset=$20000", "--set", "PtrBlockSize=0"},
         2,
         "",
         "the pointer block is empty"},
        {{"-o", dir / "list.txt"}, 2, "", "extension .cfg"},
        // Nothing to write: the older file stays, and the failure keeps
        // `--guess -o x.cfg && vorlix-search x.cfg` from searching it.
        {{"-o", dir / "old.cfg"}, 1, "", "no encoding gives more of the 513 strings a pointer"},
        {{"-o", dir / "new.cfg", "--format", "json"}, 1, "", "no encoding"},
        {{"--set", "PtrBlockSize=-1"}, 2, "", "PtrBlockSize"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << Join(args) << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << Join(args);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Join(args) << "\n" << run.err;
    }
    // Neither a refused nor a fruitless run may create its output, and old.cfg must keep its
    // content.
    EXPECT_FALSE(std::filesystem::exists(dir / "list.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "new.cfg"));
    EXPECT_EQ(ReadFileBytes(old), "old\r\n");
}

// The written configuration names its files so that it opens from its own
// folder, wherever the configuration it was guessed from lay, and whatever
// folder the search that reads it runs in.
TEST(CliGuess, WrittenConfigurationOpensFromItsOwnFolder) {
    const TTempDir dir;
    const std::filesystem::path samples = std::filesystem::path(VORLIX_SAMPLE_FILE).parent_path();
    // The input lies in sub, some outputs go to other, and the final searches run in elsewhere, so
    // a path taken from the working folder would not lead to the image.
    for (const char* folder : {"sub", "other", "elsewhere"})
        std::filesystem::create_directory(dir.Path() / folder);
    std::filesystem::copy_file(samples / "sample-lorom.cfg", dir.Path() / "sub/game.cfg");
    std::filesystem::copy_file(samples / "sample-lorom.sfc", dir.Path() / "sub/sample-lorom.sfc");
    const TRun expected = RunCli({"-q", "sub/game.cfg"}, dir.Path());
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    // Without this, two empty outputs would pass as equal below.
    ASSERT_NE(expected.out, "");
    const auto system = [](const std::string& path) {
        return std::filesystem::path(path).make_preferred().string();
    };
    const std::string image = dir / "sub/sample-lorom.sfc";
    // In the case with a relative --set File, the path counts from the working folder and not from
    // sub/game.cfg, so it still becomes ../sub/sample-lorom.sfc in other.
    const struct {
        std::vector<std::string> input;
        std::string output;
        std::string file; // the File row written, relative ones with '/'
    } cases[] = {
        {{"sub/game.cfg"}, "other/out.cfg", "../sub/sample-lorom.sfc"},
        {{"sub/game.cfg"}, "sub/out.cfg", "sample-lorom.sfc"},
        {{"sub/game.cfg"}, "out.cfg", "sub/sample-lorom.sfc"},
        {{dir / "sub/game.cfg"}, dir / "other/out.cfg", "../sub/sample-lorom.sfc"},
        {{"sub/game.cfg", "--set", "File=sub/sample-lorom.sfc"},
         "other/out.cfg",
         "../sub/sample-lorom.sfc"},
        {{"--set", "File=" + image, "sub/game.cfg"}, "other/out.cfg", image},
    };
    for (const auto& c : cases) {
        std::vector<std::string> guess = c.input;
        guess.insert(guess.end(), {"--guess", "-q", "-o", c.output});
        const TRun written = RunCli(guess, dir.Path());
        ASSERT_EQ(written.exitCode, 0) << Join(guess) << "\n" << written.err;
        // Joining with an absolute path yields that path alone, so this serves both kinds of
        // output.
        const std::string output = (dir.Path() / c.output).string();
        const std::vector<std::string> rows = SplitTextLines(ReadFileBytes(output));
        ASSERT_FALSE(rows.empty()) << Join(guess);
        // An absolute path is written as given.
        const bool relative = std::filesystem::path(c.file).is_relative();
        EXPECT_EQ(rows[0], "File=" + (relative ? system(c.file) : c.file)) << Join(guess);
        const TRun search = RunCli({"-q", output}, dir.Path() / "elsewhere");
        EXPECT_EQ(search.exitCode, 0) << Join(guess) << "\n" << search.err;
        // Compared whole, shown by size: the list has thousands of lines.
        EXPECT_TRUE(search.out == expected.out)
            << Join(guess) << ": " << search.out.size() << " bytes, not " << expected.out.size();
        // Several cases write the same name; removing the file keeps a later case from reading an
        // earlier one's result.
        std::filesystem::remove(output);
    }
}

TEST(CliGuess, HelpDescribesIt) {
    const TTempDir cwd;
    const TRun help = RunCli({"--help"}, cwd.Path());
    EXPECT_EQ(help.exitCode, 0);
    // The leading spaces match the option's own entry in the list, not a mention of --guess within
    // a sentence.
    EXPECT_NE(help.out.find("  --guess "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-o FILE.cfg"), std::string::npos) << help.out;
}

} // namespace
