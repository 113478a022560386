/*
 * Turns guessed encodings into what the user gets: an aligned table, a JSON array, or
 * configuration rows carrying one candidate. All three spell the reference through ReferenceText,
 * so a value read off the table or the JSON matches the one in the rows. Candidates are printed in
 * the report's own order, without sorting or filtering.
 */
#include "GuessOutput.h"

#include "core/Exports.h"

#include <cstdio>

std::string ReferenceText(uint32_t reference) {
    return "$" + HexText(reference, 1);
}

std::string FormatGuessTable(const TGuessReport& report) {
    std::string table =
        "PtrSize Motorola PtrReference PtrStep AddressMap  strings  pointers     chance\n";
    char line[160];
    for (const TGuessCandidate& c : report.Candidates) {
        // The padded columns come to 79 characters with the line break. The std::string copies
        // give %s terminated text that lives until the call returns.
        std::snprintf(line, sizeof line, "%7d %-8s %12s %7d %-10s %8lld %9lld %10.2f\n", c.PtrSize,
                      c.Motorola ? "True" : "False", ReferenceText(c.PtrReference).c_str(),
                      c.PtrStep, std::string(AddressMapName(c.Map)).c_str(),
                      static_cast<long long>(c.Strings), static_cast<long long>(c.Pointers),
                      c.Chance);
        table += line;
    }
    return table;
}

std::string FormatGuessJson(const TGuessReport& report) {
    std::string json = "[";
    char item[320];
    for (size_t k = 0; k < report.Candidates.size(); ++k) {
        const TGuessCandidate& c = report.Candidates[k];
        // The comma goes before each object but the first, so none trails the last one.
        std::snprintf(item, sizeof item,
                      "%s\n  {\"PtrSize\": %d, \"Motorola\": %s, \"PtrReference\": \"%s\", "
                      "\"PtrStep\": %d, \"AddressMap\": \"%s\", \"strings\": %lld, "
                      "\"pointers\": %lld, \"chance\": %.4f}",
                      k == 0 ? "" : ",", c.PtrSize, c.Motorola ? "true" : "false",
                      ReferenceText(c.PtrReference).c_str(), c.PtrStep,
                      std::string(AddressMapName(c.Map)).c_str(), static_cast<long long>(c.Strings),
                      static_cast<long long>(c.Pointers), c.Chance);
        json += item;
    }
    json += report.Candidates.empty() ? "]\n" : "\n]\n";
    return json;
}

TParamRows RowsWithEncoding(TParamRows rows, const TGuessCandidate& candidate) {
    rows.SetValue("PtrSize", std::to_string(candidate.PtrSize));
    rows.SetValue("PtrReference", ReferenceText(candidate.PtrReference));
    rows.SetValue("PtrStep", std::to_string(candidate.PtrStep));
    rows.SetValue("PtrInterval", "0");
    rows.SetValue("Motorola", candidate.Motorola ? "True" : "False");
    // A Linear candidate must still overwrite a map the rows already name, or the old map would
    // stay beside the new encoding.
    if (candidate.Map != TAddressMap::Linear || !rows.Value("AddressMap").empty())
        rows.SetValue("AddressMap", AddressMapName(candidate.Map));
    return rows;
}
