#pragma once

#include "core/Platform.h"
#include "engine/RunControl.h"
#include "engine/SearchData.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The bytes of one block: a read-only view of the file where the system maps
// files (no copy, no zeroing, no fault per page), else a copy read at once.
class TBlockBytes {
public:
    const uint8_t* data() const { return View.Size() ? View.Data() : Copy.get(); }
    size_t size() const { return Size; }
    bool empty() const { return Size == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + Size; }
    // True when the file shrank under the view while it was read: the bytes
    // past its new end read as zeros from then on, and the run watching the
    // bytes (TShrinkWatch) was asked to stop.
    bool Truncated() const { return View.Truncated(); }
    // True for a view of the file, false for a copy.
    bool Mapped() const { return View.Size() != 0; }

    friend bool operator==(const TBlockBytes& bytes, const std::vector<uint8_t>& other) {
        return std::vector<uint8_t>(bytes.begin(), bytes.end()) == other;
    }

private:
    friend TBlockBytes ReadBlockBytes(const Platform::TFile&, int64_t, int64_t);
    friend class TShrinkWatch;
    Platform::TFileView View;
    std::unique_ptr<uint8_t[]> Copy;
    size_t Size = 0;
};

// The two blocks of one run, each holding the bytes of its range of the file.
// The text block is a copy; the pointer block, which may be the whole file,
// a view of it where the system allows. For a pointer form whose parts may
// lie anywhere in the file (PtrFormReadsFile), Ptr holds the whole file and
// the pointer block begins PtrStart bytes into it.
struct TLoadedBlocks {
    std::vector<uint8_t> Text;
    TBlockBytes Ptr;
    int64_t PtrStart = 0;
};

// Points `data`'s TextBlock and PtrBlock, and FileBytes and FileSize where
// Ptr holds the whole file, at `blocks`.
void PointAtBlocks(TSearchData& data, const TLoadedBlocks& blocks);

// While it lives, `run` is asked to stop as soon as a read finds the file
// under `bytes` shortened, and its block check answers whether the bytes are
// still the file's. Made after both and gone before either.
class TShrinkWatch {
public:
    TShrinkWatch(TBlockBytes& bytes, TRunControl& run);
    ~TShrinkWatch();
    TShrinkWatch(const TShrinkWatch&) = delete;
    TShrinkWatch& operator=(const TShrinkWatch&) = delete;

private:
    TBlockBytes& bytes_;
    TRunControl& run_;
};

// The message for a search whose file shrank during the search.
extern const char* const kFileTruncatedText;
// The same with the file's path, as the guess and the find-text pass say it:
// "The file became shorter ...: \"PATH\"".
std::string FileTruncatedText(const std::string& path);

class EFileOpenError;
// A file that cannot be opened, with its path and the system's reason:
// "Cannot open file! \"PATH\": REASON".
std::string FileOpenFailureText(const EFileOpenError& error);

// Opens `path` for reading without locking it, replaces a TextBlockSize or
// PtrBlockSize of 0 in `data` by the bytes from the block's offset to the end
// of the file, reads each block with one read into its own buffer and closes
// the file on every path (a view keeps a descriptor of its own, for the
// file's size). TextBlock and PtrBlock are left to the caller.
// Throws EFileOpenError when the path is empty or cannot be opened as a file
// (missing, a folder, no permission); ELoadError "Read beyond end of file" for
// a block that reaches past the end, "Out of memory" when a buffer cannot be
// had, "I/O error N" for an error of the system while reading, and a message
// naming the parameter for a negative offset or size, an offset past the end
// of the file (a HighBlockOffset or BankBlockOffset the form reads, too), or
// a block of 2^31 bytes or more.
TLoadedBlocks LoadBlocks(const std::string& path, TSearchData& data);

// Where the bundled sample cartridge is, for a program in `programDir`: the
// build and the installed tree keep it in ../share/vorlix/sample.gba beside
// bin/; a Windows folder keeps it beside the program.
std::string SampleCartridgePath(const std::filesystem::path& programDir);
