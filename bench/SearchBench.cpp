// vorlix-bench-search [path of vorlix-search] (--help: usage)
// Times the search and prints a table of figures with their ratios, each
// measured beside what it is held to: the search beside one vectorised pass
// over the same memory, vorlix-search end to end beside vorlix-baseline (the
// one-pass C program built beside it) on a 32 MiB and a 1 GiB GBA-like
// cartridge, and the densest searches at two sizes each.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "BenchRun.h"
#include "engine/RelativeSearch.h"
#include "engine/TextWalk.h"
#include "tests/support/LiteralSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The memory floor: every byte read once, 128 bytes per round, in the
// widest registers the processor has, so that only the memory limits it.
uint64_t StreamPortable(const uint8_t* block, size_t size) {
    // Eight independent lanes take 64 bytes a round without each load waiting for the one before.
    // The exclusive or depends on every byte, so no read can be left out as long as the result is
    // used.
    uint64_t lanes[8] = {};
    size_t at = 0;
    for (; at + 64 <= size; at += 64)
        for (int k = 0; k < 8; ++k) {
            uint64_t word;
            std::memcpy(&word, block + at + 8 * k, 8);
            lanes[k] ^= word;
        }
    uint64_t all = 0;
    for (uint64_t lane : lanes)
        all ^= lane;
    for (; at < size; ++at)
        all ^= block[at];
    return all;
}

#if defined(__x86_64__) || defined(__i386__)
// Compiled for AVX2 whatever the rest of the program is built for, so it may run only after the
// check in StreamOnce. Four registers take 128 bytes a round and StreamPortable takes what is
// left. Both functions give the same number for the same block, since exclusive or does not depend
// on the order of the words.
__attribute__((target("avx2"))) uint64_t StreamAvx2(const uint8_t* block, size_t size) {
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    size_t at = 0;
    for (; at + 128 <= size; at += 128) {
        const auto* p = reinterpret_cast<const __m256i*>(block + at);
        a = _mm256_xor_si256(a, _mm256_loadu_si256(p));
        b = _mm256_xor_si256(b, _mm256_loadu_si256(p + 1));
        c = _mm256_xor_si256(c, _mm256_loadu_si256(p + 2));
        d = _mm256_xor_si256(d, _mm256_loadu_si256(p + 3));
    }
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes),
                       _mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d)));
    return lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3] ^ StreamPortable(block + at, size - at);
}
#endif

uint64_t StreamOnce(const uint8_t* block, size_t size) {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2"))
        return StreamAvx2(block, size);
#endif
    return StreamPortable(block, size);
}

// Finds one line of the kernel's status text, such as "VmRSS:    1234 kB", and returns 1234: stol
// skips the blanks and stops at the unit. The colon has to follow the name directly, so a longer
// name with the same beginning is not taken. Gives -1 when there is no such line.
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
        // On Linux, writing 5 here sets the process's peak resident size (VmHWM) back to its
        // present size; without that the peak could date from before the search. The flush brings
        // a refused write to light.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (!reset.flush())
            return -1;
    }
    // Read after the reset and before the search, so the difference is the search's own growth,
    // the lines it returns included.
    const long before = StatusKiB("VmRSS");
    std::vector<std::string> lines;
    SearchPointers(lines, data, "", nullptr);
    const long peak = StatusKiB("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

void Row(const std::string& what, const std::string& value, const std::string& note) {
    std::printf("| %-58s | %12s | %-40s |\n", what.c_str(), value.c_str(), note.c_str());
}

void Rule() {
    std::printf("|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(14, '-').c_str(),
                std::string(42, '-').c_str());
}

// Turns 67108864 into $4000000, the form in which VorlixCommand passes offsets, sizes and the
// reference.
std::string Hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(value));
    return text;
}

bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // write may take only part of a large buffer, so it is called until all bytes are written or a
    // call writes nothing.
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    // close stands first in the condition, so the descriptor is released even after a short write,
    // and an error that shows only at closing counts as a failure too.
    return close(fd) == 0 && done == size;
}

