// Drives the built vorlix-search end to end on fixture files written into a
// temporary folder.

#include "core/BlockLoader.h"
#include "core/SearchParams.h"
#include "engine/TextWalk.h"
#include "tests/cli/CliExample.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// The pointers at $200 to $206 hold $0100, $0103, $0107 and $0103. Hits are listed string by
// string, so $206 comes before $204. After a hit the scan for the same string goes on behind it,
// and if it ends without another hit a not-found line follows. The string at $103 gets none,
// because its second hit is at the last position. The start at $10A, just past the text, is
// searched too and has an empty text.
TEST_F(CliTest, WorkedExampleInEveryFormat) {
    const struct {
        std::vector<std::string> args;
        // The not-found text itself shows in the plain list; csv leaves the pointer, value and run
        // empty, and json makes them null. PtrReference=1 shifts the value looked for, so no
        // pointer fits: json still prints an empty array, the plain list nothing. The lower-case
        // key sets the same row.
        std::string out;
    } cases[] = {
        {{}, "00000200\n00000202\n00000206\n00000204\n"},
        {{"--not-found", "N"}, "00000200\nN\n00000202\n00000206\n00000204\nN\nN\n"},
        {{"--format", "csv"},
         "pointer,string,index,text,value,run\n"
         "00000200,00000100,0,\"HI\",0100,4\n"
         "00000202,00000103,3,\"YOU\",0103,4\n"
         "00000206,00000103,3,\"YOU\",0103,4\n"
         "00000204,00000107,7,\"OK\",0107,4\n"},
        {{"--format=csv", "--not-found=-"},
         "pointer,string,index,text,value,run\n"
         "00000200,00000100,0,\"HI\",0100,4\n"
         ",00000100,0,\"HI\",,\n"
         "00000202,00000103,3,\"YOU\",0103,4\n"
         "00000206,00000103,3,\"YOU\",0103,4\n"
         "00000204,00000107,7,\"OK\",0107,4\n"
         ",00000107,7,\"OK\",,\n"
         ",0000010A,10,\"\",,\n"},
        {{"--format", "json", "--not-found", "N"},
         "[\n"
         "  {\"pointer\": \"00000200\", \"string\": \"00000100\", \"index\": 0, \"text\": "
         "\"HI\", \"value\": \"0100\", \"run\": 4},\n"
         "  {\"pointer\": null, \"string\": \"00000100\", \"index\": 0, \"text\": \"HI\", "
         "\"value\": null, \"run\": null},\n"
         "  {\"pointer\": \"00000202\", \"string\": \"00000103\", \"index\": 3, \"text\": "
         "\"YOU\", \"value\": \"0103\", \"run\": 4},\n"
         "  {\"pointer\": \"00000206\", \"string\": \"00000103\", \"index\": 3, \"text\": "
         "\"YOU\", \"value\": \"0103\", \"run\": 4},\n"
         "  {\"pointer\": \"00000204\", \"string\": \"00000107\", \"index\": 7, \"text\": "
         "\"OK\", \"value\": \"0107\", \"run\": 4},\n"
         "  {\"pointer\": null, \"string\": \"00000107\", \"index\": 7, \"text\": \"OK\", "
         "\"value\": null, \"run\": null},\n"
         "  {\"pointer\": null, \"string\": \"0000010A\", \"index\": 10, \"text\": \"\", "
         "\"value\": null, \"run\": null}\n"
         "]\n"},
        // A not-found text that reads like the hit at $206 of string 3.
        {{"--format", "csv", "--not-found", "00000206"},
         "pointer,string,index,text,value,run\n"
         "00000200,00000100,0,\"HI\",0100,4\n"
         ",00000100,0,\"HI\",,\n"
         "00000202,00000103,3,\"YOU\",0103,4\n"
         "00000206,00000103,3,\"YOU\",0103,4\n"
         "00000204,00000107,7,\"OK\",0107,4\n"
         ",00000107,7,\"OK\",,\n"
         ",0000010A,10,\"\",,\n"},
        {{"--format", "json", "--set", "PtrReference=1"}, "[]\n"},
        {{"--set", "ptrreference=1"}, ""},
    };
    for (const auto& c : cases) {
        // Copied because the cases are const; the configuration goes last, after the options.
        std::vector<std::string> args = c.args;
        args.push_back(config);
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << Join(args) << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << Join(args);
        EXPECT_EQ(run.err, "") << Join(args);
    }
}

