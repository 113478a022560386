/*
 * Turns the optional rows after the twelfth into a TAddressMapping and refuses bad values with
 * EParamError. ReadAddressMapping drives the work: ExtraRowValue finds a row's text,
 * ReadWholeNumber parses it, ExtraNumberRow holds it to a range, and RefuseRow words the refusal
 * of a single row. Absence travels as nullopt, so a missing row and a blank one both leave the
 * default. The rows are only read, and no state is kept between calls.
 */
#include "core/AddressMapRows.h"

#include "common/AsciiText.h"
#include "core/Errors.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr int FixedRows = 12;

} // namespace

// The value of the first row after the twelfth whose key is `key`; nullopt
// when there is none or its value is empty.
std::optional<std::string> ExtraRowValue(const TParamRows& rows, std::string_view key) {
    // Indexes count from 0, so index 12 is the thirteenth row; with twelve rows or fewer the loop
    // does not run.
    for (int index = FixedRows; index < rows.Count(); ++index) {
        const std::string& line = rows.Line(index);
        const size_t eq = line.find('=');
        // The key is everything before the first "=", untrimmed: "BankSize =1" does not match
        // "BankSize". Further "=" signs stay in the value.
        if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), key)) {
            std::string value = line.substr(eq + 1);
            // The first matching row decides: when it is blank the search ends here, even if a
            // later row repeats the key with a value.
            if (value.find_first_not_of(' ') == std::string::npos)
                return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

// A whole number in the rows' form: spaces, an optional sign, an optional
// hexadecimal mark, digits and nothing after them. nullopt when the text is
// not one; values beyond 2^40 in size are clamped there, which every range
// below refuses.
std::optional<int64_t> ReadWholeNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        // A leading 0 is a mark only with an x after it, so "010" stays decimal and gives 10.
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Text without a digit ends here: "", "-", "$" and "0x".
    if (i == text.size())
        return std::nullopt;
    constexpr int64_t Clamp = int64_t{1} << 40;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        // Clamping at each step keeps the next product within 2^44, far from overflow. The loop
        // still runs to the end, so a bad character after a huge number gives nullopt. "$4000"
        // goes 4, 64, 1024, 16384.
        value = std::min(Clamp, value * (hex ? 16 : 10) + digit);
    }
    return negative ? -value : value;
}

void RefuseRow(std::string_view key, const std::string& rule, const std::string& value) {
    throw EParamError(std::string(key) + " must be " + rule + ", not \"" + value + "\".");
}

std::optional<int64_t> ExtraNumberRow(const TParamRows& rows, std::string_view key, int64_t low,
                                      int64_t high, const std::string& rule,
                                      const std::string& belowRule) {
    const std::optional<std::string> text = ExtraRowValue(rows, key);
    if (!text)
        return std::nullopt;
    const std::optional<int64_t> value = ReadWholeNumber(*text);
    if (!value)
        RefuseRow(key, "a number (decimal, or hexadecimal after \"$\", \"x\" or \"0x\")", *text);
    if (*value < low)
        RefuseRow(key, belowRule.empty() ? rule : belowRule, *text);
    if (*value > high)
        RefuseRow(key, rule, *text);
    return value;
}

TAddressMapping ReadAddressMapping(const TParamRows& rows) {
    TAddressMapping mapping;
    if (const std::optional<std::string> name = ExtraRowValue(rows, "AddressMap")) {
        const std::optional<TAddressMap> map = ParseAddressMapName(*name);
        if (!map)
            RefuseRow("AddressMap", "Linear, LoROM, HiROM, ExLoROM, ExHiROM, GameBoy or Banked",
                      *name);
        mapping.Map = *map;
    }
    if (const auto header = ExtraNumberRow(rows, "FileHeader", 0, INT32_MAX,
                                           "below 2 GiB ($80000000 bytes)", "0 or more"))
        mapping.FileHeader = static_cast<uint32_t>(*header);
    const auto bankSize = ExtraNumberRow(rows, "BankSize", 1, 0x10000, "1 to $10000");
    const auto bankBase = ExtraNumberRow(rows, "BankBase", 0, 0xFFFF, "0 to $FFFF", "0 or more");
    // Base $C000 with size $4000 gives exactly $10000 and passes; base $C001 does not. Both rows
    // are known to have values here, so the lookups in the message can be dereferenced.
    if (bankSize && bankBase && *bankBase + *bankSize > 0x10000)
        throw EParamError("BankBase plus BankSize must be at most $10000, so that a bank's "
                          "addresses keep to 16 bits, not BankBase \"" +
                          *ExtraRowValue(rows, "BankBase") + "\" with BankSize \"" +
                          *ExtraRowValue(rows, "BankSize") + "\".");
    if (mapping.Map == TAddressMap::Banked && !bankSize)
        throw EParamError("AddressMap Banked needs a BankSize row after the twelfth row "
                          "(for example BankSize=$4000).");
    // A stored 0 can only mean that the row was not given, since the range for BankSize starts at
    // 1.
    mapping.BankSize = static_cast<uint32_t>(bankSize.value_or(0));
    mapping.BankBase = static_cast<uint32_t>(bankBase.value_or(0));
    return mapping;
}
