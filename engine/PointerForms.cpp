/*
 * Answers, form by form, what a search needs to know of a pointer's layout: its defaults, the key
 * of a string start, the candidates in the block and where a hit's other parts lie.
 * FormStartNumber's keys and those of FindFormCandidates must run over the same FormKeyMask to be
 * comparable. The code forms get no candidates here, but PointerPartsOf can work out their parts
 * from a hit.
 */
#include "engine/PointerForms.h"

#include "common/AsciiText.h"
#include "engine/CodeForms.h"
#include "engine/PointerFormsRelative.h"
#include "engine/PointerTarget.h"

#include <algorithm>

std::optional<TPtrForm> ParsePtrFormName(std::string_view name) {
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    // The index becomes the form, so kPtrFormNames must keep the order of TPtrForm's values;
    // PtrFormName relies on the same.
    for (size_t k = 0; k < kPtrFormNames.size(); ++k)
        if (SameText(name, kPtrFormNames[k]))
            return static_cast<TPtrForm>(k);
    return std::nullopt;
}

std::string_view PtrFormName(TPtrForm form) {
    return kPtrFormNames[static_cast<size_t>(form)];
}

bool PtrFormInCode(TPtrForm form) {
    return form == TPtrForm::ImmediatePair || form == TPtrForm::Operand || form == TPtrForm::HiLo;
}

bool PtrFormReadsFile(TPtrForm form) {
    return form != TPtrForm::Table && form != TPtrForm::Relative;
}

int32_t DefaultCodeWindow(TPtrForm form) {
    switch (form) {
    case TPtrForm::ImmediatePair:
        return 16;
    case TPtrForm::HiLo:
        return 8;
    default:
        return 0;
    }
}

int32_t ScannedWidth(const TSearchData& data) {
    return data.PtrForm == TPtrForm::Split || data.PtrForm == TPtrForm::ImmediatePair
               ? 1
               : data.PtrSize;
}

int32_t DefaultPtrStep(const TSearchData& data) {
    return data.PtrForm == TPtrForm::Table || data.PtrForm == TPtrForm::Relative ? data.PtrSize : 1;
}

uint32_t FormKeyMask(const TSearchData& data) {
    const auto width = static_cast<unsigned>(data.PtrSize);
    if (data.PtrForm != TPtrForm::Relative)
        return MaskOfWidth(width);
    const unsigned bits = 8 * width + static_cast<unsigned>(data.PtrShift);
    // Shifting a 32-bit 1 by 32 or more is undefined, hence the separate case. PtrSize 2 with
    // PtrShift 2 gives 18 bits, 0x3FFFF.
    return bits >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << bits) - 1;
}

std::optional<uint32_t> FormStartNumber(const TSearchData& data, int64_t t, uint32_t mask) {
    if (data.PtrShift == 0 && data.PtrForm != TPtrForm::Relative)
        return PointerNumber(data, t, mask);
    const std::optional<uint32_t> address = StringAddress(data, t);
    const uint32_t unit = (uint32_t{1} << data.PtrShift) - 1;
    // With PtrShift 2 `unit` is 3: address 0x8004 passes, while 0x8006 has a bit that the shift
    // would lose.
    if (!address || (*address & unit) != 0)
        return std::nullopt;
    // PtrReference and the shift are left out here because the relative pass works them into each
    // candidate's address.
    if (data.PtrForm == TPtrForm::Relative)
        return *address & mask;
    return ((*address - data.PtrReference) >> data.PtrShift) & mask;
}

namespace {

// The stored number at `at`, un-reversed for Motorola.
uint32_t Stored(const uint8_t* at, const TSearchData& data) {
    const auto width = static_cast<uint8_t>(data.PtrSize);
    const uint32_t number = StoredNumber(at, width);
    return data.Motorola ? ReverseBytes(number, width) : number;
}

size_t FindSplitCandidates(const TSearchData& data, const TKeyWindow& window, int64_t first,
                           int64_t last, uint32_t* positions, uint32_t* keys) {
    const uint32_t mask = FormKeyMask(data);
    const uint8_t* block = data.PtrBlock;
    // Positions whose high (or bank) byte lies past the file's end have none.
    int64_t end = std::min(last, data.FileSize - 1 - data.HighBlockOffset);
    // Both extra pointers are indexed by the position in the pointer block, so one p reaches all
    // bytes of an entry.
    const uint8_t* high = data.FileBytes + data.HighBlockOffset;
    const uint8_t* bank = nullptr;
    if (data.PtrSize == 3) {
        end = std::min(end, data.FileSize - 1 - data.BankBlockOffset);
        bank = data.FileBytes + data.BankBlockOffset;
    }
    size_t found = 0;
    for (int64_t p = first; p <= end; p += window.Stride) {
        uint32_t number = uint32_t{block[p]} | uint32_t{high[p]} << 8;
        if (bank)
            number |= uint32_t{bank[p]} << 16;
        // The subtraction wraps, so one comparison checks both ends of the window. With Base
        // 0x8000, Limit 0xFF and two bytes, 0x80FF gives 0xFF and stays, while 0x7FFF gives 0xFFFF
        // and drops out.
        const uint32_t key = (number - window.Base) & mask;
        positions[found] = static_cast<uint32_t>(p);
        keys[found] = key;
        // The entry is already written; a miss leaves `found` as it is, and the next position
        // overwrites it.
        found += key <= window.Limit;
    }
    return found;
}

} // namespace

uint32_t FormHitValue(const TSearchData& data, int64_t position, uint32_t startNumber) {
    if (data.PtrForm != TPtrForm::Relative)
        return startNumber;
    // Relative pointers to one string differ with their own addresses, so the number is read back
    // from the block.
    return Stored(data.PtrBlock + position, data);
}

size_t FindFormCandidates(const TSearchData& data, const TKeyWindow& window, int64_t first,
                          int64_t last, uint32_t* positions, uint32_t* keys, TScanPath path) {
    switch (data.PtrForm) {
    case TPtrForm::Split:
        return FindSplitCandidates(data, window, first, last, positions, keys);
    case TPtrForm::Relative:
        return FindRelativeCandidates(data, window, first, last, positions, keys, path);
    default:
        return 0;
    }
}

TPointerParts PointerPartsOf(const TSearchData& data, uint64_t pointerOffset, uint32_t value) {
    TPointerParts parts;
    const auto position =
        static_cast<int64_t>(pointerOffset - static_cast<uint64_t>(data.PtrBlockOffset));
    if (PtrFormInCode(data.PtrForm)) {
        const std::optional<TCodeSearch> search = CodeSearchOf(data);
        if (!search)
            return parts;
        const std::optional<TCodePointer> pointer =
            CodePointerAt(search->Area, search->Format, position, value);
        if (!pointer)
            return parts;
        // CodePointerAt gives the second part as High for every code form; for HiLo that is the
        // addiu or ori, reported as Lo.
        if (data.PtrForm == TPtrForm::HiLo) {
            parts.Lo = pointer->High;
        } else {
            parts.High = pointer->High;
            parts.Bank = pointer->Bank;
        }
        return parts;
    }
    if (data.PtrForm != TPtrForm::Split)
        return parts;
    // An entry's bytes share one position across the blocks: position 6 with HighBlockOffset 0x200
    // has its high byte at 0x206.
    parts.High = data.HighBlockOffset + position;
    if (data.PtrSize == 3)
        parts.Bank = data.BankBlockOffset + position;
    return parts;
}
