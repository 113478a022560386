#pragma once

#include "core/ParamRows.h"
#include "engine/RelativeSearch.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a relative search leads to: a table file drafted from the encoding
// it found, and the rows of the text block around a place of the word.

// The bytes of `unit` as the file holds them under `encoding`.
std::vector<uint8_t> UnitBytes(uint32_t unit, const TRelativeEncoding& encoding);

// The drafted table as a table file: the letters of each case whose first
// unit is known, then every other character the words fixed, then, when
// `stop` is not empty, the end token "/HEX=<END>". Lines end with CR LF, by
// unit.
std::string DraftTableText(const TRelativeEncoding& encoding, std::span<const uint8_t> stop = {});

// The `reach` bytes either side of `offset` (whole units in line with it,
// cut at the file's ends), each unit as the drafted table reads it, a unit
// it has no character for as ".".
std::string DraftContext(std::span<const uint8_t> file, uint64_t offset,
                         const TRelativeEncoding& encoding, size_t reach = 32);

// The text block around a place, as rows of the search take it.
struct TTextBlockRows {
    uint64_t Offset = 0;
    uint64_t Size = 0;
    std::vector<uint8_t> Stop; // one unit
    int Multiply = 1;          // TextMultiply

    bool operator==(const TTextBlockRows&) const = default;
};

// The run of strings around the place at `offset` (which must read as text
// under `encoding`). The terminator is the unit that most of the gaps
// between runs of text within kDraftWindow bytes either side hold after
// their first unit (punctuation ends a text, before the terminator), then
// the one most of them hold at all: a unit between two letters alone is
// taken for a space and not counted, unless nothing else is. The case that
// no word fixed reads as no text, so a word of both cases serves
// mixed-case text best. The strings are what lies between terminators; the block
// takes every string on either side that reads as text (at least two
// letters, and at least 60% of its units the table's) and ends after the
// last one's terminator, at most where the next string would start.
// TextMultiply is the largest of 8, 4, 2 and 1 (at least the width) that
// every string start keeps from the block's start. nullopt when no
// terminator is seen.
inline constexpr size_t kDraftWindow = 4096;
std::optional<TTextBlockRows> FindTextBlock(std::span<const uint8_t> file, uint64_t offset,
                                            const TRelativeEncoding& encoding);

// `rows` with the text block's rows, File and TableFile set to `file` and
// `tablePath`.
TParamRows RowsWithTextBlock(TParamRows rows, const TTextBlockRows& block, const std::string& file,
                             const std::string& tablePath);
