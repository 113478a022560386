/*
 * Writes strings and the pointers to them either as inserter commands or as a plain dump. Two
 * paths share the same line builders: AtlasString and DumpString take a string whose pointers are
 * already collected, while TScriptSink writes each line as the walk reports it. For each string
 * start the sink needs Begin, then a Hit per pointer, then End, since its counters and current_
 * carry the state between these calls. In both paths the pointer lines come before the text, which
 * DecodeStringAt decodes from the text block. A change to one path's layout has to be made in the
 * other too.
 */
#include "core/ScriptExport.h"

#include "core/Exports.h"
#include "engine/PointerForms.h"
#include "engine/StringStarts.h"
#include "engine/TextWalk.h"

#include <algorithm>

namespace {

std::string Hex(uint64_t value) {
    return HexText(value, 1);
}

// The command language writes a negative number as "$-" and its magnitude.
std::string SignedHex(int64_t value) {
    // The caller passes a widened 32-bit number, so negating it cannot overflow.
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
    // Linear ends here as well: AtlasRefusal has to accept it separately, and AtlasHeader then
    // writes no #SMA line.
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
    // Piece offsets count from the string's start, so the end of the last piece is the string's
    // length: a last piece at offset 5 with size 2 means 7 bytes.
    const size_t size = pieces.back().Offset + pieces.back().Size;
    return ScriptText(table, pieces, std::span(data.TextBlock + hits.TextIndex, size));
}

// The command that writes a pointer: for split tables one write of each
// byte at its own offset, a line each.
std::string AtlasWrite(const TPointerHit& pointer, const TSearchData& data) {
    // Only these two forms keep the bytes of a pointer apart; for any other form one command at
    // the pointer's offset writes the whole number.
    if (data.PtrForm != TPtrForm::Split && data.PtrForm != TPtrForm::ImmediatePair)
        return "#WRITE(Ptr, $" + FormatResultLine(pointer.Offset) + ")";
    const TPointerParts parts = PointerPartsOf(data, pointer.Offset, pointer.Value);
    // The pointer's own offset is that of its low byte; the other offsets come from
    // PointerPartsOf, where a negative one means that the part does not exist.
    std::string write = "#WLB(Ptr, $" + FormatResultLine(pointer.Offset) + ")\n#WHB(Ptr, $" +
                        FormatResultLine(static_cast<uint64_t>(parts.High)) + ")";
    if (parts.Bank >= 0)
        write += "\n#WBB(Ptr, $" + FormatResultLine(static_cast<uint64_t>(parts.Bank)) + ")";
    return write;
}

// The line of one pointer under the string it points at.
std::string AtlasPointerLine(const TPointerHit& pointer, const TSearchData& data) {
    std::string write = AtlasWrite(pointer, data);
    // A write of several lines must become one line before it is turned into a comment. Otherwise
    // "//" would cover only the #WLB, and the inserter would still carry out the #WHB and #WBB
    // below it.
    if (pointer.Home != TPointerHome::Here)
        std::replace(write.begin(), write.end(), '\n', ' ');
    switch (pointer.Home) {
    case TPointerHome::Here:
        break;
    case TPointerHome::OwnBank:
        return "// " + write + " is written under the string of the pointer's own bank\n";
    case TPointerHome::First:
        return "// " + write + " is written under the first string it points at\n";
    }
    return write + "\n";
}

std::string AtlasJump(uint64_t stringOffset) {
    return "\n#JMP($" + FormatResultLine(stringOffset) + ")\n";
}

std::string DumpStringName(int64_t stringNumber, uint64_t stringOffset) {
    return "STRING #" + std::to_string(stringNumber) + " @ $" + FormatResultLine(stringOffset);
}

std::string DumpPointerLine(int64_t number, uint64_t offset, uint32_t value, uint32_t run,
                            const std::string& string, const TSearchData& data) {
    const TPointerParts parts = PointerPartsOf(data, offset, value);
    std::string where = FormatResultLine(offset);
    if (parts.High >= 0)
        where += " (high @ $" + FormatResultLine(static_cast<uint64_t>(parts.High));
    // This continues the bracket opened for the high part, which is closed only after the bank has
    // been added.
    if (parts.Bank >= 0)
        where += ", bank @ $" + FormatResultLine(static_cast<uint64_t>(parts.Bank));
    if (parts.High >= 0)
        where += ")";
    if (parts.Lo >= 0)
        where += " (lo @ $" + FormatResultLine(static_cast<uint64_t>(parts.Lo)) + ")";
    return "//POINTER #" + std::to_string(number) + " @ $" + where + " - " + string +
           (run == 1 ? " - ALONE\n" : "\n");
}

} // namespace

