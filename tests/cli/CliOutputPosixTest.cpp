// Where vorlix-search writes on POSIX systems: named pipes, folders closed to
// the user, a file size limit, a full device, offsets past 4 GiB.

#include "tests/cli/CliExample.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A named pipe given to -o gets the list where it is and stays a pipe.
TEST_F(CliTest, OutputIntoAPipeIsWrittenWhereItIs) {
    const std::string fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const TRun run = RunCli({"-o", "pipe.txt", config}, dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    char got[256] = {};
    EXPECT_EQ(::read(reader, got, sizeof got - 1), 40);
    ::close(reader);
    EXPECT_EQ(std::string(got), "00000200\r\n00000202\r\n00000206\r\n00000204\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
}

// A file size limit ends nothing: the write fails with the system's reason
// and the name of what was written, an old file stays, no temporary is left.
// The limit holds for the captured standard error too, so it lets the
// message through and stops the 800 bytes of the list.
TEST_F(CliTest, FileSizeLimitIsReportedWithTheFile) {
    dir.Write("list.txt", "kept");
    const std::vector<std::string> search{config, "--set", "PtrReference=1", "--not-found",
                                          std::string(200, 'x')};
    const struct {
        std::vector<std::string> output;
        std::string err;
    } cases[] = {
        {{"-o", "list.txt"}, "vorlix-search: Stream write error \"list.txt\". File too large\n"},
        {{}, "vorlix-search: cannot write to standard output: File too large\n"},
    };
    std::signal(SIGXFSZ, SIG_DFL);
    for (const auto& c : cases) {
        std::vector<std::string> args = c.output;
        args.insert(args.end(), search.begin(), search.end());
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit lowered = old;
        lowered.rlim_cur = 100;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
        const TRun run = RunCli(args, dir.Path());
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(run.exitCode, 1) << Join(args);
        EXPECT_EQ(run.err, c.err) << Join(args);
        EXPECT_EQ(ReadFileBytes(dir / "list.txt"), "kept") << Join(args);
        EXPECT_EQ(FolderEntries(dir.Path()),
                  (std::vector<std::string>{"configs", "example.bin", "list.txt"}))
            << Join(args);
    }
}

#ifndef VORLIX_TEST_EMULATOR
// A full device as standard output is reported with its own reason,
// whatever is printed.
TEST_F(CliTest, FullStandardOutputGivesItsReason) {
    for (const std::string option : {"--format=plain", "--format=csv", "--help", "--version"}) {
        const TRun run = RunProgram(
            "/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", VORLIX_SEARCH_EXE, option, config},
            dir.Path());
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_EQ(run.err,
                  "vorlix-search: cannot write to standard output: No space left on device\n")
            << option;
    }
}

// A writable list in a folder closed to the user is written in place, and
// standard error says so. Root may write any folder: as root the search
// runs as another user.
TEST_F(CliTest, OutputInAReadOnlyFolderIsWrittenInPlace) {
    const std::filesystem::path folder = dir.Path() / "closed";
    std::filesystem::create_directory(folder);
    const std::string list =
        dir.Write("closed/list.txt", "old old old old old old old old old old old");
    ASSERT_EQ(::chmod(list.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::vector<std::string> args{"-o", list, config};
    std::string program = VORLIX_SEARCH_EXE;
    if (::geteuid() == 0) {
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        program = "/usr/bin/setpriv";
    }
    const TRun run = RunProgram(program, args, dir.Path());
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "vorlix-search: no temporary file can be made beside \"" + list +
                           "\" (Permission denied); writing it in place\n");
    EXPECT_EQ(ReadFileBytes(list), "00000200\r\n00000202\r\n00000206\r\n00000204\r\n");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"list.txt"});
}
#endif

// A string start past 4 GiB keeps every digit of its offset in csv and json,
// as in the dump. The file is sparse: its 4 GiB of zeros take no room.
TEST(Cli, ReportsCarry64BitOffsets) {
    const TTempDir dir;
    const std::string path = dir / "big.bin";
    {
        std::ofstream image(path, std::ios::binary);
        image.seekp(0x200);
        image.write("\x00\x01\x00\x00", 4); // the low 32 bits of $100000100
        image.seekp(0x100000100);
        image.write("HI\0", 3);
    }
    const std::vector<std::string> search{
        "--set", "File=" + path,        "--set", "TextBlockOffset=$100000100",
        "--set", "TextBlockSize=3",     "--set", "StopData=00",
        "--set", "PtrBlockOffset=$200", "--set", "PtrBlockSize=4",
        "--set", "PtrSize=4",           "--set", "PtrStep=4",
        "--set", "TextMultiply=1",      "--set", "PtrReference=0"};
    const struct {
        std::string format;
        std::string out;
    } cases[] = {
        {"csv", "pointer,string,index,text,value,run\n00000200,100000100,0,\"HI\",00000100,1\n"},
        {"json", "[\n  {\"pointer\": \"00000200\", \"string\": \"100000100\", \"index\": 0, "
                 "\"text\": \"HI\", \"value\": \"00000100\", \"run\": 1}\n]\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--format", c.format};
        args.insert(args.end(), search.begin(), search.end());
        const TRun run = RunCli(args, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out) << c.format;
    }
}

} // namespace
