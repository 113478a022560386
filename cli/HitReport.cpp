/*
 * Collects the hits of a pointer search while the walk reports them, and later renders the kept
 * rows as CSV or JSON. The sink expects Begin for a string, then Hit for its pointers, then End;
 * it passes each call on to the result-line sink and, if asked, adds rows of its own. FormatReport
 * reads the strings again from the searched blocks, so these must still be loaded when it runs.
 */
#include "HitReport.h"

#include "core/ScriptExport.h"

#include <cstdio>

namespace {

std::string Hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// The number a pointer holds, in as many digits as its PtrSize bytes take.
std::string ValueHex(uint32_t value, uint8_t width) {
    char text[16];
    // The width is a minimum and not a limit: for two bytes 0x1F becomes 001F, while 0x12345 would
    // keep its five digits.
    std::snprintf(text, sizeof text, "%0*X", 2 * static_cast<int>(width),
                  static_cast<unsigned>(value));
    return text;
}

bool TerminatorAt(std::span<const uint8_t> text, const TStopData& stop, size_t at) {
    // An empty terminator matches nowhere, or each head would end before its first byte. One that
    // would run past the end of the block does not match either.
    if (stop.empty() || at + stop.size() > text.size())
        return false;
    for (size_t k = 0; k < stop.size(); ++k)
        if (text[at + k] != stop[k])
            return false;
    return true;
}

std::string CsvQuoted(const std::string& field) {
    std::string quoted = "\"";
    for (const char c : field) {
        // CSV writes a quote inside a field as two: a"b becomes "a""b". Commas need no change,
        // since the whole field stands in quotes.
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Escaped text holds printable ASCII only, so quotes and backslashes are all
// that JSON needs escaped.
std::string JsonQuoted(const std::string& field) {
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Decoded text is UTF-8 with line breaks and whatever else a table's texts
// hold: control characters need escapes of their own.
std::string JsonText(const std::string& field) {
    // Bytes from 0x80 up pass through unchanged, which keeps UTF-8 sequences whole. The cast to
    // unsigned char matters where char is signed: without it those bytes would be negative and be
    // taken for control characters.
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

std::string EscapeBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        // Doubling the backslash keeps the result unambiguous: a lone byte 00 gives \x00, while
        // the four characters \x00 in the data give \\x00.
        if (b == '\\') {
            text += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(b));
            text += hex;
        }
    }
    return text;
}

std::span<const uint8_t> StringHead(std::span<const uint8_t> text, const TStopData& stop,
                                    int32_t textIndex) {
    constexpr size_t kHeadBytes = 32;
    // An index outside the block yields an empty head instead of a read out of bounds; the sign is
    // tested first because the cast would turn a negative index into a huge one.
    if (textIndex < 0 || static_cast<size_t>(textIndex) >= text.size())
        return {};
    const size_t from = static_cast<size_t>(textIndex);
    size_t end = from;
    while (end < text.size() && end - from < kHeadBytes && !TerminatorAt(text, stop, end))
        ++end;
    return text.subspan(from, end - from);
}

// The not-found text also governs the rows: when it is empty, a string without pointers gets no
// row.
TCliSink::TCliSink(std::vector<std::string>& results, const std::string& notFoundText,
                   bool keepRows)
    : lines(results, notFoundText), notFoundLines(!notFoundText.empty()), keepRows(keepRows) {}

// The lines get their room at once; the rows of a report, which are not
// always kept, grow.
void TCliSink::Expect(size_t starts, size_t hits) {
    lines.Expect(starts, hits);
}

TSinkAnswer TCliSink::Begin(int32_t textIndex, uint64_t stringOffset) {
    // Both optionals start empty, so End can store this row as it is when the scan found nothing.
    // Hit takes only the string's index and offset from it.
    current = {textIndex, stringOffset, std::nullopt, std::nullopt};
    return lines.Begin(textIndex, stringOffset);
}

void TCliSink::Hit(uint64_t pointerOffset, uint32_t value) {
    lines.Hit(pointerOffset, value);
    // Each hit adds its own row: two pointers to one string give two rows with the same index and
    // offset.
    if (keepRows)
        rows.push_back({current.textIndex, current.stringOffset, pointerOffset, value});
}

void TCliSink::End(bool scanFoundNothing) {
    lines.End(scanFoundNothing);
    if (keepRows && scanFoundNothing && notFoundLines)
        rows.push_back(current);
}

std::string FormatReport(TOutputFormat format, const std::vector<TReportRow>& rows,
                         const TSearchData& data, std::span<const uint8_t> text,
                         const TTextTable* table) {
    std::string out = format == TOutputFormat::Csv ? "pointer,string,index,text,value\n" : "[";
    for (size_t k = 0; k < rows.size(); ++k) {
        const TReportRow& row = rows[k];
        const std::string pointer =
            row.pointerOffset ? FormatResultLine(*row.pointerOffset) : std::string();
        // The string's file offset; the files searched are below 2 GiB.
        const std::string stringOffset = Hex8(static_cast<uint32_t>(row.stringOffset));
        // The head is looked up anew for each row, so a string with three pointers is decoded or
        // escaped three times.
        const std::string head =
            table ? JoinPieces(DecodeStringAt(*table, data, row.textIndex), false)
                  : EscapeBytes(StringHead(text, data.StopData, row.textIndex));
        const std::string index = std::to_string(row.textIndex);
        const std::string value = row.value ? ValueHex(*row.value, data.PtrSize) : std::string();
        if (format == TOutputFormat::Csv) {
            // A row without a pointer leaves the first and last fields empty but keeps its four
            // commas, so the columns stay aligned.
            out += pointer + "," + stringOffset + "," + index + "," + CsvQuoted(head) + "," +
                   value + "\n";
        } else {
            out += k == 0 ? "\n" : ",\n";
            // A missing pointer or value becomes a bare null, not an empty string. Escaped bytes
            // go through JsonQuoted, which doubles their backslashes: \x00 is written \\x00 and
            // parses back to \x00.
            out += "  {\"pointer\": " + (row.pointerOffset ? JsonQuoted(pointer) : "null") +
                   ", \"string\": \"" + stringOffset + "\", \"index\": " + index +
                   ", \"text\": " + (table ? JsonText(head) : JsonQuoted(head)) +
                   ", \"value\": " + (row.value ? JsonQuoted(value) : "null") + "}";
        }
    }
    // With no rows the JSON is "[]" on one line, while the CSV is its header alone.
    if (format == TOutputFormat::Json)
        out += rows.empty() ? "]\n" : "\n]\n";
    return out;
}