// A not-found text that names a position of the pointer block holding a
// pointer to the string start is still a not-found line when the scan never
// examines that position: before the position after the previous hit, or
// off the step's grid.
TEST_F(CliTest, NotFoundTextNamingAnUnscannedPositionStaysNotFound) {
    // "A" at 0 and 2-byte pointers to it at $4 and $7.
    dir.Write("odd.bin", "A\0\xEE\xEE\x00\x00\xEE\x00\x00\xEE"s);
    // Builds a search of odd.bin by replacing rows of the configuration that the loop adds. The
    // text block is the single byte "A", which gives one start, 0, so a scan that finds nothing
    // yields exactly one not-found line.
    const auto odd = [](const char* notFound, std::vector<std::string> sets) {
        std::vector<std::string> args{
            "--format",     "csv",   "--not-found",       notFound, "--set",
            "File=odd.bin", "--set", "TextBlockOffset=0", "--set",  "TextBlockSize=1"};
        // A row needs a --set of its own.
        for (const std::string& set : sets)
            args.insert(args.end(), {"--set", set});
        return args;
    };
    // The steps are two bytes wide. From $6 the positions tried are $6 and $8, so the pointer at
    // $7 is passed over. From $4 they are $4, $6 and $8: the first is a hit, and the scan that
    // goes on from $6 finds nothing more. In both cases the text "00000007" must not turn that
    // last line into a hit.
    const struct {
        // Printed when a case fails, to tell apart command lines that look much alike.
        const char* why;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        // String 0's second scan starts at $202, past its hit at $200.
        {"before the scan's start",
         {"--format", "csv", "--not-found", "00000200"},
         "pointer,string,index,text,value,run\n"
         "00000200,00000100,0,\"HI\",0100,4\n"
         ",00000100,0,\"HI\",,\n"
         "00000202,00000103,3,\"YOU\",0103,4\n"
         "00000206,00000103,3,\"YOU\",0103,4\n"
         "00000204,00000107,7,\"OK\",0107,4\n"
         ",00000107,7,\"OK\",,\n"
         ",0000010A,10,\"\",,\n"},
        {"before the scan's start",
         {"--format", "json", "--not-found", "00000200"},
         "[\n"
         "  {\"pointer\": \"00000200\", \"string\": \"00000100\", \"index\": 0, \"text\": "
         "\"HI\", \"value\": \"0100\", \"run\": 4},\n"
         "  {\"pointer\": null, \"string\": \"00000100\", \"index\": 0, \"text\": \"HI\", "
         "\"value\": null, \"run\": null},\n"
         "  {\"pointer\": \"00000202\", \"string\": \"00000103\", \"index\": 3, \"text\": "
         "\"YOU\", \"value\": \"0103\", \"run\": 4},\n"
         "  {\"pointer\": \"00000206\", \"string\": \"00000103\", \"index\": 3, \"text\": "
         "\"YOU\", \"value\": \"0103\", \"run\": 4},\n"
         "  {\"pointer\": \"00000204\", \"string\": \"00000107\", \"index\": 7, \"text\": "
         "\"OK\", \"value\": \"0107\", \"run\": 4},\n"
         "  {\"pointer\": null, \"string\": \"00000107\", \"index\": 7, \"text\": \"OK\", "
         "\"value\": null, \"run\": null},\n"
         "  {\"pointer\": null, \"string\": \"0000010A\", \"index\": 10, \"text\": \"\", "
         "\"value\": null, \"run\": null}\n"
         "]\n"},
        {"off the step's grid", odd("00000007", {"PtrBlockOffset=6", "PtrBlockSize=4"}),
         "pointer,string,index,text,value,run\n,00000000,0,\"A\",,\n"},
        {"off the step's grid after a hit", odd("00000007", {"PtrBlockOffset=4", "PtrBlockSize=6"}),
         "pointer,string,index,text,value,run\n00000004,00000000,0,\"A\",0000,1\n,00000000,0,\"A\","
         ",\n"},
        // With PtrInterval 1 the scan's last position is $2; at $4 the
        // pointer lies whole inside the block but its interval does not.
        {"past the scan's last position",
         odd("00000004", {"PtrBlockOffset=2", "PtrBlockSize=4", "PtrInterval=1"}),
         "pointer,string,index,text,value,run\n,00000000,0,\"A\",,\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(config);
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << c.why << ": " << Join(args) << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.why << ": " << Join(args);
    }
}

// Two layers of escaping are checked. The string's own bytes come first: a backslash is doubled
// and an unprintable byte becomes \x and two digits. The format's quoting comes on top: csv
// doubles the quote, json puts a backslash before quotes and backslashes. One backslash in the
// file is thus two in csv and four in json. The literal below is split before "d" because \x would
// take that letter as another hex digit.
TEST_F(CliTest, EscapesTheStringBytes) {
    // Two string starts, 0 and 9, neither pointed at: the not-found lines
    // carry their text.
    dir.Write("odd.bin", "a\"b\\c,\x01\xFF\x7F"
                         "d"s);
    // TextMultiply=9 sets the starts nine bytes apart, at 0 and 9. With StopData empty no byte
    // ends a string, so the first text runs on through "d" at 9. The pointer block is one byte,
    // the "a" at 0, whose value $61 equals neither start. No configuration file is given, so the
    // rows that matter are set here.
    const std::vector<std::string> rows{"--not-found", "-",
                                        "--set",       "File=odd.bin",
                                        "--set",       "StopData=",
                                        "--set",       "TextBlockOffset=0",
                                        "--set",       "TextBlockSize=0",
                                        "--set",       "PtrBlockSize=1",
                                        "--set",       "PtrBlockOffset=0",
                                        "--set",       "PtrSize=1",
                                        "--set",       "PtrReference=0",
                                        "--set",       "TextMultiply=9"};
    const struct {
        const char* format;
        std::string out;
    } cases[] = {
        {"csv", "pointer,string,index,text,value,run\n"
                ",00000000,0,\"a\"\"b\\\\c,\\x01\\xFF\\x7Fd\",,\n"
                ",00000009,9,\"d\",,\n"},
        {"json", "[\n"
                 "  {\"pointer\": null, \"string\": \"00000000\", \"index\": 0, \"text\": "
                 "\"a\\\"b\\\\\\\\c,\\\\x01\\\\xFF\\\\x7Fd\", \"value\": null, \"run\": null},\n"
                 "  {\"pointer\": null, \"string\": \"00000009\", \"index\": 9, \"text\": \"d\", "
                 "\"value\": null, \"run\": null}\n"
                 "]\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--format", c.format};
        args.insert(args.end(), rows.begin(), rows.end());
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out) << c.format;
    }
}

