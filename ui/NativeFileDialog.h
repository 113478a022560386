#pragma once

#include <optional>

class QWidget;
class TFileDialog;

// The system's own file dialog, where the window runs on the system's own
// platform and Qt's would not behave as the dialogs must: on Windows, Qt's
// save dialog appends the selected filter's extension to a name typed
// without one. Shows `dialog` modally over `owner` and answers whether the
// user confirmed, storing the chosen path in `dialog`; answers nothing
// where Qt's dialog is to be shown instead.
std::optional<bool> RunNativeFileDialog(QWidget* owner, TFileDialog& dialog);
