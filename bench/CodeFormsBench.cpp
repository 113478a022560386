// vorlix-bench-codeforms (--help: usage)
// Times the pass of each code pointer form over the 32 MiB benchmark
// cartridge, the whole file as the pointer block, beside today's table
// search of the same file, and over a block of nothing but opcodes and at
// half the size, where a form that is not linear would show.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "BenchRun.h"
#include "engine/CodeForms.h"
#include "engine/TextWalk.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: vorlix-bench-codeforms\n"
    "Searches the generated 32 MiB benchmark cartridge, whole file as pointer block,\n"
    "with the table search, then runs each code form's pass over the same file for\n"
    "the numbers of the cartridge's text, and prints the times and their ratio to\n"
    "the table search (goal: at most 2). Then each form over 32 MiB of A9 bytes\n"
    "beside the cartridge for the numbers 1000-8FFF, and over the first 16 MiB of\n"
    "the cartridge as time per byte beside its whole (linear, no cliff: about 1).\n";

struct TFormCase {
    const char* Name;
    TCodeFormat Format;
};

TCodeFormat Form(TCodeForm form, uint8_t size, const char* opcodes, int32_t window) {
    TCodeFormat format;
    format.Form = form;
    format.PtrSize = size;
    format.CodeWindow = window;
    ParseOpcodes(opcodes, format.Opcodes);
    return format;
}

void Row(const std::string& what, const std::string& value, const std::string& note) {
    std::printf("| %-58s | %12s | %-40s |\n", what.c_str(), value.c_str(), note.c_str());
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
    const double tableMs = MedianMs(11, [&] {
        lines.clear();
        SearchPointers(lines, whole, "", nullptr);
    });

    const TFormCase forms[] = {
        {"ImmediatePair, PtrSize 2, A9 A2 A0", Form(TCodeForm::ImmediatePair, 2, "A9 A2 A0", 16)},
        {"ImmediatePair, PtrSize 3, A9 A2 A0", Form(TCodeForm::ImmediatePair, 3, "A9 A2 A0", 16)},
        {"Operand, PtrSize 2, 21 11 01", Form(TCodeForm::Operand, 2, "21 11 01", 16)},
        {"HiLo, window 8", Form(TCodeForm::HiLo, 4, "00", 8)},
    };
    const std::vector<uint8_t> opcodes(image.size(), 0xA9);
    const int64_t size = static_cast<int64_t>(image.size());
    const TCodeArea cartridge{image.data(), size, 0, size};
    const TCodeArea half{image.data(), size, 0, size / 2};
    const TCodeArea allA9{opcodes.data(), size, 0, size};

    std::printf("Code pointer forms on a generated 32 MiB GBA-like cartridge, whole file as the "
                "block; the run of numbers is the text's %u bytes; median of 11 runs.\n\n",
                bench.Cart.TextBlockSize);
    std::printf("| %-58s | %12s | %-40s |\n", "case", "measured", "ratio / goal");
    std::printf("|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(14, '-').c_str(),
                std::string(42, '-').c_str());
    Row("table search, pointer block = whole file", Fixed(tableMs, "ms"), "1.00 x table");
    bool within = true;
    for (const TFormCase& form : forms) {
        TValueRun run{static_cast<uint32_t>(whole.TextBlockOffset) - whole.PtrReference,
                      static_cast<uint32_t>(whole.TextBlockSize)};
        std::vector<TCodePointer> found;
        const auto pass = [&](const TCodeArea& area) {
            return MedianMs(11, [&] {
                found.clear();
                FindCodePointers(area, form.Format, run, found);
            });
        };
        const double formMs = pass(cartridge);
        const size_t kept = found.size();
        const double halfMs = pass(half);
        // A run without A9A9 or A9A9A9, as the text's run of 16-bit numbers
        // would hold every number: all of 32 MiB would be kept.
        const TValueRun saved = run;
        run = {0x1000, 0x7FFF};
        const double plainMs = pass(cartridge);
        const double opcodeMs = pass(allA9);
        run = saved;
        within = within && formMs <= 2 * tableMs;
        Row(std::string(form.Name), Fixed(formMs, "ms"),
            Fixed(formMs / tableMs, "x table (goal <= 2); ") + std::to_string(kept) + " kept");
        Row("  32 MiB of A9 beside the cartridge, numbers 1000-8FFF", Fixed(opcodeMs, "ms"),
            Fixed(opcodeMs / plainMs, "x (no cliff)"));
        Row("  first 16 MiB, per byte beside the whole", Fixed(halfMs, "ms"),
            Fixed(2 * halfMs / formMs, "x (linear: 1.0)"));
    }
    return within ? 0 : 1;
}
