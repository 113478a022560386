// Feeds each input to the configuration reader and the number readings and
// stops at the first broken promise of theirs.
#include "FuzzCheck.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/NumberText.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Cut lines hold no break and no byte 0, and written out again they are
    // read back unchanged.
    const std::vector<std::string> lines = SplitTextLines(bytes);
    for (const std::string& line : lines)
        Require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                "a line holds a break or a byte 0");
    Require(SplitTextLines(FormatConfigText(TParamRows(lines))) == lines,
            "written lines read back differently");

    // Loading keeps every value by position and fails exactly for short files.
    TParamRows rows;
    bool failed = false;
    try {
        LoadConfigLines(rows, lines);
    } catch (const EListError& e) {
        failed = true;
        const size_t present = lines.empty() ? 1 : lines.size();
        Require(lines.size() < 12, "a long enough file failed");
        Require(e.what() == "List index out of bounds (" + std::to_string(present) + ")",
                "the failure names another row");
    }
    Require(failed || rows.Count() == static_cast<int>(lines.size()), "rows were lost or added");
    for (int i = 0; i < rows.Count() && i < 12 && !lines.empty(); ++i)
        Require(ValueOfLine(rows.Line(i)) == ValueOfLine(lines[static_cast<size_t>(i)]),
                "a value changed when its key was given");

    // The readings never fail; a character that is no digit ends the 64-bit
    // one without changing it; the terminator takes one byte per pair.
    const int64_t value64 = ReadNumber64(bytes);
    Require(ReadNumber64(std::string(bytes) + "z") == value64, "text after the digits counted");
    ReadNumber32(bytes);
    Require(ReadStopData(bytes).size() == size / 2, "the terminator has the wrong length");
    return 0;
}
