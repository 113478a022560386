// vorlix-bench-window [strings] (--help: usage): runs searches in the real window, offscreen, on
// generated cartridges with 30,000 and 100,000 strings (one pointer each)
// and prints the total time and the cost of a progress report, at the start
// of the run and at its end, when the result box holds most of the lines.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "ui/Action.h"
#include "ui/Interaction.h"
#include "ui/MainForm.h"
#include "ui/ProgramState.h"
#include "ui/StatusBar.h"
#include "ui/ValueListEditor.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Answers every box without showing it, so a run never waits for a user.
class TQuietInteraction final : public TInteraction {
public:
    std::vector<QString> Texts;
    void ShowMessage(QWidget*, const QString& text, const QString&, TMessageIcon) override {
        Texts.push_back(text);
    }
    bool RunFileDialog(QWidget*, TFileDialog&) override { return false; }
};

struct TWindowRun {
    double TotalMs = 0;
    size_t Lines = 0;
    size_t BoxLines = 0;
    size_t Reports = 0;      // string starts, one progress report each
    size_t Moments = 0;      // times the event loop ran during the search
    double FirstTenthUs = 0; // mean time between those moments, first tenth of the run
    double LastTenthUs = 0;  // the same for the last tenth
    QString State;
};

TWindowRun RunWindow(uint32_t strings) {
    const TBenchCartridge bench = MakeBenchCartridge(strings);
    char path[] = "/tmp/vorlix-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, bench.Cart.Image.data(), bench.Cart.Image.size()) !=
                      static_cast<ssize_t>(bench.Cart.Image.size())) {
        std::fprintf(stderr, "vorlix-bench-window: cannot write %s\n", path);
        std::exit(1);
    }
    close(fd);

    TQuietInteraction interaction;
    TWindowRun run;
    {
        TForm1 window(&interaction);
        Form1 = &window;
        window.show();
        const QString rows = QString::fromStdString(BenchParamRows(bench, false, path));
        for (const QString& row : rows.split(QLatin1Char('\n'))) {
            const qsizetype equals = row.indexOf(QLatin1Char('='));
            window.ValList->SetValue(row.left(equals), row.mid(equals + 1));
        }
        QCoreApplication::processEvents();

        // A zero timer fires each time the search lets pending events run,
        // which it does at the end of every progress report.
        std::vector<Clock::time_point> moments;
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&moments] { moments.push_back(Clock::now()); });
        beat.start();
        const auto begin = Clock::now();
        window.ARun->Execute();
        run.TotalMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        beat.stop();

        run.Lines = ResultList.size();
        run.BoxLines = static_cast<size_t>(window.PtrList->document()->blockCount());
        run.Reports = 0;
        run.State = window.StatusBar->PanelText(1);
        run.Moments = moments.size();
        const size_t tenth = moments.size() / 10;
        if (tenth >= 2) {
            auto meanUs = [&moments](size_t from, size_t to) {
                return std::chrono::duration<double, std::micro>(moments[to] - moments[from])
                           .count() /
                       static_cast<double>(to - from);
            };
            run.FirstTenthUs = meanUs(0, tenth);
            run.LastTenthUs = meanUs(moments.size() - 1 - tenth, moments.size() - 1);
        }
        Form1 = nullptr;
    }
    ResultList.clear();
    run.Reports = bench.Cart.StringStarts.size() + 1; // the walk's last start is the block's end
    unlink(path);
    return run;
}

constexpr char kUsage[] = R"(Usage: vorlix-bench-window [STRINGS]

Runs searches with the window's Run command, offscreen unless QT_QPA_PLATFORM
names another platform, on generated 32 MiB cartridges of 30000 and 100000
strings with one pointer each, or of STRINGS strings only, and prints the
total time and the time between two progress reports at the start of the run
and at its end.

Options:
  -h, --help  show this help and exit

Exit status: 0 when the runs ended, 1 when the cartridge cannot be written,
2 for bad usage.
)";

// STRINGS as a count of strings: decimal digits, from 1 on.
std::optional<uint32_t> StringCountOf(const std::string& text) {
    uint32_t count = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    if (text.empty() || error != std::errc() || stop != end || count == 0)
        return std::nullopt;
    return count;
}

} // namespace

int main(int argc, char** argv) {
    const TBenchArgs args = ParseBenchArgs(argc, argv);
    if (!args.Error.empty())
        return BenchUsageError("vorlix-bench-window", args.Error);
    if (args.Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::vector<uint32_t> counts{30000u, 100000u};
    if (args.Operand) { // other string counts, for a quick look
        const std::optional<uint32_t> count = StringCountOf(*args.Operand);
        if (!count)
            return BenchUsageError("vorlix-bench-window",
                                   "STRINGS must be a whole number from 1 on, not \"" +
                                       *args.Operand + "\"");
        if (*count > MaxBenchStrings())
            return BenchUsageError("vorlix-bench-window",
                                   "too many strings for the bench cartridge: " + *args.Operand +
                                       ", at most " + std::to_string(MaxBenchStrings()));
        counts.assign(1, *count);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    std::printf("Searches run by the window's Run command, offscreen, on a 32 MiB cartridge\n"
                "with one pointer per string (pointer table only).\n\n");
    std::printf("| %8s | %8s | %8s | %10s | %16s | %18s | %18s | %-10s |\n", "strings", "lines",
                "reports", "total", "per report", "first tenth", "last tenth", "state");
    std::printf("|----------|----------|----------|------------|------------------|--------------"
                "------|--------------------|------------|\n");
    for (uint32_t strings : counts) {
        const TWindowRun run = RunWindow(strings);
        char total[32], mean[32], first[32], last[32];
        std::snprintf(total, sizeof total, "%.0f ms", run.TotalMs);
        std::snprintf(mean, sizeof mean, "%.1f us", 1000.0 * run.TotalMs / run.Reports);
        std::snprintf(first, sizeof first, "%.1f us", run.FirstTenthUs);
        std::snprintf(last, sizeof last, "%.1f us", run.LastTenthUs);
        std::printf("| %8u | %8zu | %8zu | %10s | %16s | %18s | %18s | %-10s |\n", strings,
                    run.Lines, run.Reports, total, mean, first, last,
                    run.State.toLatin1().constData());
        if (run.BoxLines != run.Lines)
            std::printf("  (the box shows %zu lines)\n", run.BoxLines);
        if (run.Moments + 2 < run.Reports)
            std::printf("  (the event loop ran %zu times)\n", run.Moments);
    }
    std::printf("\nper report: total / reports; first and last tenth: mean time between two\n"
                "reports in the first and the last tenth of the run (goal: the same).\n");
    return 0;
}
