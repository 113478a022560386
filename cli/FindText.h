#pragma once

#include "CliOptions.h"

#include <string>

// What --find-text borrows from the search's own checks of -o.
struct TFindTextChecks {
    // Throws EFileError when the output file cannot be written.
    void (*CheckOutputPath)(const std::string& path) = nullptr;
    // Why `output` may not be written over an input; empty when it may.
    std::string (*OutputOverwritesInput)(const std::string& output, const std::string& file,
                                         const std::string& config,
                                         const std::string& table) = nullptr;
};

// --find-text: the places of the words, or with -o FILE.tbl the drafted
// table, with -o FILE.cfg the text block's rows and the table beside them
// (FILE.tbl). Prints its messages; answers the exit status. Throws
// EVorlixError for a file that cannot be read or written.
int RunFindText(const TCliOptions& options, const char* argv0, const TFindTextChecks& checks);
