#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The parameter grid's rows: an ordered list of text lines "key=value". The
// key is the text before the first "=", the value the text after it; a line
// without "=" has an empty key and its whole text as value. Rows are indexed
// from 0 here; the grid shows index 0 as its row 1.
class TParamRows {
public:
    TParamRows() = default;
    explicit TParamRows(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    const std::vector<std::string>& Lines() const { return lines_; }
    int Count() const { return static_cast<int>(lines_.size()); }
    // Index must be 0 to Count() - 1, else EListError.
    const std::string& Line(int index) const;
    void SetLine(int index, std::string line);
    // Replaces every row.
    void Assign(std::vector<std::string> lines) { lines_ = std::move(lines); }

    // The value of the first row whose key equals `key`, ignoring the case of
    // A to Z; the empty text when there is none. A line without "=" never matches.
    std::string Value(std::string_view key) const;
    // Writes the value of the first row with that key, keeping its key as it
    // is; appends "key=value" after the last row when no row has the key.
    void SetValue(std::string_view key, std::string_view value);
    // Row `index` becomes key "=" its current value, in its place. In a list
    // without rows, index 0 gets a new row "key=". Any other missing index
    // throws EListError "List index out of bounds (INDEX)".
    void SetKey(int index, std::string_view key);

private:
    std::vector<std::string> lines_;
};

std::string KeyOfLine(std::string_view line);
std::string ValueOfLine(std::string_view line);

// The keys of the twelve parameter rows, in their fixed order.
inline constexpr std::array<std::string_view, 12> ParamKeys = {
    "File",         "TextBlockOffset", "TextBlockSize", "TextMultiply",
    "StopData",     "PtrBlockOffset",  "PtrBlockSize",  "PtrSize",
    "PtrReference", "PtrStep",         "PtrInterval",   "Motorola"};

// The row after the twelfth that names a table file (Thingy or Atlas form)
// to decode the strings' text with.
inline constexpr std::string_view TableFileKey = "TableFile";

// Gives rows 0 to 11 the keys of ParamKeys in order, keeping every value;
// rows after the twelfth are not touched. A list of fewer rows fails at the
// first missing one with EListError (its number is the count of rows), after
// the rows before it got their keys.
void AssignParamKeys(TParamRows& rows);

// The twelve rows with their initial values; `filePath` is the File value.
TParamRows InitialParamRows(std::string_view filePath);
