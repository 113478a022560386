/*
 * Builds the cartridge that the benchmarks search and describes the search over it. BenchLayout
 * decides where text and pointer table go or that they do not fit, and both MakeBenchCartridge and
 * MaxBenchStrings rest on its answer, so they agree on the limit. The search data holds pointers
 * into the cartridge's image, so the cartridge must outlive it.
 */
#include "BenchCartridge.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

// The layout for `strings` strings; nullopt when they do not fit.
std::optional<TCartridgeLayout> BenchLayout(uint32_t strings) {
    TCartridgeLayout layout;
    layout.ImageSize = 32u << 20;
    layout.TextBlockOffset = 28u << 20;
    const uint64_t textSize = uint64_t{strings} * 36; // room for the longest strings
    // Rounds up to the next 64 KiB. For 30000 strings the text takes 0x107AC0 bytes and ends at
    // 0x1D07AC0, so the table starts at 0x1D10000; its 0x1D4C0 bytes end below 30 MiB and the
    // image stays at 32 MiB.
    const uint64_t ptrOffset = (layout.TextBlockOffset + textSize + 0xFFFFu) & ~uint64_t{0xFFFF};
    const uint64_t ptrSize = uint64_t{strings} * 4; // every slot a pointer to a string
    // More strings than 32 MiB hold make the image larger, up to 64 MiB.
    const uint64_t end = (ptrOffset + ptrSize + 0xFFFFFu) & ~uint64_t{0xFFFFF};
    if (end > (64u << 20))
        return std::nullopt;
    layout.ImageSize = static_cast<uint32_t>(std::max<uint64_t>(layout.ImageSize, end));
    layout.TextBlockSize = static_cast<uint32_t>(textSize);
    layout.PtrBlockOffset = static_cast<uint32_t>(ptrOffset);
    layout.PtrBlockSize = static_cast<uint32_t>(ptrSize);
    layout.StringCount = strings;
    return layout;
}

} // namespace

TBenchCartridge MakeBenchCartridge(uint32_t strings) {
    const std::optional<TCartridgeLayout> layout = BenchLayout(strings);
    if (!layout)
        throw std::invalid_argument("too many strings for the bench cartridge");
    TBenchCartridge bench;
    bench.Layout = *layout;
    bench.Cart = MakeCartridge(bench.Layout);
    return bench;
}

uint32_t MaxBenchStrings() {
    // Bisection that keeps one count that fits and one that does not until they are neighbours. It
    // works because more strings never need less room.
    uint32_t fits = 0, fitsNot = 1u << 21; // 72 MiB of text: far too many
    while (fitsNot - fits > 1) {
        const uint32_t middle = fits + (fitsNot - fits) / 2;
        (BenchLayout(middle) ? fits : fitsNot) = middle;
    }
    return fits;
}

TSearchData BenchSearchData(const TBenchCartridge& bench, bool wholeFile) {
    const TCartridgeLayout& layout = bench.Layout;
    TSearchData data;
    data.TextBlockOffset = layout.TextBlockOffset;
    data.TextBlock = bench.Cart.Image.data() + layout.TextBlockOffset;
    data.TextBlockSize = static_cast<int32_t>(bench.Cart.TextBlockSize);
    data.PtrBlockOffset = wholeFile ? 0 : layout.PtrBlockOffset;
    data.PtrBlock = bench.Cart.Image.data() + data.PtrBlockOffset;
    data.PtrBlockSize = wholeFile ? layout.ImageSize : layout.PtrBlockSize;
    data.TextMultiply = 4;
    data.StopData = {0x00};
    // Modulo 2^32 this is minus 0x08000000, which is what the table's pointers have on top of the
    // file offsets.
    data.PtrReference = 0xF8000000;
    data.PtrSize = 4;
    data.PtrStep = 4;
    return data;
}

std::string BenchParamRows(const TBenchCartridge& bench, bool wholeFile, const std::string& path) {
    const TSearchData data = BenchSearchData(bench, wholeFile);
    char text[512];
    // The format values written out here repeat those of BenchSearchData; change both together, or
    // the program and the engine no longer run the same search.
    std::snprintf(text, sizeof text,
                  "File=%s\nTextBlockOffset=$%llX\nTextBlockSize=$%X\nTextMultiply=4\n"
                  "StopData=00\nPtrBlockOffset=$%llX\nPtrBlockSize=$%llX\nPtrSize=4\n"
                  "PtrReference=$F8000000\nPtrStep=4\nPtrInterval=0\nMotorola=False",
                  path.c_str(), static_cast<unsigned long long>(data.TextBlockOffset),
                  static_cast<unsigned>(data.TextBlockSize),
                  static_cast<unsigned long long>(data.PtrBlockOffset),
                  static_cast<unsigned long long>(data.PtrBlockSize));
    return text;
}
