#pragma once

#include "engine/SearchData.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The two blocks of one run, each an exact copy of its byte range of the file.
struct TLoadedBlocks {
    std::vector<uint8_t> Text;
    std::vector<uint8_t> Ptr;
};

// Opens `path` for reading without locking it, replaces a TextBlockSize or
// PtrBlockSize of 0 in `data` by the bytes from the block's offset to the end
// of the file, reads each block with one read into its own buffer and closes
// the file on every path. TextBlock and PtrBlock are left to the caller.
// Throws EFileOpenError when the path is empty or cannot be opened as a file
// (missing, a folder, no permission); ELoadError "Read beyond end of file" for
// a block that reaches past the end, "Out of memory" when a buffer cannot be
// had, "I/O error N" for an error of the system while reading, and a message
// naming the parameter for a negative offset or size, an offset past the end
// of the file, or a block of 2^31 bytes or more.
TLoadedBlocks LoadBlocks(const std::string& path, TSearchData& data);

// Where the bundled sample cartridge is, for a program in `programDir`: the
// build and the installed tree keep it in ../share/vorlix/sample.gba beside
// bin/; a Windows folder keeps it beside the program.
std::string SampleCartridgePath(const std::filesystem::path& programDir);
