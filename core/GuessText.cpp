/*
 * Turns the candidates of an encoding guess into a text table, json and parameter rows. GuessCells
 * fills the fixed columns, while the bank, block and form helpers add what only some candidates
 * need. These helpers return the empty string when their part does not apply, so the callers join
 * them without asking. RowsWithEncoding tests the map, phase and form for itself, so a change to
 * when a value is shown has to be made in the text helper, the json helper and there. No state is
 * kept between calls.
 */
#include "core/GuessText.h"

#include "core/Exports.h"
#include "engine/PointerForms.h"

#include <cstdio>

// GuessCells fills its cells by position, so a column moved or added here has to move there too.
// FormatGuessJson spells the same names out in its format string.
const std::array<TTextColumn, kGuessColumns> GuessColumns = {{
    {"PtrSize", 7, false},
    {"Motorola", 8, true},
    {"PtrReference", 12, false},
    {"PtrStep", 7, false},
    {"AddressMap", 10, true},
    {"strings", 8, false},
    {"pointers", 9, false},
    {"chance", 10, false},
    {"inruns", 8, false},
    {"runchance", 10, false},
}};

// The dollar sign is the mark ReadNumber64 takes for hexadecimal, so the text reads back as the
// same number: "$8000" gives 32768.
std::string ReferenceText(uint32_t reference) {
    return "$" + HexText(reference, 1);
}

namespace {

// What a Banked candidate needs beside the columns: its banks and header.
std::string BankText(const TGuessCandidate& c) {
    if (c.Map != TAddressMap::Banked)
        return "";
    return "  BankSize=" + ReferenceText(c.BankSize) + " BankBase=" + ReferenceText(c.BankBase) +
           " FileHeader=" + ReferenceText(c.FileHeader);
}

// Starts with a comma because it lands right behind "runchance", the last key written for every
// candidate. The values are quoted, since "$" with hexadecimal digits is no json number.
std::string BankJson(const TGuessCandidate& c) {
    if (c.Map != TAddressMap::Banked)
        return "";
    return ", \"BankSize\": \"" + ReferenceText(c.BankSize) + "\", \"BankBase\": \"" +
           ReferenceText(c.BankBase) + "\", \"FileHeader\": \"" + ReferenceText(c.FileHeader) +
           "\"";
}

// A negative offset comes out as its 64-bit two's complement, -1 as "$FFFFFFFFFFFFFFFF", which
// ReadNumber64 turns back into -1.
std::string OffsetText(int64_t offset) {
    return "$" + HexText(static_cast<uint64_t>(offset), 1);
}

// Where a table's entries stand off the given block's steps, the block
// its step counts from.
std::string BlockText(const TGuessCandidate& c) {
    // A Split table needs its block even at phase 0, because FormText gives only the offset of its
    // high block.
    if (c.PtrPhase == 0 && c.PtrForm != TPtrForm::Split)
        return "";
    return "  PtrBlockOffset=" + OffsetText(c.PtrBlockOffset) +
           " PtrBlockSize=" + OffsetText(c.PtrBlockSize);
}

std::string BlockJson(const TGuessCandidate& c) {
    if (c.PtrPhase == 0 && c.PtrForm != TPtrForm::Split)
        return "";
    return ", \"PtrBlockOffset\": \"" + OffsetText(c.PtrBlockOffset) + "\", \"PtrBlockSize\": \"" +
           OffsetText(c.PtrBlockSize) + "\"";
}

// A form of pointers in code: its rows after the twelfth.
std::string OpcodesText(const TGuessCandidate& c) {
    std::string text;
    // The space goes before each opcode but the first, so opcodes 0xA9 and 0xA2 give "A9 A2" with
    // nothing to trim.
    for (uint8_t opcode : c.PtrOpcodes)
        text += (text.empty() ? "" : " ") + HexText(opcode, 2);
    return text;
}

std::string FormText(const TGuessCandidate& c) {
    if (c.PtrForm == TPtrForm::Table)
        return "";
    // Split is handled before the code forms because it has a second block and no opcodes to show.
    if (c.PtrForm == TPtrForm::Split)
        return "  PtrForm=Split HighBlockOffset=" + OffsetText(c.HighBlockOffset);
    std::string text =
        "  PtrForm=" + std::string(PtrFormName(c.PtrForm)) + " PtrOpcodes=" + OpcodesText(c);
    if (c.PtrForm == TPtrForm::ImmediatePair)
        text += " CodeWindow=" + std::to_string(c.CodeWindow);
    return text;
}

std::string FormJson(const TGuessCandidate& c) {
    if (c.PtrForm == TPtrForm::Table)
        return "";
    if (c.PtrForm == TPtrForm::Split)
        return ", \"PtrForm\": \"Split\", \"HighBlockOffset\": \"" + OffsetText(c.HighBlockOffset) +
               "\"";
    std::string json = ", \"PtrForm\": \"" + std::string(PtrFormName(c.PtrForm)) +
                       "\", \"PtrOpcodes\": \"" + OpcodesText(c) + "\"";
    // The window is written as a bare json number, unlike the opcodes, which share one quoted
    // string.
    if (c.PtrForm == TPtrForm::ImmediatePair)
        json += ", \"CodeWindow\": " + std::to_string(c.CodeWindow);
    return json;
}

} // namespace

