// vorlix-bench-search [path of vorlix-search] (--help: usage)
// Times the search on a generated 32 MiB cartridge and prints a table: the
// search over the whole file beside one plain pass over the same memory, the
// literal search beside the engine's on the pointer table alone, the command
// line end to end, and the memory the search takes beyond its blocks.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "LiteralSearch.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The median of `runs` timings of `work`, in milliseconds.
double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        const auto begin = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The memory floor: every 32-bit word of the block read once.
uint64_t SumWords(const uint8_t* block, size_t size) {
    uint64_t sum = 0;
    for (size_t at = 0; at + 4 <= size; at += 4) {
        uint32_t word;
        std::memcpy(&word, block + at, 4);
        sum += word;
    }
    return sum;
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line[length] == ':')
            return std::stol(line.substr(length + 1));
    return -1;
}

// Peak resident memory of one search beyond what was resident before it, in
// KiB, or -1 where the system cannot reset the peak.
long SearchPeakKiB(const TSearchData& data) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (!reset.flush())
            return -1;
    }
    const long before = StatusKiB("VmRSS");
    std::vector<std::string> lines;
    SearchPointers(lines, data, "", nullptr);
    const long peak = StatusKiB("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

struct TChildRun {
    double Ms = -1;
    long PeakKiB = -1;
    int Status = -1;
};

// Runs the command with its output to /dev/null.
TChildRun RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    TChildRun run;
    const auto begin = Clock::now();
    pid_t child;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        rusage usage{};
        if (wait4(child, &run.Status, 0, &usage) == child) {
            run.Ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            run.PeakKiB = usage.ru_maxrss;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void Row(const char* what, const std::string& value, const std::string& note) {
    std::printf("| %-52s | %12s | %-34s |\n", what, value.c_str(), note.c_str());
}

std::string Fixed(double value, const char* unit, int digits = 2) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", digits, value, unit);
    return text;
}

constexpr char kUsage[] = R"(Usage: vorlix-bench-search [VORLIX-SEARCH]

Times the pointer search on a generated 32 MiB cartridge and prints a table:
the search over the whole file beside one plain pass over the same memory,
the literal search beside the engine's on the pointer table alone, and the
memory the search takes beyond its blocks. With VORLIX-SEARCH, the path of a
built vorlix-search, that program is also timed end to end.

Options:
  -h, --help  show this help and exit

Exit status: 0 when the engine finds the literal search's lines, 1 when it
does not, 2 for bad usage.
)";

} // namespace

int main(int argc, char** argv) {
    const TBenchArgs args = ParseBenchArgs(argc, argv);
    if (!args.Error.empty())
        return BenchUsageError("vorlix-bench-search", args.Error);
    if (args.Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::error_code ec;
    if (args.Operand && (!std::filesystem::is_regular_file(*args.Operand, ec) ||
                         access(args.Operand->c_str(), X_OK) != 0))
        return BenchUsageError("vorlix-bench-search",
                               "cannot run \"" + *args.Operand + "\": not a program");
    constexpr uint32_t Strings = 30000;
    const TBenchCartridge bench = MakeBenchCartridge(Strings);
    const std::vector<uint8_t>& image = bench.Cart.Image;
    const TSearchData whole = BenchSearchData(bench, true);
    const TSearchData table = BenchSearchData(bench, false);

    const long peakKiB = SearchPeakKiB(whole); // first, while nothing else is on the heap

    volatile uint64_t sink = 0;
    const double floorMs =
        MedianMs(21, [&] { sink = sink + SumWords(image.data(), image.size()); });
    std::vector<std::string> wholeLines;
    const double wholeMs = MedianMs(21, [&] {
        wholeLines.clear();
        SearchPointers(wholeLines, whole, "", nullptr);
    });

    std::vector<std::string> fastLines, literalLines;
    const double tableMs = MedianMs(21, [&] {
        fastLines.clear();
        SearchPointers(fastLines, table, "", nullptr);
    });
    const double literalMs =
        MedianMs(1, [&] { LiteralSearchPointers(literalLines, table, "", nullptr); });

    std::printf(
        "Search of a generated 32 MiB GBA-like cartridge: %zu strings (%u bytes of text), "
        "%u pointers in a %u-byte table; %u cores; median of 21 runs, 1 for the literal.\n\n",
        bench.Cart.StringStarts.size(), bench.Cart.TextBlockSize, bench.Cart.PointerCount,
        bench.Layout.PtrBlockSize, std::thread::hardware_concurrency());
    std::printf("| %-52s | %12s | %-34s |\n", "case", "measured", "ratio / goal");
    std::printf("|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(14, '-').c_str(),
                std::string(36, '-').c_str());
    Row("memory floor: one pass summing the 32 MiB", Fixed(floorMs, "ms"), "1.00 x floor");
    Row("search, pointer block = whole file", Fixed(wholeMs, "ms"),
        Fixed(wholeMs / floorMs, "x floor (goal <= 5)"));
    Row("literal search, pointer table alone", Fixed(literalMs, "ms", 0), "");
    Row("search, pointer table alone", Fixed(tableMs, "ms"),
        Fixed(literalMs / tableMs, "x faster than literal", 0));
    const bool same = fastLines == literalLines;
    Row("same lines as the literal search (pointer table)", same ? "yes" : "NO",
        std::to_string(fastLines.size()) + " lines");
    Row("lines found, whole file", std::to_string(wholeLines.size()), "table hits + stray matches");

    const double blocksMiB = (whole.PtrBlockSize + whole.TextBlockSize) / 1048576.0;
    if (peakKiB >= 0)
        Row("search memory beyond its blocks, whole file", Fixed(peakKiB / 1024.0, "MiB"),
            "blocks " + Fixed(blocksMiB, "MiB") + "; goal <= 64 MiB");
    else
        Row("search memory beyond its blocks, whole file", "n/a", "peak cannot be reset here");

    if (args.Operand) {
        char path[] = "/tmp/vorlix-bench-XXXXXX";
        const int fd = mkstemp(path);
        bool written =
            fd >= 0 && write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
        if (fd >= 0)
            close(fd);
        if (written) {
            std::vector<std::string> command{*args.Operand, "-q"};
            std::string rows = BenchParamRows(bench, true, path);
            for (size_t begin = 0; begin < rows.size();) {
                size_t end = rows.find('\n', begin);
                if (end == std::string::npos)
                    end = rows.size();
                command.push_back("--set");
                command.push_back(rows.substr(begin, end - begin));
                begin = end + 1;
            }
            std::vector<TChildRun> runs;
            for (int k = 0; k < 5; ++k)
                runs.push_back(RunChild(command));
            std::sort(runs.begin(), runs.end(),
                      [](const TChildRun& a, const TChildRun& b) { return a.Ms < b.Ms; });
            const TChildRun& median = runs[runs.size() / 2];
            if (median.Status == 0) {
                Row("vorlix-search end to end, whole file", Fixed(median.Ms, "ms", 1),
                    "load 32 MiB + search + print");
                Row("vorlix-search peak resident memory", Fixed(median.PeakKiB / 1024.0, "MiB", 1),
                    "program + both blocks + lines");
            } else {
                Row("vorlix-search end to end, whole file", "failed",
                    "exit status " + std::to_string(median.Status));
            }
        } else {
            Row("vorlix-search end to end, whole file", "n/a", "cannot write the image");
        }
        unlink(path);
    }
    return same ? 0 : 1;
}
