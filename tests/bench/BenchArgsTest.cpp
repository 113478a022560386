// The benchmarks take their arguments as the other programs do: --help
// prints the usage and ends with 0, anything else they cannot use gives a
// message and 2, before any measuring starts.

#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TBenchCase {
    std::vector<std::string> args;
    int exitCode;
    std::string text; // the start of standard output (0) or a part of standard error (2)
};

// Starts the program once for each case. The checks are EXPECT, not ASSERT, so a failing case does
// not keep the later ones from running, and the arguments are printed with each failure to tell
// the cases apart.
void ExpectArgumentHandling(const std::string& exe, const std::string& name,
                            const std::vector<TBenchCase>& cases) {
    const TTempDir cwd;
    for (const TBenchCase& c : cases) {
        const TRun run = RunProgram(exe, c.args, cwd.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << name << Join(c.args) << "\n" << run.err;
        if (c.exitCode == 0) {
            // rfind with position 0 can match only at the very start, so this is a prefix test:
            // the output may go on after c.text.
            EXPECT_EQ(run.out.rfind(c.text, 0), 0u) << name << Join(c.args) << "\n" << run.out;
            // The two streams are kept apart: help leaves standard error empty, and an error
            // leaves standard output empty.
            EXPECT_EQ(run.err, "") << name << Join(c.args);
        } else {
            EXPECT_EQ(run.out, "") << name << Join(c.args);
            // An error message has three parts that are checked: the program's name in front, the
            // case's own text anywhere, and the hint to try --help.
            EXPECT_EQ(run.err.rfind(name + ": ", 0), 0u) << name << Join(c.args) << "\n" << run.err;
            EXPECT_NE(run.err.find(c.text), std::string::npos) << name << Join(c.args) << "\n"
                                                               << run.err;
            EXPECT_NE(run.err.find("Try '" + name + " --help'"), std::string::npos)
                << name << Join(c.args) << "\n"
                << run.err;
        }
    }
}

// Help wins over a surplus argument, but not when it is given a value. After "--" the next
// argument is taken as the program to run, so "missing" fails for not being runnable; the paths in
// these cases must not exist where the benchmark looks for them.
TEST(BenchArgs, SearchBenchmark) {
    const std::string usage = "Usage: vorlix-bench-search [VORLIX-SEARCH]\n";
    ExpectArgumentHandling(
        VORLIX_BENCH_SEARCH_EXE, "vorlix-bench-search",
        {
            {{"--help"}, 0, usage},
            {{"-h"}, 0, usage},
            {{"--help", "extra"}, 0, usage},
            {{"--bogus"}, 2, "unknown option --bogus"},
            {{"-x"}, 2, "unknown option -x"},
            {{"--help=yes"}, 2, "option --help takes no value"},
            {{"a", "b"}, 2, "one argument at most"},
            {{"missing/vorlix-search"}, 2, "cannot run \"missing/vorlix-search\""},
            {{"--", "missing"}, 2, "cannot run \"missing\""},
        });
}

#ifdef VORLIX_BENCH_WINDOW_EXE
// "-5" counts as an option, not as a negative number. The first bad number pins the whole message
// and the others only its end, which quotes the argument. An empty argument is an error of its own
// kind, not the same as no argument. The number of twenty digits is beyond 64 bits and is refused
// like a word, whereas 10000000 can be read and is refused for its size.
TEST(BenchArgs, WindowBenchmark) {
    const std::string usage = "Usage: vorlix-bench-window [STRINGS]\n";
    ExpectArgumentHandling(
        VORLIX_BENCH_WINDOW_EXE, "vorlix-bench-window",
        {
            {{"--help"}, 0, usage},
            {{"-h"}, 0, usage},
            {{"--bogus"}, 2, "unknown option --bogus"},
            {{"-5"}, 2, "unknown option -5"},
            {{"many"}, 2, "STRINGS must be a whole number from 1 on, not \"many\""},
            {{"12x"}, 2, "not \"12x\""},
            {{"0"}, 2, "not \"0\""},
            {{""}, 2, "not \"\""},
            {{"99999999999999999999"}, 2, "not \"99999999999999999999\""},
            {{"10000000"}, 2, "too many strings"},
            {{"1", "2"}, 2, "one argument at most"},
        });
}
#endif

#ifdef VORLIX_BENCH_MAPS_EXE
// A plain number is refused here, although the window benchmark takes one as its count of strings.
TEST(BenchArgs, MapBenchmark) {
    const std::string usage = "Usage: vorlix-bench-maps\n";
    ExpectArgumentHandling(VORLIX_BENCH_MAPS_EXE, "vorlix-bench-maps",
                           {
                               {{"--help"}, 0, usage},
                               {{"-h"}, 0, usage},
                               {{"--bogus"}, 2, "unknown option --bogus"},
                               {{"30000"}, 2, "no argument is taken"},
                           });
}
#endif

#ifdef VORLIX_BENCH_TABLE_EXE
// As this benchmark takes no argument, even a plausible table file name must be refused rather
// than ignored.
TEST(BenchArgs, TableBenchmark) {
    const std::string usage = "Usage: vorlix-bench-table\n";
    ExpectArgumentHandling(VORLIX_BENCH_TABLE_EXE, "vorlix-bench-table",
                           {
                               {{"--help"}, 0, usage},
                               {{"-h"}, 0, usage},
                               {{"--bogus"}, 2, "unknown option --bogus"},
                               {{"game.tbl"}, 2, "no argument is taken"},
                           });
}
#endif

#ifdef VORLIX_BENCH_GUESS_EXE
// The optional argument is the search program, as for the search benchmark, so a path that cannot
// be run must give the same message.
TEST(BenchArgs, GuessBenchmark) {
    const std::string usage = "Usage: vorlix-bench-guess [VORLIX-SEARCH]\n";
    ExpectArgumentHandling(
        VORLIX_BENCH_GUESS_EXE, "vorlix-bench-guess",
        {
            {{"--help"}, 0, usage},
            {{"-h"}, 0, usage},
            {{"--bogus"}, 2, "unknown option --bogus"},
            {{"a", "b"}, 2, "one argument at most"},
            {{"missing/vorlix-search"}, 2, "cannot run \"missing/vorlix-search\""},
        });
}
#endif

#ifdef VORLIX_BASELINE_EXE
// The yardstick the search benchmark starts takes its ten arguments by
// position, and --help.
TEST(BenchArgs, Baseline) {
    // Only the start of the usage line is given, without a line end; the prefix test in
    // ExpectArgumentHandling accepts the arguments that follow. The empty list below runs the
    // program with no argument at all, and the message must report the count it got.
    const std::string usage = "Usage: vorlix-baseline FILE TEXT_OFFSET";
    ExpectArgumentHandling(VORLIX_BASELINE_EXE, "vorlix-baseline",
                           {
                               {{"--help"}, 0, usage},
                               {{"-h"}, 0, usage},
                               {{}, 2, "ten arguments are needed, not 0"},
                               {{"file.bin", "0"}, 2, "ten arguments are needed, not 2"},
                           });
}
#endif

} // namespace
