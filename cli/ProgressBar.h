#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The progress routine of the command line: follows the search, draws a bar
// on standard error and passes Ctrl+C on as a stop request. One search at a
// time, as the engine's StopRequested allows.
namespace ProgressBar {

// From now on Ctrl+C asks the search to stop; a second one ends the program.
void InstallInterruptHandler();
// True once Ctrl+C was pressed.
bool Interrupted();

// Prepares for a search appending to `results` over a text block of
// `textSize` bytes. `draw`: show the bar.
void Start(const std::vector<std::string>* results, int32_t textSize, bool draw);
// The TProgressProc handed to SearchPointers.
void Report(int32_t textIndex);
// Removes the bar.
void Finish();

} // namespace ProgressBar
