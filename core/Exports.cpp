/*
 * Turns the hits of a text walk into the result list, csv or json, along with the hexadecimal and
 * escaping helpers these need. For each string the walk calls Begin, then Hit per pointer, then
 * End; the sinks format each report into a pending buffer and pass it to the output in large
 * pieces. Begin only notes which string is current, and its text is made when a first row asks for
 * it. Finish has to follow the walk, or the last piece and the json closing bracket stay
 * unwritten.
 */
#include "core/Exports.h"

#include "core/ScriptExport.h"
#include "engine/PointerForms.h"

#include <algorithm>
#include <bit>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A pending text this long is written out.
constexpr size_t kPieceSize = size_t{1} << 16;

// An empty terminator matches nowhere, and one that would run past the block's end does not match:
// with a 2-byte terminator in a 10-byte block, offset 8 is the last that can.
bool TerminatorAt(std::span<const uint8_t> text, const TStopData& stop, size_t at) {
    if (stop.empty() || at + stop.size() > text.size())
        return false;
    for (size_t k = 0; k < stop.size(); ++k)
        if (text[at + k] != stop[k])
            return false;
    return true;
}

// Quoting every field keeps commas and line breaks inside it; a quote is doubled, so a"b becomes
// "a""b".
std::string CsvQuoted(const std::string& field) {
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string HexText(uint64_t value, int minDigits) {
    // Rounds the bit length up to whole hex digits. For 0x1F there are 59 leading zeros, and (67 -
    // 59) / 4 gives 2; 0x100 has 55 and gives 3. The | 1 makes zero count as one bit, so it still
    // gets one digit.
    const int needed = (67 - std::countl_zero(value | 1)) / 4;
    const int digits = std::clamp(std::max(needed, minDigits), 1, 16);
    std::string text(static_cast<size_t>(digits), '0');
    // Filled from the last digit backwards; places beyond the value's own digits get zeros.
    for (int k = digits; k-- > 0; value >>= 4)
        text[static_cast<size_t>(k)] = kHexDigits[value & 15];
    return text;
}

std::string JsonQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            // The next test casts to unsigned char because char may be signed: a UTF-8 byte such
            // as 0xC3 would then be negative and be taken for a control character.
            quoted += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            quoted += "\\u00";
            quoted += kHexDigits[(c >> 4) & 15];
            quoted += kHexDigits[c & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string EscapeBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        // The backslash is doubled so that a literal \x41 in the text cannot be mistaken for an
        // escaped byte.
        if (b == '\\') {
            text += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else {
            text += "\\x";
            text += kHexDigits[b >> 4];
            text += kHexDigits[b & 15];
        }
    }
    return text;
}

// An index outside the block gives an empty span. The terminator is looked for at every byte
// offset, so a multi-byte one ends the head wherever it first matches. The result points into
// `text` and is valid only as long as that block.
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

// The output and the not-found text are kept by reference and must outlive the sink; the line end
// is copied.
TListSink::TListSink(TTextOutput& out, std::string_view lineEnd, const std::string& notFoundText)
    : out_(out), lineEnd_(lineEnd), notFoundText_(notFoundText) {}

TSinkAnswer TListSink::Begin(int32_t, uint64_t) {
    return TSinkAnswer::GoOn;
}

// Flushing early keeps room for the longest line, 16 digits and the line end: with "\r\n" the
// buffer is written out once more than 16366 of its 16384 bytes are used. So no bounds check is
// needed while the digits are stored.
void TListSink::Hit(uint64_t pointerOffset, uint32_t, uint32_t) {
    // As FormatResultLine writes it, straight into the pending lines: a
    // string per line would cost more than the search on a block full of
    // pointers.
    if (pendingSize_ > sizeof pending_ - 16 - lineEnd_.size())
        Flush();
    // Eight digits at least, more for large offsets: 0x1234 is written as 00001234, while
    // 0x123456789 takes nine.
    const int digits = std::max(8, (67 - std::countl_zero(pointerOffset | 1)) / 4);
    char* line = pending_ + pendingSize_;
    for (int k = digits; k-- > 0; pointerOffset >>= 4)
        line[k] = kHexDigits[pointerOffset & 15];
    std::copy(lineEnd_.begin(), lineEnd_.end(), line + digits);
    pendingSize_ += static_cast<size_t>(digits) + lineEnd_.size();
}

void TListSink::End(bool scanFoundNothing) {
    if (scanFoundNothing && !notFoundText_.empty()) {
        // The held hits belong to earlier strings and must come out before this line.
        Flush();
        out_.Write(notFoundText_);
        out_.Write(lineEnd_);
    }
}

void TListSink::Flush() {
    // Emptied first: a write that throws leaves nothing to write twice.
    const size_t size = pendingSize_;
    pendingSize_ = 0;
    out_.Write(std::string_view(pending_, size));
}

void TListSink::Finish() {
    Flush();
}

TReportSink::TReportSink(TReport report, TTextOutput& out, const TSearchData& data,
                         std::span<const uint8_t> text, const TTextTable* table,
                         const std::string& notFoundText)
    : report_(report), out_(out), data_(data), text_(text), table_(table),
      notFoundText_(notFoundText) {
    // The heading waits in the pending text like any row. Its columns must stay in step with the
    // ones Row writes for the same pointer form.
    pending_ = report_ == TReport::Csv ? "pointer,string,index,text,value" : "[";
    if (report_ == TReport::Csv)
        pending_ += data_.PtrForm == TPtrForm::Table  ? ",run\n"
                    : data_.PtrForm == TPtrForm::HiLo ? ",form,lo,run\n"
                                                      : ",form,high,bank,run\n";
}

TSinkAnswer TReportSink::Begin(int32_t textIndex, uint64_t stringOffset) {
    textIndex_ = textIndex;
    stringOffset_ = HexText(stringOffset, 8);
    // Marks the cached text as stale without making the new one, so a string that gets no row is
    // never decoded or escaped.
    haveText_ = false;
    return TSinkAnswer::GoOn;
}

std::string HitText(const TSearchData& data, std::span<const uint8_t> text, const TTextTable* table,
                    int32_t textIndex) {
    return table ? JoinPieces(DecodeStringAt(*table, data, textIndex), false)
                 : EscapeBytes(StringHead(text, data.StopData, textIndex));
}

// Makes the text once per string, already quoted for the report's format, and reuses it for each
// further pointer to that string.
const std::string& TReportSink::StringText() {
    if (!haveText_) {
        const std::string text = HitText(data_, text_, table_, textIndex_);
        stringText_ = report_ == TReport::Csv ? CsvQuoted(text) : JsonQuoted(text);
        haveText_ = true;
    }
    return stringText_;
}

// `run` is 0 in a row without pointer.
void TReportSink::Row(const uint64_t* pointerOffset, const uint32_t* value, uint32_t run) {
    const std::string pointer = pointerOffset ? FormatResultLine(*pointerOffset) : std::string();
    const std::string runText = pointerOffset ? std::to_string(run) : std::string();
    const std::string runJson = pointerOffset ? runText : "null";
    // Two digits per pointer byte: 0x1234 with a PtrSize of 3 becomes 001234.
    const std::string number = value ? HexText(*value, 2 * data_.PtrSize) : std::string();
    const std::string index = std::to_string(textIndex_);
    // The other parts' offsets and the form, only where the form is not a
    // table's: a table's report stays as it always was.
    const bool parted = data_.PtrForm != TPtrForm::Table;
    // A MIPS pair's other part is its addiu or ori, in a column of its own.
    const bool lo = data_.PtrForm == TPtrForm::HiLo;
    std::string high, bank;
    if (parted && pointerOffset) {
        // For a HiLo pair `high` carries the offset of the low part instead, and the output below
        // names that column `lo`. A negative part means there is none and leaves the text empty.
        const TPointerParts parts = PointerPartsOf(data_, *pointerOffset, *value);
        if (lo)
            high = parts.Lo >= 0 ? FormatResultLine(static_cast<uint64_t>(parts.Lo)) : "";
        else if (parts.High >= 0)
            high = FormatResultLine(static_cast<uint64_t>(parts.High));
        if (parts.Bank >= 0)
            bank = FormatResultLine(static_cast<uint64_t>(parts.Bank));
    }
    const std::string form(PtrFormName(data_.PtrForm));
    const auto jsonPart = [](const std::string& part) {
        return part.empty() ? std::string("null") : JsonQuoted(part);
    };
    if (report_ == TReport::Csv) {
        pending_ += pointer + "," + stringOffset_ + "," + index + "," + StringText() + "," + number;
        pending_ += !parted ? "," + runText + "\n"
                    : lo    ? "," + form + "," + high + "," + runText + "\n"
                            : "," + form + "," + high + "," + bank + "," + runText + "\n";
    } else if (parted) {
        // The separator goes before each row, not after it, since the sink cannot know which row
        // is the last; this avoids a trailing comma.
        pending_ += firstRow_ ? "\n" : ",\n";
        pending_ += "  {\"pointer\": " + (pointerOffset ? JsonQuoted(pointer) : "null") +
                    ", \"string\": \"" + stringOffset_ + "\", \"index\": " + index +
                    ", \"text\": " + StringText() +
                    ", \"value\": " + (value ? JsonQuoted(number) : "null") + ", \"form\": \"" +
                    form + "\", " +
                    (lo ? "\"lo\": " + jsonPart(high)
                        : "\"high\": " + jsonPart(high) + ", \"bank\": " + jsonPart(bank)) +
                    ", \"run\": " + runJson + "}";
    } else {
        pending_ += firstRow_ ? "\n" : ",\n";
        pending_ += "  {\"pointer\": " + (pointerOffset ? JsonQuoted(pointer) : "null") +
                    ", \"string\": \"" + stringOffset_ + "\", \"index\": " + index +
                    ", \"text\": " + StringText() +
                    ", \"value\": " + (value ? JsonQuoted(number) : "null") +
                    ", \"run\": " + runJson + "}";
    }
    firstRow_ = false;
    // Tested only after a whole row is added, so each piece ends at a row's end and the text may
    // grow somewhat beyond 65536 bytes.
    if (pending_.size() >= kPieceSize) {
        out_.Write(pending_);
        pending_.clear();
    }
}

void TReportSink::Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) {
    Row(&pointerOffset, &value, run);
}

void TReportSink::End(bool scanFoundNothing) {
    if (scanFoundNothing && !notFoundText_.empty())
        Row(nullptr, nullptr, 0);
}

void TReportSink::Finish() {
    // Without rows the opening bracket is closed on the same line, giving []; otherwise the
    // bracket gets a line of its own.
    if (report_ == TReport::Json)
        pending_ += firstRow_ ? "]\n" : "\n]\n";
    out_.Write(pending_);
    pending_.clear();
}
