// vorlix-bench-guess [VORLIX-SEARCH]
// Times the guess of the pointer encoding on the generated 32 MiB cartridge,
// pointer block = the whole file, beside one search with the encoding it
// should find: in the engine, in wall time and in processor time (the
// search's of its one thread, the guess's of all the threads it spreads its
// work over) and, given the program, end to end.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "BenchRun.h"
#include "engine/EncodingGuess.h"
#include "engine/TextWalk.h"
#include "sample/BankedCartridge.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kUsage[] = R"(Usage: vorlix-bench-guess [VORLIX-SEARCH]

Times vorlix-search --guess's engine on a generated 32 MiB GBA-like
cartridge with the pointer block as the whole file, beside one search with
the encoding it should find (PtrSize 4, little-endian, $F8000000, Linear),
and prints the ratios in processor and in wall time; then the guess on the
banked SNES LoROM and Game Boy
samples with the whole image as the pointer block. Given the path of vorlix-search, also times both
commands end to end.
)";

void Row(const char* what, const std::string& value, const std::string& note) {
    std::printf("| %-50s | %12s | %-36s |\n", what, value.c_str(), note.c_str());
}

} // namespace

// Works in three stages: the guess on the generated cartridge, the guess on the banked samples
// and, given a program, both commands end to end. The exit status reflects only whether the
// expected encodings came first; a ratio above its goal or a failed command shows in the table but
// does not change it.
int main(int argc, char** argv) {
    const TBenchArgs args = ParseBenchArgs(argc, argv);
    if (const std::optional<int> status = BenchArgsExit(args, "vorlix-bench-guess", kUsage))
        return *status;
    // Checked before any timing, so that a mistyped path is reported at once and not after the
    // long measurements.
    if (args.Operand && !IsProgram(*args.Operand))
        return BenchUsageError("vorlix-bench-guess",
                               "cannot run \"" + *args.Operand + "\": not a program");

    const TBenchCartridge bench = MakeBenchCartridge(30000);
    // Points into the image of `bench`, which therefore has to stay in place until the last
    // search.
    const TSearchData whole = BenchSearchData(bench, true);
    std::vector<std::string> lines;
    // The list is emptied inside the timed work so that each run starts from no lines. Clearing a
    // vector keeps its capacity, so later runs need not grow it again.
    const double searchMs = MedianMs(
        11,
        [&] {
            lines.clear();
            SearchPointers(lines, whole, "", nullptr);
        },
        TBenchClock::Thread);
    const double searchWallMs = MedianMs(11, [&] {
        lines.clear();
        SearchPointers(lines, whole, "", nullptr);
    });
    TGuessReport report;
    // The process clock adds up the time of all threads: four threads busy for 10 ms each count as
    // 40 ms here, but as about 10 ms of wall time. The thread clock would miss what the helper
    // threads do.
    const double guessMs = MedianMs(
        5, [&] { report = GuessEncodings(whole, 0, 10); }, TBenchClock::Process);
    const double guessWallMs = MedianMs(5, [&] { report = GuessEncodings(whole, 0, 10); });
    // The test for an empty list comes first because the others read candidate 0. All four
    // properties must match, and the report judged is that of the last timed guess.
    const bool right = !report.Candidates.empty() && report.Candidates[0].PtrSize == 4 &&
                       !report.Candidates[0].Motorola &&
                       report.Candidates[0].PtrReference == 0xF8000000u &&
                       report.Candidates[0].Map == TAddressMap::Linear;

    // hardware_concurrency may give 0 when the number is not known; the table then says 1.
    std::printf("Guess of the encoding on a generated 32 MiB GBA-like cartridge, %zu strings, "
                "pointer block = the whole file; median of 5 guesses and 11 searches, in "
                "processor time (all the guess's threads) and in wall time on %u cores.\n\n",
                bench.Cart.StringStarts.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::printf("| %-50s | %12s | %-36s |\n", "case", "measured", "ratio / goal");
    std::printf("|%s|%s|%s|\n", std::string(52, '-').c_str(), std::string(14, '-').c_str(),
                std::string(38, '-').c_str());
    Row("one search, PtrSize 4, $F8000000, whole file", Fixed(searchMs, "ms"), "1.00 x search");
    Row("guess, whole file, processor time", Fixed(guessMs, "ms"),
        Fixed(guessMs / searchMs, "x search (at most 20)"));
    Row("one search, whole file, wall time", Fixed(searchWallMs, "ms"), "1.00 x search");
    Row("guess, whole file, wall time", Fixed(guessWallMs, "ms"),
        Fixed(guessWallMs / searchWallMs, "x search (goal at most 5)"));
    Row("first candidate: 4 bytes, LE, $F8000000, Linear", right ? "yes" : "NO",
        report.Candidates.empty()
            ? "nothing found"
            : std::to_string(report.Candidates[0].Strings) + " strings, " +
                  std::to_string(report.Candidates[0].Pointers) + " pointers");

    // The banked samples with the whole image as the pointer block, as a
    // user who does not know where the tables are would search them: their
    // 3-byte tables and maps should come first.
    struct TBankedCase {
        // Each case owns its cartridge, so the pointers taken into its image below stay valid for
        // the whole loop.
        const char* Name;
        TBankedCartridge Cart;
        TAddressMap Map;
    };
    const TBankedCase banked[] = {
        {"SNES LoROM 512 KiB", MakeSnesLoRomCartridge(), TAddressMap::LoROM},
        {"Game Boy 256 KiB", MakeGameBoyCartridge(), TAddressMap::GameBoy}};
    bool bankedRight = true;
    for (const TBankedCase& c : banked) {
        // Pointer size, reference and map are left at their defaults for the guess; they are
        // filled in only afterwards, for the search it is compared with.
        TSearchData data;
        data.TextBlockOffset = c.Cart.TextBlockOffset;
        data.TextBlock = c.Cart.Image.data() + c.Cart.TextBlockOffset;
        data.TextBlockSize = static_cast<int32_t>(c.Cart.TextBlockSize);
        data.StopData = {c.Cart.Terminator};
        data.PtrBlock = c.Cart.Image.data();
        data.PtrBlockSize = static_cast<int32_t>(c.Cart.Image.size());
        TGuessReport found;
        const double ms = MedianMs(5, [&] { found = GuessEncodings(data, c.Cart.FileHeader, 10); });
        const bool first = !found.Candidates.empty() && found.Candidates[0].PtrSize == 3 &&
                           !found.Candidates[0].Motorola && found.Candidates[0].Map == c.Map;
        bankedRight = bankedRight && first;
        // Stays 0 when the guess was wrong. The row below divides by it only if `first` holds,
        // which is also when it has been measured.
        double oneSearch = 0;
        if (first) {
            // Takes reference and step from the candidate, so the comparison search uses the
            // encoding just found. Only size, byte order and map were checked against what the
            // sample should give.
            data.PtrSize = 3;
            data.PtrReference = found.Candidates[0].PtrReference;
            data.PtrStep = found.Candidates[0].PtrStep;
            data.AddressMapping.Map = c.Map;
            data.AddressMapping.FileHeader = c.Cart.FileHeader;
            // The wall clock, as for the guess above, so that the ratio compares like with like.
            oneSearch = MedianMs(
                11,
                [&] {
                    lines.clear();
                    SearchPointers(lines, data, "", nullptr);
                },
                TBenchClock::Wall);
        }
        Row(("guess, " + std::string(c.Name) + ", whole image, wall").c_str(), Fixed(ms, "ms"),
            first ? Fixed(ms / oneSearch, "x its search; 3 bytes, map first")
                  : std::string("NOT 3 bytes with its map"));
    }

    if (args.Operand) {
        // A writable array, since mkstemp replaces the X characters in place; afterwards it holds
        // the name of the file made.
        char path[] = "/tmp/vorlix-bench-guess-XXXXXX";
        const int fd = mkstemp(path);
        const std::vector<uint8_t>& image = bench.Cart.Image;
        // A short write counts as failure, and the end to end rows are then left out, since the
        // commands would search a truncated image.
        const bool written =
            fd >= 0 && write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
        if (fd >= 0)
            close(fd);
        if (written) {
            std::vector<std::string> command{*args.Operand, "-q"};
            const std::string rows = BenchParamRows(bench, true, path);
            // Turns each row into a --set argument pair. "File=/tmp/x" followed by a newline gives
            // end 11 and the next begin 12. The last row has no newline, so its end is the size,
            // and begin then passes it and stops the loop.
            for (size_t begin = 0; begin < rows.size();) {
                size_t end = rows.find('\n', begin);
                if (end == std::string::npos)
                    end = rows.size();
                command.push_back("--set");
                command.push_back(rows.substr(begin, end - begin));
                begin = end + 1;
            }
            // Run before --guess is appended, so the two commands differ in that one argument and
            // their ratio shows what it adds.
            const TChildRun searchRun = MedianRun(command, 5);
            command.push_back("--guess");
            const TChildRun guessRun = MedianRun(command, 5);
            // Judges the median runs, so up to two failures among the five runs of a command still
            // leave a usable time.
            if (searchRun.Status == 0 && guessRun.Status == 0) {
                Row("vorlix-search end to end, whole file", Fixed(searchRun.Ms, "ms", 1),
                    "load 32 MiB + search + print");
                Row("vorlix-search --guess end to end, whole file", Fixed(guessRun.Ms, "ms", 1),
                    Fixed(guessRun.Ms / searchRun.Ms, "x the search command"));
            } else {
                Row("vorlix-search end to end", "failed", *args.Operand);
            }
        }
        unlink(path);
    }
    // Both the generated cartridge and every banked sample must have had the expected encoding
    // first.
    return right && bankedRight ? 0 : 1;
}
