// vorlix-bench-table (--help: usage)
// Times reading table files and decoding strings through them, for tables
// whose entries share a first byte, and prints a table.
#include "BenchArgs.h"
#include "BenchRun.h"
#include "core/TableFile.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: vorlix-bench-table\n"
    "Reads generated table files of 20k to 160k entries that all begin with the\n"
    "same byte, and decodes 1 MiB strings through tables whose entries share\n"
    "their first bytes, and prints the times. Time linear in the table and in\n"
    "the text shows as a per-entry and a per-byte figure that stays the same\n"
    "from row to row.\n";

// A row is run three times, or once more after a run of over ten seconds,
// and its figure is the median of what ran.
double RowMs(const std::function<void()>& work) {
    std::vector<double> times;
    double total = 0;
    while (times.size() < 3 && total < 10000) {
        const double ms = MedianMs(1, work, TBenchClock::Thread);
        times.push_back(ms);
        total += ms;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// `count` entries of 4 bytes, 41 followed by the entry's number.
std::string SharedFirstByteTable(uint32_t count) {
    std::string text;
    for (uint32_t k = 0; k < count; ++k)
        text += "41" + Hex(k, 6) + "=w\n";
    return text;
}

// 2,000 entries of 3 bytes after 41 that a run of 41 bytes never matches,
// and 41 itself: every byte of such a run has many entries to tell apart.
std::string LongerEntriesFirstTable() {
    std::string text = "41=A\n";
    for (uint32_t k = 0; k < 2000; ++k)
        text += "41" + Hex(k, 4) + "=w\n";
    return text;
}

// A script's table: the printable bytes and 4,096 pairs of them.
std::string PairsTable() {
    std::string text;
    for (uint32_t c = 0x20; c < 0x7F; ++c)
        text += Hex(c, 2) + "=" + std::string(1, static_cast<char>(c)) + "\n";
    for (uint32_t k = 0; k < 4096; ++k)
        text += Hex(0x20 + k / 64, 2) + Hex(0x20 + k % 64, 2) + "=" +
                std::string(1, static_cast<char>(0x20 + k / 64)) +
                std::string(1, static_cast<char>(0x20 + k % 64)) + "\n";
    return text;
}

std::vector<uint8_t> PrintableBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 0x9E3779B9u;
    for (uint8_t& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(0x20 + state % 0x5F);
    }
    return bytes;
}

void PrintRow(const std::string& what, double ms, double per, const char* unit) {
    std::printf("| %-72s | %10.1f ms | %8.3f %-5s |\n", what.c_str(), ms, per, unit);
}

} // namespace

int main(int argc, char** argv) {
    const TBenchArgs args = ParseBenchArgs(argc, argv);
    if (const std::optional<int> status = BenchArgsExit(args, "vorlix-bench-table", kUsage))
        return *status;
    if (args.Operand)
        return BenchUsageError("vorlix-bench-table", "no argument is taken");

    std::printf("Table files read and strings decoded, processor time of this thread, "
                "median of up to three runs.\n\n");
    std::printf("| %-72s | %13s | %14s |\n", "work", "measured", "per unit");
    std::printf("|%s|%s|%s|\n", std::string(74, '-').c_str(), std::string(15, '-').c_str(),
                std::string(16, '-').c_str());
    for (const uint32_t count : {20000u, 40000u, 80000u, 160000u}) {
        const std::string text = SharedFirstByteTable(count);
        size_t entries = 0;
        const double ms = RowMs([&] { entries = ParseTable(text, "bench.tbl").Entries().size(); });
        PrintRow("read " + std::to_string(entries) + " entries, one first byte", ms,
                 1000 * ms / count, "us/e");
    }

    constexpr size_t Size = size_t{1} << 20;
    const struct {
        const char* Name;
        std::string Table;
        std::vector<uint8_t> Bytes;
    } decodes[] = {
        {"decode 1 MiB of 41 over 2,001 entries after 41", LongerEntriesFirstTable(),
         std::vector<uint8_t>(Size, 0x41)},
        {"decode 1 MiB of text over 95 bytes and 4,096 pairs", PairsTable(), PrintableBytes(Size)},
        // Longer than any string it is given, so it can match none of them.
        {"decode 1 MiB of 00 beside 00 and an entry of 1 MiB",
         "00=a\n" + std::string(2 * Size, '0') + "01=b\n", std::vector<uint8_t>(Size, 0x00)},
    };
    for (const auto& d : decodes) {
        const TTextTable table = ParseTable(d.Table, "bench.tbl");
        size_t pieces = 0;
        const double ms = RowMs([&] { pieces = DecodeString(table, d.Bytes, {}).size(); });
        PrintRow(std::string(d.Name) + " (" + std::to_string(pieces) + " pieces)", ms,
                 1e6 * ms / Size, "ns/B");
    }
    return 0;
}
