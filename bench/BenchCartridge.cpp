#include "BenchCartridge.h"

#include <cstdio>
#include <stdexcept>

TBenchCartridge MakeBenchCartridge(uint32_t strings) {
    TBenchCartridge bench;
    TCartridgeLayout& layout = bench.Layout;
    layout.ImageSize = 32u << 20;
    layout.TextBlockOffset = 28u << 20;
    layout.TextBlockSize = strings * 36; // room for the longest strings
    layout.PtrBlockOffset = (layout.TextBlockOffset + layout.TextBlockSize + 0xFFFFu) & ~0xFFFFu;
    layout.PtrBlockSize = strings * 4; // every slot a pointer to a string
    layout.StringCount = strings;
    if (layout.PtrBlockOffset + layout.PtrBlockSize > layout.ImageSize)
        throw std::invalid_argument("too many strings for the bench cartridge");
    bench.Cart = MakeCartridge(layout);
    return bench;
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
    data.PtrReference = 0xF8000000;
    data.PtrSize = 4;
    data.PtrStep = 4;
    return data;
}

std::string BenchParamRows(const TBenchCartridge& bench, bool wholeFile, const std::string& path) {
    const TSearchData data = BenchSearchData(bench, wholeFile);
    char text[512];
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
