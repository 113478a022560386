#include "core/ScriptExport.h"

#include "engine/StringStarts.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// The command language writes a negative number as "$-" and its magnitude.
std::string SignedHex(int64_t value) {
    return value < 0 ? "$-" + Hex(static_cast<uint64_t>(-value))
                     : "$" + Hex(static_cast<uint64_t>(value));
}

// The map names of the command language, for the maps it knows.
const char* AtlasMapName(TAddressMap map) {
    switch (map) {
    case TAddressMap::LoROM:
        return "LOROM00";
    case TAddressMap::HiROM:
        return "HIROM";
    case TAddressMap::GameBoy:
        return "GB";
    default:
        return nullptr;
    }
}

bool ReadsAsCommand(const std::string& text) {
    return text.starts_with("#") || text.starts_with("//") || text == "/";
}

} // namespace

std::vector<TDecodedPiece> DecodeStringAt(const TTextTable& table, const TSearchData& data,
                                          int32_t textIndex) {
    if (textIndex < 0 || textIndex >= data.TextBlockSize)
        return DecodeString(table, {}, data.StopData);
    const int64_t next = std::min<int64_t>(NextStringStart(data, textIndex), data.TextBlockSize);
    const std::span<const uint8_t> bytes(data.TextBlock + textIndex,
                                         static_cast<size_t>(next - textIndex));
    return DecodeString(table, bytes, data.StopData);
}

std::string AtlasRefusal(const TSearchData& data, const TAddressMapping& mapping) {
    if (data.PtrSize == 1)
        return "the inserter's pointer commands write no 1-byte pointer of a full address "
               "(PtrSize=1); use PtrSize 2 to 4, or another format";
    if (mapping.Map != TAddressMap::Linear && !AtlasMapName(mapping.Map))
        return "the inserter's commands have no address map like AddressMap=" +
               std::string(AddressMapName(mapping.Map)) +
               " (they know Linear, LoROM, HiROM and GameBoy); use another format";
    return {};
}

std::string AtlasHeader(const TSearchData& data, const TAddressMapping& mapping,
                        const std::string& tablePath) {
    std::string out = "#VAR(Table, TABLE)\n";
    out += "#ADDTBL(\"" + tablePath + "\", Table)\n";
    out += "#ACTIVETBL(Table)\n";
    out += "#VAR(Ptr, CUSTOMPOINTER)\n";
    out += "#CREATEPTR(Ptr, \"LINEAR\", " + SignedHex(static_cast<int32_t>(data.PtrReference)) +
           ", " + std::to_string(8 * data.PtrSize) + ")\n";
    if (mapping.FileHeader != 0)
        out += "#HDR($" + Hex(mapping.FileHeader) + ")\n";
    if (const char* name = AtlasMapName(mapping.Map))
        out += std::string("#SMA(\"") + name + "\")\n";
    if (data.Motorola)
        out += "#ENDIANSWAP(\"TRUE\")\n";
    return out;
}

std::string AtlasString(const TStringHits& hits, const TTextTable& table, const TSearchData& data) {
    if (hits.Pointers.empty())
        return {};
    std::string out = "\n#JMP($" + FormatResultLine(hits.StringOffset) + ")\n";
    for (const TPointerHit& pointer : hits.Pointers)
        out += "#WRITE(Ptr, $" + FormatResultLine(pointer.Offset) + ")\n";
    const std::vector<TDecodedPiece> pieces = DecodeStringAt(table, data, hits.TextIndex);
    bool lineStart = true;
    for (const TDecodedPiece& piece : pieces) {
        if (lineStart && piece.Size > 0 && ReadsAsCommand(piece.Text) &&
            piece.Kind != TPieceKind::Unmatched)
            out +=
                RawBytesText(std::span(data.TextBlock + hits.TextIndex + piece.Offset, piece.Size));
        else if (piece.Kind == TPieceKind::LineBreak && piece.Text.empty())
            // Line ends of a script are no bytes: a line break without a
            // text keeps its bytes.
            out +=
                RawBytesText(std::span(data.TextBlock + hits.TextIndex + piece.Offset, piece.Size));
        else
            out += piece.Text;
        lineStart = piece.Kind == TPieceKind::LineBreak || (lineStart && piece.Text.empty());
        if (piece.Kind == TPieceKind::LineBreak)
            out += '\n';
    }
    return out + "\n";
}

std::string DumpString(const TStringHits& hits, int64_t stringNumber, int64_t firstPointer,
                       const TTextTable& table, const TSearchData& data) {
    std::string out;
    const std::string string =
        "STRING #" + std::to_string(stringNumber) + " @ $" + FormatResultLine(hits.StringOffset);
    if (hits.Pointers.empty())
        out += "//NO POINTER - " + string + "\n";
    int64_t number = firstPointer;
    for (const TPointerHit& pointer : hits.Pointers)
        out += "//POINTER #" + std::to_string(number++) + " @ $" +
               FormatResultLine(pointer.Offset) + " - " + string + "\n";
    out += JoinPieces(DecodeStringAt(table, data, hits.TextIndex), true);
    return out + "\n\n";
}

void TScriptSink::Begin(int32_t textIndex, uint64_t stringOffset) {
    if (Progress)
        Progress(textIndex);
    Current.TextIndex = textIndex;
    Current.StringOffset = stringOffset;
    Current.Pointers.clear();
}

void TScriptSink::Hit(uint64_t pointerOffset, uint32_t value) {
    Current.Pointers.push_back({pointerOffset, value});
}

void TScriptSink::End(bool) {
    if (Script == TScript::Atlas)
        Out.Write(AtlasString(Current, Table, Data));
    else
        Out.Write(DumpString(Current, Strings, Pointers, Table, Data));
    ++Strings;
    Pointers += static_cast<int64_t>(Current.Pointers.size());
}
