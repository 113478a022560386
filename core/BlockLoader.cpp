/*
 * Brings the text block and the pointer block of a search from the file into memory. LoadBlocks
 * opens the file, resolves sizes of 0, checks both ranges and only then reads, handing the bytes
 * back in TLoadedBlocks. PointAtBlocks afterwards stores raw pointers into that object, so it must
 * outlive their use in the search data. TShrinkWatch ties a block's bytes to a run for as long as
 * the watch lives, and the remaining functions word failures and locate the sample cartridge.
 */
#include "core/BlockLoader.h"

#include "core/Errors.h"
#include "core/Platform.h"
#include "core/PointerFormRows.h"
#include "core/SearchParams.h"
#include "engine/PointerForms.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

// The cast prints a negative value as its 64-bit pattern, so -1 becomes "$" and sixteen F digits;
// with the closing zero that is 18 of the 24 bytes.
std::string Hex(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(value));
    return text;
}

// One block as the loader sees it: where it starts and how long it is, both
// checked against the file before anything is allocated or read.
struct TBlockRange {
    const char* name; // "TextBlock" or "PtrBlock"
    int64_t offset;
    int64_t size;
    // Kept because LoadBlocks overwrites `size` with the resolved length, while CheckRange words
    // its refusal differently for a size given as 0.
    bool sizeWasZero;
};

// The order matters: an offset past the end is refused first, because LoadBlocks leaves such a
// block's size of 0 unresolved, and the last test relies on the offset lying within the file.
void CheckRange(const TBlockRange& block, int64_t fileSize) {
    const std::string name = block.name;
    if (block.offset > fileSize)
        throw ELoadError(name + "Offset " + Hex(block.offset) +
                         " lies past the end of the file, which has " + Hex(fileSize) + " bytes.");
    if (block.sizeWasZero && !WithinBlockSizeLimit(block.size))
        throw ELoadError(name + "Size 0 stands for the rest of the file, " +
                         std::to_string(block.size) + " bytes here, but a block must be smaller " +
                         "than " + kBlockSizeLimitText + ".");
    if (const std::string problem = BlockRangeProblem(name, block.offset, block.size);
        !problem.empty())
        throw ELoadError(problem);
    // Subtracting avoids the overflow that offset + size could have. In a file of $100 bytes,
    // offset $F0 leaves $10, so a size of $20 is refused.
    if (block.size > fileSize - block.offset)
        throw ELoadError("Read beyond end of file");
}

std::vector<uint8_t> ReadBlock(const Platform::TFile& file, const TBlockRange& block) {
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(block.size));
    } catch (const std::bad_alloc&) {
        // A size beyond what a vector can ever hold arrives as length_error instead of bad_alloc;
        // both end in the same message.
        throw ELoadError("Out of memory");
    } catch (const std::length_error&) {
        throw ELoadError("Out of memory");
    }
    size_t got = 0;
    if (const std::error_code error =
            Platform::ReadAt(file, block.offset, buffer.data(), buffer.size(), got))
        throw ELoadError("I/O error " + std::to_string(error.value()));
    // The file was checked to be long enough; it has shrunk since.
    if (got != buffer.size())
        throw ELoadError("Read beyond end of file");
    return buffer;
}

} // namespace

const char* const kFileTruncatedText =
    "The file became shorter during the search; the search stopped, and what it found before "
    "is kept";

std::string FileTruncatedText(const std::string& path) {
    return std::string(kFileTruncatedText) + ": \"" + path + "\"";
}

std::string FileOpenFailureText(const EFileOpenError& error) {
    return std::string(error.what()) + " \"" + error.Path() + "\": " + error.Reason();
}

// A view where the system maps files; a read into memory that is not
// cleared first everywhere else, or where mapping fails.
TBlockBytes ReadBlockBytes(const Platform::TFile& file, int64_t offset, int64_t size) {
    TBlockBytes bytes;
    bytes.Size = static_cast<size_t>(size);
    // An empty block gets neither view nor copy, so its data() is null.
    if (size == 0)
        return bytes;
    // A result that tests false means the view is in place. A failed mapping is not reported; the
    // copy below takes over.
    if (!Platform::MapForReading(file, offset, bytes.Size, bytes.View))
        return bytes;
    try {
        // This form of new leaves the bytes indeterminate, so the comparison of `got` with the
        // size below is what keeps a partly filled buffer from being returned.
        bytes.Copy.reset(new uint8_t[bytes.Size]);
    } catch (const std::bad_alloc&) {
        throw ELoadError("Out of memory");
    }
    size_t got = 0;
    if (const std::error_code error =
            Platform::ReadAt(file, offset, bytes.Copy.get(), bytes.Size, got))
        throw ELoadError("I/O error " + std::to_string(error.value()));
    // The file was checked to be long enough; it has shrunk since.
    if (got != bytes.Size)
        throw ELoadError("Read beyond end of file");
    return bytes;
}

