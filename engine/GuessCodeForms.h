#pragma once

#include "engine/GuessFacts.h"
#include "engine/SearchData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Pointers in code that the guess tries beside tables, where the pointer
// block starts the file: the 6502's and 65816's immediate loads of a low
// and then a high byte (LDA, LDX, LDY #), and the Game Boy's 16-bit loads
// (LD HL, LD DE, LD BC) whose operand is the pointer. The numbers the
// form's pointers hold in the block are paired with the strings' addresses
// as a table's values are in a small block: every reference at once.

struct TGuessCodeForm {
    TPtrForm Form = TPtrForm::Operand;
    std::array<uint8_t, 3> Opcodes{};
    int32_t CodeWindow = 0; // ImmediatePair: bytes from the low operand to the high one
};

inline constexpr std::array<TGuessCodeForm, 2> kGuessCodeForms = {{
    {TPtrForm::ImmediatePair, {0xA9, 0xA2, 0xA0}, 16},
    {TPtrForm::Operand, {0x21, 0x11, 0x01}, 0},
}};

// The largest pointer block read for code forms: the consoles whose code
// these are address no more.
inline constexpr int64_t kMostCodeBlock = int64_t{8} << 20;

// The maps under which pointers in code and split tables are looked for:
// those with strings, not left out; none where the pointer block does not
// start the file or is larger than kMostCodeBlock.
std::vector<int> CodeFormMaps(const TGuessFacts& facts);

// A reference of a form worth counting by the search.
struct TCodeProposal {
    size_t FormIndex = 0; // in kGuessCodeForms
    int MapIndex = 0;
    uint32_t Reference = 0; // below 2^16
    uint32_t Target = 0;    // the address of a string start one of its numbers points at
    int64_t Numbers = 0; // numbers the form's pointers hold in the block, a place once per number
    int64_t Strings = 0; // string starts one of the distinct numbers points at
};

// Per form and map (those with strings, not left out), of the references
// that a spread of 1024 string addresses paired with the form's numbers
// votes for most (four), those under which enough string starts have a
// number of the form pointing at them: the threshold of random numbers (as
// many as the form holds, over every reference of every form and map), and
// clearly more than the references next to them give; the most strings
// first. None where the pointer block does not start the file or is larger
// than kMostCodeBlock. `facts.Stop()` is asked between forms.
std::vector<TCodeProposal> ProposeCodeForms(const TGuessFacts& facts);
