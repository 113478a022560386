/*
 * Builds in memory a fixed image: pseudo-random filler, a block of generated sentences in 16-bit
 * units, and a table of pointers to them. One generator with a constant seed fills the whole image
 * first and then picks the words and end marks, so adding, removing or reordering a draw changes
 * everything drawn after it. The block bounds, string starts and texts are recorded while the
 * bytes are written, which gives a caller the expected answers with the image.
 */
#include "sample/TextCartridge.h"

#include "sample/Xorshift.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 24> kWords = {
    "the",   "old",  "dragon", "sleeps",  "under", "mountain", "bring", "me",
    "sword", "of",   "fire",   "village", "inn",   "costs",    "gold",  "rest",
    "here",  "hero", "north",  "gate",    "is",    "closed",   "thank", "you"};

// Joins two to six words, since Below(5) gives 0 to 4, and adds one end mark; the full stop fills
// two of the five places and so comes up twice as often.
std::string MakeSentence(TXorshift& random) {
    std::string text;
    const uint32_t words = 2 + random.Below(5);
    for (uint32_t w = 0; w < words; ++w) {
        if (!text.empty())
            text += ' ';
        text += kWords[random.Below(kWords.size())];
    }
    // Each entry of kWords starts with a lower-case letter and at least two words were added, so
    // text[0] exists and 't' becomes 'T'.
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    const char ends[] = {'.', '.', '!', '?', ','};
    text += ends[random.Below(5)];
    return text;
}

void PutBig16(std::vector<uint8_t>& image, size_t at, uint16_t unit) {
    image[at] = static_cast<uint8_t>(unit >> 8);
    image[at + 1] = static_cast<uint8_t>(unit);
}

} // namespace

// 'C' gives 0x0123 and 'c' 0x0143. The high byte of a unit is 0x01 throughout, so no character can
// be mistaken for the terminator 0xFFFF.
uint16_t TextCartridgeUnit(char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint16_t>(0x0121 + (c - 'A'));
    if (c >= 'a' && c <= 'z')
        return static_cast<uint16_t>(0x0141 + (c - 'a'));
    switch (c) {
    case ' ':
        return 0x0100;
    case '.':
        return 0x011B;
    case '!':
        return 0x011C;
    case '?':
        return 0x011D;
    case ',':
        return 0x011E;
    default:
        throw std::logic_error("sample text outside its encoding");
    }
}

TTextCartridge MakeTextCartridge() {
    constexpr uint32_t kImageSize = 0x100000;
    // No write below checks the image's end. A sentence has at most 54 characters, so it takes at
    // most 112 bytes with terminator and gap, and 400 of them stay far below the image size.
    constexpr uint32_t kStrings = 400;
    TTextCartridge cart;
    TXorshift random{0x7E47};
    cart.Image.resize(kImageSize);
    for (uint8_t& b : cart.Image)
        b = static_cast<uint8_t>(random.Next() >> 40);
    cart.TextBlockOffset = 0x40000;
    cart.Stop = {0xFF, 0xFF};
    // The bytes just before the text are no terminator, so that the
    // filler's last piece cannot pass for a string.
    cart.Image[cart.TextBlockOffset - 1] = 0x5A;
    size_t at = cart.TextBlockOffset;
    for (uint32_t s = 0; s < kStrings; ++s) {
        const std::string text = MakeSentence(random);
        cart.StringStarts.push_back(static_cast<uint32_t>(at));
        cart.Texts.push_back(text);
        for (char c : text) {
            PutBig16(cart.Image, at, TextCartridgeUnit(c));
            at += 2;
        }
        PutBig16(cart.Image, at, 0xFFFF);
        at += 2;
        // Characters and terminator take two bytes each, so the gap is 0 or 2 bytes: "The old."
        // takes 16 + 2 = 18 bytes and gets two of filling.
        while ((at - cart.TextBlockOffset) % cart.TextMultiply != 0)
            cart.Image[at++] = 0xFF;
    }
    cart.TextBlockSize = static_cast<uint32_t>(at - cart.TextBlockOffset);
    // Filler that is no terminator right after the text.
    cart.Image[at] = 0x12;
    cart.PtrBlockOffset = static_cast<uint32_t>((at + 0x100) / 4 * 4);
    cart.PtrBlockSize = kStrings * 4;
    for (uint32_t s = 0; s < kStrings; ++s) {
        // The string at 0x40000 gets the value 0x08040000, stored as 00 00 04 08.
        const uint32_t value = cart.StringStarts[s] + 0x08000000u;
        for (int k = 0; k < 4; ++k)
            cart.Image[cart.PtrBlockOffset + 4 * s + k] = static_cast<uint8_t>(value >> (8 * k));
    }
    return cart;
}
