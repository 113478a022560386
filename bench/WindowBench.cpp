// vorlix-bench-window [strings] (--help: usage): runs searches in the real window, offscreen, on
// generated cartridges with 30,000 and 100,000 strings (one pointer each)
// and prints the total time and the cost of a progress report, at the start
// of the run and at its end, when the result box holds most of the lines;
// then what the Hits window costs with those hits: the bytes of its rows,
// the time to open it, to filter by a text and to sort by the texts.
#include "BenchArgs.h"
#include "BenchCartridge.h"
#include "ui/HitsWindow.h"
#include "ui/Interaction.h"
#include "ui/MainForm.h"
#include "ui/ProgramState.h"
#include "ui/StatusBar.h"
#include "ui/ValueListEditor.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QThread>
#include <QTimer>
#include <algorithm>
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
    size_t Moments = 0;      // samples taken during the search
    double FirstTenthUs = 0; // mean time per report, first tenth of the run
    double LastTenthUs = 0;  // the same for the last tenth
    QString State;
    // The Hits window over the run's hits.
    size_t HitRows = 0;
    size_t FilteredRows = 0;
    double HitsOpenMs = 0;
    double HitsFilterMs = 0;
    double HitsTextSortMs = 0;
};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Opens the Hits window over the last run, filters it by one letter, then
// sorts it by the texts; each step until its window has been painted.
void MeasureHitsWindow(TForm1& window, TWindowRun& run) {
    auto start = Clock::now();
    window.AShowHitsExecute();
    auto* hits = window.findChild<THitsWindow*>(QStringLiteral("HitsWindow"));
    QCoreApplication::processEvents();
    run.HitsOpenMs = MsSince(start);
    run.HitRows = static_cast<size_t>(hits->Proxy()->rowCount());
    start = Clock::now();
    hits->Filter()->setText(QStringLiteral("a"));
    QCoreApplication::processEvents();
    run.HitsFilterMs = MsSince(start);
    run.FilteredRows = static_cast<size_t>(hits->Proxy()->rowCount());
    hits->Filter()->clear();
    QCoreApplication::processEvents();
    start = Clock::now();
    hits->View()->sortByColumn(THitsModel::TextColumn, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    run.HitsTextSortMs = MsSince(start);
    hits->close();
}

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

        // A timer samples the run every few milliseconds, while the search
        // lets events run: the time and the lines found so far, one per
        // string start, hence the reports made.
        struct TSample {
            Clock::time_point At;
            size_t Reports;
        };
        std::vector<TSample> samples;
        QTimer beat;
        beat.setInterval(5);
        QObject::connect(&beat, &QTimer::timeout, [&samples] {
            samples.push_back({Clock::now(), ResultList.size()});
        });
        beat.start();
        const auto begin = Clock::now();
        window.ARun->trigger();
        const auto end = Clock::now();
        run.TotalMs = std::chrono::duration<double, std::milli>(end - begin).count();
        beat.stop();

        run.Lines = ResultList.size();
        run.BoxLines = static_cast<size_t>(window.PtrList->document()->blockCount());
        run.State = window.StatusBar->PanelText(1);
        run.Moments = samples.size();
        samples.insert(samples.begin(), TSample{begin, 0});
        samples.push_back({end, run.Lines});
        // The mean time per report between the samples nearest to the two
        // fractions of the run.
        auto meanUs = [&samples, &run](double from, double to) {
            auto at = [&samples](size_t reports) {
                return std::find_if(samples.begin(), samples.end(),
                                    [reports](const TSample& s) { return s.Reports >= reports; });
            };
            const auto first = at(static_cast<size_t>(from * run.Lines));
            const auto last = at(static_cast<size_t>(to * run.Lines));
            if (first == samples.end() || last == samples.end() || last->Reports <= first->Reports)
                return 0.0;
            return std::chrono::duration<double, std::micro>(last->At - first->At).count() /
                   static_cast<double>(last->Reports - first->Reports);
        };
        run.FirstTenthUs = meanUs(0.0, 0.1);
        run.LastTenthUs = meanUs(0.9, 1.0);
        MeasureHitsWindow(window, run);
        Form1 = nullptr;
    }
    ResultList.clear();
    run.Reports = bench.Cart.StringStarts.size() + 1; // the walk's last start is the block's end
    unlink(path);
    return run;
}

constexpr char kUsage[] = R"(Usage: vorlix-bench-window [STRINGS]

Runs searches with the window's Run command, offscreen unless QT_QPA_PLATFORM
names another platform, on generated cartridges (32 MiB, more where the
strings need it) of 100000 and 300000 strings with one pointer each, or of
STRINGS strings only, and prints the total time and the time per progress
report, over the whole run, its first tenth and its last.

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
    if (const std::optional<int> status = BenchArgsExit(args, "vorlix-bench-window", kUsage))
        return *status;
    std::vector<uint32_t> counts{100000u, 300000u};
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

    std::printf("Searches run by the window's Run command, offscreen, on a GBA-like cartridge\n"
                "with one pointer per string (pointer table only); %d cores.\n\n",
                QThread::idealThreadCount());
    std::printf("| %8s | %8s | %8s | %10s | %16s | %18s | %18s | %-10s |\n", "strings", "lines",
                "reports", "total", "per report", "first tenth", "last tenth", "state");
    std::printf("|----------|----------|----------|------------|------------------|--------------"
                "------|--------------------|------------|\n");
    std::vector<TWindowRun> runs;
    for (uint32_t strings : counts) {
        const TWindowRun& run = runs.emplace_back(RunWindow(strings));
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
    }
    std::printf("\nper report: total / reports (goal: at most 10 us, the same at 300000 as at\n"
                "100000); first and last tenth: the time per report in the first and the last\n"
                "tenth of the run, from samples every 5 ms (goal: the same).\n");

    std::printf("\nThe Hits window over the same runs' hits.\n\n");
    std::printf("| %8s | %10s | %10s | %10s | %10s | %12s |\n", "hits", "row bytes", "open",
                "filter", "kept", "text sort");
    std::printf(
        "|----------|------------|------------|------------|------------|--------------|\n");
    for (const TWindowRun& run : runs)
        std::printf("| %8zu | %10zu | %7.0f ms | %7.0f ms | %10zu | %9.0f ms |\n", run.HitRows,
                    run.HitRows * sizeof(THitRow), run.HitsOpenMs, run.HitsFilterMs,
                    run.FilteredRows, run.HitsTextSortMs);
    std::printf("\nrow bytes: what the window keeps per hit beside the text block (the result\n"
                "list keeps a string per line); open: until painted, sorted by pointer offset,\n"
                "its texts decoded for the rows in sight only; filter \"a\" and text sort\n"
                "decode every text (goal: growing as the hits do, not as their square).\n");
    return 0;
}
