#include "core/TextTable.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const TTextColumn kColumns[] = {{"name", 6, true}, {"count", 5, false}, {"note", 0, true}};

// Each cell padded on the side away from its alignment, a longer one kept
// whole, one space between cells and a line end after the last.
TEST(TextTable, CellsArePaddedToTheirColumns) {
    const struct {
        const char* Name;
        std::vector<std::string> Cells;
        std::string Line;
    } cases[] = {
        {"short cells", {"ab", "7", "x"}, "ab         7 x\n"},
        {"cells as wide as the columns", {"abcdef", "12345", ""}, "abcdef 12345 \n"},
        {"longer cells kept whole",
         {"abcdefgh", "1234567", "long note"},
         "abcdefgh 1234567 long note\n"},
        {"empty cells", {"", "", ""}, "             \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableLine(kColumns, c.Cells), c.Line) << c.Name;
}

TEST(TextTable, TitlesAreLaidOutAsCells) {
    EXPECT_EQ(TitleLine(kColumns), "name   count note\n");
}

} // namespace
