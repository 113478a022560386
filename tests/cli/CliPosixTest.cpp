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

} // namespace
