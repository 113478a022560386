// What only POSIX systems have: named pipes, devices, permission bits, links
// any user may make.

#include "TestFiles.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
