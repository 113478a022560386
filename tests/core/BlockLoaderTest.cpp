/*
 * Tests LoadBlocks on temporary files: which bytes it returns for the text and pointer blocks,
 * what it puts in place of a size of 0, and how it refuses paths, offsets and sizes. The search
 * data goes in with the request and comes back with the real sizes, so the tests hand over copies
 * where a case must stay as written. Refusals are compared by their full message. The last test
 * covers the choice of the path of the sample cartridge.
 */
#include "core/BlockLoader.h"

#include "TestFiles.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

namespace {

// 256 bytes, byte k holding k, so every block shows where it was read from.
std::string CountingBytes() {
    std::string bytes(256, '\0');
    for (int k = 0; k < 256; ++k)
        bytes[static_cast<size_t>(k)] = static_cast<char>(k);
    return bytes;
}

// Builds the block expected from a CountingBytes file: Counting(250, 6) is 250 to 255, and a count
// of 0 gives an empty block.
std::vector<uint8_t> Counting(int from, int count) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < count; ++k)
        bytes.push_back(static_cast<uint8_t>(from + k));
    return bytes;
}

// The pointer size has 64 bits here, so that sizes of 2 GiB and more reach the loader uncut.
TSearchData Blocks(int64_t textOffset, int32_t textSize, int64_t ptrOffset, int64_t ptrSize) {
    TSearchData data;
    data.TextBlockOffset = textOffset;
    data.TextBlockSize = textSize;
    data.PtrBlockOffset = ptrOffset;
    data.PtrBlockSize = ptrSize;
    return data;
}

// The loader's message for `data` on `path`, or the empty text when it loads.
std::string LoadFailure(const std::string& path, TSearchData data) {
    // `data` is a copy, so the sizes filled in by the loader do not reach the caller. A load that
    // succeeds returns the empty text, which equals none of the expected messages and so fails the
    // case.
    try {
        LoadBlocks(path, data);
    } catch (const EVorlixError& e) {
        return e.what();
    }
    return {};
}

TEST(BlockLoader, ReadsExactlyTheBlocksAndFillsInZeroSizes) {
    const TTempDir dir;
    const std::string path = dir.Write("file.bin", CountingBytes());
    // A size of 0 means the rest of the file: from 200 it is 256 - 200 = 56 bytes. Offset 256 is
    // the end of the file and still allowed; it gives an empty block.
    const struct {
        TSearchData data;
        int32_t textSize;
        int64_t ptrSize;
    } cases[] = {
        {Blocks(16, 8, 100, 4), 8, 4},    {Blocks(0, 0, 0, 0), 256, 256},
        {Blocks(200, 0, 250, 0), 56, 6},  {Blocks(256, 0, 256, 0), 0, 0},
        {Blocks(256, 0, 0, 256), 0, 256}, {Blocks(255, 1, 0, 1), 1, 1},
    };
    for (const auto& c : cases) {
        // The loader writes the sizes into its argument, and the case is const.
        TSearchData data = c.data;
        const TLoadedBlocks blocks = LoadBlocks(path, data);
        const std::string which = "text at " + std::to_string(c.data.TextBlockOffset) +
                                  ", pointers at " + std::to_string(c.data.PtrBlockOffset);
        EXPECT_EQ(data.TextBlockSize, c.textSize) << which;
        EXPECT_EQ(data.PtrBlockSize, c.ptrSize) << which;
        EXPECT_EQ(blocks.Text, Counting(static_cast<int>(c.data.TextBlockOffset), c.textSize))
            << which;
        EXPECT_EQ(blocks.Ptr,
                  Counting(static_cast<int>(c.data.PtrBlockOffset), static_cast<int>(c.ptrSize)))
            << which;
    }
}

TEST(BlockLoader, ExpectedFailureForWhatCannotBeOpened) {
    const TTempDir dir;
    // The message is the same for each path; only Reason() tells the cases apart.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"", "The File row is empty"},
        {dir / "missing.gba", SystemText::MissingFile()},
        {dir.Path().string(), SystemText::FolderRead()},
        {dir / "missing/file.gba", SystemText::MissingFolder()},
#ifdef _WIN32
        {"NUL", "Not a regular file"},
#endif
    };
#ifndef _WIN32
    // Counted before and after the loop, so that a failed open that leaves a descriptor behind is
    // noticed.
    const int descriptors = OpenDescriptorCount();
#endif
    for (const auto& c : cases) {
        TSearchData data = Blocks(0, 0, 0, 0);
        try {
            LoadBlocks(c.path, data);
            // Unlike FAIL, this does not return, so the other paths and the descriptor count are
            // still checked.
            ADD_FAILURE() << c.path << " was opened";
        } catch (const EFileOpenError& e) {
            EXPECT_STREQ(e.what(), "Cannot open file!") << c.path;
            EXPECT_EQ(e.Path(), c.path);
            EXPECT_EQ(e.Reason(), c.reason) << c.path;
        }
    }
#ifndef _WIN32
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
#endif
}

