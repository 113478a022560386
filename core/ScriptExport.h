#pragma once

#include "core/ScriptText.h"
#include "core/SharedPointers.h"
#include "core/TableFile.h"
#include "core/TextOutput.h"
#include "engine/AddressMap.h"
#include "engine/SearchData.h"
#include "engine/TextWalk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Scripts for the translation workflow, written from the hits of a search:
// an insertion script in the command language of the common inserters
// ("atlas"), and a plain dump for translators. Both decode the strings
// through a table file.

struct TPointerHit {
    uint64_t Offset = 0;                    // file offset of the pointer
    uint32_t Value = 0;                     // the number it holds
    TPointerHome Home = TPointerHome::Here; // where a script writes it
    uint32_t Run = 1; // its run of found pointers (engine/HitRuns.h); 1: it stands alone
};

// One string start of the walk with the pointers to it.
struct TStringHits {
    int32_t TextIndex = 0;
    uint64_t StringOffset = 0; // file offset
    std::vector<TPointerHit> Pointers;
};

// The string at `textIndex` of the searched text block (`data.TextBlock`),
// decoded through `table`: it ends at the terminator, an end token, the next
// string start of the walk or the end of the block, whichever comes first.
std::vector<TDecodedPiece> DecodeStringAt(const TTextTable& table, const TSearchData& data,
                                          int32_t textIndex);

// Why no insertion script can be written for these parameters (1-byte
// pointers; a PtrShift; PtrForm Relative or HiLo; an address map
// the command language has no equivalent of), as a
// message that names the reason; empty when it can.
std::string AtlasRefusal(const TSearchData& data, const TAddressMapping& mapping);

// The script's header: the table `tablePath` added and activated, the
// pointer declared with the reference and width of `data`, the header size
// and address map of `mapping`, the byte order. Requires an empty AtlasRefusal.
std::string AtlasHeader(const TSearchData& data, const TAddressMapping& mapping,
                        const std::string& tablePath);

// The commands of one string start: nothing when no pointer points at it;
// otherwise a jump to the string, one pointer write per pointer whose Home
// is Here (a comment naming the write and where it goes for the others),
// then its text and a line end. Split tables' and immediate pairs' pointers
// are written a byte at a time, #WLB, #WHB and #WBB at the low, high and bank
// byte's offsets; an operand as a table's pointer at its offset. The
// text is the decoded string with its
// end, as ScriptText writes it: what the inserter reads back as the
// string's bytes.
std::string AtlasString(const TStringHits& hits, const TScriptTable& table,
                        const TSearchData& data);

// The dump of one string start: a comment line per pointer, "//POINTER #N @
// $POINTER - STRING #M @ $STRING", with " - ALONE" after it for a pointer
// that stands alone (a run of 1: no neighbouring entry points at a string,
// the mark of a chance hit), or "//NO POINTER - STRING #M @ $STRING" when
// there is none; then the decoded string with its end as ScriptText
// writes it; then an empty line. `stringNumber` counts the walk's string
// starts and `firstPointer` the pointers before this string's, both from 0;
// a pointer of split tables or an immediate pair is "$LOW (high @ $HIGH,
// bank @ $BANK)", a MIPS pair "$LUI (lo @ $ADDIU)";
// offsets are written as result lines are (at least eight upper-case hex
// digits).
std::string DumpString(const TStringHits& hits, int64_t stringNumber, int64_t firstPointer,
                       const TScriptTable& table, const TSearchData& data);

// The sink that writes one of the scripts as the walk reports, each line to
// `out` as its event comes (the same text as AtlasString and DumpString). `data` is the
// searched record with its text block. For the insertion script the
// constructor first walks `data` to find the pointers that point at several
// strings (see TSharedPointers), so that each is written once; `run` (may be
// null) steers that walk as it steers the one the sink is given to.
class TScriptSink final : public THitSink {
public:
    enum class TScript : uint8_t { Atlas, Dump };

    TScriptSink(TScript script, const TTextTable& table, const TSearchData& data, TTextOutput& out,
                const TRunControl* run = nullptr);

    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override;
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) override;
    void End(bool scanFoundNothing) override;

    // How many pointers point at more than one string (none for the dump,
    // which lists every pointer under every string it points at).
    int64_t SharedPointers() const { return shared_ ? shared_->Count() : 0; }

private:
    TScript script_;
    TScriptTable table_;
    const TSearchData& data_;
    TTextOutput& out_;
    std::optional<TSharedPointers> shared_;
    TStringHits current_; // its pointers not kept
    int64_t hitsHere_ = 0;
    std::string stringName_;
    int64_t strings_ = 0;
    int64_t pointers_ = 0;
};