std::string GuessRowsText(const TGuessCandidate& c) {
    const std::string text = BankText(c) + BlockText(c) + FormText(c);
    // Each part that is not empty starts with two spaces, so dropping two characters removes just
    // the leading gap and keeps those between parts. The empty text is returned as it is, because
    // substr(2) on it would throw.
    return text.empty() ? text : text.substr(2);
}

std::array<std::string, kGuessColumns> GuessCells(const TGuessCandidate& c) {
    char chance[32], runChance[32];
    std::snprintf(chance, sizeof chance, "%.2f", c.Chance);
    std::snprintf(runChance, sizeof runChance, "%.2f", c.RunChance);
    return {std::to_string(c.PtrSize),          c.Motorola ? "True" : "False",
            ReferenceText(c.PtrReference),      std::to_string(c.PtrStep),
            std::string(AddressMapName(c.Map)), std::to_string(c.Strings),
            std::to_string(c.Pointers),         chance,
            std::to_string(c.InRuns),           runChance};
}

std::string FormatGuessTable(const TGuessReport& report) {
    std::string table = TitleLine(GuessColumns);
    for (const TGuessCandidate& c : report.Candidates) {
        std::string line = TableLine(GuessColumns, GuessCells(c));
        // The extra parts go in before the line's last character, its line end, so that they stay
        // on the candidate's line. This needs TableLine to return at least that one character.
        line.insert(line.size() - 1, BankText(c) + BlockText(c) + FormText(c));
        table += line;
    }
    return table;
}

std::string FormatGuessJson(const TGuessReport& report) {
    std::string json = "[";
    // Has to hold the longest object with its terminating zero, since snprintf stops at the
    // buffer's size. Work the size out again when a key is added.
    char item[704];
    for (size_t k = 0; k < report.Candidates.size(); ++k) {
        const TGuessCandidate& c = report.Candidates[k];
        // The comma is written ahead of each object but the first, so none trails the last. The
        // temporary strings behind the c_str() calls live until snprintf has returned.
        std::snprintf(item, sizeof item,
                      "%s\n  {\"PtrSize\": %d, \"Motorola\": %s, \"PtrReference\": \"%s\", "
                      "\"PtrStep\": %d, \"AddressMap\": \"%s\", \"strings\": %lld, "
                      "\"pointers\": %lld, \"chance\": %.4f, \"inruns\": %lld, "
                      "\"runchance\": %.4f%s%s%s}",
                      k == 0 ? "" : ",", c.PtrSize, c.Motorola ? "true" : "false",
                      ReferenceText(c.PtrReference).c_str(), c.PtrStep,
                      std::string(AddressMapName(c.Map)).c_str(), static_cast<long long>(c.Strings),
                      static_cast<long long>(c.Pointers), c.Chance,
                      static_cast<long long>(c.InRuns), c.RunChance, BankJson(c).c_str(),
                      BlockJson(c).c_str(), FormJson(c).c_str());
        json += item;
    }
    // Without candidates the result is "[]" on one line; otherwise the closing bracket gets a line
    // of its own.
    json += report.Candidates.empty() ? "]\n" : "\n]\n";
    return json;
}