// -o writes the format asked for, the list with CR LF as Save List does and
// the others as they would be printed, and prints nothing.
TEST_F(CliTest, OutputFileHoldsTheFormatAsked) {
    // list.txt is not removed between the cases, so the order counts: the second case finds the
    // first one's list in place and has to replace it with an empty file.
    const struct {
        // Added after the configuration's name, which shows that options may follow it.
        std::vector<std::string> extra;
        // With PtrBlockSize=2 the first string's hit is at the last position and needs no
        // not-found line; the three dashes belong to the starts at $103, $107 and $10A. With
        // TextBlockSize=3 the dump ends at $103, the start just past "HI" and its stop byte.
        std::string file;
    } cases[] = {
        {{}, "00000200\r\n00000202\r\n00000206\r\n00000204\r\n"},
        {{"--set", "PtrReference=1"}, ""},
        {{"--not-found", "-", "--set", "PtrBlockSize=2"}, "00000200\r\n-\r\n-\r\n-\r\n"},
        {{"--format", "csv", "--set", "PtrBlockSize=2"},
         "pointer,string,index,text,value,run\n00000200,00000100,0,\"HI\",0100,1\n"},
        {{"--format", "json", "--set", "PtrBlockSize=2"},
         "[\n  {\"pointer\": \"00000200\", \"string\": \"00000100\", \"index\": 0, "
         "\"text\": \"HI\", \"value\": \"0100\", \"run\": 1}\n]\n"},
        {{"--format", "dump", "--set", "PtrBlockSize=2", "--set", "TextBlockSize=3"},
         "//POINTER #0 @ $00000200 - STRING #0 @ $00000100 - ALONE\nHI<$00>\n\n"
         "//NO POINTER - STRING #1 @ $00000103\n\n\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-o", "list.txt", config};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << Join(args) << "\n" << run.err;
        EXPECT_EQ(ReadFileBytes(dir / "list.txt"), c.file) << Join(args);
        EXPECT_EQ(run.out, "") << Join(args);
    }
}

