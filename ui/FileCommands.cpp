#include "ui/MainForm.h"

// Placeholders until the result list and configuration commands land.
void TForm1::AListClearExecute() {}

void TForm1::AListSaveExecute() {}

void TForm1::ASaveConfigExecute() {}

void TForm1::ALoadConfigExecute() {}
