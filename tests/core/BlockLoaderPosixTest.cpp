// What only POSIX systems have: named pipes, devices, file permissions.

#include "TestFiles.h"
#include "core/BlockLoader.h"
#include "core/Errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(BlockLoader, PipesAndDevicesAreTheExpectedFailure) {
    const TTempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "Not a regular file (a named pipe)"},
        {"/dev/zero", "Not a regular file (a device)"},
    };
    const int descriptors = OpenDescriptorCount();
    for (const auto& c : cases) {
        TSearchData data; // offsets and sizes 0: the whole file
        try {
            LoadBlocks(c.path, data);
            ADD_FAILURE() << c.path << " was opened";
        } catch (const EFileOpenError& e) {
            EXPECT_STREQ(e.what(), "Cannot open file!") << c.path;
            EXPECT_EQ(e.Path(), c.path);
            EXPECT_EQ(e.Reason(), c.reason) << c.path;
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(BlockLoader, UnreadableFileIsTheExpectedFailure) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file whatever its permissions";
    const TTempDir dir;
    const std::string path = dir.Write("secret.gba", "abc");
    ::chmod(path.c_str(), 0);
    TSearchData data; // offsets and sizes 0: the whole file
    EXPECT_THROW(LoadBlocks(path, data), EFileOpenError);
}

} // namespace
