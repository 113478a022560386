/*
 * Adds the known optional rows to a parameter grid and takes the untouched ones out again. Both
 * work on a copy of the lines and hand the result back with Assign, and the first twelve rows are
 * never judged. ExtraRowKeys has to be called before ShowExtraRows if its answer is to serve as
 * the kept keys: afterwards it would name every added row, and DropUnchangedExtraRows would remove
 * none.
 */
#include "core/ExtraRows.h"

#include "common/AsciiText.h"

#include <algorithm>

namespace {

constexpr int kFixedRows = 12;

bool HasKey(const std::vector<std::string>& keys, std::string_view key) {
    return std::any_of(keys.begin(), keys.end(),
                       [key](const std::string& kept) { return SameText(kept, key); });
}

// The known row a line stands for, nullptr for any other line.
const TExtraRow* KnownRow(std::string_view line) {
    // A line without "=" is never a known row, so dropping leaves it alone.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return nullptr;
    const std::string_view key = line.substr(0, eq);
    for (const TExtraRow& row : kExtraRows)
        if (SameText(row.Key, key))
            return &row;
    return nullptr;
}

} // namespace

std::vector<std::string> ExtraRowKeys(const TParamRows& rows) {
    std::vector<std::string> keys;
    for (int index = kFixedRows; index < rows.Count(); ++index)
        keys.push_back(KeyOfLine(rows.Line(index)));
    return keys;
}

void ShowExtraRows(TParamRows& rows) {
    if (rows.Count() < kFixedRows)
        return;
    std::vector<std::string> lines = rows.Lines();
    const std::vector<std::string> present = ExtraRowKeys(rows);
    // Missing rows are appended in the order of kExtraRows, behind whatever extra rows are already
    // there.
    for (const TExtraRow& row : kExtraRows)
        if (!HasKey(present, row.Key))
            lines.push_back(std::string(row.Key) + "=" + std::string(row.Default));
    rows.Assign(std::move(lines));
}

void DropUnchangedExtraRows(TParamRows& rows, const std::vector<std::string>& keptKeys) {
    std::vector<std::string> lines;
    for (int index = 0; index < rows.Count(); ++index) {
        const std::string& line = rows.Line(index);
        const TExtraRow* known = index < kFixedRows ? nullptr : KnownRow(line);
        // All three conditions must hold. A row changed from its default stays, and so does a
        // default one whose key was there from the start.
        if (known && ValueOfLine(line) == known->Default && !HasKey(keptKeys, known->Key))
            continue;
        lines.push_back(line);
    }
    rows.Assign(std::move(lines));
}
