#pragma once

#include "core/TableFile.h"
#include "core/TextOutput.h"
#include "engine/RunControl.h"
#include "engine/SearchData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The formats a search's hits are written in, as both front ends pick
// them: vorlix-search by --format, the window by its Export commands.
enum class TOutputFormat : uint8_t { Plain, Csv, Json, Atlas, Dump };

// What a format's sink is made from.
struct TExportJob {
    TOutputFormat Format = TOutputFormat::Plain;
    const TSearchData& Data;       // with the searched blocks
    std::span<const uint8_t> Text; // the searched text block
    const TTextTable* Table;       // the table the texts are decoded through, or none
    std::string TablePath;         // the table's file, as the insertion script names it
    std::string NotFoundText;      // empty: no line for a string without pointers
    std::string_view LineEnd;      // of the result list
    TRunControl& Run;
    size_t* Hits = nullptr; // counted on their way to the sink, when not null
};

// Walks the text block of `job.Data` into the sink of `job.Format`, which
// writes to `out`, then has it write what it holds back; what was written
// before an error stays as far as it got. Answers how many pointers point at
// more than one string (the insertion script writes each once); 0 for the
// other formats.
int64_t WriteFormat(const TExportJob& job, TTextOutput& out);

// Why the insertion script cannot be written from `data` with the table
// file `tablePath` (empty for none): the message vorlix-search gives for
// --format atlas; empty when it can.
std::string AtlasFormatRefusal(const std::string& tablePath, const TSearchData& data);
