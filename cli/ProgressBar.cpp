/*
 * Draws a one-line progress bar on standard error and turns Ctrl+C into a stop request for the
 * watched run. Start or StartGuess resets the shared bar state and may hook a drawing function
 * into the run; Finish wipes the line and resets the state again. The interrupt side is separate
 * from the bar and links handler and guard through a flag and an atomic pointer.
 */
#include "ProgressBar.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace ProgressBar {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
std::atomic<TRunControl*> gWatched{nullptr};
// A signal handler may use an atomic only if it is lock-free, so the build stops where this
// pointer would need a lock.
static_assert(std::atomic<TRunControl*>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
    if (TRunControl* run = gWatched.load())
        run->RequestStop();
    // The next Ctrl+C ends the program at once, for a piece of work that takes long.
    std::signal(SIGINT, SIG_DFL);
}

struct TState {
    // Borrowed from the caller and read at each draw, so the counter must live until drawing ends.
    const size_t* hits = nullptr;
    int32_t textSize = 0;
    bool drawn = false;
    std::chrono::steady_clock::time_point lastDraw;
};

TState gState;

// At most ten times a second, and always the first and the last time.
bool DrawDue(bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (gState.drawn && !last && now - gState.lastDraw < std::chrono::milliseconds(100))
        return false;
    gState.lastDraw = now;
    gState.drawn = true;
    return true;
}

constexpr int kWidth = 30;

void FillBar(char (&bar)[kWidth + 1], double fraction) {
    // Rounds down: 0.5 gives 15 of 30 marks, and only a full 1.0 fills the bar.
    const int filled = static_cast<int>(fraction * kWidth);
    for (int k = 0; k < kWidth; ++k)
        bar[k] = k < filled ? '#' : '.';
    bar[kWidth] = '\0';
}

void DrawSearch(int64_t textIndex) {
    if (!DrawDue(false))
        return;
    const double fraction =
        gState.textSize > 0 ? static_cast<double>(textIndex) / gState.textSize : 1.0;
    char bar[kWidth + 1];
    FillBar(bar, fraction);
    std::fprintf(stderr, "\r[%3d%%] %s %08X/%08X - %zu ptrs ", static_cast<int>(fraction * 100),
                 bar, static_cast<unsigned>(textIndex), static_cast<unsigned>(gState.textSize),
                 *gState.hits);
    std::fflush(stderr);
}

void DrawGuess(int64_t done, int64_t total) {
    // The final call skips the time limit, so the bar can reach 100%.
    if (!DrawDue(done >= total))
        return;
    const double fraction = total > 0 ? static_cast<double>(done) / total : 1.0;
    char bar[kWidth + 1];
    FillBar(bar, fraction);
    std::fprintf(stderr, "\r[%3d%%] %s guessing the encoding ", static_cast<int>(fraction * 100),
                 bar);
    std::fflush(stderr);
}

} // namespace

void InstallInterruptHandler() {
    std::signal(SIGINT, OnInterrupt);
}

TStopOnInterrupt::TStopOnInterrupt(TRunControl& run) {
    // The pointer is stored before the flag is read; the other way round, a Ctrl+C between the two
    // steps would be lost.
    gWatched.store(&run);
    if (gInterrupted)
        run.RequestStop();
}

TStopOnInterrupt::~TStopOnInterrupt() {
    gWatched.store(nullptr);
}

void Start(TRunControl& run, const size_t* hits, int32_t textSize, bool draw) {
    gState = TState();
    gState.hits = hits;
    gState.textSize = textSize;
    if (draw)
        run.SetProgress([](int64_t done, int64_t) { DrawSearch(done); });
}

void StartGuess(TRunControl& run, bool draw) {
    gState = TState();
    if (draw)
        run.SetProgress(DrawGuess);
}

void Finish() {
    if (gState.drawn) {
        // Pads an empty string to 80 blanks to cover the bar, then returns the cursor to the
        // line's start.
        std::fprintf(stderr, "\r%*s\r", 80, "");
        std::fflush(stderr);
    }
    gState = TState();
}

} // namespace ProgressBar
