// What only POSIX systems have: named pipes, devices, permission bits, links
// any user may make.

#include "TestFiles.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/syscall.h>

// The umask belongs to the whole process, and the window has threads of
// Qt's that create files: the save must never change it, not even for a
// moment. This program's own umask() counts the calls that the code under
// test makes; the tests set the mask through the system call itself.
namespace {
std::atomic<int> UmaskCalls{0};
mode_t SetUmask(mode_t mask) {
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}
} // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
    ++UmaskCalls;
    return SetUmask(mask);
}
#endif

namespace {

std::string ReadFailure(const std::string& path) {
    try {
        ReadConfigFile(path);
    } catch (const EFileError& e) {
        return e.what();
    }
    return {};
}

TEST(ConfigFile, ReadRefusesPipesAndDevices) {
    const TTempDir dir;
    const std::string fifo = dir / "pipe.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fifo, "Cannot open file \"" + fifo + "\". Not a regular file (a named pipe)"},
        {"/dev/null", "Cannot open file \"/dev/null\". Not a regular file (a device)"},
    };
    const int descriptors = OpenDescriptorCount();
    for (const auto& c : cases)
        EXPECT_EQ(ReadFailure(c.path), c.message);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

#ifdef __linux__
TEST(ConfigFile, WriteGivesModesWithoutTouchingTheUmask) {
    const TTempDir dir;
    const mode_t before = SetUmask(022);
    const struct {
        mode_t umask;
        mode_t existing; // 0: the file is new
        mode_t expected;
    } cases[] = {
        {022, 0, 0644},    {077, 0, 0600},    {0, 0, 0666},      {027, 0, 0640},
        {077, 0640, 0640}, {022, 0600, 0600}, {077, 0666, 0666}, {0, 0604, 0604},
    };
    UmaskCalls = 0;
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir / ("list" + std::to_string(n++) + ".txt");
        if (c.existing != 0) {
            dir.Write(path.substr(path.rfind('/') + 1), "old");
            ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
        }
        SetUmask(c.umask);
        WriteTextFile(path, "00000200\r\n");
        const mode_t after = SetUmask(022);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected)
            << std::oct << "umask " << c.umask << ", existing mode " << c.existing;
        EXPECT_EQ(after, c.umask) << "the save changed the umask";
        EXPECT_EQ(ReadFileBytes(path), "00000200\r\n");
    }
    EXPECT_EQ(UmaskCalls, 0) << "the save called umask()";
    SetUmask(before);
}
#endif

TEST(ConfigFile, WriteKeepsThePermissionsAndFollowsLinks) {
    const TTempDir dir;
    const std::string path = dir.Write("list.txt", "old old old old");
    ::chmod(path.c_str(), 0640);
    WriteTextFile(path, "00000200\r\n");
    EXPECT_EQ(ReadFileBytes(path), "00000200\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a link the file it names is replaced; the link stays a link.
    const std::string link = dir / "link.txt";
    std::filesystem::create_symlink(path, link);
    WriteTextFile(link, "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(path), "new");
}

// Written from a linked folder, a path climbs out of the link's target, not
// out of the folder the link lies in: it must open from there all the same.
TEST(ConfigFile, PathsWrittenFromLinkedFoldersOpen) {
    const TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "real/inner");
    std::filesystem::create_directories(dir.Path() / "roms");
    std::filesystem::create_directory_symlink(dir.Path() / "real/inner", dir.Path() / "link");
    std::filesystem::create_directory_symlink(dir.Path() / "roms", dir.Path() / "real/roms");
    const std::string targets[] = {dir.Write("game.gba", "x"), dir.Write("roms/b.gba", "y"),
                                   dir / "real/roms/b.gba", dir / "link/c.gba"};
    const std::string folders[] = {dir / "link", dir / "real/inner", dir / "link/sub"};
    std::filesystem::create_directories(dir.Path() / "link/sub");
    dir.Write("link/c.gba", "z");
    for (const std::string& target : targets)
        for (const std::string& folder : folders) {
            const std::string written = PathFromFolder(target, folder);
            EXPECT_TRUE(std::filesystem::path(written).is_relative()) << written;
            std::error_code ec;
            EXPECT_TRUE(
                std::filesystem::equivalent(std::filesystem::path(folder) / written, target, ec))
                << target << " from " << folder << ": " << written;
        }
}

} // namespace
