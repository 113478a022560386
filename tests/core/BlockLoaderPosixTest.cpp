// What only POSIX systems have: named pipes, devices, file permissions.

#include "TestFiles.h"
#include "core/BlockLoader.h"
#include "core/Errors.h"
#include "engine/TextWalk.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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

// A file that becomes shorter while its pointer block is searched: the
// search does not crash, it stops before its next string start with what it
// found so far, and the blocks say that the file was truncated.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace TruncatedSearch {

std::string Path;
int Calls = 0;
off_t TruncateTo = 0;

void TruncateAtFirstCall(int32_t) {
    if (++Calls == 1) {
        ASSERT_EQ(::truncate(Path.c_str(), TruncateTo), 0);
    }
}

} // namespace TruncatedSearch

TEST(BlockLoader, FileTruncatedDuringTheSearch) {
    const TTempDir dir;
    const std::string path = dir / "shrinking.bin";
    // Two strings, "AB" at 0 and "CD" at 3, and 64 KiB of 4-byte pointers
    // to them, one in every 16 bytes, after a page of text.
    std::vector<uint8_t> bytes(4096 + (64 << 10), 0xEE);
    std::memcpy(bytes.data(), "AB\0CD\0", 6);
    for (size_t at = 4096; at + 4 <= bytes.size(); at += 16)
        std::memset(bytes.data() + at, (at / 16) % 2 == 0 ? 0 : 3, 1),
            std::memset(bytes.data() + at + 1, 0, 3);
    WriteFileBytes(path, bytes);

    TSearchData data;
    data.TextBlockSize = 6;
    data.PtrBlockOffset = 4096;
    data.TextMultiply = 1;
    data.StopData = {0};
    data.PtrSize = 4;
    data.PtrStep = 4;

    // What the search finds for its first string start on the whole file.
    std::vector<std::string> firstStart;
    {
        TSearchData whole = data;
        whole.TextBlock = bytes.data();
        whole.PtrBlock = bytes.data() + 4096;
        whole.PtrBlockSize = static_cast<int64_t>(bytes.size() - 4096);
        TResultLineSink sink(firstStart, "");
        // A stop asked for during the report of a string start lets it be searched.
        TRunControl run;
        run.SetProgress([&run](int64_t, int64_t) { run.RequestStop(); });
        WalkText(whole, sink, run, TSearchBatchLimits{1, 1, TScanPath::Best});
        ASSERT_EQ(firstStart.size(), (64u << 10) / 32);
    }

    const off_t whole = static_cast<off_t>(bytes.size());
    const struct {
        const char* name;
        off_t truncateTo;
        bool beforeTheSearch; // else at the first string start
        bool readFaults;      // a read past the new end faults: it lies on a page of its own
    } cases[] = {
        {"truncated after loading", 8192, true, true},
        {"truncated at the first string start", 8192, false, true},
        {"emptied at the first string start", 0, false, true},
        // The last pointer goes, and its page stays readable.
        {"shortened by 16 bytes after loading", whole - 16, true, false},
        {"shortened by 16 bytes at the first string start", whole - 16, false, false},
    };
    for (const auto& c : cases) {
        WriteFileBytes(path, bytes);
        TSearchData run = data;
        TLoadedBlocks blocks = LoadBlocks(path, run);
        ASSERT_FALSE(blocks.Ptr.Truncated()) << c.name;
        ASSERT_EQ(blocks.Ptr.Mapped(), sizeof(void*) == 8) << c.name;
        run.TextBlock = blocks.Text.data();
        run.PtrBlock = blocks.Ptr.data();
        TruncatedSearch::Path = path;
        TruncatedSearch::TruncateTo = c.truncateTo;
        TruncatedSearch::Calls = c.beforeTheSearch ? 1 : 0;
        if (c.beforeTheSearch) {
            ASSERT_EQ(::truncate(path.c_str(), c.truncateTo), 0);
        }
        std::vector<std::string> lines;
        // One string start per pass over the block, so that the second pass
        // reads the file after it shrank.
        TResultLineSink sink(lines, "");
        TRunControl control([](int64_t done, int64_t) {
            TruncatedSearch::TruncateAtFirstCall(static_cast<int32_t>(done));
        });
        {
            const TShrinkWatch watch(blocks.Ptr, control);
            WalkText(run, sink, control, TSearchBatchLimits{1, 1, TScanPath::Best});
        }
        if (blocks.Ptr.Mapped()) {
            EXPECT_TRUE(blocks.Ptr.Truncated()) << c.name;
            EXPECT_EQ(control.StopRequested(), c.readFaults) << c.name;
            EXPECT_EQ(control.End(), TRunEnd::FileShrunk) << c.name;
            EXPECT_EQ(lines, c.beforeTheSearch ? std::vector<std::string>{} : firstStart) << c.name;
        } else {
            // A copy (32-bit systems) does not see the file shrink.
            EXPECT_FALSE(blocks.Ptr.Truncated()) << c.name;
            EXPECT_FALSE(control.StopRequested()) << c.name;
            EXPECT_EQ(control.End(), TRunEnd::Finished) << c.name;
            EXPECT_EQ(lines.size(), (64u << 10) / 16) << c.name;
        }
    }
    EXPECT_STREQ(kFileTruncatedText, "The file became shorter during the search; the search "
                                     "stopped, and what it found before is kept");
}

// Bus errors that are not reads of a view still end the program.
TEST(BlockLoaderDeathTest, OtherBusErrorsStillEndTheProgram) {
    const TTempDir dir;
    const std::string path = dir / "any.bin";
    WriteFileBytes(path, std::vector<uint8_t>(100, 1));
    TSearchData data;
    const TLoadedBlocks blocks = LoadBlocks(path, data); // the guard is in place
    EXPECT_DEATH(::raise(SIGBUS), "");
}

} // namespace