std::vector<TDecodedPiece> DecodeStringAt(const TTextTable& table, const TSearchData& data,
                                          int32_t textIndex) {
    // An index outside the block is decoded as an empty string, so no pointer beyond the block is
    // formed.
    if (textIndex < 0 || textIndex >= data.TextBlockSize)
        return DecodeString(table, {}, data.StopData);
    // The next string start is capped at the block's end. From index 10 with the next start at 25,
    // the decoder gets 15 bytes; in a block of 20 bytes it gets 10. It may stop earlier at a
    // terminator or end token.
    const int64_t next = std::min<int64_t>(NextStringStart(data, textIndex), data.TextBlockSize);
    const std::span<const uint8_t> bytes(data.TextBlock + textIndex,
                                         static_cast<size_t>(next - textIndex));
    return DecodeString(table, bytes, data.StopData);
}

// The tests run in order and only the first reason found is returned, even when several apply.
std::string AtlasRefusal(const TSearchData& data, const TAddressMapping& mapping) {
    if (data.PtrSize == 1)
        return "the inserter's pointer commands write no 1-byte pointer of a full address "
               "(PtrSize=1); use PtrSize 2 to 4, or another format";
    if (data.PtrShift != 0)
        return "the inserter's pointer commands write no pointer in units of 2^PtrShift bytes "
               "(PtrShift=" +
               std::to_string(data.PtrShift) + "); use another format";
    if (data.PtrForm == TPtrForm::HiLo)
        return "the inserter's pointer commands write no MIPS lui and addiu or ori pair "
               "(PtrForm=HiLo): its halves are 16-bit immediates, not single bytes; use another "
               "format";
    if (data.PtrForm == TPtrForm::Relative)
        return "the inserter's pointer commands have no pointer of the form PtrForm=" +
               std::string(PtrFormName(data.PtrForm)) + "; use another format";
    // Linear has no map name but needs none, so only the other unnamed maps are refused.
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
    // The reference is read as a signed 32-bit number, so the bits FFFFFFF0 are written as "$-10".
    // The width is given in bits: PtrSize 3 becomes 24.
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
    std::string out = AtlasJump(hits.StringOffset);
    for (const TPointerHit& pointer : hits.Pointers)
        out += AtlasPointerLine(pointer, data);
    return out + StringText(hits, table, data) + "\n";
}

std::string DumpString(const TStringHits& hits, int64_t stringNumber, int64_t firstPointer,
                       const TScriptTable& table, const TSearchData& data) {
    std::string out;
    const std::string string = DumpStringName(stringNumber, hits.StringOffset);
    // Unlike the insertion script, the dump keeps a string that nothing points at, so that its
    // text can still be read.
    if (hits.Pointers.empty())
        out += "//NO POINTER - " + string + "\n";
    int64_t number = firstPointer;
    for (const TPointerHit& pointer : hits.Pointers)
        out += DumpPointerLine(number++, pointer.Offset, pointer.Value, pointer.Run, string, data);
    return out + StringText(hits, table, data) + "\n\n";
}

// The sink keeps references to the data and the output, so both must outlive it. Only the
// insertion script fills shared_, and Hit may dereference it only on that branch.
TScriptSink::TScriptSink(TScript script, const TTextTable& table, const TSearchData& data,
                         TTextOutput& out, const TRunControl* run)
    : script_(script), table_(table), data_(data), out_(out) {
    if (script == TScript::Atlas)
        shared_.emplace(data, run);
}

// Each line is written as its event comes, as AtlasString and DumpString
// would write the string's part: a string start with many pointers keeps
// none of them.
TSinkAnswer TScriptSink::Begin(int32_t textIndex, uint64_t stringOffset) {
    current_.TextIndex = textIndex;
    current_.StringOffset = stringOffset;
    hitsHere_ = 0;
    // The name is built once here because Hit and End repeat it on each line of this string.
    if (script_ == TScript::Dump)
        stringName_ = DumpStringName(strings_, stringOffset);
    return TSinkAnswer::GoOn;
}

void TScriptSink::Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) {
    if (script_ == TScript::Atlas) {
        // The jump waits for the first hit because Begin cannot know whether one will come; a
        // string without pointers must leave nothing in the insertion script.
        if (hitsHere_ == 0)
            out_.Write(AtlasJump(current_.StringOffset));
        const TPointerHome home = shared_->Home(pointerOffset, current_.StringOffset);
        out_.Write(AtlasPointerLine({pointerOffset, value, home, run}, data_));
    } else {
        // pointers_ covers the earlier strings only, so with 5 pointers before this string its
        // third hit is number 5 + 2 = 7.
        out_.Write(
            DumpPointerLine(pointers_ + hitsHere_, pointerOffset, value, run, stringName_, data_));
    }
    ++hitsHere_;
}

// The argument is not used: hitsHere_ already tells whether a pointer was reported.
void TScriptSink::End(bool) {
    if (script_ == TScript::Atlas) {
        if (hitsHere_ > 0)
            out_.Write(StringText(current_, table_, data_) + "\n");
    } else {
        if (hitsHere_ == 0)
            out_.Write("//NO POINTER - " + stringName_ + "\n");
        out_.Write(StringText(current_, table_, data_) + "\n\n");
    }
    // The totals move on only after the string's last line, so Begin and Hit number from what came
    // before. The string is counted even when nothing was written for it.
    ++strings_;
    pointers_ += hitsHere_;
}
