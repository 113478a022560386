// File names outside the ANSI code page: paths are UTF-8 inside, and on
// Windows they must reach the system as the characters they spell.

#include "core/Platform.h"

#include "TestFiles.h"
#include "core/BlockLoader.h"
#include "core/ConfigFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// std::filesystem reads char8_t text as UTF-8 on every system: the names as
// the system holds them, independent of the code under test.
std::filesystem::path Utf8Name(std::u8string_view name) {
    return std::filesystem::path(name);
}

std::string Bytes(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

const std::u8string_view kNames[] = {
    u8"\u041F\u0440\u043E\u0431\u0430.cfg",                // Cyrillic
    u8"\u65E5\u672C\u8A9E \u30C6\u30B9\u30C8.cfg",         // CJK
    u8"\u00E9t\u00E9 \u20AC \u041F \U0001F600 \u0101.cfg", // mixed, beyond the BMP too
};

TEST(Platform, PathsConvertBothWays) {
    for (const std::u8string_view name : kNames) {
        const std::string text = Bytes(name);
        EXPECT_EQ(Platform::PathOf(text), Utf8Name(name)) << text;
        EXPECT_EQ(Platform::PathText(Utf8Name(name)), text) << text;
    }
}

TEST(Platform, NamesOutsideTheAnsiCodePageAreWrittenAndRead) {
    const TTempDir dir;
    const std::string folder = Platform::PathText(dir.Path());
    for (const std::u8string_view name : kNames) {
        const std::string path = folder + "/" + Bytes(name);
        WriteTextFile(path, "File=x\r\n");
        // The file has the name that was asked for, as the system spells it.
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() / Utf8Name(name))) << path;
        EXPECT_EQ(ReadConfigFile(path), std::vector<std::string>{"File=x"}) << path;
        WriteTextFile(path, "File=y\r\n"); // replaced in place
        EXPECT_EQ(ReadConfigFile(path), std::vector<std::string>{"File=y"}) << path;
    }
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, static_cast<int>(std::size(kNames))) << "temporary files were left";
}

TEST(Platform, BlocksLoadFromNamesOutsideTheAnsiCodePage) {
    const TTempDir dir;
    for (const std::u8string_view name : kNames) {
        const std::filesystem::path file = dir.Path() / Utf8Name(name);
        std::ofstream(file, std::ios::binary).write("text\0ptrs", 9);
        TSearchData data;
        data.TextBlockSize = 5;
        data.PtrBlockOffset = 5;
        const TLoadedBlocks blocks = LoadBlocks(Platform::PathText(file), data);
        EXPECT_EQ(std::string(blocks.Ptr.begin(), blocks.Ptr.end()), "ptrs") << Bytes(name);
    }
}

} // namespace