// The block check captures the TBlockBytes itself, not this watch, so those bytes must stay at
// their address while the check is set.
TShrinkWatch::TShrinkWatch(TBlockBytes& bytes, TRunControl& run) : bytes_(bytes), run_(run) {
    bytes_.View.Watch(&run_);
    run_.SetBlockCheck([&bytes = bytes_] { return !bytes.Truncated(); });
}

// Undoes both registrations, so that neither the view keeps a pointer to the run nor the run a
// reference to the bytes.
TShrinkWatch::~TShrinkWatch() {
    bytes_.View.Watch(nullptr);
    run_.SetBlockCheck(nullptr);
}

TLoadedBlocks LoadBlocks(const std::string& path, TSearchData& data) {
    if (path.empty())
        throw EFileOpenError(path, "The File row is empty");
    Platform::TFile file;
    if (const std::error_code error = Platform::OpenForReading(path, file))
        throw EFileOpenError(path, error.message());
    int64_t fileSize = 0;
    if (const std::error_code error = Platform::FileSize(file, fileSize))
        throw ELoadError("I/O error " + std::to_string(error.value()));

    // A size of 0 is the rest of the file from the block's offset on; an
    // offset past the end is refused below instead of giving a negative size.
    TBlockRange text{"TextBlock", data.TextBlockOffset, data.TextBlockSize,
                     data.TextBlockSize == 0};
    TBlockRange ptr{"PtrBlock", data.PtrBlockOffset, data.PtrBlockSize, data.PtrBlockSize == 0};
    // Going through pointers makes the resolved size land in `text` and `ptr` themselves. Offset
    // $400 in a file of $1000 bytes gives $C00; an offset equal to the file's size gives an empty
    // block.
    for (TBlockRange* block : {&text, &ptr}) {
        if (block->sizeWasZero && block->offset >= 0 && block->offset <= fileSize)
            block->size = fileSize - block->offset;
        CheckRange(*block, fileSize);
    }
    CheckPartOffsets(data, fileSize);
    // Reached only after both ranges passed, so a refusal by CheckRange leaves the sizes in `data`
    // as they were given.
    data.TextBlockSize = static_cast<int32_t>(text.size);
    data.PtrBlockSize = ptr.size;

    TLoadedBlocks blocks;
    blocks.Text = ReadBlock(file, text);
    // The whole file is loaded here, but PtrBlockSize remains the length of the pointer block
    // alone; PtrStart tells where it begins.
    if (PtrFormReadsFile(data.PtrForm)) {
        blocks.Ptr = ReadBlockBytes(file, 0, fileSize);
        blocks.PtrStart = ptr.offset;
    } else {
        blocks.Ptr = ReadBlockBytes(file, ptr.offset, ptr.size);
    }
    return blocks;
}

// PtrForm must be the one LoadBlocks saw: it decides here whether Ptr is taken as the whole file
// or as the block only.
void PointAtBlocks(TSearchData& data, const TLoadedBlocks& blocks) {
    data.TextBlock = blocks.Text.data();
    // The start is added only to a buffer that has bytes, as data() is null for an empty one.
    // Without a whole file PtrStart is 0.
    data.PtrBlock = blocks.Ptr.empty() ? blocks.Ptr.data() : blocks.Ptr.data() + blocks.PtrStart;
    data.FileBytes = nullptr;
    data.FileSize = 0;
    if (PtrFormReadsFile(data.PtrForm)) {
        data.FileBytes = blocks.Ptr.data();
        data.FileSize = static_cast<int64_t>(blocks.Ptr.size());
    }
}

std::string SampleCartridgePath(const std::filesystem::path& programDir) {
    std::error_code ec;
    // The error_code form of exists answers false on a failure instead of throwing.
    const std::filesystem::path installed =
        (programDir / ".." / "share" / "vorlix" / "sample.gba").lexically_normal();
    if (std::filesystem::exists(installed, ec))
        return Platform::PathText(installed);
    const std::filesystem::path beside = (programDir / "sample.gba").lexically_normal();
    if (std::filesystem::exists(beside, ec))
        return Platform::PathText(beside);
    // With neither file there, the installed path is still returned, so the caller gets a path
    // that may not open.
    return Platform::PathText(installed);
}
