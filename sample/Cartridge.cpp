#include "sample/Cartridge.h"

#include "sample/Xorshift.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t RomBase = 0x08000000;

using Random = TXorshift;

constexpr std::array<std::string_view, 40> Words = {
    "the",   "key",    "opens",  "north", "gate",   "hero",  "you",    "found", "a",     "sword",
    "of",    "light",  "king",   "waits", "in",     "tower", "beware", "dark",  "woods", "potion",
    "heals", "all",    "wounds", "shop",  "closed", "come",  "back",   "later", "old",   "map",
    "shows", "hidden", "cave",   "river", "bridge", "is",    "broken", "gold",  "coins", "thank"};

std::string MakeSentence(Random& random, size_t maxLength) {
    std::string text;
    const uint32_t words = 1 + random.Below(4);
    for (uint32_t w = 0; w < words; ++w) {
        std::string_view word = Words[random.Below(Words.size())];
        if (text.size() + word.size() + 2 > maxLength)
            break;
        if (!text.empty())
            text += ' ';
        text += word;
    }
    if (text.empty())
        text = "ok";
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    text += random.Below(4) == 0 ? '!' : '.';
    return text;
}

void Put32(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k)
        image[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

} // namespace

TCartridge MakeCartridge(const TCartridgeLayout& layout) {
    const uint32_t textEnd = layout.TextBlockOffset + layout.TextBlockSize;
    const uint32_t ptrEnd = layout.PtrBlockOffset + layout.PtrBlockSize;
    if (layout.TextBlockSize < 64 || textEnd > layout.ImageSize || ptrEnd > layout.ImageSize ||
        (layout.TextBlockOffset | layout.TextBlockSize | layout.PtrBlockOffset |
         layout.PtrBlockSize) %
                4 !=
            0)
        throw std::invalid_argument("cartridge layout out of range");

    Random random{layout.Seed | 1};
    TCartridge cart;
    cart.Image.assign(layout.ImageSize, 0xFF);

    // Header: a branch over it, a title, a game code, the fixed byte at 0xB2.
    Put32(cart.Image, 0, 0xEA00002E);
    std::memcpy(&cart.Image[0xA0], "VORLIXSAMPLE", 12);
    std::memcpy(&cart.Image[0xAC], "VRLX01", 6);
    cart.Image[0xB2] = 0x96;
    // Code-like filler up to the text block; the rest of the image stays 0xFF.
    for (uint32_t at = 0xC0; at + 4 <= layout.TextBlockOffset; at += 4)
        Put32(cart.Image, at, static_cast<uint32_t>(random.Next()));

    // Strings, each padded with zeros to a multiple of four bytes; the last one
    // fills the block exactly.
    uint32_t at = layout.TextBlockOffset;
    while (at < textEnd) {
        const uint32_t left = textEnd - at;
        std::string text = MakeSentence(random, 32);
        if (layout.StringCount != 0) {
            if (cart.StringStarts.size() == layout.StringCount)
                break;
            if (left < 36)
                throw std::invalid_argument("cartridge layout: the strings do not fit");
        } else if (left < 2 * 64) {
            text = "The End";
            text.resize(left - 1, '.');
        }
        const uint32_t padded = (static_cast<uint32_t>(text.size()) + 1 + 3) & ~3u;
        std::fill_n(&cart.Image[at], padded, uint8_t{0});
        std::memcpy(&cart.Image[at], text.data(), text.size());
        cart.StringStarts.push_back(at);
        at += padded;
    }
    cart.TextBlockSize = at - layout.TextBlockOffset;

    // The pointer table: every string gets 0, 1 or 2 pointers in random slots;
    // the other slots hold values that point at nothing in the text block.
    const uint32_t slots = layout.PtrBlockSize / 4;
    std::vector<uint32_t> table(slots, 0);
    std::vector<bool> used(slots, false);
    for (uint32_t start : cart.StringStarts) {
        const uint32_t roll = random.Below(10);
        const uint32_t count = roll == 0 ? 0 : roll <= 3 ? 2 : 1;
        for (uint32_t c = 0; c < count && cart.PointerCount < slots; ++c) {
            uint32_t slot = random.Below(slots);
            while (used[slot])
                slot = (slot + 1) % slots;
            used[slot] = true;
            table[slot] = RomBase + start;
            ++cart.PointerCount;
        }
    }
    for (uint32_t slot = 0; slot < slots; ++slot) {
        if (used[slot])
            continue;
        switch (random.Below(3)) {
        case 0: // an address in the code before the text block
            table[slot] = RomBase + 0xC0 + 4 * random.Below((layout.TextBlockOffset - 0xC0) / 4);
            break;
        case 1: // a small number: a flag, a count, an index
            table[slot] = random.Below(256);
            break;
        default: // an address in RAM
            table[slot] = 0x02000000 + 4 * random.Below(0x10000);
            break;
        }
    }
    for (uint32_t slot = 0; slot < slots; ++slot)
        Put32(cart.Image, layout.PtrBlockOffset + 4 * slot, table[slot]);
    return cart;
}