TEST_F(CliTest, RelativeFilePaths) {
    // From the configuration file's folder; with --set from the current one.
    std::filesystem::create_directories(dir.Path() / "elsewhere");
    // The configuration's File row is "../example.bin", which from its own folder leads to the
    // image one level up.
    const TRun fromConfig = RunCli({"../configs/example.cfg"}, dir.Path() / "elsewhere");
    EXPECT_EQ(fromConfig.exitCode, 0) << fromConfig.err;
    EXPECT_EQ(fromConfig.out, "00000200\n00000202\n00000206\n00000204\n");

    // The configuration's folder has no example.bin, so this succeeds only if the name is taken
    // from the current folder.
    const TRun fromCwd = RunCli({"--set", "File=example.bin", config}, dir.Path());
    EXPECT_EQ(fromCwd.exitCode, 0) << fromCwd.err;
    EXPECT_EQ(fromCwd.out, "00000200\n00000202\n00000206\n00000204\n");

    // The same arguments, run where there is no example.bin: the program fails and does not fall
    // back on the File row that --set replaced.
    const TRun notThere = RunCli({"--set", "File=example.bin", config}, dir.Path() / "configs");
    EXPECT_EQ(notThere.exitCode, 1);
    EXPECT_EQ(notThere.out, "");
}

// An output file that is the searched file or the configuration file, by
// whatever spelling, is refused before anything is written: both keep their
// bytes.
TEST_F(CliTest, OutputNamingAnInputIsRefused) {
    // The fixture's image, which the configuration names as "../example.bin". Several cases below
    // reach it by another path, so comparing the names as typed would not be enough.
    const std::string image = dir / "example.bin";
    // Used with "/./" added, for a full path that is still not in its simplest form.
    const std::string absolute = std::filesystem::absolute(dir.Path()).string();
    // The image may be named by the configuration's own row or by --set, and both have to be
    // recognised. The two Windows cases rely on file names there ignoring case and on the
    // backslash as a separator.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-o", "example.bin", "--set", "File=example.bin", config},
         "-o \"example.bin\" is the searched file \"example.bin\""},
        {{"-o", "./example.bin", config}, "is the searched file"},
        {{"--output", "configs/../example.bin", config}, "is the searched file"},
        {{"-o", absolute + "/./example.bin", config}, "is the searched file"},
        {{"-o", image, "--format", "csv", config}, "is the searched file"},
        {{"-o", image, "--set", "File=./configs/../example.bin", config}, "is the searched file"},
        {{"-o", config, config}, "is the configuration file \"" + config + "\""},
        {{"-o", "./configs/./example.cfg", "--set", "File=example.bin", config},
         "is the configuration file"},
#ifdef _WIN32
        {{"-o", "EXAMPLE.BIN", "--set", "File=example.bin", config}, "is the searched file"},
        {{"-o", "Configs\\Example.CFG", config}, "is the configuration file"},
#endif
    };
    for (const auto& c : cases) {
        const TRun run = RunCli(c.args, dir.Path());
        EXPECT_EQ(run.exitCode, 2) << Join(c.args) << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Join(c.args) << "\n" << run.err;
        // rfind with position 0 tests for a beginning: it gives 0 if the message starts with the
        // program's name and npos otherwise.
        EXPECT_EQ(run.err.rfind("vorlix-search: ", 0), 0u) << Join(c.args);
        EXPECT_EQ(run.out, "") << Join(c.args);
        // Checked after each run, so the case that damaged a file is the one reported. Comparing
        // inside EXPECT_TRUE keeps the image's raw bytes out of the failure text.
        EXPECT_TRUE(ReadFileBytes(image) == ExampleImage()) << "image changed: " << Join(c.args);
        EXPECT_TRUE(ReadFileBytes(config) == ExampleConfig("../example.bin"))
            << "configuration changed: " << Join(c.args);
    }
    // A file of the same name in another folder is another file.
    const TRun other = RunCli({"-o", "configs/example.bin", config}, dir.Path());
    // The check must not go by the file name alone: this output is written, as plain list lines
    // with CR LF.
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(ReadFileBytes(dir / "configs/example.bin"),
              "00000200\r\n00000202\r\n00000206\r\n00000204\r\n");
}

