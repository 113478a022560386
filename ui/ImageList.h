#pragma once

#include <QIcon>

// Indexes of the window's image list that commands show.
inline constexpr int ImageOpenFolder = 0;
inline constexpr int ImageFloppy = 4;
inline constexpr int ImageRun = 7;
inline constexpr int ImageQuestion = 12;
inline constexpr int ImageClear = 13;
inline constexpr int ImageStop = 14;

// The image at `index`, drawn at 16 and 32 pixels; an empty icon for an index
// that no command shows.
QIcon ImageListIcon(int index);

// The program's icon: a purple handheld game console under a magnifying glass.
QIcon ProgramIcon();
