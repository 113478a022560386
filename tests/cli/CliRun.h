#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// How a run of the built vorlix-search ended.
struct TRun {
    int exitCode = -1; // -1: did not end by itself, or ended by a signal
    std::string out;   // standard output and error as text: CR LF read as LF on Windows
    std::string err;
};

// Runs the program `exe` with `args` in the folder `cwd`, standard input
// empty. A run that has not ended after 60 seconds is killed and reported as
// hanging.
TRun RunProgram(const std::string& exe, const std::vector<std::string>& args,
                const std::filesystem::path& cwd);

#ifdef VORLIX_SEARCH_EXE
// The same for the built vorlix-search.
inline TRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    return RunProgram(VORLIX_SEARCH_EXE, args, cwd);
}
#endif

#if !defined(_WIN32) && defined(VORLIX_SEARCH_EXE)
// vorlix-search, sending Ctrl+C's signal after `interruptAfter` milliseconds,
// and not before it has opened the file its File row names (if any).
TRun RunCliInterrupted(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       int interruptAfter);
// vorlix-search, doing `action` to its process id once after `after`
// milliseconds, and not before it has opened the file its File row names.
TRun RunCliWhile(const std::vector<std::string>& args, const std::filesystem::path& cwd, int after,
                 const std::function<void(int pid)>& action);
#endif

// The arguments as one line, for failure messages.
std::string Join(const std::vector<std::string>& args);
