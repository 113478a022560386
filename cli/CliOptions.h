#pragma once

#include "core/ExportFormat.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the command line asked for.
struct TCliOptions {
    std::string configPath;                                // empty: the initial rows
    std::vector<std::pair<std::string, std::string>> sets; // --set KEY=VALUE, in order
    std::string outputPath;                                // -o; empty: none
    std::string notFoundText;
    std::string tablePath; // --table; empty: none
    TOutputFormat format = TOutputFormat::Plain;
    bool quiet = false;
    bool guess = false;                 // --guess: find the encoding instead of searching
    std::vector<std::string> FindWords; // --find-text, in order; empty: a search
    bool help = false;
    bool version = false;

    bool operator==(const TCliOptions&) const = default;
};

// A command line that cannot be understood; what() says why.
class EUsageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How an option takes its value.
enum class TOptionKind {
    Flag,  // none
    Value, // one; given twice, the last one counts
    List,  // one each time it is given, every one kept in order
};

// One option of vorlix-search. The parser, --help and the manual page's list
// of options are all made from the rows of CliOptionRows(), so a new option
// is one more row (and the field of TCliOptions it fills).
struct TCliOptionRow {
    std::string_view Names; // as CLI11 takes them, the short one first: "-o,--output"
    std::string_view Value; // the value's name in --help and the manual page; empty for a flag
    TOptionKind Kind = TOptionKind::Flag;
    // Stores one value given (for a flag "", once) into the options; throws
    // EUsageError for a value it cannot take.
    void (*Take)(TCliOptions& options, const std::string& value) = nullptr;
    // --help's text of the option, its lines as printed from the text column
    // on, each under 59 characters.
    std::string_view Help;
    // The manual page's text of the option, troff, below the tag made from
    // Names and Value.
    std::string_view Manual;
};

// Every option, in the order --help and the manual page list them.
std::span<const TCliOptionRow> CliOptionRows();

// Reads the arguments after the program name. Throws EUsageError for an
// unknown option, a missing option value, a value an option's Take refuses
// (a --set without "=" or with a key that is none of the twelve parameters
// nor of AddressMapKeys, an unknown format, an empty file name), or a second
// configuration file.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

// The text of --help.
std::string CliHelpText();

// The manual page's entries of the options, one ".TP" paragraph each.
std::string CliManualOptions();

// `page`, a manual page, with its line kManualOptionsLine replaced by
// CliManualOptions(); nullopt when it has no such line.
inline constexpr std::string_view kManualOptionsLine =
    ".\\\" The options of cli/CliOptionTable.cpp, put here by the build";
std::optional<std::string> ManualPageWithOptions(std::string_view page);
