// vorlix-bench-codeforms (--help: usage)
// Times the search of each code pointer form over the 32 MiB benchmark
// cartridge, the whole file as the pointer block, beside today's table
// search of the same file; then over a file of nothing but opcodes and at
// half the size, where a form that falls off a cliff or is not linear would
// show.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "BenchRun.h"
#include "engine/PointerForms.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: vorlix-bench-codeforms\n"
    "Searches the generated 32 MiB benchmark cartridge, whole file as pointer block,\n"
    "with the table search, then with each code form over the same file for the\n"
    "cartridge's text, and prints the times and their ratio to the table search\n"
    "(goal: at most 2). Then each form over 32 MiB of A9 bytes beside the cartridge\n"
    "for strings whose numbers are 1000-7FFF (no cliff: about 1), and over the\n"
    "first 16 MiB of the cartridge as time per byte beside its whole (linear: about 1).\n"
    "A form that hits far more often than the table is also set beside the table\n"
    "search of a cartridge with as many strings as it has hits.\n";

struct TFormCase {
    const char* Name;
    TPtrForm Form;
    int32_t PtrSize;
    std::vector<uint8_t> Opcodes;
    int32_t Window;
};

void Row(const std::string& what, const std::string& value, const std::string& note) {
    std::printf("| %-58s | %12s | %-40s |\n", what.c_str(), value.c_str(), note.c_str());
}

TSearchData FormSearch(const TSearchData& whole, const TFormCase& form,
                       const std::vector<uint8_t>& file) {
    TSearchData data = whole;
    data.PtrForm = form.Form;
    data.PtrSize = form.PtrSize;
    data.PtrStep = 1;
    data.PtrOpcodes = form.Opcodes;
    data.CodeWindow = form.Window;
    data.PtrBlock = file.data();
    data.PtrBlockOffset = 0;
    data.PtrBlockSize = static_cast<int64_t>(file.size());
    data.FileBytes = file.data();
    data.FileSize = static_cast<int64_t>(file.size());
    return data;
}

} // namespace

int main(int argc, char** argv) {
    const TBenchArgs args = ParseBenchArgs(argc, argv);
    if (const std::optional<int> status = BenchArgsExit(args, "vorlix-bench-codeforms", kUsage))
        return *status;
    const TBenchCartridge bench = MakeBenchCartridge(30000);
    const std::vector<uint8_t>& image = bench.Cart.Image;
    const TSearchData whole = BenchSearchData(bench, true);
    std::vector<std::string> lines;
    // Processor time of this thread, and each form timed in turn with what
    // it is set beside, so that the machine's other work and its drift
    // count little in the ratios.
    const auto search = [&lines](const TSearchData& data) {
        return [&lines, &data] {
            lines.clear();
            SearchPointers(lines, data, "", nullptr);
        };
    };
    const auto paired = [](const std::function<void()>& beside, const std::function<void()>& form) {
        return PairedMedians(11, beside, form, TBenchClock::Thread);
    };
    const double tableMs = MedianMs(11, search(whole), TBenchClock::Thread);
    const size_t tableHits = lines.size();

    const TFormCase forms[] = {
        {"ImmediatePair, PtrSize 2, A9 A2 A0", TPtrForm::ImmediatePair, 2, {0xA9, 0xA2, 0xA0}, 16},
        {"ImmediatePair, PtrSize 3, A9 A2 A0", TPtrForm::ImmediatePair, 3, {0xA9, 0xA2, 0xA0}, 16},
        {"Operand, PtrSize 2, 21 11 01", TPtrForm::Operand, 2, {0x21, 0x11, 0x01}, 0},
        {"HiLo, window 8", TPtrForm::HiLo, 4, {}, 8},
    };
    const std::vector<uint8_t> opcodes(image.size(), 0xA9);

    std::printf("Code pointer forms on a generated 32 MiB GBA-like cartridge, whole file as the "
                "block, for the text's %u bytes; processor time of the thread, median of 11 "
                "runs, ratios pair by pair with what a row is set beside, timed in turn.\n\n",
                bench.Cart.TextBlockSize);
    std::printf("| %-58s | %12s | %-40s |\n", "case", "measured", "ratio / goal");
    std::printf("|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(14, '-').c_str(),
                std::string(42, '-').c_str());
    Row("table search, pointer block = whole file", Fixed(tableMs, "ms"), "1.00 x table");
    bool within = true;
    for (const TFormCase& form : forms) {
        const TSearchData data = FormSearch(whole, form, image);
        const TPairedTimes beside = paired(search(whole), search(data));
        const size_t found = lines.size();
        TSearchData half = data;
        half.PtrBlockSize /= 2;
        const TPairedTimes halved = paired(search(data), search(half));
        // The first 28 KiB of the text, numbered from $1000: A9A9 and A9A9A9,
        // which every position of the opcodes holds, point at no string.
        TSearchData plain = data;
        plain.TextBlockSize = std::min(plain.TextBlockSize, 0x7000);
        plain.PtrReference = static_cast<uint32_t>(plain.TextBlockOffset) - 0x1000;
        const TSearchData onOpcodes = FormSearch(plain, form, opcodes);
        const TPairedTimes cliff = paired(search(plain), search(onOpcodes));
        within = within && beside.Ratio <= 2;
        Row(std::string(form.Name), Fixed(beside.BMs, "ms"),
            Fixed(beside.Ratio, "x table (goal <= 2); ") + std::to_string(found) + " hits");
        Row("  32 MiB of A9 beside the cartridge, numbers 1000-7FFF", Fixed(cliff.BMs, "ms"),
            Fixed(cliff.Ratio, "x (no cliff)"));
        Row("  first 16 MiB, per byte beside the whole", Fixed(halved.BMs, "ms"),
            Fixed(2 * halved.Ratio, "x (linear: 1.0)"));
        // A form whose random operands hit far more often than the table
        // pays the walk's work per hit for each: the table search of a
        // cartridge with as many strings, and so as many hits, pays it too.
        if (found > 2 * tableHits && found <= MaxBenchStrings()) {
            const TBenchCartridge many = MakeBenchCartridge(static_cast<uint32_t>(found));
            const TSearchData manyData = BenchSearchData(many, true);
            const TPairedTimes against = paired(search(manyData), search(data));
            lines.clear();
            SearchPointers(lines, manyData, "", nullptr);
            Row("  table search, " + std::to_string(found) + " strings, " +
                    std::to_string(lines.size()) + " hits",
                Fixed(against.AMs, "ms"), Fixed(against.Ratio, "x (the form beside it)"));
        }
    }
    return within ? 0 : 1;
}