TEST(BlockLoader, RefusesBlocksOutsideTheFile) {
    const TTempDir dir;
    const std::string path = dir.Write("file.bin", CountingBytes());
    // 250 + 7 and 200 + 57 both end at 257, one byte past the file. 0x7FFFFFFF is still a valid
    // size and fails only at the end of the file, while 2^31 is refused as a size. Cut to 32 bits,
    // 2^32 would be 0 and mean the rest of the file, and $100000100 would be $100, an offset that
    // is allowed.
    const struct {
        TSearchData data;
        const char* message;
    } cases[] = {
        {Blocks(250, 7, 0, 4), "Read beyond end of file"},
        {Blocks(0, 4, 200, 57), "Read beyond end of file"},
        {Blocks(0, 257, 0, 4), "Read beyond end of file"},
        {Blocks(0, 4, 0, 0x7FFFFFFF), "Read beyond end of file"},
        {Blocks(-1, 4, 0, 4), "TextBlockOffset must be 0 or more, not -1."},
        {Blocks(0, 4, INT64_MIN, 4), "PtrBlockOffset must be 0 or more, not -9223372036854775808."},
        {Blocks(0, -1, 0, 4), "TextBlockSize must be 0 or more, not -1."},
        {Blocks(0, 4, 0, -16), "PtrBlockSize must be 0 or more, not -16."},
        {Blocks(257, 0, 0, 4),
         "TextBlockOffset $101 lies past the end of the file, which has $100 bytes."},
        {Blocks(0, 4, 0x100000100, 4),
         "PtrBlockOffset $100000100 lies past the end of the file, which has $100 bytes."},
        {Blocks(0, 4, 0, int64_t{1} << 31),
         "PtrBlockSize must be below 2 GiB (2147483648 bytes), not 2147483648."},
        {Blocks(0, 4, 0, int64_t{1} << 32),
         "PtrBlockSize must be below 2 GiB (2147483648 bytes), not 4294967296."},
    };
#ifndef _WIN32
    // Here the file does open before a block is refused, so this count shows that it is closed
    // again on the error path.
    const int descriptors = OpenDescriptorCount();
#endif
    for (const auto& c : cases)
        EXPECT_EQ(LoadFailure(path, c.data), c.message)
            << "text " << c.data.TextBlockOffset << "+" << c.data.TextBlockSize << ", pointers "
            << c.data.PtrBlockOffset << "+" << c.data.PtrBlockSize;
#ifndef _WIN32
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
#endif
}

// A sparse file of more than 4 GiB: blocks beyond 2^32 are read from their
// real place, and a rest of the file of 2 GiB or more is refused.
TEST(BlockLoader, LargeFilesUse64BitPositions) {
    const TTempDir dir;
    const std::string path = dir / "large.bin";
    // The low 32 bits of this offset are 16, where the file holds "lo". A position cut to 32 bits
    // would therefore read the wrong letters, not fail.
    const int64_t far = (int64_t{1} << 32) + 16;
    {
        // The inner scope closes the stream, so that all bytes are written before the size is
        // checked and the file is loaded.
        std::ofstream out(path, std::ios::binary);
        out.seekp(far);
        out.write("HI\0", 3);
        out.seekp(16);
        out.write("lo", 2);
    }
    // The messages below contain sizes worked out from this one, 4294967315 bytes.
    ASSERT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(far + 3));

    TSearchData data = Blocks(far, 0, 16, 2);
    const TLoadedBlocks blocks = LoadBlocks(path, data);
    EXPECT_EQ(data.TextBlockSize, 3);
    EXPECT_EQ(blocks.Text, (std::vector<uint8_t>{'H', 'I', 0}));
    EXPECT_EQ(blocks.Ptr, (std::vector<uint8_t>{'l', 'o'}));

    // In 32 bits this rest would be 19 bytes and look like a small block, so the limit must be
    // checked on the 64-bit size.
    EXPECT_EQ(LoadFailure(path, Blocks(0, 0, 0, 4)),
              "TextBlockSize 0 stands for the rest of the file, 4294967315 bytes here, but a "
              "block must be smaller than 2 GiB (2147483648 bytes).");
    // The text block is valid here, so the message must come from the pointer block: 4294967315 -
    // 16 bytes.
    EXPECT_EQ(LoadFailure(path, Blocks(far, 3, 16, 0)),
              "PtrBlockSize 0 stands for the rest of the file, 4294967299 bytes here, but a block "
              "must be smaller than 2 GiB (2147483648 bytes).");
}

TEST(BlockLoader, SampleCartridgePathPrefersTheSharedFolder) {
    const TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "bin");
    const std::filesystem::path bin = dir.Path() / "bin";
    // The path as the system writes it: with backslashes on Windows.
    const std::string shared = (dir.Path() / "share/vorlix/sample.gba").make_preferred().string();
    const std::string beside = (bin / "sample.gba").make_preferred().string();

    // The shared path is also the answer when there is no file at all, so a returned path does not
    // prove that the file exists.
    EXPECT_EQ(SampleCartridgePath(bin), shared) << "neither exists";
    dir.Write("bin/sample.gba", "x");
    EXPECT_EQ(SampleCartridgePath(bin), beside);
    std::filesystem::create_directories(dir.Path() / "share/vorlix");
    // The file beside the program is still there, so this checks which one wins when both exist.
    dir.Write("share/vorlix/sample.gba", "x");
    EXPECT_EQ(SampleCartridgePath(bin), shared);
}

} // namespace
