#include "sample/FormCartridges.h"

#include <cstdio>

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "$%X", value);
    return text;
}

// Strings of varied length from `offset` on, each ended by 0 and the next
// one starting at a multiple of `align`; answers their offsets.
std::vector<uint32_t> WriteStrings(std::vector<uint8_t>& image, uint32_t offset, int count,
                                   uint32_t align) {
    std::vector<uint32_t> starts;
    uint32_t at = offset;
    for (int k = 0; k < count; ++k) {
        starts.push_back(at);
        const std::string text = "Line " + std::to_string(k) + std::string(k % 7, '!');
        for (char c : text)
            image[at++] = static_cast<uint8_t>(c);
        image[at++] = 0;
        while (at % align != 0)
            image[at++] = 0;
    }
    return starts;
}

std::vector<std::string> Rows(const std::string& file, uint32_t textOffset, uint32_t textSize,
                              uint32_t multiply, uint32_t ptrOffset, uint32_t ptrSize,
                              int pointerWidth, int step, const std::vector<std::string>& extra) {
    std::vector<std::string> rows = {"File=" + file,
                                     "TextBlockOffset=" + Hex(textOffset),
                                     "TextBlockSize=" + std::to_string(textSize),
                                     "TextMultiply=" + std::to_string(multiply),
                                     "StopData=00",
                                     "PtrBlockOffset=" + Hex(ptrOffset),
                                     "PtrBlockSize=" + std::to_string(ptrSize),
                                     "PtrSize=" + std::to_string(pointerWidth),
                                     "PtrReference=0",
                                     "PtrStep=" + std::to_string(step),
                                     "PtrInterval=0",
                                     "Motorola=False"};
    rows.insert(rows.end(), extra.begin(), extra.end());
    return rows;
}

} // namespace

TFormSample MakeSplitSample(const std::string& file) {
    constexpr uint32_t kHeader = 0x10, kBank = 0x4000;
    TFormSample sample;
    sample.Image.assign(kHeader + 2 * kBank, 0xEA);
    const char ines[] = {'N', 'E', 'S', 0x1A, 2, 0};
    std::copy(ines, ines + 6, sample.Image.begin());
    const uint32_t text = kHeader + 0x100;
    const std::vector<uint32_t> starts = WriteStrings(sample.Image, text, 48, 1);
    const uint32_t textSize = starts.back() + 1 + 12 - text;
    const uint32_t low = kHeader + kBank + 0x20, high = low + 0x40;
    for (size_t k = 0; k < starts.size(); ++k) {
        const uint32_t address = 0x8000 + (starts[k] - kHeader);
        sample.Image[low + k] = static_cast<uint8_t>(address);
        sample.Image[high + k] = static_cast<uint8_t>(address >> 8);
        sample.Pointers.push_back(low + static_cast<uint32_t>(k));
    }
    sample.Rows = Rows(file, text, textSize, 1, low, static_cast<uint32_t>(starts.size()), 2, 1,
                       {"AddressMap=Banked", "FileHeader=" + Hex(kHeader), "BankSize=" + Hex(kBank),
                        "BankBase=$8000", "PtrForm=Split", "HighBlockOffset=" + Hex(high)});
    return sample;
}

TFormSample MakeRelativeSample(const std::string& file) {
    TFormSample sample;
    sample.Image.assign(0x2000, 0xFF);
    const uint32_t table = 0x100, text = 0x800;
    const std::vector<uint32_t> starts = WriteStrings(sample.Image, text, 40, 1);
    const uint32_t textSize = starts.back() + 12 - text;
    for (size_t k = 0; k < starts.size(); ++k) {
        const uint32_t at = table + 2 * static_cast<uint32_t>(k);
        const uint32_t distance = starts[k] - at;
        sample.Image[at] = static_cast<uint8_t>(distance);
        sample.Image[at + 1] = static_cast<uint8_t>(distance >> 8);
        sample.Pointers.push_back(at);
    }
    sample.Rows = Rows(file, text, textSize, 1, table, 2 * static_cast<uint32_t>(starts.size()), 2,
                       2, {"PtrForm=Relative"});
    return sample;
}

TFormSample MakeScaledSample(const std::string& file) {
    TFormSample sample;
    sample.Image.assign(0x4000, 0xFF);
    const uint32_t table = 0x200, text = 0x1000;
    const std::vector<uint32_t> starts = WriteStrings(sample.Image, text, 40, 4);
    const uint32_t textSize = starts.back() + 12 - text;
    for (size_t k = 0; k < starts.size(); ++k) {
        const uint32_t at = table + 4 * static_cast<uint32_t>(k);
        const uint32_t units = starts[k] >> 2;
        for (uint32_t b = 0; b < 4; ++b)
            sample.Image[at + b] = static_cast<uint8_t>(units >> (8 * b));
        sample.Pointers.push_back(at);
    }
    sample.Rows = Rows(file, text, textSize, 4, table, 4 * static_cast<uint32_t>(starts.size()), 4,
                       4, {"PtrShift=2"});
    return sample;
}
