#include "ProgressBar.h"

#include "engine/TextWalk.h"

#include <chrono>
#include <csignal>
#include <cstdio>

namespace ProgressBar {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
    // The next Ctrl+C ends the program at once, for a string that takes long.
    std::signal(SIGINT, SIG_DFL);
}

struct TState {
    const std::vector<std::string>* results = nullptr;
    int32_t textSize = 0;
    bool draw = false;
    bool drawn = false;
    std::chrono::steady_clock::time_point lastDraw;
};

TState gState;

void Draw(int32_t textIndex) {
    constexpr int kWidth = 30;
    const double fraction =
        gState.textSize > 0 ? static_cast<double>(textIndex) / gState.textSize : 1.0;
    const int filled = static_cast<int>(fraction * kWidth);
    char bar[kWidth + 1];
    for (int k = 0; k < kWidth; ++k)
        bar[k] = k < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%3d%%] %s %08X/%08X - %zu ptrs ", static_cast<int>(fraction * 100),
                 bar, static_cast<unsigned>(textIndex), static_cast<unsigned>(gState.textSize),
                 gState.results->size());
    std::fflush(stderr);
    gState.drawn = true;
}

} // namespace

void InstallInterruptHandler() {
    std::signal(SIGINT, OnInterrupt);
}

bool Interrupted() {
    return gInterrupted != 0;
}

void Start(const std::vector<std::string>* results, int32_t textSize, bool draw) {
    gState = TState();
    gState.results = results;
    gState.textSize = textSize;
    gState.draw = draw;
}

void Report(int32_t textIndex) {
    // Copied here, never in the handler: the search reads a plain bool.
    if (gInterrupted)
        StopRequested = true;
    if (gState.draw) {
        const auto now = std::chrono::steady_clock::now();
        if (!gState.drawn || now - gState.lastDraw >= std::chrono::milliseconds(100)) {
            gState.lastDraw = now;
            Draw(textIndex);
        }
    }
}

void Finish() {
    if (gState.drawn) {
        std::fprintf(stderr, "\r%*s\r", 80, "");
        std::fflush(stderr);
    }
}

} // namespace ProgressBar
