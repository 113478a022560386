#pragma once

#include "engine/GuessFacts.h"
#include "engine/RunControl.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// A small Linear image for the guess's stage tests: random bytes, a text
// of terminated strings, and behind it a pointer block of random bytes with
// a packed table of pointers to every other string.
struct TStageImage {
    std::vector<uint8_t> Image;
    TSearchData Data;
    uint32_t Reference = 0; // below 2^(8 * width)
    int Pointers = 0;       // planted, each to another string
};

inline TStageImage MakeStageImage(int width, bool motorola, int strings, uint32_t reference,
                                  uint32_t seed) {
    std::mt19937 random(seed);
    TStageImage made;
    made.Reference = reference & MaskOfWidth(width);
    const uint32_t textOffset = 0x4000;
    std::vector<uint8_t> text;
    std::vector<uint32_t> starts;
    for (int n = 0; n < strings; ++n) {
        starts.push_back(static_cast<uint32_t>(text.size()));
        for (int k = 0, length = 3 + static_cast<int>(random() % 20); k < length; ++k)
            text.push_back(static_cast<uint8_t>('a' + random() % 26));
        text.push_back(0);
    }
    const uint32_t ptrOffset = (textOffset + static_cast<uint32_t>(text.size()) + 0xFFF) & ~0xFFFu;
    const uint32_t ptrSize = 0x4000;
    made.Image.resize(ptrOffset + ptrSize);
    for (uint8_t& b : made.Image)
        b = static_cast<uint8_t>(random());
    std::memcpy(&made.Image[textOffset], text.data(), text.size());
    const uint32_t mask = MaskOfWidth(width);
    for (size_t n = 0; n < starts.size(); n += 2, ++made.Pointers) {
        const uint32_t value = (textOffset + starts[n] - made.Reference) & mask;
        const size_t at = ptrOffset + 0x100 + static_cast<size_t>(made.Pointers) * width;
        for (int k = 0; k < width; ++k)
            made.Image[at + k] =
                static_cast<uint8_t>(value >> (motorola ? 8 * (width - 1 - k) : 8 * k));
    }
    TSearchData& data = made.Data;
    data.TextBlockOffset = textOffset;
    data.TextBlock = made.Image.data() + textOffset;
    data.TextBlockSize = static_cast<int32_t>(text.size());
    data.StopData = {0x00};
    data.PtrBlockOffset = ptrOffset;
    data.PtrBlock = made.Image.data() + ptrOffset;
    data.PtrBlockSize = ptrSize;
    return made;
}

// The facts the first stages learn of `data`, as the guess gathers them.
struct TStageFacts {
    TGuessSettings Settings;
    TRunControl Run;
    std::unique_ptr<TGuessFacts> Facts;
};

inline std::unique_ptr<TStageFacts> GatherStageFacts(const TSearchData& data) {
    auto stage = std::make_unique<TStageFacts>();
    stage->Facts = std::make_unique<TGuessFacts>(
        TGuessFacts{data, 0, stage->Settings, stage->Run, {}, {}, {}, true});
    TGuessFacts& facts = *stage->Facts;
    CollectStrings(facts, [](double) {});
    facts.Summary = SummariseMaps(facts.Strings, 0);
    facts.NarrowDistinct = CountNarrowValues(data.PtrBlock, data.PtrBlockSize);
    return stage;
}
