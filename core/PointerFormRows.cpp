/*
 * Turns the optional rows that describe a pointer's form into fields of TSearchData and checks
 * them in three stages. ReadPointerFormRows judges each row by itself and sets every field it is
 * responsible for, so a row not given leaves a default or -1 instead of an earlier value.
 * CheckPointerForm then weighs the form against PtrSize and the offsets, and CheckPartOffsets
 * weighs the offsets against the file's size. Both checks read what the first stage stored, so
 * they must come after it.
 */
#include "core/PointerFormRows.h"

#include "common/AsciiText.h"
#include "core/AddressMapRows.h"
#include "core/Errors.h"
#include "engine/PointerForms.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// A row of 0 to `high`, saying `rule` for any other number.
std::optional<int64_t> NumberRow(const TParamRows& rows, std::string_view key, int64_t high,
                                 const std::string& rule) {
    return ExtraNumberRow(rows, key, 0, high, rule);
}

// Bytes of one or two hexadecimal digits separated by spaces; nullopt for
// any other text.
std::optional<std::vector<uint8_t>> ReadHexBytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i == text.size())
            break;
        int value = 0;
        size_t digits = 0;
        // A third digit is refused before it is added, so the value stays within a byte: "A9"
        // gives 10 * 16 + 9 = 169, while "0A9" gives nullopt.
        for (; i < text.size() && text[i] != ' '; ++i, ++digits) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0 || digits == 2)
                return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    // Text made only of spaces reaches this point without a byte and is refused like a wrong
    // digit.
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

std::string Hex(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

void ReadPointerFormRows(const TParamRows& rows, TSearchData& data) {
    data.PtrForm = TPtrForm::Table;
    if (const std::optional<std::string> name = ExtraRowValue(rows, "PtrForm")) {
        const std::optional<TPtrForm> form = ParsePtrFormName(*name);
        if (!form)
            RefuseRow("PtrForm", "Table, Split, ImmediatePair, Operand, HiLo or Relative", *name);
        data.PtrForm = *form;
    }
    constexpr int64_t OffsetLimit = INT64_C(0xFFFFFFFFFF);
    // The row's range starts at 0, so -1 cannot be typed and marks a row not given;
    // CheckPointerForm relies on that when it tests for a negative offset.
    data.HighBlockOffset =
        NumberRow(rows, "HighBlockOffset", OffsetLimit, "0 or more, a file offset").value_or(-1);
    data.BankBlockOffset =
        NumberRow(rows, "BankBlockOffset", OffsetLimit, "0 or more, a file offset").value_or(-1);
    // The defaults go in first, and a given row replaces the whole list instead of adding to it.
    data.PtrOpcodes.assign(kDefaultPtrOpcodes.begin(), kDefaultPtrOpcodes.end());
    if (const std::optional<std::string> text = ExtraRowValue(rows, "PtrOpcodes")) {
        const std::optional<std::vector<uint8_t>> opcodes = ReadHexBytes(*text);
        if (!opcodes)
            RefuseRow("PtrOpcodes",
                      "hexadecimal bytes separated by spaces (for example \"A9 A2 A0\")", *text);
        data.PtrOpcodes = *opcodes;
    }
    // The default window depends on the form, so PtrForm has to be settled before this line.
    data.CodeWindow = static_cast<int32_t>(
        NumberRow(rows, "CodeWindow", 256, "1 to 256").value_or(DefaultCodeWindow(data.PtrForm)));
    // NumberRow lets 0 through, so the lower limit of 1 is enforced here. Asking for the row again
    // keeps a 0 that came from DefaultCodeWindow from being refused as if it had been written.
    if (data.CodeWindow == 0 && ExtraRowValue(rows, "CodeWindow"))
        RefuseRow("CodeWindow", "1 to 256", *ExtraRowValue(rows, "CodeWindow"));
    data.PtrShift = static_cast<int32_t>(NumberRow(rows, "PtrShift", 3, "0 to 3").value_or(0));
}

void CheckPointerForm(const TSearchData& data) {
    const std::string form = "PtrForm " + std::string(PtrFormName(data.PtrForm));
    const std::string size = std::to_string(data.PtrSize);
    switch (data.PtrForm) {
    case TPtrForm::Split:
        if (data.PtrSize != 2 && data.PtrSize != 3)
            throw EParamError(form + " needs PtrSize 2 or 3 (low, high and bank bytes), not " +
                              size + ".");
        if (data.HighBlockOffset < 0)
            throw EParamError(form + " needs a HighBlockOffset row after the twelfth row: the "
                                     "file offset of the high bytes' table.");
        // With PtrSize 2 there is no bank byte, so a missing BankBlockOffset is accepted.
        if (data.PtrSize == 3 && data.BankBlockOffset < 0)
            throw EParamError(form + " with PtrSize 3 needs a BankBlockOffset row after the "
                                     "twelfth row: the file offset of the bank bytes' table.");
        break;
    case TPtrForm::ImmediatePair:
        if (data.PtrSize != 2 && data.PtrSize != 3)
            throw EParamError(form + " needs PtrSize 2 or 3, not " + size + ".");
        break;
    case TPtrForm::HiLo:
        if (data.PtrSize != 4)
            throw EParamError(form + " needs PtrSize 4 (a MIPS address), not " + size + ".");
        break;
    // Table, Operand and Relative ask nothing of the other fields here.
    default:
        break;
    }
}

void CheckPartOffsets(const TSearchData& data, int64_t fileSize) {
    if (data.PtrForm != TPtrForm::Split)
        return;
    const struct {
        const char* Key;
        int64_t Offset;
        bool Read;
    } parts[] = {{"HighBlockOffset", data.HighBlockOffset, true},
                 {"BankBlockOffset", data.BankBlockOffset, data.PtrSize == 3}};
    // Offsets count from 0, so one equal to the file's size is already refused: in a file of $100
    // bytes the last valid offset is $FF. An offset of -1 passes this test, which is why
    // CheckPointerForm has to run first.
    for (const auto& part : parts)
        if (part.Read && part.Offset >= fileSize)
            throw ELoadError(std::string(part.Key) + " " + Hex(part.Offset) +
                             " lies past the end of the file, which has " + Hex(fileSize) +
                             " bytes.");
}
