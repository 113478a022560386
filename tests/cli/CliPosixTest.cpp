// What only POSIX systems have: named pipes, devices, Ctrl+C as a signal.

#include "tests/cli/CliExample.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pipe or a device named as the configuration or the File row gives its
// message and exit code at once, and no list file is written.
TEST_F(CliTest, PipesAndDevicesAreRefusedAndNothingIsWritten) {
    const std::string fifo = dir / "pipe.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{config, "--set", "File=" + fifo}, "Not a regular file (a named pipe)"},
        {{config, "--set", "File=/dev/null"}, "Not a regular file (a device)"},
        {{"-o", "list.txt", fifo}, "Not a regular file (a named pipe)"},
        {{"-o", "list.txt", config, "--set", "File=/dev/zero"}, "Not a regular file (a device)"},
        {{"-o", "list.txt", config, "--set", "File=" + fifo}, "Not a regular file (a named pipe)"},
    };
    for (const auto& c : cases) {
        const TRun run = RunCli(c.args, dir.Path());
        EXPECT_EQ(run.exitCode, 1) << Join(c.args) << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Join(c.args) << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("vorlix-search: ", 0), 0u) << Join(c.args);
        EXPECT_EQ(run.out, "") << Join(c.args);
        EXPECT_FALSE(std::filesystem::exists(dir / "list.txt")) << Join(c.args);
    }
}

// Links to the searched file or the configuration file, and a linked folder,
// name the same file: an output through them is refused and both files keep
// their bytes.
TEST_F(CliTest, OutputThroughALinkToAnInputIsRefused) {
    const std::string image = dir / "example.bin";
    std::filesystem::create_symlink(image, dir / "image-link.bin");
    std::filesystem::create_hard_link(image, dir / "image-hard.bin");
    std::filesystem::create_symlink(config, dir / "config-link.cfg");
    std::filesystem::create_hard_link(config, dir / "config-hard.cfg");
    std::filesystem::create_directory_symlink(dir.Path() / "configs", dir / "folder-link");
    // A name that is no UTF-8, as older systems write Latin-1 names.
    const std::string latin1 = dir.Write("caf\xE9.bin", ExampleImage());
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-o", "image-link.bin", config}, "is the searched file"},
        {{"-o", "image-hard.bin", config}, "is the searched file"},
        {{"-o", "list.txt", "--set", "File=image-link.bin", "-o", "example.bin", config},
         "is the searched file"},
        {{"-o", "config-link.cfg", config}, "is the configuration file"},
        {{"-o", "config-hard.cfg", config}, "is the configuration file"},
        {{"-o", "folder-link/example.cfg", config}, "is the configuration file"},
        {{"-o", "folder-link/../example.bin", "configs/example.cfg"}, "is the searched file"},
        {{"-o", "./caf\xE9.bin", "--set", "File=" + latin1, config}, "is the searched file"},
    };
    for (const auto& c : cases) {
        const TRun run = RunCli(c.args, dir.Path());
        EXPECT_EQ(run.exitCode, 2) << Join(c.args) << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Join(c.args) << "\n" << run.err;
        EXPECT_EQ(run.out, "") << Join(c.args);
        EXPECT_TRUE(ReadFileBytes(image) == ExampleImage()) << "image changed: " << Join(c.args);
        EXPECT_TRUE(ReadFileBytes(config) == ExampleConfig("../example.bin"))
            << "configuration changed: " << Join(c.args);
        EXPECT_FALSE(std::filesystem::exists(dir / "list.txt")) << Join(c.args);
    }
    EXPECT_TRUE(ReadFileBytes(latin1) == ExampleImage());
}

// Ctrl+C ends a search that would run for hours, and what was found for the
// first string start is still printed.
TEST(Cli, InterruptStopsTheSearchAndKeepsTheHits) {
    const TTempDir dir;
    const std::string path = dir / "zeros.bin";
    std::ofstream(path).put('\0');
    std::filesystem::resize_file(path, 257 << 20);
    // A sparse file of zeros: the text block has a string start at every one
    // of its 256 MiB, which takes seconds; every 4-byte slot of the pointer
    // block holds 0, which is what string start 0, and no other, encodes to.
    // Ctrl+C may come while the file is still loading: string start 0 is
    // searched all the same, before the walk stops.
    const std::vector<std::string> args{
        "--set", "File=" + path,         "--set", "TextBlockOffset=$100000",
        "--set", "TextBlockSize=0",      "--set", "StopData=",
        "--set", "PtrBlockOffset=0",     "--set", "PtrBlockSize=$100000",
        "--set", "PtrReference=$100000", "--set", "TextMultiply=1"};
    const TRun run = RunCliInterrupted(args, dir.Path(), 300);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(run.err, "vorlix-search: Stopped.\n");
    ASSERT_EQ(run.out.size(), 9u * (1 << 18));
    EXPECT_EQ(run.out.substr(0, 18), "00000000\n00000004\n");
    EXPECT_EQ(run.out.substr(run.out.size() - 9), "000FFFFC\n");
}

