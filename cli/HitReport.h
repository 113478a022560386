#pragma once

#include "CliOptions.h"
#include "core/TableFile.h"
#include "engine/SearchData.h"
#include "engine/TextWalk.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The bytes as printable ASCII: "\xNN" for every other byte, "\\" for a backslash.
std::string EscapeBytes(std::span<const uint8_t> bytes);

// The first bytes of the string at `textIndex` of the text block: up to 32,
// ending before the terminator or at the end of the block.
std::span<const uint8_t> StringHead(std::span<const uint8_t> text, const TStopData& stop,
                                    int32_t textIndex);

// One row of the csv or json report: a pointer found for the string start
// `textIndex`, or, with no pointer, a scan of it that found nothing.
struct TReportRow {
    int32_t textIndex = 0;
    uint64_t stringOffset = 0; // as the walk reports it
    std::optional<uint64_t> pointerOffset;
    std::optional<uint32_t> value; // the number the pointer holds, with pointerOffset
};

// What vorlix-search prints, collected from the walk: the result lines as
// SearchPointers appends them and, when
// `keepRows`, a report row per result line.
class TCliSink final : public THitSink {
public:
    TCliSink(std::vector<std::string>& results, const std::string& notFoundText, bool keepRows);

    void Expect(size_t starts, size_t hits) override;
    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override;
    void Hit(uint64_t pointerOffset, uint32_t value) override;
    void End(bool scanFoundNothing) override;

    const std::vector<TReportRow>& Rows() const { return rows; }

private:
    TResultLineSink lines;
    bool notFoundLines;
    bool keepRows;
    TReportRow current;
    std::vector<TReportRow> rows;
};

// The csv or json report of the rows. `data` and `text` hold the searched
// blocks, for the strings' first bytes; `data` gives the pointers' width,
// for the value as PtrSize bytes of upper-case hexadecimal. With a `table`
// the text is the whole string decoded through it, without its end.
std::string FormatReport(TOutputFormat format, const std::vector<TReportRow>& rows,
                         const TSearchData& data, std::span<const uint8_t> text,
                         const TTextTable* table = nullptr);
