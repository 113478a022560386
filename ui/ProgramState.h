#pragma once

#include "engine/SearchData.h"

#include <string>
#include <vector>

class TForm1;

// The program-wide state that outlives every command (StopRequested is the
// engine's). Created before the window and released after it.
extern TSearchData SearchData;
extern std::vector<std::string> ResultList;
extern TForm1* Form1;