// One search, as vorlix-search and vorlix-baseline take it.
struct TFileSearch {
    // The defaults fit the cartridge searches, which set just the path, the blocks and the
    // reference; the dense searches override width, step, multiple and terminator.
    std::string Path;
    uint64_t TextOffset = 0, TextSize = 0, PtrOffset = 0, PtrSize = 0;
    int Width = 4, Step = 4, Multiply = 4;
    uint32_t Reference = 0;
    int Terminator = 0; // -1: none
};

// Two hexadecimal digits, so a zero terminator gives 00, while -1 leaves the text empty.
std::string StopDataText(int terminator) {
    char text[16] = "";
    if (terminator >= 0)
        std::snprintf(text, sizeof text, "%02X", terminator);
    return text;
}

// Has to describe the same search as BaselineCommand, or comparing the two outputs means nothing:
// a field added to TFileSearch belongs in both. Each row follows a --set of its own.
std::vector<std::string> VorlixCommand(const std::string& program, const TFileSearch& s) {
    std::vector<std::string> command{program, "-q"};
    const std::string rows[] = {"File=" + s.Path,
                                "TextBlockOffset=" + Hex(s.TextOffset),
                                "TextBlockSize=" + Hex(s.TextSize),
                                "TextMultiply=" + std::to_string(s.Multiply),
                                "StopData=" + StopDataText(s.Terminator),
                                "PtrBlockOffset=" + Hex(s.PtrOffset),
                                "PtrBlockSize=" + Hex(s.PtrSize),
                                "PtrSize=" + std::to_string(s.Width),
                                "PtrReference=" + Hex(s.Reference),
                                "PtrStep=" + std::to_string(s.Step),
                                "PtrInterval=0",
                                "Motorola=False"};
    for (const std::string& row : rows) {
        command.push_back("--set");
        command.push_back(row);
    }
    return command;
}

// vorlix-baseline takes its arguments by place, so this order has to stay that of its main.
// Numbers go out in decimal, the reference 0xF8000000 as 4160749568.
std::vector<std::string> BaselineCommand(const std::string& program, const TFileSearch& s) {
    return {program,
            s.Path,
            std::to_string(s.TextOffset),
            std::to_string(s.TextSize),
            std::to_string(s.PtrOffset),
            std::to_string(s.PtrSize),
            std::to_string(s.Width),
            std::to_string(s.Step),
            std::to_string(s.Reference),
            std::to_string(s.Terminator),
            std::to_string(s.Multiply)};
}

struct TSideBySide {
    TChildRun Vorlix, Baseline;
    bool Same = false;
    uint64_t Lines = 0;
};

// Both programs on one search: once with their outputs compared, then
// timed, taking turns.
TSideBySide RunSideBySide(const std::string& vorlix, const std::string& baseline,
                          const TFileSearch& search, int runs) {
    const std::vector<std::string> v = VorlixCommand(vorlix, search);
    const std::vector<std::string> b = BaselineCommand(baseline, search);
    TSideBySide result;
    const TChildRun vOut = RunChild(v, true), bOut = RunChild(b, true);
    // The outputs are compared by hash and length, not byte by byte. Both programs also have to
    // exit with 0, so two that fail alike do not count as the same.
    result.Same = vOut.Status == 0 && bOut.Status == 0 && vOut.OutputHash == bOut.OutputHash &&
                  vOut.OutputBytes == bOut.OutputBytes;
    result.Lines = vOut.OutputBytes / 9; // eight digits and a line feed each
    result.Vorlix = MedianRun(v, runs);
    result.Baseline = MedianRun(b, runs);
    // The peaks are set last because the two assignments above replace the whole TChildRun.
    result.Vorlix.PeakKiB = ChildPeakKiB(v);
    result.Baseline.PeakKiB = ChildPeakKiB(b);
    return result;
}

