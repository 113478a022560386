#pragma once

#include <optional>
#include <string>

// A benchmark's command line: -h or --help, "--" ending the options, and at
// most one operand.
struct TBenchArgs {
    bool Help = false;
    std::optional<std::string> Operand;
    std::string Error; // not empty: what is wrong with the command line
};

TBenchArgs ParseBenchArgs(int argc, char** argv);

// Whether `path` names a file this user may run, as a program given to a
// benchmark must be.
bool IsProgram(const std::string& path);

// Prints "`program`: `message`" and where the usage is to standard error and
// gives the exit status of bad usage, 2.
int BenchUsageError(const char* program, const std::string& message);

// What a benchmark's main does first: for bad usage, the message and 2; for
// help, `usage` on standard output and 0; else nullopt, and it goes on.
std::optional<int> BenchArgsExit(const TBenchArgs& args, const char* program, const char* usage);
