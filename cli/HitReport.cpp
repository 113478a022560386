#include "HitReport.h"

#include "engine/PointerScan.h"
#include "engine/TextWalk.h"

#include <cstdio>
#include <optional>

namespace {

std::string Hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

bool TerminatorAt(std::span<const uint8_t> text, const TStopData& stop, size_t at) {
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

// The position in the pointer block that `line` names as a result line.
std::optional<int64_t> PositionOfLine(const std::string& line, const TSearchData& data) {
    if (line.size() < 8 || line.size() > 16 ||
        line.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return std::nullopt;
    const uint64_t value = std::stoull(line, nullptr, 16);
    const uint64_t position = value - static_cast<uint64_t>(data.PtrBlockOffset);
    if (data.PtrBlockSize <= 0 || position >= static_cast<uint64_t>(data.PtrBlockSize) ||
        FormatResultLine(value) != line)
        return std::nullopt;
    return static_cast<int64_t>(position);
}

// Lines [first, end) were found for the string start `t`, and the last one
// reads as the not-found text. Only the last line of a string start can be
// that text, so it is a hit exactly when the scan after the hit before it
// (or from the block's start) examines the position it names and finds
// there a pointer to `t`: the first match of that scan, since an earlier
// one would have been listed instead.
bool LastLineIsHit(const std::vector<std::string>& lines, size_t first, size_t end, int32_t t,
                   const TSearchData& data) {
    const std::optional<int64_t> position = PositionOfLine(lines[end - 1], data);
    if (!position)
        return false;
    const int64_t step = data.PtrStep <= 0 ? data.PtrSize : data.PtrStep;
    int64_t scanFrom = 0;
    if (end - 1 > first) {
        const std::optional<int64_t> before = PositionOfLine(lines[end - 2], data);
        if (!before)
            return false;
        scanFrom = *before + data.PtrInterval + step;
    }
    const int64_t p = *position;
    if (p < scanFrom || (p - scanFrom) % step != 0 ||
        p + step + data.PtrInterval > data.PtrBlockSize || p + data.PtrSize > data.PtrBlockSize)
        return false;
    const uint32_t stored = StoredNumber(data.PtrBlock + p, data.PtrSize);
    const uint32_t fileOffset =
        static_cast<uint32_t>(data.TextBlockOffset) + static_cast<uint32_t>(t);
    return stored == EncodePointer(fileOffset, PointerFormatOf(data));
}

} // namespace

std::string EscapeBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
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
    if (textIndex < 0 || static_cast<size_t>(textIndex) >= text.size())
        return {};
    const size_t from = static_cast<size_t>(textIndex);
    size_t end = from;
    while (end < text.size() && end - from < kHeadBytes && !TerminatorAt(text, stop, end))
        ++end;
    return text.subspan(from, end - from);
}

std::string FormatReport(TOutputFormat format, const std::vector<std::string>& lines,
                         const std::vector<int32_t>& textIndexOfLine, const TSearchData& data,
                         std::span<const uint8_t> text, const std::string& notFoundText) {
    std::string out = format == TOutputFormat::Csv ? "pointer,string,index,text\n" : "[";
    for (size_t k = 0; k < lines.size(); ++k) {
        const int32_t t = k < textIndexOfLine.size() ? textIndexOfLine[k] : 0;
        bool notFound = false;
        if (!notFoundText.empty() && lines[k] == notFoundText) {
            size_t first = k;
            while (first > 0 && first - 1 < textIndexOfLine.size() &&
                   textIndexOfLine[first - 1] == t)
                --first;
            const bool lastOfStart = k + 1 == lines.size() || (k + 1 < textIndexOfLine.size() &&
                                                               textIndexOfLine[k + 1] != t);
            notFound = lastOfStart && !LastLineIsHit(lines, first, k + 1, t, data);
        }
        // The string's file offset as the search computes it: low 32 bits.
        const std::string stringOffset =
            Hex8(static_cast<uint32_t>(data.TextBlockOffset) + static_cast<uint32_t>(t));
        const std::string head = EscapeBytes(StringHead(text, data.StopData, t));
        if (format == TOutputFormat::Csv) {
            out += (notFound ? "" : lines[k]) + "," + stringOffset + "," + std::to_string(t) + "," +
                   CsvQuoted(head) + "\n";
        } else {
            out += k == 0 ? "\n" : ",\n";
            out += "  {\"pointer\": " + (notFound ? "null" : JsonQuoted(lines[k])) +
                   ", \"string\": \"" + stringOffset + "\", \"index\": " + std::to_string(t) +
                   ", \"text\": " + JsonQuoted(head) + "}";
        }
    }
    if (format == TOutputFormat::Json)
        out += lines.empty() ? "]\n" : "\n]\n";
    return out;
}
