#include "core/FileOutput.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

int EntryCount(const std::filesystem::path& folder) {
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

// Small pieces, pieces larger than what is held back, and both mixed reach
// the file in order.
TEST(FileOutput, PiecesOfEverySizeArriveInOrder) {
    const TTempDir dir;
    std::string expected;
    {
        TFileOutput out(dir / "list.txt");
        for (int k = 0; k < 3; ++k) {
            for (int line = 0; line < 40000; ++line) {
                const std::string piece = std::to_string(k * 40000 + line) + "\r\n";
                out.Write(piece);
                expected += piece;
            }
            const std::string large(size_t{1} << 19, static_cast<char>('a' + k));
            out.Write(large);
            expected += large;
        }
        out.Finish();
    }
    EXPECT_TRUE(ReadFileBytes(dir / "list.txt") == expected);
    EXPECT_EQ(EntryCount(dir.Path()), 1);
}

// Until Finish the old file stays: an output given up leaves it as it was,
// without a temporary beside it.
TEST(FileOutput, AnUnfinishedOutputLeavesTheOldFile) {
    const TTempDir dir;
    const std::string path = dir.Write("list.txt", "kept");
    {
        TFileOutput out(path);
        out.Write(std::string(size_t{1} << 20, 'x'));
        EXPECT_EQ(ReadFileBytes(path), "kept");
    }
    EXPECT_EQ(ReadFileBytes(path), "kept");
    EXPECT_EQ(EntryCount(dir.Path()), 1) << "a temporary file was left behind";
}

} // namespace