// Without arguments the bundled sample is searched with the initial rows,
// and the lines are exactly the engine's.
// The spellings a command line takes: values glued to short options or after
// "=", short options grouped, "--" before a file whose name starts with "-",
// and a repeated option taking its last value.
TEST_F(CliTest, OptionSpellings) {
    // The same hits as printed and, in the next constant, as written by -o: the two differ in
    // their line ends.
    const std::string lines = "00000200\n00000202\n00000206\n00000204\n";
    const std::string list = "00000200\r\n00000202\r\n00000206\r\n00000204\r\n";
    // Lies in the current folder beside the image, unlike the fixture's configuration, so its File
    // row has no "../".
    dir.Write("-dashed.cfg", ExampleConfig("example.bin"));
    // In "-qolist.txt" the q takes no value, so o follows it and takes the rest as its file name.
    // In "--set=PtrBlockSize=2" the first "=" ends the option and the second belongs to the row. A
    // lone "-" after --not-found is its value, not an option.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string file; // list.txt afterwards; "" for none
    } cases[] = {
        {{"-olist.txt", config}, "", list},
        {{"--output=list.txt", config}, "", list},
        {{"-qolist.txt", config}, "", list},
        {{"-q", "-o", "list.txt", config}, "", list},
        {{"--", "-dashed.cfg"}, lines, ""},
        {{config, "--not-found=N", "--set=PtrBlockSize=2"}, "00000200\nN\nN\nN\n", ""},
        {{"--not-found", "-", config, "--set", "PtrBlockSize=2"}, "00000200\n-\n-\n-\n", ""},
        {{"--format", "json", "--format", "plain", config}, lines, ""},
        {{"-o", "other.txt", "-o", "list.txt", config}, "", list},
    };
    for (const auto& c : cases) {
        // A list left by the case before would otherwise pass for this one's. It also lets the
        // cases without -o expect "", which is what the comparison below takes for a file that is
        // not there.
        std::filesystem::remove(dir / "list.txt");
        const TRun run = RunCli(c.args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << Join(c.args) << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << Join(c.args);
        EXPECT_EQ(ReadFileBytes(dir / "list.txt"), c.file) << Join(c.args);
        // Of two -o options the last one counts, and the file named by the first must not even be
        // created.
        EXPECT_FALSE(std::filesystem::exists(dir / "other.txt")) << Join(c.args);
    }
    // The group ends with h, so the help is printed although q stands before it.
    const TRun grouped = RunCli({"-qh"}, dir.Path());
    EXPECT_EQ(grouped.exitCode, 0);
    EXPECT_EQ(grouped.out.rfind("Usage: vorlix-search [OPTIONS] [CONFIG.cfg]\n", 0), 0u);
}

