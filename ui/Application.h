#pragma once

#include <QString>

// The title of an executable at `path`: its file name without the folder and
// from its first dot on, every letter after the first in lower case and the
// first as it stands ("/usr/bin/vorlix" gives "vorlix", "C:\\X\\VORLIX.EXE"
// gives "Vorlix").
QString TitleOfExecutable(const QString& path);

// The title of the running program, shown as the caption of its error report.
QString ApplicationTitle();

// Handles the window messages that are pending, so that a long command keeps
// the window painted and lets the user reach Stop.
void ProcessMessages();
