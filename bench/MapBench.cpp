// vorlix-bench-maps (--help: usage)
// Times the search through each address map on the 32 MiB benchmark
// cartridge beside the same search without a map, and prints a table.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "engine/PointerScan.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: vorlix-bench-maps\n"
    "Searches the generated 32 MiB benchmark cartridge, whole file as pointer block,\n"
    "once without an address map and once through each map, with the table's\n"
    "pointers written as that map's addresses, and prints the times and their\n"
    "ratio to the search without a map (goal: at most 1.10). The first and the\n"
    "last row are the same search, so their difference is the noise. Rows marked\n"
    "\"same values\" search the plain image through a map whose targets are the\n"
    "plain ones: their difference is what the map itself costs.\n";

using Clock = std::chrono::steady_clock;

struct TMapCase {
    const char* Name;
    TAddressMapping Mapping;
    // Set: the plain image and its pointers, searched through the map with
    // this reference, which makes every target what the plain search looks
    // for. The difference from the plain search is then the map's own cost;
    // in the other rows the table's values and thus the candidates differ.
    std::optional<uint32_t> SameValuesReference = std::nullopt;
};

// The image with every table pointer to a string rewritten as the address
// the mapping gives the string, so that the mapped search finds what the
// plain one does.
std::vector<uint8_t> MappedImage(const TBenchCartridge& bench, const TAddressMapping& mapping) {
    std::vector<uint8_t> image = bench.Cart.Image;
    const std::vector<uint32_t>& starts = bench.Cart.StringStarts;
    const uint32_t end = bench.Layout.PtrBlockOffset + bench.Layout.PtrBlockSize;
    for (uint32_t at = bench.Layout.PtrBlockOffset; at + 4 <= end; at += 4) {
        const uint32_t offset = StoredNumber(&image[at], 4) - 0x08000000u;
        if (!std::binary_search(starts.begin(), starts.end(), offset))
            continue;
        const uint32_t address = MapAddress(mapping, offset).value_or(0);
        for (int k = 0; k < 4; ++k)
            image[at + k] = static_cast<uint8_t>(address >> (8 * k));
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const TBenchArgs args = ParseBenchArgs(argc, argv);
    if (const std::optional<int> status = BenchArgsExit(args, "vorlix-bench-maps", kUsage))
        return *status;
    if (args.Operand)
        return BenchUsageError("vorlix-bench-maps", "no argument is taken");

    // The cases take turns, round after round, so that a machine busy with
    // other work slows them alike; each case's figure is its fastest round,
    // the one least disturbed.
    constexpr int Rounds = 15;
    const TBenchCartridge bench = MakeBenchCartridge(30000);
    const TSearchData plain = BenchSearchData(bench, true);
    const TMapCase cases[] = {
        {"none (Linear, no header)", {}, 0xF8000000u},
        {"LoROM", {TAddressMap::LoROM, 0, 0, 0}},
        // The text at 28 MiB crosses the 4 MiB wrap of the LoROM banks here,
        // which no real LoROM image has; the group's keys span 8 MiB.
        {"LoROM, header $200 (bank wrap)", {TAddressMap::LoROM, 0x200, 0, 0}},
        {"HiROM", {TAddressMap::HiROM, 0, 0, 0}},
        {"ExLoROM", {TAddressMap::ExLoROM, 0, 0, 0}},
        {"ExHiROM", {TAddressMap::ExHiROM, 0, 0, 0}},
        // A header that puts the text across the 4 MiB point, where ExHiROM
        // goes on at $40:0000 after $FF:FFFF, as an 8 MiB image's text can.
        {"ExHiROM, text across $400000", {TAddressMap::ExHiROM, (24u << 20) + 0x20000, 0, 0}},
        {"GameBoy", {TAddressMap::GameBoy, 0, 0, 0}},
        {"Banked $4000 at $8000, header $10", {TAddressMap::Banked, 0x10, 0x4000, 0x8000}},
        {"Linear, header $200", {TAddressMap::Linear, 0x200, 0, 0}},
        {"Linear, header $200, same values", {TAddressMap::Linear, 0x200, 0, 0}, 0xF7FFFE00u},
        {"Banked $10000 at 0, same values", {TAddressMap::Banked, 0, 0x10000, 0}, 0xF8000000u},
        {"none, again (shows the noise)", {}, 0xF8000000u},
    };
    constexpr size_t Count = std::size(cases);
    std::vector<std::vector<uint8_t>> images(Count);
    std::vector<TSearchData> searches(Count, plain);
    for (size_t k = 0; k < Count; ++k) {
        const std::optional<uint32_t> same = cases[k].SameValuesReference;
        images[k] = same ? bench.Cart.Image : MappedImage(bench, cases[k].Mapping);
        searches[k].PtrBlock = images[k].data();
        searches[k].TextBlock = images[k].data() + plain.TextBlockOffset;
        searches[k].PtrReference = same.value_or(0);
        searches[k].AddressMapping = cases[k].Mapping;
    }
    std::vector<double> fastest(Count, 1e300);
    std::vector<size_t> lines(Count, 0);
    std::vector<std::string> found;
    for (int round = 0; round < Rounds; ++round)
        for (size_t k = 0; k < Count; ++k) {
            found.clear();
            const auto begin = Clock::now();
            SearchPointers(found, searches[k], "", nullptr);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            fastest[k] = std::min(fastest[k], ms);
            lines[k] = found.size();
        }

    std::printf("Search of the generated 32 MiB cartridge, whole file as pointer block, "
                "%zu strings over %u bytes; fastest of %d rounds, the cases in turn.\n\n",
                bench.Cart.StringStarts.size(), bench.Cart.TextBlockSize, Rounds);
    std::printf("| %-34s | %10s | %8s | %-24s |\n", "map", "measured", "lines", "ratio / goal");
    std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(12, '-').c_str(),
                std::string(10, '-').c_str(), std::string(26, '-').c_str());
    double worst = 0;
    for (size_t k = 0; k < Count; ++k) {
        const double ratio = fastest[k] / fastest[0];
        if (k > 0)
            worst = std::max(worst, ratio);
        char note[32];
        std::snprintf(note, sizeof note, k == 0 ? "%.2f" : "%.2f (goal <= 1.10)", ratio);
        std::printf("| %-34s | %7.2f ms | %8zu | %-24s |\n", cases[k].Name, fastest[k], lines[k],
                    note);
    }
    std::printf("\nWorst map: %.2f times the search without a map.\n", worst);
    return 0;
}