// Runs the same search twice, in this process through the engine and then through the program
// without arguments, and compares the lines. The expected list is thus computed, not written down
// here, and follows the sample if that changes.
TEST(Cli, SampleWithInitialRowsPrintsTheEngineLines) {
    TSearchData data;
    // Comes before LoadBlocks, which takes the filled parameters to know what to read.
    ReadSearchParams(InitialParamRows(VORLIX_SAMPLE_FILE), data);
    // Owns the bytes of both blocks. The search gets at them through the data() pointers set next,
    // so this object has to stay alive until SearchPointers returns.
    const TLoadedBlocks blocks = LoadBlocks(VORLIX_SAMPLE_FILE, data);
    data.TextBlock = blocks.Text.data();
    data.PtrBlock = blocks.Ptr.data();
    std::vector<std::string> lines;
    // The flag belongs to the engine, not to this test, so it is put into a known state before the
    // search.
    StopRequested = false;
    SearchPointers(lines, data, "", nullptr);
    // Without this an engine that found nothing would agree with a program that printed nothing.
    ASSERT_FALSE(lines.empty());
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\n";

    // A fresh folder holds no sample, so the program has to find its own wherever it is started.
    const TTempDir cwd;
    const TRun run = RunCli({}, cwd.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

// The plain list is written as the walk reports it, through a buffer of
// its own: a list longer than that buffer, with and without
// not-found lines between the hits, is the engine's list line for line.
TEST(Cli, LongPlainListWithNotFoundLinesIsTheEngineList) {
    // 4000 strings "A\0" at 0, 2, ...; a 4-byte pointer to every even
    // string, two to every fourth, none to the odd ones.
    std::string image(8000, '\0');
    // Writes the letters alone; the zeros from the constructor serve as the stop bytes between
    // them.
    for (size_t k = 0; k < 8000; k += 2)
        image[k] = 'A';
    // Of the 2000 even strings half get two pointers and half get one: 3000 pointers, or 12000
    // bytes behind the 8000 of text. The pointers stand in the order of their strings, with two to
    // the same string side by side.
    for (uint32_t k = 0; k < 4000; k += 2)
        for (int copies = k % 4 == 0 ? 2 : 1; copies-- > 0;) {
            // A string takes two bytes, so string k begins at 2 * k. String 200 begins at 400, or
            // $190, and is stored as 90 01 00 00.
            const uint32_t offset = 2 * k;
            // Low byte first, to agree with Motorola=False in the rows below.
            for (int shift = 0; shift < 32; shift += 8)
                image.push_back(static_cast<char>(offset >> shift));
        }
    const TTempDir cwd;
    const std::string file = cwd.Write("strings.bin", image);
    // One list of rows serves both searches, read directly for the engine and passed as --set
    // options to the program, so the two cannot differ in their parameters. The size of the
    // pointer block is taken from the image and follows the loop above.
    const std::vector<std::string> rows = {"File=" + file,
                                           "TextBlockOffset=0",
                                           "TextBlockSize=8000",
                                           "TextMultiply=1",
                                           "StopData=00",
                                           "PtrBlockOffset=8000",
                                           "PtrBlockSize=" + std::to_string(image.size() - 8000),
                                           "PtrSize=4",
                                           "PtrReference=0",
                                           "PtrStep=4",
                                           "PtrInterval=0",
                                           "Motorola=False"};
    TSearchData data;
    ReadSearchParams(TParamRows(rows), data);
    const TLoadedBlocks blocks = LoadBlocks(file, data);
    data.TextBlock = blocks.Text.data();
    data.PtrBlock = blocks.Ptr.data();
    // Without a not-found text the list ends with a hit, so its last lines
    // are those left in the buffer when the walk returns.
    for (const std::string notFound : {"none", ""}) {
        // An empty value is accepted here and, as for the engine, means no not-found lines.
        std::vector<std::string> args{"--not-found", notFound};
        for (const std::string& row : rows)
            args.insert(args.end(), {"--set", row});
        std::vector<std::string> lines;
        StopRequested = false;
        SearchPointers(lines, data, notFound, nullptr);
        std::string expected;
        for (const std::string& line : lines)
            expected += line + "\n";
        // 3000 hits of eight digits and a line feed make 27000 bytes, against the 16384 asked for
        // here. A smaller image could fit into one buffer and would no longer test what happens
        // when it fills up.
        EXPECT_GT(expected.size(), size_t{16} << 10) << notFound; // more than the buffer
        // Makes sure the two rounds differ: not-found lines are present in the first and absent
        // from the second.
        EXPECT_EQ(expected.find("none\n") != std::string::npos, !notFound.empty());

        const TRun run = RunCli(args, cwd.Path());
        EXPECT_EQ(run.exitCode, 0) << notFound << ": " << run.err;
        EXPECT_EQ(run.out, expected) << notFound;
    }
}

// Neither option needs a configuration file. The usage line has to come first in the help, while
// the options may stand anywhere in it.
TEST(Cli, HelpAndVersion) {
    const TTempDir cwd;
    const TRun help = RunCli({"--help"}, cwd.Path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: vorlix-search [OPTIONS] [CONFIG.cfg]\n", 0), 0u) << help.out;
    for (const char* option : {"--set", "-o", "--not-found", "--format", "-q", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const TRun version = RunCli({"--version"}, cwd.Path());
    EXPECT_EQ(version.exitCode, 0);
    // The version comes from the build's macro, joined to the literals around it, so a new version
    // needs no change here.
    EXPECT_EQ(version.out, "vorlix-search " VORLIX_VERSION "\n");
}

// Exit code 2 covers options and parameter values that cannot be used, 1 covers files that cannot
// be opened, read or written. The cases include values just outside a limit: PtrSize 0 and 5
// around 1 to 4, and $80000000, which is exactly 2 GiB where the size has to be below it.
TEST_F(CliTest, FailuresGiveTheirMessageAndExitCode) {
    // Five rows have the indexes 0 to 4, so reading the sixth gives the 5 in the expected message.
    const std::string shortConfig = dir.Write("short.cfg", "File=x\r\n2\r\n3\r\n4\r\n5\r\n");
    // Has contents, so that the last case can show that a failed -o leaves an existing file as it
    // was.
    const std::string readOnly = dir.Write("ro.txt", "kept");
    MakeReadOnly(readOnly);
    // PtrInterval=-2 cancels the configuration's PtrStep of 2. A sum of 0 would keep the scan at
    // one position, which is why it is refused before the search.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        // A part of the error text is enough; where the system words the reason, SystemText
        // supplies it.
        std::string message;
    } cases[] = {
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"-x"}, 2, "unknown option -x"},
        {{"--set"}, 2, "option --set needs a value"},
        {{"--set", "PtrSize"}, 2, "--set needs KEY=VALUE, not \"PtrSize\""},
        {{"--set", "Size=4"}, 2, "unknown parameter \"Size\""},
        {{"--format", "xml"}, 2, "unknown format \"xml\""},
        {{"--help=yes"}, 2, "option --help takes no value"},
        {{"--quiet=no", config}, 2, "option --quiet takes no value"},
        {{"-qx", config}, 2, "unknown option -x"},
        {{config, "-o"}, 2, "option --output needs a value"},
        {{config, "--output="}, 2, "option --output needs a"},
        {{config, "--", config}, 2, "only one configuration file"},
        {{""}, 2, "the configuration file name is empty"},
        {{config, config}, 2, "only one configuration file"},
        {{config, "--set", "PtrSize=5"}, 2, "PtrSize must be 1 to 4, not 5."},
        {{config, "--set", "PtrSize=0"}, 2, "PtrSize must be 1 to 4, not 0."},
        {{config, "--set", "PtrInterval=-2"},
         2,
         "PtrStep plus PtrInterval must be at least 1, not 0 (PtrStep 2, PtrInterval -2)."},
        {{shortConfig}, 2, "List index out of bounds (5)"},
        {{dir / "missing.cfg"}, 1, "Cannot open file \"" + (dir / "missing.cfg") + "\""},
        {{config, "--set", "File="}, 1, "Cannot open file! \"\": The File row is empty"},
        {{config, "--set", "File=missing.bin"},
         1,
         "Cannot open file! \"missing.bin\": " + SystemText::MissingFile()},
        {{config, "--set", "File=" + dir.Path().string()}, 1, SystemText::FolderRead()},
        {{config, "--set", "PtrBlockSize=9"}, 1, "Read beyond end of file"},
        {{config, "--set", "TextBlockOffset=-1"}, 2, "TextBlockOffset must be 0 or more, not -1."},
        {{config, "--set", "PtrBlockSize=$80000000"},
         2,
         "PtrBlockSize must be below 2 GiB (2147483648 bytes), not 2147483648."},
        {{config, "-o", dir / "no/folder/list.txt"}, 1, "No such file or directory"},
        {{config, "-o", readOnly}, 1, SystemText::ReadOnly()},
    };
    for (const auto& c : cases) {
        const TRun run = RunCli(c.args, dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << Join(c.args) << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Join(c.args) << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("vorlix-search: ", 0), 0u) << Join(c.args);
        EXPECT_EQ(run.out, "") << Join(c.args);
    }
    EXPECT_EQ(ReadFileBytes(readOnly), "kept");
    // The output's folder was missing, and the program must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// What a user or a damaged file can hand the program: each gives its message
// and exit code, nothing hangs, and no list file is written.
TEST_F(CliTest, DamagedInputsAreRefusedAndNothingIsWritten) {
    // 4096 bytes from $80 to $FF, with no line break among them, so the whole file is one row and
    // the row with index 1 is missing.
    std::string junk;
    for (int k = 0; k < 4096; ++k)
        junk += static_cast<char>(0x80 + k % 0x80);
    // 64 MiB, four times the 16777216 that the message allows. The file is given its size by
    // resize_file, so the test does not have to build the contents. The temporary stream closes at
    // the end of its statement, before the size is changed.
    const std::string huge = dir / "huge.cfg";
    std::ofstream(huge).put('x');
    std::filesystem::resize_file(huge, 64 << 20);
    // The zero.cfg case begins with a zero byte, kept by the s suffix, and ends like a file of one
    // row although valid rows follow. The 24 empty lines are enough rows, but an empty PtrSize
    // counts as 0.
    const struct {
        std::string config;
        // PtrSize=260 is 256 + 4 and would pass for 4 if it were cut to one byte before the check;
        // $104 is the same number in hex. $100000000 would likewise become 0 in 32 bits. $7FFFFFFF
        // is the largest size below 2 GiB, so it passes the limit and fails at reading, with exit
        // code 1.
        std::vector<std::string> sets;
        int exitCode;
        std::string message;
    } cases[] = {
        {dir.Write("junk.cfg", junk), {}, 2, "List index out of bounds (1)"},
        {dir.Write("long.cfg", std::string(1 << 20, 'A')), {}, 2, "List index out of bounds (1)"},
        {dir.Write("zero.cfg", "\0"s + ExampleConfig("example.bin")),
         {},
         2,
         "List index out of bounds (1)"},
        {dir.Write("empty-lines.cfg", std::string(24, '\n')),
         {},
         2,
         "PtrSize must be 1 to 4, not 0."},
        {huge, {}, 1, "a configuration file has at most 16777216"},
        {dir.Path().string(), {}, 1, SystemText::FolderRead()},
        {config, {"PtrSize=-1"}, 2, "PtrSize must be 1 to 4, not -1."},
        {config, {"PtrSize=260"}, 2, "PtrSize must be 1 to 4, not 260."},
        {config, {"PtrSize=$104"}, 2, "PtrSize must be 1 to 4, not 260."},
        {config, {"PtrStep=-7", "PtrInterval=-2"}, 2, "must be at least 1, not 0"},
        {config, {"TextBlockSize=-1"}, 2, "TextBlockSize must be 0 or more, not -1."},
        {config, {"PtrBlockOffset=$FFFFFFFFFFFFFFFF"}, 2, "PtrBlockOffset must be 0 or more"},
        {config, {"TextBlockOffset=2147483648"}, 1, "lies past the end of the file"},
        {config, {"PtrBlockSize=$100000000"}, 2, "must be below 2 GiB"},
        {config, {"TextBlockSize=$7FFFFFFF"}, 1, "Read beyond end of file"},
        {config, {"File=" + dir.Path().string()}, 1, SystemText::FolderRead()},
        {config, {"File=" + (dir / "gone.bin")}, 1, SystemText::MissingFile()},
    };
    for (const auto& c : cases) {
        // Names an output in each case, so that a list opened before the input was checked would
        // be noticed.
        std::vector<std::string> args{"-o", "list.txt", c.config};
        for (const std::string& set : c.sets)
            args.insert(args.end(), {"--set", set});
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << Join(args) << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Join(args) << "\n" << run.err;
        EXPECT_EQ(run.out, "") << Join(args);
        // No case may leave a file, not even an empty one. Nothing removes list.txt between the
        // runs, so once it appears the later cases fail too, and the first failure is the one to
        // look at.
        EXPECT_FALSE(std::filesystem::exists(dir / "list.txt")) << Join(args);
    }
}

} // namespace
