#pragma once

#include <cstdio>
#include <string>

// The exit codes of vorlix-search and its one way of saying why it stops.
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// Writes "vorlix-search: MESSAGE" on standard error, with a pointer to
// --help after a usage error, and answers `code`.
inline int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "vorlix-search: %s\n", message.c_str());
    if (code == kExitUsage)
        std::fprintf(stderr, "Try 'vorlix-search --help' for more information.\n");
    return code;
}

// A configuration file `path` too short to be read, `why` saying how: a
// usage error.
inline int FailShortConfig(const std::string& path, const char* why) {
    return Fail(kExitUsage, path + ": " + why + " (a configuration file has twelve lines)");
}
