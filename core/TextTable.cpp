/*
 * Lays out one line at a time; titles go through the same path as cells, which keeps both in line.
 */
#include "core/TextTable.h"

#include <vector>

namespace {

void AppendPadded(std::string& line, std::string_view cell, const TTextColumn& column) {
    // Compares before subtracting, since the unsigned difference would wrap for a longer cell.
    // Width 6 and "abc" give 3 spaces.
    const size_t pad = cell.size() < size_t(column.Width) ? column.Width - cell.size() : 0;
    if (!column.AlignLeft)
        line.append(pad, ' ');
    line += cell;
    if (column.AlignLeft)
        line.append(pad, ' ');
}

} // namespace

std::string TableLine(std::span<const TTextColumn> columns, std::span<const std::string> cells) {
    std::string line;
    for (size_t k = 0; k < columns.size(); ++k) {
        if (k > 0)
            line += ' ';
        // `cells` must be at least as long as `columns`.
        AppendPadded(line, cells[k], columns[k]);
    }
    return line + '\n';
}

std::string TitleLine(std::span<const TTextColumn> columns) {
    std::vector<std::string> titles;
    for (const TTextColumn& column : columns)
        titles.emplace_back(column.Title);
    return TableLine(columns, titles);
}
