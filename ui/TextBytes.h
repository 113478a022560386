#pragma once

#include <QString>
#include <string>
#include <string_view>

// The crossing between the window's text and the bytes that the layers below
// it take and give: file names, configuration rows, messages. The window
// writes UTF-8, on every system, as the command line does. It reads bytes as
// the file functions open them (core/Platform.h): UTF-8, or on Windows, where
// they are no valid UTF-8, the ANSI code page, in which older programs wrote
// configuration files. So a name shows as the file it opens.

// `text` as UTF-8.
std::string TextToBytes(const QString& text);

// `bytes` read as the file functions read a path. Outside Windows, bytes that
// are no valid UTF-8 show as U+FFFD; the rows keep the bytes themselves.
QString BytesToText(std::string_view bytes);
