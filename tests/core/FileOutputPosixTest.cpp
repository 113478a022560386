// Writing what only POSIX systems have: named pipes, device nodes, sockets,
// folders closed to a user, a file size limit.

#include "TestFiles.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string WriteFailure(const std::string& path, const std::string& bytes) {
    try {
        WriteTextFile(path, bytes);
    } catch (const EFileError& e) {
        return e.what();
    }
    return {};
}

int EntryCount(const std::filesystem::path& folder) {
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

// A named pipe and a character device take the bytes where they are: neither
// is replaced by a file. The device is a null device of the test's own, so
// that no fault can replace the system's.
TEST(FileOutput, PipesAndDevicesAreWrittenWhereTheyAre) {
    const TTempDir dir;
    const std::string fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteFailure(fifo, "00000200\r\n"), "");
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 10);
    EXPECT_EQ(std::string(got), "00000200\r\n");
    ::close(reader);

    const std::string device = dir / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here";
    EXPECT_EQ(WriteFailure(device, "00000200\r\n"), "");
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
    EXPECT_EQ(EntryCount(dir.Path()), 2) << "a temporary file was left behind";
}

// What no output can be stays as it is.
TEST(FileOutput, SocketsAndFoldersAreRefused) {
    const TTempDir dir;
    const std::string socketPath = dir / "s";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(dir / "folder");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {socketPath, "Not a regular file (a socket)"},
        {dir / "folder", "Is a directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteFailure(c.path, "new"), "Cannot create file \"" + c.path + "\". " + c.reason)
            << c.path;
    struct stat st {};
    ASSERT_EQ(::stat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the socket was replaced";
    EXPECT_EQ(EntryCount(dir.Path()), 2) << "a temporary file was left behind";
    ::close(s);
}

// A writable file in a folder that its user may not write is written in
// place. Root may write any folder, so a root test takes another user's
// rights in a child process.
TEST(FileOutput, ReadOnlyFolderIsWrittenInPlace) {
    const TTempDir dir;
    const std::filesystem::path folder = dir.Path() / "closed";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "list.txt").string();
    dir.Write("closed/list.txt", "old old old old");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(4);
        ::_exit(WriteFailure(path, "00000200\r\n").empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was refused";
    EXPECT_EQ(ReadFileBytes(path), "00000200\r\n");
    EXPECT_EQ(EntryCount(folder), 1);
    ::chmod(folder.c_str(), 0755);
}

// Under a file size limit the write fails with the system's reason and the
// file's name instead of ending the program, and the old file stays.
TEST(FileOutput, FileSizeLimitIsAWriteError) {
    const TTempDir dir;
    const std::string path = dir.Write("list.txt", "kept");
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit lowered = old;
    lowered.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const std::string failure = WriteFailure(path, std::string(1000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(failure, "Stream write error \"" + path + "\". File too large");
    EXPECT_EQ(ReadFileBytes(path), "kept");
    EXPECT_EQ(EntryCount(dir.Path()), 1) << "a temporary file was left behind";
}

} // namespace
