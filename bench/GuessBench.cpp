// vorlix-bench-guess [path of vorlix-search]
// Times the guess of the pointer encoding on the generated 32 MiB cartridge
// (pointer block = the whole file) beside one search with the encoding it
// should find, in the engine and, given the program, end to end.
#include "BenchCartridge.h"
#include "engine/AddressMap.h"
#include "engine/EncodingGuess.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// Processor time of this thread: the machine may be busy with other work.
double ThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        const double begin = ThreadMs();
        work();
        times.push_back(ThreadMs() - begin);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const TBenchCartridge bench = MakeBenchCartridge(30000);
    const TSearchData whole = BenchSearchData(bench, true);

    std::vector<std::string> lines;
    const double searchMs = MedianMs(11, [&] {
        lines.clear();
        SearchPointers(lines, whole, "", nullptr);
    });
    TGuessReport report;
    const double guessMs = MedianMs(5, [&] { report = GuessEncodings(whole, 0, 10, nullptr); });

    std::printf("guess %.2f ms, search %.2f ms, ratio %.2f\n", guessMs, searchMs,
                guessMs / searchMs);
    for (const TGuessCandidate& c : report.Candidates)
        std::printf("%d %s $%08X step %d %s strings %lld pointers %lld chance %.2f\n", c.PtrSize,
                    c.Motorola ? "BE" : "LE", c.PtrReference, c.PtrStep,
                    std::string(AddressMapName(c.Map)).c_str(), (long long)c.Strings,
                    (long long)c.Pointers, c.Chance);
    return 0;
}
