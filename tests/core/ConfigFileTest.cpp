/*
 * Runs tables of cases through the splitting, formatting, loading and saving of configuration
 * text, the disk cases against real files in a temporary folder. Bytes become lines through
 * SplitTextLines or ReadConfigFile, and LoadConfigLines turns the lines into rows;
 * FormatConfigText and SaveConfigFile go the other way. LoadConfigFile returns the rows together
 * with their paths, and both must go into the save for relative paths to be written again.
 * Failures are compared by their whole message, and the tests of failing reads and writes also
 * look for descriptors left open. No test depends on what another one left behind.
 */
#include "core/ConfigFile.h"

#include "TestFiles.h"
#include "core/Errors.h"
#include "core/Platform.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The error message of `action`, or the empty text when it does not throw.
template <typename E, typename F>
std::string FailureOf(F&& action) {
    // Only E is caught: an exception of another type passes through and fails the test that
    // called. E has to be named by the caller, while F is deduced from the lambda.
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    return {};
}

// CR LF is one line end, but LF CR is two, so "a\n\rb" has an empty line in the middle. An end
// after the last line adds no further line, and blanks and tabs stay. A NUL ends the whole text:
// "a\0b\nc" gives just "a", and a text that starts with NUL gives no lines.
TEST(ConfigFile, SplitTextLines) {
    const struct {
        // Texts holding a NUL need the s suffix, since a plain literal would be cut at the NUL.
        // One literal is split after its \0 because \0 followed by 6 would be read as a single
        // octal escape.
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\n", {"a"}},
        {"a\r", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\r", {"a", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"\r\n\r\n\r\n", {"", "", ""}},
        {" a = b \t\r\n", {" a = b \t"}},
        {"a\0b\nc"s, {"a"}},
        {"\0a\nb"s, {}},
        {"1\n2\n3\n4\n5\n\0"
         "6\n7\n"s,
         {"1", "2", "3", "4", "5"}},
        {"\xFF\xFE\x01\n", {"\xFF\xFE\x01"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Line ends and NULs are spelled out, as they could not be told apart in the message of a
        // failed case.
        for (const char ch : c.bytes)
            shown += ch == '\r'   ? "\\r"
                     : ch == '\n' ? "\\n"
                     : ch == '\0' ? "\\0"
                                  : std::string(1, ch);
        EXPECT_EQ(SplitTextLines(c.bytes), c.lines) << '"' << shown << '"';
    }
}

// The last row gets its CR LF too, an empty row becomes an empty line, and no rows at all give an
// empty text, not a lone line end.
TEST(ConfigFile, FormatConfigTextEndsEveryLineWithCrLf) {
    EXPECT_EQ(FormatConfigText(TParamRows()), "");
    EXPECT_EQ(FormatConfigText(TParamRows(Lines{"File=a", "", "x"})), "File=a\r\n\r\nx\r\n");
}

// The last dot of the file name decides: "a.b.txt" becomes "a.b.cfg". A dot in a folder's name
// does not count, after either kind of slash, so "my.data\\set" is only added to. A name that
// starts with its one dot is all extension: ".hidden" becomes ".cfg".
TEST(ConfigFile, WithCfgExtension) {
    const struct {
        const char* path;
        const char* withCfg;
    } cases[] = {
        {"C:\\data\\set", "C:\\data\\set.cfg"},
        {"C:\\data\\set.txt", "C:\\data\\set.cfg"},
        {"C:\\data\\set.CFG", "C:\\data\\set.cfg"},
        {"C:\\data\\a.b.txt", "C:\\data\\a.b.cfg"},
        {"C:\\my.data\\set", "C:\\my.data\\set.cfg"},
        {"/home/me/my.data/set", "/home/me/my.data/set.cfg"},
        {"/home/me/set.cfg", "/home/me/set.cfg"},
        {"a.b.txt", "a.b.cfg"},
        {"C:set", "C:set.cfg"},
        {"C:.", "C:.cfg"},
        {"set.", "set.cfg"},
        {"", ".cfg"},
        {"/home/me/.hidden", "/home/me/.cfg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithCfgExtension(c.path), c.withCfg) << c.path;
}

TEST(ConfigFile, SavedAndLoadedAgainGivesTheSameRows) {
    const TTempDir dir;
    // The second set holds what a careless reader would lose: blanks around a value, an empty
    // value, a value with its own "=" (PtrStep must come back as "A=B", so the split is at the
    // first one), and rows after the twelfth, one of them without "=".
    const Lines variants[] = {
        InitialParamRows("/data/\xE9t\xE9.gba").Lines(),
        {"File=x", "TextBlockOffset=", "TextBlockSize=0", "TextMultiply= 4 ", "StopData=0D0A",
         "PtrBlockOffset=$10", "PtrBlockSize=0", "PtrSize=2", "PtrReference=-1", "PtrStep=A=B",
         "PtrInterval=", "Motorola=TRUE", "Extra=1", "Thirteenth"},
    };
    for (const Lines& lines : variants) {
        const std::string path = dir / "set.cfg";
        SaveConfigFile(path, TParamRows(lines));
        EXPECT_EQ(ReadFileBytes(path), FormatConfigText(TParamRows(lines)));
        // Starts without rows, so whatever the comparison below finds came from the file.
        TParamRows loaded;
        LoadConfigLines(loaded, ReadConfigFile(path));
        EXPECT_EQ(loaded.Lines(), lines);
    }
}

// The twelve rows of a configuration naming `file`, then a table row naming
// the table beside it.
Lines RowsNaming(const std::string& file) {
    Lines lines = InitialParamRows(file).Lines();
    lines.push_back("AddressMap=Linear");
    // An empty name keeps the table row empty too. With ".tbl" added it would be a relative path
    // and be opened from the configuration's folder.
    lines.push_back("TableFile=" + (file.empty() ? file : file + ".tbl"));
    return lines;
}

// A relative path is read from the configuration's folder and written from
// the saved file's folder; an absolute one, an empty one and one changed
// after loading are written as they stand.
TEST(ConfigFile, RelativePathsOpenFromTheFileThatNamesThem) {
    const TTempDir dir;
    // A path as the system writes it: on Windows with backslashes only.
    const auto system = [](const std::string& path) {
        return Platform::PathText(Platform::PathOf(path).make_preferred());
    };
    const auto in = [&](const char* name) { return system(dir / name); };
    const struct {
        std::string name;    // the path rows' text in the loaded file
        const char* from;    // the loaded file's folder in `dir`
        const char* into;    // the saved file's folder in `dir`
        // Loading puts the folder before the row's text and does not tidy the result:
        // "../game.gba" from sub becomes "sub/../game.gba", dots included.
        std::string opened;  // the rows' text after loading
        // Saving does tidy: "./game.gba" loaded from sub and saved there comes out as "game.gba",
        // and "game.gba" loaded from sub and saved into other as "../sub/game.gba".
        std::string saved;   // the rows' text in the saved file
        std::string changed; // if not empty, the rows' text set after loading
    } cases[] = {
        {"game.gba", "sub", "sub", in("sub/game.gba"), "game.gba", ""},
        {"game.gba", "sub", "other", in("sub/game.gba"), system("../sub/game.gba"), ""},
        {"game.gba", "sub", ".", in("sub/game.gba"), system("sub/game.gba"), ""},
        {"data/game.gba", "sub", "sub/deeper", in("sub/data/game.gba"), system("../data/game.gba"),
         ""},
        {"../game.gba", "sub", "other", in("sub/../game.gba"), system("../game.gba"), ""},
        {"./game.gba", "sub", "sub", in("sub/./game.gba"), "game.gba", ""},
        {in("abs.gba"), "sub", "other", in("abs.gba"), in("abs.gba"), ""},
        // Absolute here; on Windows on the working folder's drive, which is
        // no folder of the configuration's: as written, either way.
        {"/rooted.gba", "sub", "other", "/rooted.gba", "/rooted.gba", ""},
        {"", "sub", "other", "", "", ""},
        {"game.gba", "sub", "other", in("sub/game.gba"), "typed.gba", "typed.gba"},
        {"game.gba", "sub", "other", in("sub/game.gba"), in("x.gba"), in("x.gba")},
    };
    for (const auto& c : cases) {
        const std::string trace = c.name + " from " + c.from + " into " + c.into;
        std::filesystem::create_directories(dir.Path() / c.from);
        std::filesystem::create_directories(dir.Path() / c.into);
        const std::string loaded = dir / (std::string(c.from) + "/set.cfg");
        // Saved without paths, the rows reach the file as they stand, so the load below meets the
        // text of c.name itself.
        SaveConfigFile(loaded, TParamRows(RowsNaming(c.name)));

        TConfigRows config = LoadConfigFile(loaded);
        EXPECT_EQ(config.Rows.Lines(), RowsNaming(c.opened)) << trace;
        if (!c.changed.empty()) {
            // config.Paths still describes the loaded text. The save has to notice that the row
            // now differs and write the new text unchanged, even for an absolute path inside the
            // same folder.
            config.Rows.SetValue("File", c.changed);
            config.Rows.SetValue("TableFile", c.changed + ".tbl");
        }
        const std::string saved = dir / (std::string(c.into) + "/out.cfg");
        SaveConfigFile(saved, config.Rows, config.Paths);
        // The bytes are split directly because LoadConfigFile would turn the relative paths into
        // full ones again and hide what was written.
        EXPECT_EQ(SplitTextLines(ReadFileBytes(saved)), RowsNaming(c.saved)) << trace;
    }
}

// Loading is not all or nothing: the old rows are gone and those read before the failure stay. The
// index in the message is the first missing row, counted from 0, so eleven lines fail at 11. An
// empty file still gives an empty first row and fails at 1. Keys come from the position, which is
// why "Motorola=True" on the first line loads as "File=True".
TEST(ConfigFile, ShortFilesFailAtTheFirstMissingRow) {
    const TTempDir dir;
    const struct {
        std::string bytes;
        const char* failure;
        Lines rows;
    } cases[] = {
        {"", "List index out of bounds (1)", {"File="}},
        {"a\r\nb\r\nc\r\nd\r\ne\r\n\0"
         "f\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\n"s,
         "List index out of bounds (5)",
         {"File=a", "TextBlockOffset=b", "TextBlockSize=c", "TextMultiply=d", "StopData=e"}},
        {"Motorola=True\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11",
         "List index out of bounds (11)",
         {"File=True", "TextBlockOffset=2", "TextBlockSize=3", "TextMultiply=4", "StopData=5",
          "PtrBlockOffset=6", "PtrBlockSize=7", "PtrSize=8", "PtrReference=9", "PtrStep=10",
          "PtrInterval=11"}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write("short.cfg", c.bytes);
        TParamRows rows = InitialParamRows("old");
        EXPECT_EQ(FailureOf<EListError>([&] { LoadConfigLines(rows, ReadConfigFile(path)); }),
                  c.failure);
        EXPECT_EQ(rows.Lines(), c.rows) << c.failure;
    }
}

TEST(ConfigFile, ReadFailuresNameTheFileAndTheReason) {
    const TTempDir dir;
    const std::string huge = dir / "huge.cfg";
    std::ofstream(huge).put('x');
    // 17 * 1024 * 1024 is 17825792 bytes, 1 MiB above the limit of 16777216. The stream above is a
    // temporary and already closed, so the file can be resized here.
    std::filesystem::resize_file(huge, 17 * 1024 * 1024);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir / "missing.cfg",
         "Cannot open file \"" + (dir / "missing.cfg") + "\". " + SystemText::MissingFile()},
        {dir.Path().string(),
         "Cannot open file \"" + dir.Path().string() + "\". " + SystemText::FolderRead()},
        {huge, "Cannot open file \"" + huge +
                   "\". The file has 17825792 bytes; a configuration file has at most 16777216."},
#ifdef _WIN32
        {"NUL", "Cannot open file \"NUL\". Not a regular file"},
#endif
    };
#ifndef _WIN32
    // Counted before the failing reads and again after them: a read that throws must still close
    // whatever it opened.
    const int descriptors = OpenDescriptorCount();
#endif
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf<EFileError>([&] { ReadConfigFile(c.path); }), c.message);
#ifndef _WIN32
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
#endif
}

TEST(ConfigFile, WriteReplacesTheFile) {
    const TTempDir dir;
    // The old text has 15 bytes and the new one 10, so a write over the old bytes without cutting
    // the file would leave a tail.
    const std::string path = dir.Write("list.txt", "old old old old");
    WriteTextFile(path, "00000200\r\n");
    EXPECT_EQ(ReadFileBytes(path), "00000200\r\n");
    WriteTextFile(dir / "empty.txt", "");
    EXPECT_TRUE(std::filesystem::exists(dir / "empty.txt"));
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.txt"), 0u);
}

TEST(ConfigFile, FailedWritesLeaveTheOldFileAndNoTemporary) {
    const TTempDir dir;
    const std::string readOnly = dir.Write("ro.cfg", "kept");
    MakeReadOnly(readOnly);
    std::filesystem::create_directory(dir / "folder.cfg");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {readOnly, "Cannot create file \"" + readOnly + "\". " + SystemText::ReadOnly()},
        {dir / "folder.cfg",
         "Cannot create file \"" + (dir / "folder.cfg") + "\". " + SystemText::FolderReplaced()},
        {dir / "no/such/folder/x.cfg", "Cannot create file \"" + (dir / "no/such/folder/x.cfg") +
                                           "\". " + SystemText::MissingFolder()},
    };
#ifndef _WIN32
    const int descriptors = OpenDescriptorCount();
#endif
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf<EFileError>([&] { WriteTextFile(c.path, "new"); }), c.message);
#ifndef _WIN32
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
#endif
    EXPECT_EQ(ReadFileBytes(readOnly), "kept");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    // The two entries are ro.cfg and folder.cfg. A third would be a temporary, or the folder "no",
    // which a failed write must not create either.
    EXPECT_EQ(entries, 2) << "a temporary file was left behind";
}

} // namespace
