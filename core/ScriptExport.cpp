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

// The string's text as the inserter reads it back.
std::string StringText(const TStringHits& hits, const TScriptTable& table,
                       const TSearchData& data) {
    const std::vector<TDecodedPiece> pieces = DecodeStringAt(table.Table(), data, hits.TextIndex);
    if (pieces.empty())
        return {};
    const size_t size = pieces.back().Offset + pieces.back().Size;
    return ScriptText(table, pieces, std::span(data.TextBlock + hits.TextIndex, size));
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

std::string AtlasString(const TStringHits& hits, const TScriptTable& table,
                        const TSearchData& data) {
    if (hits.Pointers.empty())
        return {};
    std::string out = "\n#JMP($" + FormatResultLine(hits.StringOffset) + ")\n";
    for (const TPointerHit& pointer : hits.Pointers) {
        const std::string write = "#WRITE(Ptr, $" + FormatResultLine(pointer.Offset) + ")";
        switch (pointer.Home) {
        case TPointerHome::Here:
            out += write + "\n";
            break;
        case TPointerHome::OwnBank:
            out += "// " + write + " is written under the string of the pointer's own bank\n";
            break;
        case TPointerHome::First:
            out += "// " + write + " is written under the first string it points at\n";
            break;
        }
    }
    return out + StringText(hits, table, data) + "\n";
}

std::string DumpString(const TStringHits& hits, int64_t stringNumber, int64_t firstPointer,
                       const TScriptTable& table, const TSearchData& data) {
    std::string out;
    const std::string string =
        "STRING #" + std::to_string(stringNumber) + " @ $" + FormatResultLine(hits.StringOffset);
    if (hits.Pointers.empty())
        out += "//NO POINTER - " + string + "\n";
    int64_t number = firstPointer;
    for (const TPointerHit& pointer : hits.Pointers)
        out += "//POINTER #" + std::to_string(number++) + " @ $" +
               FormatResultLine(pointer.Offset) + " - " + string + "\n";
    return out + StringText(hits, table, data) + "\n\n";
}

TScriptSink::TScriptSink(TScript script, const TTextTable& table, const TSearchData& data,
                         TTextOutput& out, const TRunControl* run)
    : script_(script), table_(table), data_(data), out_(out) {
    if (script == TScript::Atlas)
        shared_.emplace(data, run);
}

TSinkAnswer TScriptSink::Begin(int32_t textIndex, uint64_t stringOffset) {
    current_.TextIndex = textIndex;
    current_.StringOffset = stringOffset;
    current_.Pointers.clear();
    return TSinkAnswer::GoOn;
}

void TScriptSink::Hit(uint64_t pointerOffset, uint32_t value) {
    const TPointerHome home =
        shared_ ? shared_->Home(pointerOffset, current_.StringOffset) : TPointerHome::Here;
    current_.Pointers.push_back({pointerOffset, value, home});
}

void TScriptSink::End(bool) {
    if (script_ == TScript::Atlas)
        out_.Write(AtlasString(current_, table_, data_));
    else
        out_.Write(DumpString(current_, strings_, pointers_, table_, data_));
    ++strings_;
    pointers_ += static_cast<int64_t>(current_.Pointers.size());
}
