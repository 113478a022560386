// vorlix-bench-forms (--help: usage)
// Times the search of each table-like pointer form over the 32 MiB
// benchmark cartridge, the whole file as the pointer block, beside today's
// table search of the same file, and at half the size, where a form that is
// not linear would show.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "BenchRun.h"
#include "engine/PointerForms.h"
#include "engine/TextWalk.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: vorlix-bench-forms\n"
    "Searches the generated 32 MiB benchmark cartridge, whole file as pointer block,\n"
    "with the table search, then with split tables (the high bytes' table at the\n"
    "file's start, beside a table search of 2-byte pointers at every byte),\n"
    "self-relative pointers and a shift of 1, and prints the times and\n"
    "their ratio to the table search (goal: at most 2); then each over the first\n"
    "16 MiB as time per byte beside the whole (linear: about 1).\n";

void Row(const std::string& what, const std::string& value, const std::string& note) {
    std::printf("| %-56s | %12s | %-40s |\n", what.c_str(), value.c_str(), note.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const TBenchArgs args = ParseBenchArgs(argc, argv);
    if (const std::optional<int> status = BenchArgsExit(args, "vorlix-bench-forms", kUsage))
        return *status;
    const TBenchCartridge bench = MakeBenchCartridge(30000);
    const TSearchData whole = BenchSearchData(bench, true);
    std::vector<std::string> lines;
    const auto time = [&lines](const TSearchData& data) {
        return MedianMs(7, [&] {
            lines.clear();
            SearchPointers(lines, data, "", nullptr);
        });
    };
    const double tableMs = time(whole);

    TSearchData split = whole;
    split.PtrForm = TPtrForm::Split;
    split.PtrSize = 2;
    split.PtrStep = 1;
    split.HighBlockOffset = 0;
    split.FileBytes = whole.PtrBlock;
    split.FileSize = whole.PtrBlockSize;
    TSearchData relative = whole;
    relative.PtrForm = TPtrForm::Relative;
    TSearchData shifted = whole;
    shifted.PtrShift = 1;
    // Split's tables are read a byte apart: the table search it is measured
    // against reads 2-byte pointers at every byte, which finds as many.
    TSearchData narrow = whole;
    narrow.PtrSize = 2;
    narrow.PtrStep = 1;
    const double narrowMs = time(narrow);
    const struct {
        const char* Name;
        TSearchData Data;
        double TableMs;
    } forms[] = {{"Split, PtrSize 2, step 1 (table: PtrSize 2, step 1)", split, narrowMs},
                 {"Relative, PtrSize 4", relative, tableMs},
                 {"Table, PtrShift 1", shifted, tableMs}};

    std::printf("Table-like pointer forms on a generated 32 MiB GBA-like cartridge, whole file "
                "as the block; median of 7 runs.\n\n");
    std::printf("| %-56s | %12s | %-40s |\n", "case", "measured", "ratio / goal");
    std::printf("|%s|%s|%s|\n", std::string(58, '-').c_str(), std::string(14, '-').c_str(),
                std::string(42, '-').c_str());
    Row("table search, pointer block = whole file", Fixed(tableMs, "ms"), "1.00 x table");
    Row("table search, PtrSize 2, step 1", Fixed(narrowMs, "ms"), "1.00 x table");
    bool within = true;
    for (const auto& form : forms) {
        const double formMs = time(form.Data);
        const size_t found = lines.size();
        TSearchData half = form.Data;
        half.PtrBlockSize /= 2;
        const double halfMs = time(half);
        within = within && formMs <= 2 * form.TableMs;
        Row(form.Name, Fixed(formMs, "ms"),
            Fixed(formMs / form.TableMs, "x table (goal <= 2); ") + std::to_string(found) +
                " hits");
        Row("  first 16 MiB, per byte beside the whole", Fixed(halfMs, "ms"),
            Fixed(2 * halfMs / formMs, "x (linear: 1.0)"));
    }
    return within ? 0 : 1;
}