std::string Ms(const TChildRun& run) {
    return run.Status == 0 ? Fixed(run.Ms, "ms", 1) : "failed";
}

// Random pointer bytes after a text block of `textSize` bytes, all in one file.
bool WriteDenseFile(const std::string& path, uint32_t textSize, uint64_t ptrSize, uint32_t seed) {
    // The text keeps its 0x41 bytes. The pointer part is overwritten eight bytes at a time, so a
    // size that is not a multiple of 8 would keep a few of them at its end. A given seed yields
    // the same file on each run.
    std::vector<uint8_t> bytes(textSize + ptrSize, 0x41);
    std::mt19937_64 random(seed);
    for (uint64_t at = textSize; at + 8 <= bytes.size(); at += 8) {
        const uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
    }
    return WriteFile(path, bytes.data(), bytes.size());
}

// Every format is written as the walk reports it: a search of 16.7 million
// hits on one string peaks at what the plain list takes, whatever the
// format's text (2.5 GiB of csv, 4 GiB of json). True when each stays
// within 16 MiB of the plain list.
bool FormatsInBoundedMemory(const std::string& vorlix, const std::string& prefix) {
    Rule();
    // 64 MiB of zeros as pointers, each of them the one string start's
    // number, and 1 MiB for the text block past them.
    const std::string path = prefix + ".zeros", tablePath = prefix + ".tbl";
    // One byte is enough to create the file; resize_file then extends it, and the added part reads
    // as zeros.
    std::ofstream(path, std::ios::binary).put('\0');
    std::ofstream(tablePath, std::ios::binary) << "41=A\r\n";
    std::error_code ec;
    std::filesystem::resize_file(path, 65u << 20, ec);
    if (ec) {
        Row("every format in bounded memory", "n/a", "cannot write " + path);
        return true;
    }
    // Text block offset and reference are equal, so the string's pointer value is $4000000 -
    // $4000000 = 0, which each zero word matches: 64 MiB hold 16,777,216 words of 4 bytes.
    const std::vector<std::string> search{vorlix,    "-q",
                                          "--set",   "File=" + path,
                                          "--set",   "TextBlockOffset=$4000000",
                                          "--set",   "TextBlockSize=0",
                                          "--set",   "StopData=",
                                          "--set",   "PtrBlockOffset=0",
                                          "--set",   "PtrBlockSize=$4000000",
                                          "--set",   "PtrReference=$4000000",
                                          "--set",   "TextMultiply=1",
                                          "--table", tablePath};
    // Taken from the first format that gives a figure, so plain has to stay at the head of the
    // list. Should plain fail, the next format becomes the base, but bounded is already false by
    // then.
    long plainKiB = -1;
    bool bounded = true;
    for (const char* format : {"plain", "csv", "json", "dump", "atlas"}) {
        std::vector<std::string> args = search;
        args.insert(args.end(), {"--format", format});
        const long kib = ChildPeakKiB(args);
        if (plainKiB < 0)
            plainKiB = kib;
        // The limit is in KiB: with plain at 70,000, another format may reach 86,384.
        const bool fits = kib >= 0 && kib - plainKiB <= 16 * 1024;
        bounded = bounded && fits;
        Row(std::string("peak memory, --format ") + format + ", 16.7M hits on one string",
            kib < 0 ? "failed" : Fixed(kib / 1024.0, "MiB", 1),
            kib == plainKiB ? "blocks and walk, 64 MiB file"
                            : Fixed((kib - plainKiB) / 1024.0, "MiB over plain (goal <= 16)", 1));
    }
    unlink(path.c_str());
    unlink(tablePath.c_str());
    return bounded;
}

// What RelativeStopTimes gathers over its runs. The worst time says something about stopping only
// as far as Stopped comes near the number of runs.
struct TStopTimes {
    double WorstMs = 0; // from the request to the return
    int Stopped = 0;    // runs that ended Stopped
};

