#include "ui/NativeFileDialog.h"

// Qt's dialog behaves as the dialogs must on the other systems.
std::optional<bool> RunNativeFileDialog(QWidget*, TFileDialog&) {
    return std::nullopt;
}
