#pragma once

#include <span>
#include <string>
#include <string_view>

// The printed tables of both front ends (--guess, --find-text) and the
// window's lists of the same rows: a column's title, its width and its side.
struct TTextColumn {
    std::string_view Title;
    int Width;      // least characters of the printed table
    bool AlignLeft; // else right-aligned
};

// One line of a printed table, ending in '\n': each cell padded with spaces
// to its column's width on the side away from its alignment (a longer cell
// is kept whole), one space between cells. `cells` has one cell a column.
std::string TableLine(std::span<const TTextColumn> columns, std::span<const std::string> cells);

// The line of the columns' titles, laid out as TableLine lays out cells.
std::string TitleLine(std::span<const TTextColumn> columns);
