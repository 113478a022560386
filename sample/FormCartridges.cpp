/*
 * Builds small images that each store pointers to the same kind of numbered strings in a different
 * form: split low and high tables, operands in 6502, Game Boy and MIPS code, distances, and scaled
 * offsets. Each maker writes its strings first, derives the pointers from the returned offsets,
 * and records in Pointers where a search should find them. The settings come from one common set
 * of rows, to which each form adds its own. The two split samples share one image and differ just
 * in rows and expected pointers.
 */
#include "sample/FormCartridges.h"

#include <cstdio>

namespace {

// Writes no leading zeros: 0x10 becomes $10.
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

// Gives the twelve positional rows in their fixed order and then the extra ones, so a form's own
// rows are at the end, where MakeSplitCodeSample can cut them off.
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

namespace {

constexpr uint32_t kNesHeader = 0x10, kNesBank = 0x4000;

// The NES-like image: the strings, their split tables, and the code that
// loads them; `code` gets the code's file offset and size and each low
// operand's offset.
TFormSample MakeNesImage(const std::string& file, uint32_t& code, uint32_t& codeSize,
                         std::vector<uint32_t>& lowOperands) {
    TFormSample sample;
    // $EA is the 6502's NOP, so the gaps left between the instructions below need no writing.
    sample.Image.assign(kNesHeader + 2 * kNesBank, 0xEA);
    const char ines[] = {'N', 'E', 'S', 0x1A, 2, 0};
    std::copy(ines, ines + 6, sample.Image.begin());
    const uint32_t text = kNesHeader + 0x100;
    const std::vector<uint32_t> starts = WriteStrings(sample.Image, text, 48, 1);
    const uint32_t textSize = starts.back() + 1 + 12 - text;
    // The low table has room for 64 entries, so the 48 used ones end 16 bytes before the high
    // table.
    const uint32_t low = kNesHeader + kNesBank + 0x20, high = low + 0x40;
    // Each string's address loaded by two of LDA, LDX and LDY with a few
    // NOPs between, then a JSR; far enough apart that one load's window
    // does not reach the next's.
    static constexpr uint8_t kLoads[][2] = {{0xA9, 0xA2}, {0xA2, 0xA0}, {0xA0, 0xA9}};
    code = kNesHeader + kNesBank + 0x200;
    uint32_t at = code;
    for (size_t k = 0; k < starts.size(); ++k) {
        // The strings lie in bank 0, so the address is $8000 plus the offset behind the header.
        // The first string, at file offset $110, has the address $8100: 00 goes to the low table
        // and 81 to the high one.
        const uint32_t address = 0x8000 + (starts[k] - kNesHeader);
        sample.Image[low + k] = static_cast<uint8_t>(address);
        sample.Image[high + k] = static_cast<uint8_t>(address >> 8);
        sample.Pointers.push_back(low + static_cast<uint32_t>(k));
        sample.Image[at] = kLoads[k % 3][0];
        sample.Image[at + 1] = static_cast<uint8_t>(address);
        lowOperands.push_back(at + 1);
        // Moves past the first load and leaves 0 to 3 NOPs before the second.
        at += 2 + static_cast<uint32_t>(k % 4);
        sample.Image[at] = kLoads[k % 3][1];
        sample.Image[at + 1] = static_cast<uint8_t>(address >> 8);
        const uint8_t jsr[] = {0x20, 0x00, 0xC0};
        std::copy(jsr, jsr + 3, sample.Image.begin() + at + 2);
        // The second load and the JSR take 5 of these 24 bytes, which leaves 19 NOPs, more than
        // the CodeWindow of 16 that MakeSplitCodeSample sets.
        at += 24;
    }
    codeSize = at - code;
    // The pointers are 2 bytes wide but the step is 1, as the low halves lie side by side; the
    // block size counts the low table alone.
    sample.Rows =
        Rows(file, text, textSize, 1, low, static_cast<uint32_t>(starts.size()), 2, 1,
             {"AddressMap=Banked", "FileHeader=" + Hex(kNesHeader), "BankSize=" + Hex(kNesBank),
              "BankBase=$8000", "PtrForm=Split", "HighBlockOffset=" + Hex(high)});
    return sample;
}

// Replaces the row of `key` in `rows`.
void SetRow(std::vector<std::string>& rows, const std::string& key, const std::string& value) {
    for (std::string& row : rows)
        if (row.rfind(key + "=", 0) == 0)
            row = key + "=" + value;
}

} // namespace

TFormSample MakeSplitSample(const std::string& file) {
    uint32_t code = 0, codeSize = 0;
    std::vector<uint32_t> lowOperands;
    return MakeNesImage(file, code, codeSize, lowOperands);
}

TFormSample MakeSplitCodeSample(const std::string& file) {
    uint32_t code = 0, codeSize = 0;
    std::vector<uint32_t> lowOperands;
    TFormSample sample = MakeNesImage(file, code, codeSize, lowOperands);
    sample.Pointers = lowOperands;
    SetRow(sample.Rows, "PtrBlockOffset", Hex(code));
    SetRow(sample.Rows, "PtrBlockSize", std::to_string(codeSize));
    // Drops PtrForm=Split and HighBlockOffset, which MakeNesImage must keep as its last two rows;
    // the address map rows before them still apply.
    sample.Rows.resize(sample.Rows.size() - 2);
    sample.Rows.insert(sample.Rows.end(),
                       {"PtrForm=ImmediatePair", "PtrOpcodes=A9 A2 A0", "CodeWindow=16"});
    return sample;
}

TFormSample MakeGameBoyCodeSample(const std::string& file) {
    TFormSample sample;
    sample.Image.assign(0x8000, 0x00);
    const uint32_t text = 0x1000, code = 0x150;
    const std::vector<uint32_t> starts = WriteStrings(sample.Image, text, 40, 1);
    const uint32_t textSize = starts.back() + 12 - text;
    // LD HL,s (or DE, BC), CALL $2000, and now and then a NOP or two.
    static constexpr uint8_t kLoads[] = {0x21, 0x21, 0x11, 0x01};
    uint32_t at = code;
    for (size_t k = 0; k < starts.size(); ++k) {
        sample.Image[at] = kLoads[k % 4];
        sample.Image[at + 1] = static_cast<uint8_t>(starts[k]);
        sample.Image[at + 2] = static_cast<uint8_t>(starts[k] >> 8);
        // The pointer is the operand, one byte after the opcode. It holds the plain file offset,
        // so this sample needs no address map.
        sample.Pointers.push_back(at + 1);
        const uint8_t call[] = {0xCD, 0x00, 0x20};
        std::copy(call, call + 3, sample.Image.begin() + at + 3);
        // The load and the call take 6 bytes; the 0 to 2 skipped ones keep the image's fill of 0,
        // which is a NOP here.
        at += 6 + static_cast<uint32_t>(k % 3);
    }
    sample.Rows = Rows(file, text, textSize, 1, code, at - code, 2, 1,
                       {"PtrForm=Operand", "PtrOpcodes=21 11 01"});
    return sample;
}

TFormSample MakeMipsCodeSample(const std::string& file) {
    constexpr uint32_t kLoad = 0x80010000;
    TFormSample sample;
    sample.Image.assign(0x9000, 0x00);
    // Across $8000, so that the addiu of the later strings is negative and
    // their lui holds the high half plus one.
    const uint32_t text = 0x7F00, code = 0x100;
    const std::vector<uint32_t> starts = WriteStrings(sample.Image, text, 40, 4);
    const uint32_t textSize = starts.back() + 12 - text;
    uint32_t at = code;
    const auto put = [&](uint32_t word) {
        for (uint32_t b = 0; b < 4; ++b)
            sample.Image[at + b] = static_cast<uint8_t>(word >> (8 * b));
        at += 4;
    };
    constexpr uint32_t kLui = 0x0F, kAddiu = 0x09, kOri = 0x0D, kJal = 0x03;
    const auto encode = [](uint32_t op, uint32_t rs, uint32_t rt, uint32_t immediate) {
        return op << 26 | rs << 21 | rt << 16 | (immediate & 0xFFFF);
    };
    for (size_t k = 0; k < starts.size(); ++k) {
        const uint32_t address = kLoad + starts[k];
        const uint32_t reg = 4 + static_cast<uint32_t>(k % 3); // a0, a1, a2
        // Every fourth load uses ori, which does not extend the sign and so needs the unadjusted
        // high half.
        const bool ori = k % 4 == 3;
        sample.Pointers.push_back(at);
        // addiu extends the sign of its half. For the address $80018000 it adds -$8000, so lui
        // must hold $8002; for $80017F00 it adds $7F00, and lui holds $8001.
        put(encode(kLui, 0, reg, ori ? address >> 16 : (address + 0x8000) >> 16));
        for (size_t nop = 0; nop < k % 3; ++nop)
            put(0);
        put(encode(ori ? kOri : kAddiu, reg, reg, address));
        // jal stores the target's word address in 26 bits, hence the shift by 2 and the mask. The
        // zero word after it fills the delay slot.
        put(kJal << 26 | ((kLoad + 0x4000) >> 2 & 0x03FFFFFF));
        put(0);
    }
    sample.Rows =
        Rows(file, text, textSize, 4, code, at - code, 4, 4, {"PtrForm=HiLo", "CodeWindow=8"});
    // This is the load address negated modulo 2^32, $7FFF0000. Added to $80017F00 it wraps to
    // $7F00, the string's file offset.
    SetRow(sample.Rows, "PtrReference", Hex(0u - kLoad));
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
        // The distance counts from the entry itself, not from the table's start: the first entry,
        // at $100, holds $700 for the string at $800. The table ends before the text, so no
        // distance is negative.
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
        // Alignment to 4 means the shift loses no bits: offset $1000 is stored as $400. The
        // alignment, this shift and the PtrShift row have to change together.
        const uint32_t units = starts[k] >> 2;
        for (uint32_t b = 0; b < 4; ++b)
            sample.Image[at + b] = static_cast<uint8_t>(units >> (8 * b));
        sample.Pointers.push_back(at);
    }
    sample.Rows = Rows(file, text, textSize, 4, table, 4 * static_cast<uint32_t>(starts.size()), 4,
                       4, {"PtrShift=2"});
    return sample;
}
