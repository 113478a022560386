#pragma once

#include "core/TableFile.h"
#include "core/TextOutput.h"
#include "engine/SearchData.h"
#include "engine/TextWalk.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The formats of a search's hits that both front ends write: the result
// list, csv and json. Each is a sink that writes its text to a TTextOutput
// as the walk reports, keeping no more than a piece of it; the insertion
// script and the dump are the sinks of ScriptExport.h. Every sink's Finish
// is called once the walk has returned: it writes what the sink holds back
// and the format's end. A walk that stopped early leaves complete lines for
// what was reported.

// Upper-case hexadecimal of `value`, at least `minDigits` digits (1 to 16).
std::string HexText(uint64_t value, int minDigits);

// `text` as a JSON string literal: quotes and backslashes escaped, line
// breaks and tabs as \n and \t, every other control character as \u00XX;
// the other bytes (UTF-8 or printable ASCII) as they stand.
std::string JsonQuoted(std::string_view text);

// The bytes as printable ASCII: "\xNN" for every other byte, "\\" for a backslash.
std::string EscapeBytes(std::span<const uint8_t> bytes);

// The first bytes of the string at `textIndex` of the text block: up to 32,
// ending before the terminator or at the end of the block.
std::span<const uint8_t> StringHead(std::span<const uint8_t> text, const TStopData& stop,
                                    int32_t textIndex);

// The text a report shows of the string at `textIndex` of `text`, the text
// block that `data` searched: with a `table` the whole string decoded
// through it, without its end, else its first bytes escaped (EscapeBytes of
// StringHead).
std::string HitText(const TSearchData& data, std::span<const uint8_t> text, const TTextTable* table,
                    int32_t textIndex);

// The result list: a result line (FormatResultLine) per hit, and
// `notFoundText` at every End whose scan found nothing unless it is empty,
// each line followed by `lineEnd` ("\n" as printed, "\r\n" as Save List
// writes it).
class TListSink final : public THitSink {
public:
    TListSink(TTextOutput& out, std::string_view lineEnd, const std::string& notFoundText);

    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override;
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) override;
    void End(bool scanFoundNothing) override;
    void Finish();

private:
    void Flush();

    TTextOutput& out_;
    std::string lineEnd_;
    const std::string& notFoundText_;
    char pending_[16384];
    size_t pendingSize_ = 0;
};

// The csv or json report: a row per hit, and with a `notFoundText` a row
// without pointer for every End whose scan found nothing. Columns: the
// pointer's file offset (a result line), the string's file offset (at least
// eight upper-case hex digits, 64 bits), its text index, its text and the
// value the pointer holds as PtrSize bytes of upper-case hexadecimal. The
// text is the string's first bytes escaped (EscapeBytes of StringHead) or,
// with a `table`, the whole string decoded through it, without its end.
// For a PtrForm other than Table three columns follow: the form's name and
// the file offsets of the pointer's high and bank parts (result lines; empty,
// or null in json, where the form has none); for HiLo two: the form's name
// and the offset of the addiu or ori (`lo`). The last column, `run`, is the
// length of the hit's run of found pointers (engine/HitRuns.h); empty, or
// null in json, in a row without pointer.
// `data` holds the searched blocks; `text` is its text block.
class TReportSink final : public THitSink {
public:
    enum class TReport : uint8_t { Csv, Json };

    TReportSink(TReport report, TTextOutput& out, const TSearchData& data,
                std::span<const uint8_t> text, const TTextTable* table,
                const std::string& notFoundText);

    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override;
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) override;
    void End(bool scanFoundNothing) override;
    void Finish();

private:
    void Row(const uint64_t* pointerOffset, const uint32_t* value, uint32_t run);
    const std::string& StringText();

    TReport report_;
    TTextOutput& out_;
    const TSearchData& data_;
    std::span<const uint8_t> text_;
    const TTextTable* table_;
    const std::string& notFoundText_;
    int32_t textIndex_ = 0;
    std::string stringOffset_;
    std::string stringText_; // of the current string, once a row needs it
    bool haveText_ = false;
    bool firstRow_ = true;
    std::string pending_;
};
