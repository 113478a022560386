#pragma once

#include "engine/RunControl.h"

#include <cstddef>
#include <cstdint>

// The progress of the command line's one run on standard error, and Ctrl+C
// passed on to that run as a stop request.
namespace ProgressBar {

// From now on Ctrl+C asks the watched run to stop; a second one ends the
// program.
void InstallInterruptHandler();

// While it lives, Ctrl+C asks `run` to stop; at once when it was pressed
// before. One at a time.
class TStopOnInterrupt {
public:
    explicit TStopOnInterrupt(TRunControl& run);
    ~TStopOnInterrupt();
    TStopOnInterrupt(const TStopOnInterrupt&) = delete;
    TStopOnInterrupt& operator=(const TStopOnInterrupt&) = delete;
};

// Makes `run` draw the bar of a search over a text block of `textSize`
// bytes whose hits `hits` counts, when `draw`.
void Start(TRunControl& run, const size_t* hits, int32_t textSize, bool draw);
// Makes `run` draw the bar of the guess, when `draw`.
void StartGuess(TRunControl& run, bool draw);
// Removes the bar.
void Finish();

} // namespace ProgressBar
