#pragma once

#include <cstdint>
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

// The address the console sees for `a` (the position less the header) under
// the map named as #SMA names it; the empty name is the identity.
uint32_t AtlasMapAddress(const std::string& map, uint64_t a);
