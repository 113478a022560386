#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Timing for the benchmarks: work in this process, and commands run as
// processes of their own.

// What the time of work in this process is: the wall clock, the processor
// time of this thread (so that other work on the machine counts little), or
// that of all its threads (work spread over the cores).
enum class TBenchClock : uint8_t { Wall, Thread, Process };

// The median of `runs` timings of `work`, in milliseconds.
double MedianMs(int runs, const std::function<void()>& work, TBenchClock clock = TBenchClock::Wall);

// `a` and `b` timed in turn, a b a b ..., so that a drift of the machine's
// speed meets both alike: the median of each, and of the ratio b / a taken
// pair by pair.
struct TPairedTimes {
    double AMs = 0;
    double BMs = 0;
    double Ratio = 0;
};
TPairedTimes PairedMedians(int pairs, const std::function<void()>& a,
                           const std::function<void()>& b, TBenchClock clock = TBenchClock::Wall);

// One run of a command.
struct TChildRun {
    double Ms = -1;          // wall time; -1 when it could not be waited for
    long PeakKiB = -1;       // peak resident memory, where a benchmark measured it
    int Status = -1;         // as waitpid gives it: 0 for a run that exited with 0
    uint64_t OutputHash = 0; // of standard output (FNV-1a), when it was read
    uint64_t OutputBytes = 0;
};

// Runs the command with its output to /dev/null, or read and hashed.
TChildRun RunChild(const std::vector<std::string>& args, bool readOutput = false);

// The median run of `runs`; a failed run counts as the slowest.
TChildRun MedianRun(const std::vector<std::string>& args, int runs);

// The peak resident memory of one run of the command, in KiB, read from the
// child's own /proc entry while it runs (the last reading before it ends);
// -1 where there is none. The rusage of a spawned child is no use here: it
// keeps the peak of the process it was spawned from.
long ChildPeakKiB(const std::vector<std::string>& args);

// `value` with `digits` decimals, then a space and `unit` unless it is empty.
std::string Fixed(double value, const char* unit, int digits = 2);
