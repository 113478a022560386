/*
 * Holds the search record, result lines and window that commands share.
 */
#include "ui/ProgramState.h"

TSearchData SearchData;
std::vector<std::string> ResultList;
TForm1* Form1 = nullptr;
