#include "ui/MainForm.h"

// Placeholders until the search run lands.
void TForm1::ARunExecute() {}

void TForm1::AStopExecute() {}

void SearchProgress(int32_t) {}
