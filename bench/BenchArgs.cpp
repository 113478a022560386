/*
 * Turns a benchmark's command line into a TBenchArgs, and that into an exit status or leave to go
 * on. Parsing stops at the first error, and BenchArgsExit looks at the error before the help
 * request, so bad usage wins over --help.
 */
#include "BenchArgs.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

TBenchArgs ParseBenchArgs(int argc, char** argv) {
    TBenchArgs args;
    bool options = true;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            args.Help = true;
        } else if (options && arg.rfind("--help=", 0) == 0) {
            // Tested ahead of the general option case, which would call this option unknown.
            args.Error = "option --help takes no value";
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            args.Error = "unknown option " + arg;
        } else if (args.Operand) {
            args.Error = "one argument at most";
        } else {
            // A lone "-" lands here too, since the option case wants more than one character.
            args.Operand = arg;
        }
        if (!args.Error.empty())
            return args;
    }
    return args;
}

bool IsProgram(const std::string& path) {
    std::error_code ec;
    // The error code overload gives false for a missing path instead of throwing.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

int BenchUsageError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
                 message.c_str(), program);
    return 2;
}

std::optional<int> BenchArgsExit(const TBenchArgs& args, const char* program, const char* usage) {
    if (!args.Error.empty())
        return BenchUsageError(program, args.Error);
    if (args.Help) {
        std::fputs(usage, stdout);
        return 0;
    }
    return std::nullopt;
}