// Works on its own copy of the rows. SetValue overwrites a row in its place or appends it, so rows
// not named here pass through unchanged.
TParamRows RowsWithEncoding(TParamRows rows, const TGuessCandidate& candidate) {
    rows.SetValue("PtrSize", std::to_string(candidate.PtrSize));
    rows.SetValue("PtrReference", ReferenceText(candidate.PtrReference));
    rows.SetValue("PtrStep", std::to_string(candidate.PtrStep));
    // Written as 0 whatever the rows held, so that no earlier interval stays beside the
    // candidate's step.
    rows.SetValue("PtrInterval", "0");
    rows.SetValue("Motorola", candidate.Motorola ? "True" : "False");
    // Linear is written only over an existing value. Without that second test, rows holding
    // AddressMap=Banked would keep it beside a Linear candidate.
    if (candidate.Map != TAddressMap::Linear || !rows.Value("AddressMap").empty())
        rows.SetValue("AddressMap", AddressMapName(candidate.Map));
    // A plain table sets the rows of another form back to its own; a code
    // form writes its opcodes and window.
    if (candidate.PtrForm == TPtrForm::Split) {
        rows.SetValue("PtrForm", PtrFormName(candidate.PtrForm));
        rows.SetValue("HighBlockOffset", OffsetText(candidate.HighBlockOffset));
    } else if (candidate.PtrForm != TPtrForm::Table) {
        rows.SetValue("PtrForm", PtrFormName(candidate.PtrForm));
        rows.SetValue("PtrOpcodes", OpcodesText(candidate));
        if (candidate.PtrForm == TPtrForm::ImmediatePair)
            rows.SetValue("CodeWindow", std::to_string(candidate.CodeWindow));
    } else if (!rows.Value("PtrForm").empty()) {
        rows.SetValue("PtrForm", PtrFormName(TPtrForm::Table));
    }
    if (!rows.Value("PtrShift").empty())
        rows.SetValue("PtrShift", "0");
    // The same test as in BlockText. For other candidates the block rows stay as they were given.
    if (candidate.PtrPhase != 0 || candidate.PtrForm == TPtrForm::Split) {
        rows.SetValue("PtrBlockOffset", OffsetText(candidate.PtrBlockOffset));
        rows.SetValue("PtrBlockSize", OffsetText(candidate.PtrBlockSize));
    }
    if (candidate.Map == TAddressMap::Banked) {
        rows.SetValue("BankSize", ReferenceText(candidate.BankSize));
        rows.SetValue("BankBase", ReferenceText(candidate.BankBase));
        // The guess may have found the banks behind an iNES header it was not given.
        if (candidate.FileHeader != 0 || !rows.Value("FileHeader").empty())
            rows.SetValue("FileHeader", ReferenceText(candidate.FileHeader));
    }
    return rows;
}

// There is no default case, so a compiler that warns of unhandled enumerators points here when a
// refusal is added. None leaves the switch and gives the empty text.
std::string GuessRefusalText(TGuessRefusal refusal) {
    switch (refusal) {
    case TGuessRefusal::TooFewStrings:
        return "the text block has fewer than two string starts";
    case TGuessRefusal::EmptyPointerBlock:
        return "the pointer block is empty";
    case TGuessRefusal::TooManyStrings:
        return "the text block has more than " + std::to_string(MaxGuessStrings) + " string starts";
    case TGuessRefusal::None:
        break;
    }
    return {};
}

std::string NoCandidateText(int64_t stringStarts) {
    return "no encoding gives more of the " + std::to_string(stringStarts) +
           " strings a pointer than random bytes would";
}
