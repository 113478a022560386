/*
 * Renders the result of a relative search as a padded text table or as json, and words the
 * messages for searches that fall short. Each place carries in Agreed an index into the report's
 * Encodings, and both renderings look up width, byte order and letter values through it. The
 * context text comes from DraftContext, so the file bytes passed in must be those the report was
 * made from.
 */
#include "core/RelativeText.h"

#include "core/Exports.h"
#include "core/TextDraft.h"

// Cells are matched to columns by position, so this order, the order in PlaceCells and the header
// line in FormatPlacesTable must change together.
const std::array<TTextColumn, kPlaceColumns> PlaceColumns = {{
    {"offset", 8, true},
    {"width", 5, false},
    {"Motorola", 8, true},
    {"first", 6, true},
    {"A", 6, true},
    {"a", 6, true},
    {"context", 0, true},
}};

const char* const kNoTextBlockText = "no string ends around the word under the encoding found, "
                                     "so there is no text block to write";

namespace {

// A negative value means that the letter's code is unknown.
std::string ValueText(TCodeValue value, int digits) {
    return value < 0 ? "?" : "$" + HexText(static_cast<uint64_t>(value), digits);
}

std::string JsonValue(TCodeValue value) {
    return value < 0 ? "null" : std::to_string(value);
}

} // namespace

std::array<std::string, kPlaceColumns> PlaceCells(const TRelativeReport& report,
                                                  const TRelativePlace& place,
                                                  std::span<const uint8_t> file) {
    const TRelativeEncoding& e = report.Encodings[static_cast<size_t>(place.Agreed)];
    // Two digits per byte: with a width of 2, the value 0x132 is shown as "$0132".
    const int digits = 2 * e.Width;
    // A single byte has no byte order, so the flag is not shown for it; the json still writes it.
    return {HexText(place.Offset, 8),
            std::to_string(e.Width),
            e.Width == 1 ? "-" : (e.Motorola ? "True" : "False"),
            ValueText(static_cast<TCodeValue>(place.First), digits),
            ValueText(e.UpperA, digits),
            ValueText(e.LowerA, digits),
            DraftContext(file, place.Offset, e)};
}

std::string FormatPlacesTable(const TRelativeReport& report, std::span<const uint8_t> file) {
    std::string text = "offset    width Motorola first  A      a      context\n";
    for (const TRelativePlace& place : report.Places)
        text += TableLine(PlaceColumns, PlaceCells(report, place, file));
    return text;
}

std::string FormatPlacesJson(const TRelativeReport& report, std::span<const uint8_t> file) {
    std::string text = "[";
    for (size_t k = 0; k < report.Places.size(); ++k) {
        const TRelativePlace& p = report.Places[k];
        const TRelativeEncoding& e = report.Encodings[static_cast<size_t>(p.Agreed)];
        // The separator goes before each object, so no comma follows the last one; without places
        // the result is "[]".
        text += k == 0 ? "\n" : ",\n";
        text += "  {\"offset\": " + std::to_string(p.Offset) +
                ", \"width\": " + std::to_string(e.Width) +
                ", \"Motorola\": " + (e.Motorola ? "true" : "false") +
                ", \"first\": " + std::to_string(p.First) + ", \"A\": " + JsonValue(e.UpperA) +
                ", \"a\": " + JsonValue(e.LowerA) +
                ", \"context\": " + JsonQuoted(DraftContext(file, p.Offset, e)) + "}";
    }
    text += report.Places.empty() ? "]\n" : "\n]\n";
    return text;
}

// Agreed 0 refers to the first entry of Encodings. The result is an index into Places, and places
// of other encodings may come before it.
std::optional<size_t> DraftedPlace(const TRelativeReport& report) {
    for (size_t k = 0; k < report.Places.size(); ++k)
        if (report.Places[k].Agreed == 0)
            return k;
    return std::nullopt;
}

std::string NoRelativeEncodingText(const std::string& path) {
    return "no encoding with letters in order stores every word in \"" + path + "\"";
}

std::string TruncatedPlacesText() {
    return "a word has more than " + std::to_string(kMaxRelativePlaces) +
           " places, of which the first are kept; a longer word, or letters that differ, says "
           "more";
}