// A stop asked for by another thread, as the window's Stop asks it, once the
// relative search of `word` has passed over half of `bytes`.
TStopTimes RelativeStopTimes(std::span<const uint8_t> bytes, const std::string& word, int runs) {
    TStopTimes times;
    for (int k = 0; k < runs; ++k) {
        TRunControl run;
        std::atomic<bool> half{false};
        // Sets half at the first report with done at half of total or beyond, such as 16 of 32.
        // The search has to make such a report, or the stopper thread waits for ever and the join
        // with it.
        run.SetProgress([&](int64_t done, int64_t total) {
            if (2 * done >= total)
                half.store(true);
        });
        std::chrono::steady_clock::time_point asked;
        // The thread refers to run, half and asked, so these are declared before it and live on
        // past the join.
        std::thread stopper([&] {
            while (!half.load())
                std::this_thread::yield();
            asked = std::chrono::steady_clock::now();
            run.RequestStop();
        });
        FindRelativeWords(bytes, {word}, {}, run);
        // Taken before the join, so that waiting for the thread to end is not counted. asked may
        // be read only after the join, when the stopper has surely finished writing it.
        const auto returned = std::chrono::steady_clock::now();
        stopper.join();
        times.Stopped += run.End() == TRunEnd::Stopped;
        // A search that returned before the request gives a negative time, which the maximum,
        // starting from 0, passes over.
        times.WorstMs = std::max(
            times.WorstMs, std::chrono::duration<double, std::milli>(returned - asked).count());
    }
    return times;
}

constexpr char kUsage[] = R"(Usage: vorlix-bench-search [VORLIX-SEARCH]

Times the pointer search and prints a table with ratios: the engine's search
over a generated 32 MiB cartridge beside one vectorised pass over the same
memory, the relative search of one word (--find-text) beside that pass and
over half the file and how soon it ends when asked to stop, the literal search beside the engine's on the pointer
table alone, and the memory the search takes beyond its blocks. With
VORLIX-SEARCH, the path of a built vorlix-search, that program is also timed
end to end beside vorlix-baseline, the one-pass C program built in the same
folder, on the 32 MiB and a 1 GiB cartridge and on the densest searches (1-
and 2-byte pointers at every byte of random blocks) at two sizes each, and
its peak memory in every output format on 16.7 million hits; files go to the
temporary folder and are removed afterwards.

Options:
  -h, --help  show this help and exit

Exit status: 0 when the engine finds the literal search's lines, both
programs print the same lines and every format stays within 16 MiB of the
plain list's memory, 1 when not, 2 for bad usage.
)";

} // namespace

