// vorlix-search --find-text end to end: from a word of the text sample,
// which ships no table, to its places, a drafted table, the text block's
// rows, the guess from those rows and a dump through the drafted table.

#include "core/ConfigFile.h"
#include "core/ParamRows.h"
#include "sample/TextCartridge.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Runs the command line in temporary folders holding a copy of the text sample and checks exit
// codes, messages and written files. The first test is a chain: a phrase leads to a configuration
// and a table, the guess reads that configuration, and the search and the dump read the guess's
// result. The second drafts a table, limits a later search with it, and goes through requests that
// fail.
std::string TextSamplePath() {
    return (std::filesystem::path(VORLIX_SAMPLE_FILE).parent_path() / "sample-text.gba").string();
}

// The first two words of the sample's string `k`.
std::string PhraseOf(const TTextCartridge& cart, size_t k) {
    // The second find starts one past the first space. A text with fewer than two spaces comes
    // back whole: npos + 1 wraps to 0, and a count of npos means the rest.
    const std::string& text = cart.Texts[k];
    return text.substr(0, text.find(' ', text.find(' ') + 1));
}

size_t LineCount(const std::string& text) {
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

TEST(CliFindText, FromAWordToTheSearchOfTheSample) {
    const TTextCartridge cart = MakeTextCartridge();
    const TTempDir cwd;
    std::filesystem::copy_file(TextSamplePath(), cwd / "game.gba");
    const std::string phrase = PhraseOf(cart, 3);

    const TRun json = RunCli({"--find-text", phrase, "game.gba", "--format", "json"}, cwd.Path());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // 289 is $0121 and 321 is $0141, the ASCII codes $41 and $61 plus $E0. The expected text stops
    // before the context value, which stays open.
    const std::string own = "{\"offset\": " + std::to_string(cart.StringStarts[3]) +
                            ", \"width\": 2, \"Motorola\": true, \"first\": " +
                            std::to_string(TextCartridgeUnit(phrase[0])) +
                            ", \"A\": 289, \"a\": 321, \"context\": \"";
    EXPECT_NE(json.out.find(own), std::string::npos) << json.out;

    const TRun plain = RunCli({"--find-text", phrase, "game.gba"}, cwd.Path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The listing shows the offset as eight upper-case hex digits; the newline put before it ties
    // the match to the start of a row.
    std::ostringstream line;
    line << std::uppercase << std::hex << std::setfill('0') << std::setw(8) << cart.StringStarts[3];
    EXPECT_NE(plain.out.find("\n" + line.str() + "     2 True     "), std::string::npos)
        << plain.out;
    // Takes seven characters and leaves out the text's last one. A text shorter than 8 would wrap
    // the start position and make substr throw.
    EXPECT_NE(plain.out.find(cart.Texts[2].substr(cart.Texts[2].size() - 8, 7)), std::string::npos)
        << "the string before, read through the drafted table: " << plain.out;

    // The configuration goes one folder below the image, so its File row has to climb out with
    // ".." to reach it.
    std::filesystem::create_directory(cwd / "out");
    const TRun rows = RunCli({"--find-text", phrase, "game.gba", "-o", "out/game.cfg"}, cwd.Path());
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    const TConfigRows written = LoadConfigFile(cwd / "out/game.cfg");
    // Written with the system's separators, as a saved configuration is.
#ifdef _WIN32
    const std::string fileRow = "File=..\\game.gba\r\n";
#else
    const std::string fileRow = "File=../game.gba\r\n";
#endif
    EXPECT_EQ(ReadFileBytes(cwd / "out/game.cfg").find(fileRow), 0u)
        << ReadFileBytes(cwd / "out/game.cfg");
    EXPECT_EQ(written.Rows.Value("TextBlockOffset"), "$40000");
    EXPECT_EQ(
        written.Rows.Value("TextBlockSize"), "$" + [&] {
            std::ostringstream hex;
            hex << std::uppercase << std::hex << cart.TextBlockSize;
            return hex.str();
        }());
    EXPECT_EQ(written.Rows.Value("StopData"), "FFFF");
    EXPECT_EQ(written.Rows.Value("TextMultiply"), "4");
    // The table is drafted beside the configuration, so the row names it without a folder.
    EXPECT_NE(ReadFileBytes(cwd / "out/game.cfg").find("\r\nTableFile=game.tbl\r\n"),
              std::string::npos);
    EXPECT_NE(ReadFileBytes(cwd / "out/game.tbl").find("0121=A\r\n"), std::string::npos);

    // found.cfg lands one folder above its input, so the dump below also depends on the table
    // still being found from there.
    const TRun guess = RunCli({"--guess", "out/game.cfg", "-o", "found.cfg"}, cwd.Path());
    ASSERT_EQ(guess.exitCode, 0) << guess.err;
    const TRun search = RunCli({"found.cfg"}, cwd.Path());
    ASSERT_EQ(search.exitCode, 0) << search.err;
    EXPECT_EQ(LineCount(search.out), cart.StringStarts.size()) << "a pointer per string";

    const TRun dump = RunCli({"found.cfg", "--format", "dump"}, cwd.Path());
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::string first = cart.Texts[0].substr(0, cart.Texts[0].size() - 1);
    EXPECT_NE(dump.out.find("\n" + first + "<$"), std::string::npos) << dump.out.substr(0, 300);
}

TEST(CliFindText, TableAloneAndRefusals) {
    const TTempDir cwd;
    std::filesystem::copy_file(TextSamplePath(), cwd / "game.gba");
    // This run comes first because later ones read game.tbl. Neither phrase contains A or a, so
    // their entries show that the table covers more than the letters searched for.
    const TRun table =
        RunCli({"--find-text", "sword", "--find-text", "The old", "game.gba", "-o", "game.tbl"},
               cwd.Path());
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const std::string tbl = ReadFileBytes(cwd / "game.tbl");
    for (const char* entry : {"0100= \r\n", "0121=A\r\n", "0141=a\r\n", "/FFFF=<END>\r\n"})
        EXPECT_NE(tbl.find(entry), std::string::npos) << entry << " in\n" << tbl;

    // A table that gives the space another unit leaves no place of the words.
    cwd.Write("wrong.tbl", "0101= \r\n");
    // 262144 is $40000, the text block's start in the test above. The comma ends the number, so a
    // longer one cannot match.
    const TRun right =
        RunCli({"--find-text", "Rest north", "game.gba", "--table", "game.tbl", "--format", "json"},
               cwd.Path());
    EXPECT_EQ(right.exitCode, 0) << right.err;
    EXPECT_NE(right.out.find("\"offset\": 262144,"), std::string::npos) << right.out;
    cwd.Write("bad.tbl", "0=A\r\n");

    // Exit code 2 stands for a refused request or table, 1 for a missing image or a search without
    // result. An output spelled ./game.tbl must be recognised as game.tbl, and -o game.cfg would
    // draft its table over the game.tbl being read.
    struct {
        std::vector<std::string> Args;
        int Exit;
        const char* Message;
    } cases[] = {
        {{"--find-text", "Ab", "game.gba"}, 2, "two letters of one case"},
        {{"--find-text", "sword", "game.gba", "-o", "game.txt"}, 2, "(.tbl) or a configuration"},
        {{"--find-text", "sword", "game.gba", "--guess"}, 2, "not together"},
        {{"--find-text", "sword", "game.gba", "--format", "csv"}, 2, "--format json"},
        {{"--find-text", "sword", "game.gba", "-o", "./game.tbl", "--table", "game.tbl"},
         2,
         "table file"},
        {{"--find-text", "Rest north", "game.gba", "--table", "wrong.tbl", "-o", "other.cfg"},
         1,
         "no encoding"},
        {{"--find-text", "Rest north", "game.gba", "--table", "bad.tbl"}, 2, "bad.tbl:1"},
        {{"--find-text", "sword", "game.gba", "--table", "game.tbl", "-o", "game.cfg"},
         2,
         "table file"},
        {{"--find-text", "sword", "game.gba", "--set", "File=game.tbl", "-o", "./game.tbl"},
         2,
         "searched file"},
        {{"--find-text", "sword", "missing.gba"}, 1, "missing.gba"},
        {{"--find-text", "QQQZZZ", "game.gba", "-o", "none.tbl"}, 1, "no encoding"},
    };
    for (const auto& c : cases) {
        const TRun run = RunCli(c.Args, cwd.Path());
        EXPECT_EQ(run.exitCode, c.Exit) << Join(c.Args) << ": " << run.err;
        EXPECT_NE(run.err.find(c.Message), std::string::npos) << Join(c.Args) << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(cwd / "none.tbl"));
    EXPECT_FALSE(std::filesystem::exists(cwd / "game.txt"));
    EXPECT_FALSE(std::filesystem::exists(cwd / "other.cfg"));
}

} // namespace
