#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

enum class TOutputFormat { Plain, Csv, Json, Atlas, Dump };

// What the command line asked for.
struct TCliOptions {
    std::string configPath;                                // empty: the initial rows
    std::vector<std::pair<std::string, std::string>> sets; // --set KEY=VALUE, in order
    std::string outputPath;                                // -o; empty: none
    std::string notFoundText;
    std::string tablePath; // --table; empty: none
    TOutputFormat format = TOutputFormat::Plain;
    bool quiet = false;
    bool guess = false; // --guess: find the encoding instead of searching
    bool help = false;
    bool version = false;
};

// A command line that cannot be understood; what() says why.
class EUsageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Throws EUsageError for an
// unknown option, a missing option value, a --set without "=" or with a key
// that is none of the twelve parameters nor of AddressMapKeys, an unknown
// format, or a second
// configuration file.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

// The text of --help.
std::string CliHelpText();
