// What only POSIX systems have: named pipes, devices, file permissions.

#include "TestFiles.h"
#include "core/BlockLoader.h"
#include "core/Errors.h"

#include <fcntl.h>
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

// A file of more than 2 GiB, sparse so that it takes no room on the disk,
// opens, has its size, and gives the blocks it holds past 2 GiB: on 32-bit
// systems too, where this needs a 64-bit off_t.
TEST(BlockLoader, FilesOf2GiBAndMoreOpen) {
    ASSERT_EQ(sizeof(off_t), 8u) << "off_t counts only to 2 GiB";
    const TTempDir dir;
    const std::string path = dir / "big.bin";
    const int64_t mark = (int64_t{1} << 31) + 4096;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool written = ::pwrite(fd, "TEXT\0PTRS", 9, static_cast<off_t>(mark)) == 9;
    ::close(fd);
    ASSERT_TRUE(written);

    TSearchData data;
    data.TextBlockOffset = mark;
    data.TextBlockSize = 5;
    data.PtrBlockOffset = mark + 5;
    data.PtrBlockSize = 0; // the rest of the file
    const TLoadedBlocks blocks = LoadBlocks(path, data);
    EXPECT_EQ(std::string(blocks.Text.begin(), blocks.Text.end()), std::string("TEXT\0", 5));
    EXPECT_EQ(std::string(blocks.Ptr.begin(), blocks.Ptr.end()), "PTRS");
    EXPECT_EQ(data.PtrBlockSize, 4);

    // The whole file as a block is refused for its size, which is the true one.
    TSearchData whole;
    try {
        LoadBlocks(path, whole);
        ADD_FAILURE() << "a text block of " << mark + 9 << " bytes was loaded";
    } catch (const ELoadError& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(mark + 9) + " bytes here"),
                  std::string::npos)
            << e.what();
    }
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
