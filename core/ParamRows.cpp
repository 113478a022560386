/*
 * Keeps the parameter rows as plain text lines and splits them anew on each lookup, so there is no
 * index to keep in step. Value and SetValue go by key and take the first match, while Line,
 * SetLine and SetKey go by position. AssignParamKeys and InitialParamRows both rely on the order
 * of ParamKeys.
 */
#include "core/ParamRows.h"

#include "common/AsciiText.h"
#include "core/Errors.h"

#include <string>

namespace {

[[noreturn]] void ThrowOutOfBounds(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

std::string KeyOfLine(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(0, eq));
}

std::string ValueOfLine(std::string_view line) {
    const size_t eq = line.find('=');
    return std::string(eq == std::string_view::npos ? line : line.substr(eq + 1));
}

const std::string& TParamRows::Line(int index) const {
    if (index < 0 || index >= Count())
        ThrowOutOfBounds(index);
    return lines_[static_cast<size_t>(index)];
}

void TParamRows::SetLine(int index, std::string line) {
    if (index < 0 || index >= Count())
        ThrowOutOfBounds(index);
    lines_[static_cast<size_t>(index)] = std::move(line);
}

std::string TParamRows::Value(std::string_view key) const {
    for (const std::string& line : lines_) {
        // Only the first "=" separates, so "File=a=b" has the value "a=b".
        const size_t eq = line.find('=');
        if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), key))
            return line.substr(eq + 1);
    }
    return {};
}

void TParamRows::SetValue(std::string_view key, std::string_view value) {
    for (std::string& line : lines_) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), key)) {
            line.replace(eq + 1, std::string::npos, value);
            return;
        }
    }
    lines_.push_back(std::string(key) + "=" + std::string(value));
}

void TParamRows::SetKey(int index, std::string_view key) {
    // Only an empty list grows here; index 0 of any other list takes the path below.
    if (lines_.empty() && index == 0) {
        lines_.push_back(std::string(key) + "=");
        return;
    }
    if (index < 0 || index >= Count())
        ThrowOutOfBounds(index);
    std::string& line = lines_[static_cast<size_t>(index)];
    // A line without "=" counts wholly as value, so "abc" given the key File becomes "File=abc".
    line = std::string(key) + "=" + ValueOfLine(line);
}

// On an empty list the first SetKey adds a row and the second throws for index 1, leaving that one
// row behind.
void AssignParamKeys(TParamRows& rows) {
    for (size_t i = 0; i < ParamKeys.size(); ++i)
        rows.SetKey(static_cast<int>(i), ParamKeys[i]);
}

TParamRows InitialParamRows(std::string_view filePath) {
    // The order has to match ParamKeys, because AssignParamKeys renames by position and would put
    // a moved value under the wrong key.
    return TParamRows({"File=" + std::string(filePath), "TextBlockOffset=$21E4C4",
                       "TextBlockSize=$DB0", "TextMultiply=4", "StopData=00",
                       "PtrBlockOffset=$21F274", "PtrBlockSize=$1A7C", "PtrSize=4",
                       "PtrReference=$F8000000", "PtrStep=4", "PtrInterval=0", "Motorola=False"});
}
