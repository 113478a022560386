#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A reader of insertion scripts in the inserters' command language, written
// from the commands' documented meaning and sharing nothing with the writer:
// it works out what an inserter would write, so that tests can compare that
// with the bytes in the file.
//
//   #VAR(name, TABLE | CUSTOMPOINTER)    declares a table or a pointer
//   #ADDTBL("file", table)  #ACTIVETBL(table)
//   #CREATEPTR(ptr, "LINEAR", $OFFSETTING, BITS)
//   #HDR($n)                 bytes before the mapped image
//   #SMA("LOROM00" | "HIROM" | "GB")
//   #ENDIANSWAP("TRUE" | "FALSE")
//   #JMP($position)          where the following text goes
//   #WRITE(ptr, $offset)     the pointer to the current position, written at offset
// A #WRITE stores Map(position - HDR) - OFFSETTING, masked to BITS, least
// significant byte first unless the byte order is swapped. Lines beginning
// with "//" are comments; other lines are text for the current position.

class EAtlasScriptError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TAtlasWrite {
    uint64_t Position = 0;      // of the #JMP before it
    uint64_t Offset = 0;        // where the pointer goes
    std::vector<uint8_t> Bytes; // what goes there
};

struct TAtlasBlock {
    uint64_t Position = 0;
    std::string Text; // the text lines after the #JMP, each followed by "\n"
};

struct TAtlasScript {
    std::string TableFile;
    int64_t Offsetting = 0;
    int Bits = 0;
    uint64_t Header = 0;
    std::string Map; // empty: none
    bool Swapped = false;
    std::vector<TAtlasWrite> Writes;
    std::vector<TAtlasBlock> Blocks;
};

// Reads a whole script. Throws EAtlasScriptError "line N: ..." for a command
// it does not know, a malformed one, a name never declared, a pointer write
// before any #JMP or before #CREATEPTR, or text before an active table.
TAtlasScript ReadAtlasScript(std::string_view script);

// A table file as an inserter takes it to encode script text, read from the
// file's documented form: "HEX=text", "/HEX=text" and "/HEX" (end tokens),
// "/text" and "/=text" (an end token without bytes), "*HEX=text" and "*HEX"
// (line breaks); a byte-order mark, CR LF, LF or CR line ends; blank lines
// and lines of other tools' forms ("(", "[", "{", "!", "@", "$") skipped.
// Encoding takes each line of the text on its own (a line end is no byte)
// from left to right: "<$XX>" is the byte XX; otherwise the entry with the
// longest text that the rest of the line begins with gives its bytes (an
// entry without text is never taken).
class TAtlasTable {
public:
    explicit TAtlasTable(std::string_view file);

    // The bytes of `text`. Throws EAtlasScriptError for a line that no entry
    // spells from some point on, or where the longest text at some point is
    // that of two entries with different bytes (an inserter may take either).
    std::vector<uint8_t> Encode(std::string_view text) const;

private:
    std::map<std::string, std::vector<std::vector<uint8_t>>, std::less<>> byText_;
    size_t longest_ = 0;
};

// The texts of a dump: for each run of comment lines ("//"), the lines that
// follow it up to the next comment line, each followed by "\n".
std::vector<std::string> ReadDumpTexts(std::string_view dump);

// The address the console sees for `a` (the position less the header) under
// the map named as #SMA names it; the empty name is the identity.
uint32_t AtlasMapAddress(const std::string& map, uint64_t a);
