/*
 * Times work inside this process with a chosen clock, and commands as child processes by the wall
 * clock. The medians sort their samples and take the one at index size / 2, the upper middle for
 * an even count, so they need at least one run. Commands start through posix_spawn, which does not
 * search PATH, so the first argument has to be a path. A command that cannot be started leaves its
 * result at the defaults.
 */
#include "BenchRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double CpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ThreadMs() {
    return CpuMs(CLOCK_THREAD_CPUTIME_ID);
}

double ProcessMs() {
    return CpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The arguments as posix_spawn takes them, ended by a null pointer.
std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
    // The pointers borrow the strings' own buffers, so `args` must stay alive and unchanged while
    // the array is in use. The cast only meets posix_spawn's signature.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

} // namespace

double MedianMs(int runs, const std::function<void()>& work, TBenchClock clock) {
    const auto now = clock == TBenchClock::Thread    ? ThreadMs
                     : clock == TBenchClock::Process ? ProcessMs
                                                     : WallMs;
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        const double begin = now();
        work();
        times.push_back(now() - begin);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

TPairedTimes PairedMedians(int pairs, const std::function<void()>& a,
                           const std::function<void()>& b, TBenchClock clock) {
    const auto now = clock == TBenchClock::Thread    ? ThreadMs
                     : clock == TBenchClock::Process ? ProcessMs
                                                     : WallMs;
    std::vector<double> as, bs, ratios;
    for (int k = 0; k < pairs; ++k) {
        const double begin = now();
        a();
        // One reading both ends `a` and starts `b`, so nothing falls between the two.
        const double middle = now();
        b();
        const double end = now();
        as.push_back(middle - begin);
        bs.push_back(end - middle);
        // The lower bound keeps the division defined when the clock did not advance during `a`.
        ratios.push_back((end - middle) / std::max(middle - begin, 1e-6));
    }
    const auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    // The ratios were taken while the pairs were still together, because sorting breaks them up.
    // Their median can differ from the ratio of the medians: the pairs 10/30, 20/20 and 30/40 ms
    // give 1.33, while the medians 20 and 30 would give 1.5.
    return {median(as), median(bs), median(ratios)};
}

TChildRun RunChild(const std::vector<std::string>& args, bool readOutput) {
    std::vector<char*> argv = ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeEnds[2] = {-1, -1};
    if (readOutput && pipe(pipeEnds) == 0) {
        // The child gets the write end as its standard output and then drops both original
        // descriptors, so that only its standard output holds the pipe open.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    } else {
        // Also taken when the pipe could not be made: the command still runs, but hash and byte
        // count stay 0.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    TChildRun run;
    const auto begin = Clock::now();
    pid_t child;
    const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    // The parent must give up its own write end before reading, or the read loop would never see
    // the end of the output.
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    if (started && pipeEnds[0] >= 0) {
        uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a
        std::vector<uint8_t> buffer(1 << 16);
        // Reads to the end before waiting for the child. The other way round, a child that fills
        // the pipe would block on writing while the parent blocks on waiting.
        for (ssize_t got; (got = read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) {
            for (ssize_t k = 0; k < got; ++k)
                hash = (hash ^ buffer[static_cast<size_t>(k)]) * 0x100000001B3ull;
            run.OutputBytes += static_cast<uint64_t>(got);
        }
        run.OutputHash = hash;
    }
    if (pipeEnds[0] >= 0)
        close(pipeEnds[0]);
    if (started) {
        // The time therefore includes reading and hashing the output when that was asked for. Ms
        // stays -1 if the wait fails.
        if (waitpid(child, &run.Status, 0) == child)
            run.Ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

TChildRun MedianRun(const std::vector<std::string>& args, int runs) {
    std::vector<TChildRun> all;
    for (int k = 0; k < runs; ++k)
        all.push_back(RunChild(args));
    // Orders good runs by time and puts the failed ones behind them. Of 5 runs with 2 failures,
    // index 2 is the slowest good run; with 3 failures it is a failed one, and the caller sees
    // that in Status.
    std::sort(all.begin(), all.end(), [](const TChildRun& a, const TChildRun& b) {
        return (a.Status != 0) < (b.Status != 0) ||
               ((a.Status != 0) == (b.Status != 0) && a.Ms < b.Ms);
    });
    return all[all.size() / 2];
}

std::string Fixed(double value, const char* unit, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s%s", digits, value, *unit ? " " : "", unit);
    return text;
}

long ChildPeakKiB(const std::vector<std::string>& args) {
    std::vector<char*> argv = ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child;
    long peak = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        const std::string status = "/proc/" + std::to_string(child) + "/status";
        int wstatus = 0;
        // WNOHANG gives 0 while the child runs, so the loop samples until the call that reaps it.
        // Until then the process ID cannot be reused, and the status file read belongs to this
        // child.
        while (waitpid(child, &wstatus, WNOHANG) == 0) {
            std::ifstream in(status);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("VmHWM:", 0) == 0)
                    peak = std::max(peak, std::stol(line.substr(6)));
            usleep(500);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return peak;
}