// Measures the engine inside this process first; only with an operand does it go on to write files
// and start programs. The exit status follows equal lines and, with an operand, the memory of the
// formats. A missed time goal shows in the table but does not change the status.
int main(int argc, char** argv) {
    const TBenchArgs args = ParseBenchArgs(argc, argv);
    if (const std::optional<int> status = BenchArgsExit(args, "vorlix-bench-search", kUsage))
        return *status;
    // Checked before the cartridge is made and timed, so a mistyped path ends the run at once.
    if (args.Operand && !IsProgram(*args.Operand))
        return BenchUsageError("vorlix-bench-search",
                               "cannot run \"" + *args.Operand + "\": not a program");
    constexpr uint32_t Strings = 30000;
    const TBenchCartridge bench = MakeBenchCartridge(Strings);
    const std::vector<uint8_t>& image = bench.Cart.Image;
    // One cartridge with two pointer blocks: the whole file, and the pointer table alone, on which
    // the literal search is run.
    const TSearchData whole = BenchSearchData(bench, true);
    const TSearchData table = BenchSearchData(bench, false);

    const long peakKiB = SearchPeakKiB(whole); // first, while nothing else is on the heap

    // The volatile write uses the result of each pass; without it the compiler could drop the
    // pass, and the floor that other times are divided by would mean nothing.
    volatile uint64_t sink = 0;
    const double floorMs =
        MedianMs(21, [&] { sink = sink ^ StreamOnce(image.data(), image.size()); });
    std::vector<std::string> wholeLines;
    // Clearing inside the lambda leaves the lines of one run at the end instead of all 21, at the
    // price of being part of the timed work.
    const double wholeMs = MedianMs(21, [&] {
        wholeLines.clear();
        SearchPointers(wholeLines, whole, "", nullptr);
    });

    size_t wordPlaces = 0;
    const double relativeMs =
        MedianMs(21, [&] { wordPlaces = FindRelativeWord(image, "Dragon").size(); });
    // A view of the first half, not a copy. Linear work takes half as long on it, so twice its
    // time over the whole's is about 1: 5 ms beside 10 ms gives 1.0.
    const std::span<const uint8_t> halfImage(image.data(), image.size() / 2);
    size_t halfPlaces = 0;
    const double relativeHalfMs =
        MedianMs(21, [&] { halfPlaces = FindRelativeWord(halfImage, "Dragon").size(); });

    const TStopTimes stopTimes = RelativeStopTimes(image, "Dragon", 21);
    // Equal letters pass the filter at every byte of a run of equal bytes,
    // the slowest pass there is.
    const std::vector<uint8_t> zeros(image.size(), 0);
    const TStopTimes zeroStopTimes = RelativeStopTimes(zeros, "AAA", 21);

    std::vector<std::string> fastLines, literalLines;
    const double tableMs = MedianMs(21, [&] {
        fastLines.clear();
        SearchPointers(fastLines, table, "", nullptr);
    });
    const double literalMs =
        MedianMs(1, [&] { LiteralSearchPointers(literalLines, table, "", nullptr); });

    std::printf("Search of a generated 32 MiB GBA-like cartridge: %zu strings (%u bytes of text), "
                "%u pointers in a %u-byte table; %u cores; median of 21 runs, 1 for the literal, "
                "5 (3 for the large files) for the programs.\n\n",
                bench.Cart.StringStarts.size(), bench.Cart.TextBlockSize, bench.Cart.PointerCount,
                bench.Layout.PtrBlockSize, std::thread::hardware_concurrency());
    std::printf("| %-58s | %12s | %-40s |\n", "case", "measured", "ratio / goal");
    Rule();
    Row("memory floor: one vectorised pass over the 32 MiB", Fixed(floorMs, "ms"), "1.00 x floor");
    Row("search alone, pointer block = whole file", Fixed(wholeMs, "ms"),
        Fixed(wholeMs / floorMs, "x floor (goal <= 2)"));
    Row("relative search of one word, 8-bit and 16-bit both orders", Fixed(relativeMs, "ms"),
        Fixed(relativeMs / floorMs, "x floor (goal <= 3), ") + std::to_string(wordPlaces) +
            " places");
    Row("  the same over the first 16 MiB, per byte beside the whole", Fixed(relativeHalfMs, "ms"),
        Fixed(2 * relativeHalfMs / relativeMs, "x (linear: 1.0), ") + std::to_string(halfPlaces) +
            " places");
    Row("  stopped halfway from another thread: request to return", Fixed(stopTimes.WorstMs, "ms"),
        "worst of 21, " + std::to_string(stopTimes.Stopped) + " stopped (goal < 100 ms)");
    Row("  the same, \"AAA\" over 32 MiB of zeros (every byte passes)",
        Fixed(zeroStopTimes.WorstMs, "ms"),
        "worst of 21, " + std::to_string(zeroStopTimes.Stopped) + " stopped (goal < 100 ms)");
    Row("literal search, pointer table alone", Fixed(literalMs, "ms", 0), "");
    Row("search alone, pointer table alone", Fixed(tableMs, "ms"),
        Fixed(literalMs / tableMs, "x faster than literal", 0));
    // Order counts as well: the lists are equal only with the same lines in the same places.
    bool same = fastLines == literalLines;
    Row("same lines as the literal search (pointer table)", same ? "yes" : "NO",
        std::to_string(fastLines.size()) + " lines");
    Row("lines found, whole file", std::to_string(wholeLines.size()), "table hits + stray matches");
    const double blocksMiB = (whole.PtrBlockSize + whole.TextBlockSize) / 1048576.0;
    if (peakKiB >= 0)
        Row("search memory beyond its blocks, whole file", Fixed(peakKiB / 1024.0, "MiB"),
            "blocks " + Fixed(blocksMiB, "MiB") + "; goal <= 64 MiB");
    else
        Row("search memory beyond its blocks, whole file", "n/a", "peak cannot be reset here");

    if (!args.Operand)
        return same ? 0 : 1;
    const std::string vorlix = *args.Operand;
    const std::string baseline =
        (std::filesystem::path(argv[0]).parent_path() / "vorlix-baseline").string();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    // The process number keeps two benchmarks running at once from writing to each other's files.
    const std::string prefix = (folder / ("vorlix-bench-" + std::to_string(getpid()))).string();

    // The cartridges, the pointer block the whole file.
    struct TCartCase {
        const char* name;
        uint32_t imageSize;
        int runs;
    };
    for (const TCartCase& c :
         {TCartCase{"32 MiB", 32u << 20, 5}, TCartCase{"1 GiB", 1u << 30, 3}}) {
        // The text block starts 4 MiB before the end of the image, at 0x1C00000 for 32 MiB and
        // 0x3FC00000 for 1 GiB, and the pointer block keeps its distance from it.
        TCartridgeLayout layout = bench.Layout;
        layout.ImageSize = c.imageSize;
        layout.TextBlockOffset = c.imageSize - (4u << 20);
        layout.PtrBlockOffset =
            bench.Layout.PtrBlockOffset - bench.Layout.TextBlockOffset + layout.TextBlockOffset;
        // An empty cartridge stands for the one already in memory. The tests of cart.Image.empty()
        // below choose between the two, so that bytes, text offset and text size come from the
        // same cartridge; a new use of either needs the same test.
        const TCartridge cart =
            c.imageSize == bench.Layout.ImageSize ? TCartridge{} : MakeCartridge(layout);
        const std::vector<uint8_t>& bytes = cart.Image.empty() ? image : cart.Image;
        const std::string path = prefix + ".gba";
        TFileSearch search;
        search.Path = path;
        search.TextOffset =
            cart.Image.empty() ? bench.Layout.TextBlockOffset : layout.TextBlockOffset;
        search.TextSize = cart.Image.empty() ? bench.Cart.TextBlockSize : cart.TextBlockSize;
        search.PtrOffset = 0;
        search.PtrSize = bytes.size();
        // Subtracting this modulo 2^32 is the same as adding 0x08000000, where the GBA sees
        // cartridge ROM: offset 0x1C00000 is pointed to as 0x09C00000.
        search.Reference = 0xF8000000;
        Rule();
        if (!WriteFile(path, bytes.data(), bytes.size())) {
            Row(std::string("vorlix-search end to end, ") + c.name, "n/a", "cannot write " + path);
            continue;
        }
        const TSideBySide runs = RunSideBySide(vorlix, baseline, search, c.runs);
        unlink(path.c_str());
        same = same && runs.Same;
        const std::string what = std::string(c.name) + " cartridge, pointer block = whole file";
        Row("vorlix-baseline (one-pass C), " + what, Ms(runs.Baseline), "1.00 x baseline");
        Row("vorlix-search end to end, " + what, Ms(runs.Vorlix),
            Fixed(runs.Vorlix.Ms / runs.Baseline.Ms, "x baseline (goal <= 1.0)"));
        Row("  same lines from both", runs.Same ? "yes" : "NO",
            std::to_string(runs.Lines) + " lines");
        Row("  vorlix-search peak resident memory", Fixed(runs.Vorlix.PeakKiB / 1024.0, "MiB", 1),
            "file " + Fixed(bytes.size() / 1048576.0, "MiB", 0) + "; baseline " +
                Fixed(runs.Baseline.PeakKiB / 1024.0, "MiB", 1));
    }

    // The densest searches: a string at every byte of the text, a pointer
    // candidate at every byte of random bytes that nearly all point at one.
    struct TDenseCase {
        const char* name;
        int width;
        uint32_t textSize;
        uint64_t small, large;
    };
    // The starts from 0 to the text size cover all values of the width, so each random pointer
    // hits. In vorlix-baseline the start at the block's end wraps to value 0 (65536 & 0xFFFF), so
    // a pointer of 0 is listed twice, for the first start and the last.
    const TDenseCase dense[] = {
        {"2-byte pointers at every byte, 64 KiB of text", 2, 64u << 10, 4608u << 10, 18432u << 10},
        {"1-byte pointers at every byte, all 256 values", 1, 256, 16u << 20, 64u << 20},
    };
    for (const TDenseCase& c : dense) {
        Rule();
        // Carries the small size's time into the round of the large one, so the small size has to
        // come first.
        double smallMs = 0;
        for (const uint64_t size : {c.small, c.large}) {
            const std::string path = prefix + ".bin";
            TFileSearch search;
            search.Path = path;
            search.TextOffset = 0;
            search.TextSize = c.textSize;
            search.PtrOffset = c.textSize;
            search.PtrSize = size;
            search.Width = c.width;
            search.Step = 1;
            // A multiple of 1 without a terminator puts a string at every byte, and the reference
            // 0 makes a pointer's value the plain offset in the text.
            search.Multiply = 1;
            search.Terminator = -1;
            search.Reference = 0;
            const std::string sizeText = Fixed(size / 1048576.0, "MiB", 1);
            // The seed depends on the width alone, so the large file begins with the same bytes as
            // the small one.
            if (!WriteDenseFile(path, c.textSize, size, c.width * 7919)) {
                Row(std::string(c.name) + ", " + sizeText, "n/a", "cannot write " + path);
                continue;
            }
            const TSideBySide runs = RunSideBySide(vorlix, baseline, search, 3);
            unlink(path.c_str());
            same = same && runs.Same;
            const std::string what = std::string(c.name) + ", " + sizeText;
            Row("vorlix-baseline, " + what, Ms(runs.Baseline), "1.00 x baseline");
            Row("vorlix-search, " + what, Ms(runs.Vorlix),
                Fixed(runs.Vorlix.Ms / runs.Baseline.Ms, "x baseline (goal <= 2)"));
            const double blocks = static_cast<double>(size + c.textSize);
            // Peak memory less the blocks, shared out over the hits: 40,000,000 bytes over
            // 5,000,000 lines are 8.0. The maximum with 1 avoids a division by zero when no line
            // was printed.
            const double perHit = (runs.Vorlix.PeakKiB * 1024.0 - blocks) /
                                  static_cast<double>(std::max<uint64_t>(runs.Lines, 1));
            Row("  same lines from both; bytes per hit beyond the blocks",
                std::string(runs.Same ? "yes" : "NO") + ", " + Fixed(perHit, "", 1),
                std::to_string(runs.Lines) + " lines; goal <= 64 bytes per hit");
            if (size == c.small) {
                smallMs = runs.Vorlix.Ms;
            } else {
                // Growth in time over growth in bytes: from 50 ms to 200 ms at four times the size
                // gives 1.0, and more means that time grows faster than the input.
                const double growth =
                    (runs.Vorlix.Ms / smallMs) / (double(c.large) / double(c.small));
                Row("  time per byte, large over small (linear: 1.0)", Fixed(growth, "x"),
                    Fixed(double(c.large) / double(c.small), "x the bytes", 0));
            }
        }
    }
    // The call stands to the left of && so that it runs and prints its rows even when an earlier
    // comparison has failed.
    same = FormatsInBoundedMemory(vorlix, prefix) && same;
    return same ? 0 : 1;
}