// Ctrl+C reaches the guess, --find-text and a quiet search as well, with no
// terminal to draw on: each stops at once with the code of an interrupt.
TEST(Cli, InterruptStopsTheGuessAndAQuietSearch) {
    const TTempDir dir;
    const std::string path = dir / "zeros.bin";
    std::ofstream(path).put('\0');
    std::filesystem::resize_file(path, 257 << 20);
    // Seconds of work for each: 4 Mi string starts for the guess to map
    // and count over 257 MiB, 256 Mi for the search (as above), and words
    // of equal letters that pass the relative search's filter at every byte.
    const std::vector<std::string> guess{
        "--guess",           "--set", "File=" + path,          "--set",
        "TextBlockOffset=0", "--set", "TextBlockSize=$400000", "--set",
        "StopData=",         "--set", "PtrBlockOffset=0",      "--set",
        "PtrBlockSize=0",    "--set", "TextMultiply=1"};
    const std::vector<std::string> search{"-q",
                                          "--set",
                                          "File=" + path,
                                          "--set",
                                          "TextBlockOffset=$100000",
                                          "--set",
                                          "TextBlockSize=0",
                                          "--set",
                                          "StopData=",
                                          "--set",
                                          "PtrBlockOffset=0",
                                          "--set",
                                          "PtrBlockSize=$100000",
                                          "--set",
                                          "PtrReference=$100000",
                                          "--set",
                                          "TextMultiply=1"};
    const std::vector<std::string> findText{"--find-text", "AAA", "--find-text", "AAAA", path};
    std::vector<std::string> quietGuess = guess;
    quietGuess.push_back("-q");
    const struct {
        const char* name;
        const std::vector<std::string>& args;
        size_t outSize;
    } cases[] = {
        {"--guess", guess, 0},
        {"--guess -q", quietGuess, 0},
        {"--find-text", findText, 0},
        {"search -q", search, 9u * (1 << 18)},
    };
    for (const auto& c : cases) {
        const TRun run = RunCliInterrupted(c.args, dir.Path(), 300);
        EXPECT_EQ(run.exitCode, 130) << c.name << "\n" << run.err;
        EXPECT_EQ(run.err, "vorlix-search: Stopped.\n") << c.name;
        EXPECT_EQ(run.out.size(), c.outSize) << c.name;
    }
}

// A file that shrinks during a search or a guess gives the message of a
// shrunk file and exit 1: by less than a page, whose bytes read on without
// a fault, as much as by pages, where the guess once took the fault for
// Ctrl+C. The pointer block runs to the file's end, so that any shrink cuts it.
TEST(Cli, FileShrinkingDuringTheRunIsReported) {
    if constexpr (sizeof(void*) < 8)
        GTEST_SKIP() << "a 32-bit program reads its blocks into memory, where a later shrink "
                        "changes nothing it reads";
    const TTempDir dir;
    const std::string path = dir / "zeros.bin";
    constexpr off_t kSize = off_t{257} << 20;
    const auto withRows = [&path](std::vector<std::string> args,
                                  std::initializer_list<const char*> rows) {
        for (const std::string& row :
             {"File=" + path, std::string("StopData="), std::string("PtrBlockOffset=0"),
              std::string("PtrBlockSize=0"), std::string("TextMultiply=1")})
            args.insert(args.end(), {"--set", row});
        for (const char* row : rows)
            args.insert(args.end(), {"--set", row});
        return args;
    };
    // Seconds of work for either; no value of the search's points at a
    // string start, so that it prints nothing.
    const std::vector<std::string> search = withRows(
        {"-q"}, {"TextBlockOffset=$100000", "TextBlockSize=$1000000", "PtrReference=$20000000"});
    const std::vector<std::string> guess =
        withRows({"-q", "--guess"}, {"TextBlockOffset=0", "TextBlockSize=$400000"});
    const struct {
        const char* name;
        const std::vector<std::string>& args;
        off_t newSize;
    } cases[] = {
        {"search, 16 bytes shorter", search, kSize - 16},
        {"search, half as long", search, kSize / 2},
        {"guess, 16 bytes shorter", guess, kSize - 16},
        {"guess, half as long", guess, kSize / 2},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::trunc).put('\0');
        std::filesystem::resize_file(path, static_cast<uintmax_t>(kSize));
        bool shrunk = false;
        const TRun run = RunCliWhile(c.args, dir.Path(), 300, [&](int) {
            shrunk = ::truncate(path.c_str(), c.newSize) == 0;
        });
        ASSERT_TRUE(shrunk) << c.name << ": the run ended before the file shrank";
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
        EXPECT_EQ(run.err, "vorlix-search: The file became shorter during the search; the search "
                           "stopped, and what it found before is kept: \"" +
                               path + "\"\n")
            << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

} // namespace
