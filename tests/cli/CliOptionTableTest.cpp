/*
 * Holds the option parser, the --help text and the manual page's options to one table,
 * CliOptionRows. The tests walk its rows, split each row's names, and either parse them or look
 * for them in the generated texts, calling the functions directly without running the program. A
 * new row that takes a value also needs an entry in kSampleValues, or its test stops. The last
 * test puts the options into the real page from the source tree and tries small pages for the
 * marker's rules.
 */
#include "cli/CliOptions.h"
#include "tests/core/TestFiles.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// A value each option takes, by its last name.
const std::map<std::string, std::string> kSampleValues = {
    {"--set", "PtrSize=2"}, {"--output", "out.txt"}, {"--not-found", "none"},
    {"--format", "json"},   {"--table", "game.tbl"}, {"--find-text", "Dragon"},
    {"--min-run", "4"},
};

// Splits at commas and trims nothing, so "-o,--output" gives "-o" and "--output", while a space
// after the comma would become part of the name.
std::vector<std::string> NamesOf(const TCliOptionRow& row) {
    std::vector<std::string> names;
    std::stringstream in{std::string(row.Names)};
    for (std::string name; std::getline(in, name, ',');)
        names.push_back(name);
    return names;
}

// Every row is an option of the parser, under each of its names, and fills
// the options the same whichever name is given.
TEST(CliOptionTable, EveryRowIsParsedUnderEachName) {
    for (const TCliOptionRow& row : CliOptionRows()) {
        const std::vector<std::string> names = NamesOf(row);
        ASSERT_FALSE(names.empty()) << row.Names;
        std::vector<std::string> args{names.back()};
        if (row.Kind != TOptionKind::Flag) {
            const auto sample = kSampleValues.find(names.back());
            ASSERT_NE(sample, kSampleValues.end()) << names.back() << " has no sample value";
            args.push_back(sample->second);
        }
        const TCliOptions byLongName = ParseCliOptions(args);
        // The sample value has to differ from the option's default; otherwise a parsed option
        // would look the same as one that was ignored.
        EXPECT_FALSE(byLongName == TCliOptions{}) << names.back() << " changed nothing";
        for (const std::string& name : names) {
            args[0] = name;
            EXPECT_TRUE(ParseCliOptions(args) == byLongName) << name;
        }
    }
}

// --help and the manual page list the rows in the table's order, each with
// its names and its whole text.
TEST(CliOptionTable, HelpAndManualPageListEveryRowInOrder) {
    const std::string help = CliHelpText();
    const std::string manual = CliManualOptions();
    // Both positions only move forward, each search starting from the previous row's match, so a
    // row out of the table's order is not found.
    size_t helpAt = 0, manualAt = 0;
    for (const TCliOptionRow& row : CliOptionRows()) {
        std::string names;
        for (const std::string& name : NamesOf(row))
            names += (names.empty() ? "" : ", ") + name;
        if (!row.Value.empty())
            names += " " + std::string(row.Value);
        // The line break before and the two spaces after pin the whole column, so a name cannot
        // match as the start of a longer one.
        helpAt = help.find("\n  " + names + "  ", helpAt);
        ASSERT_NE(helpAt, std::string::npos) << row.Names << " in --help, in order";
        std::stringstream lines{std::string(row.Help)};
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(help.find(line + "\n", helpAt), std::string::npos)
                << row.Names << ": " << line;

        manualAt = manual.find(".TP\n", manualAt);
        ASSERT_NE(manualAt, std::string::npos) << row.Names << " in the manual page";
        // The 4 skips ".TP" and its line break; the tag is the one line after it.
        const size_t tagEnd = manual.find('\n', manualAt + 4);
        const std::string tag = manual.substr(manualAt + 4, tagEnd - manualAt - 4);
        for (std::string name : NamesOf(row)) {
            std::string troff;
            // The page writes each hyphen as \-, so "-q" is looked for as "\-q".
            for (const char c : name)
                troff += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(tag.find(troff), std::string::npos) << row.Names << ": " << tag;
        }
        // The row's text must start right below its tag. It may hold no .TP line of its own, since
        // the next row's search would stop there.
        EXPECT_EQ(manual.compare(tagEnd + 1, row.Manual.size(), row.Manual), 0) << row.Names;
        manualAt = tagEnd;
    }
}

// The tags set names in bold and the values' names in italic, as the
// manual page has always written them.
TEST(CliOptionTable, ManualTagsOfTheFourShapes) {
    const std::string manual = CliManualOptions();
    // .BR and .BI alternate between two fonts, so the shape with two names and a value, which
    // needs bold, roman and italic, sets its value with \fI inside a .BR line.
    for (const char* tag : {
             ".B \\-\\-guess\n",                                 // one name
             ".BR \\-q \", \" \\-\\-quiet\n",                    // two names
             ".BI \\-\\-set \" KEY\" = VALUE\n",                 // one name and a value
             ".BR \\-o \", \" \\-\\-output \" \\fIFILE\\fR\"\n", // two names and a value
         })
        EXPECT_NE(manual.find(std::string(".TP\n") + tag), std::string::npos) << tag;
}

TEST(CliOptionTable, HelpLinesFitEightyColumns) {
    std::stringstream lines{CliHelpText()};
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 80u) << line;
}

TEST(CliOptionTable, ManualPageTakesTheOptionsAtItsMarkerLine) {
    const std::string page = ReadFileBytes(VORLIX_SOURCE_DIR "/docs/vorlix-search.1");
    const std::optional<std::string> made = ManualPageWithOptions(page);
    // Must stop the test on failure, as `made` is dereferenced below.
    ASSERT_TRUE(made.has_value());
    const size_t options = made->find(".SH OPTIONS\n" + CliManualOptions());
    EXPECT_NE(options, std::string::npos);
    EXPECT_EQ(made->find(kManualOptionsLine), std::string::npos);

    // The marker counts only as a whole line, and without one the result is empty rather than the
    // page unchanged.
    const std::string marker = std::string(kManualOptionsLine) + "\n";
    const struct {
        const char* name;
        std::string page;
        bool made;
    } cases[] = {
        {"no marker", ".TH X 1\n.SH OPTIONS\n", false},
        {"marker inside a line", ".TH X 1\nsee " + marker, false},
        {"marker on the last line", ".TH X 1\n" + marker, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManualPageWithOptions(c.page).has_value(), c.made) << c.name;
}

} // namespace
