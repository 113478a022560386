#include "ui/FileDialog.h"
#include "ui/NativeFileDialog.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <string>
// With the common dialogs and their error codes.
#include <windows.h>

namespace {

// "Description|pattern|..." as the dialog takes it: every part ended by a
// 0 and the list by one more.
std::wstring FilterList(const QString& filter) {
    std::wstring list = filter.toStdWString();
    for (wchar_t& c : list)
        if (c == L'|')
            c = L'\0';
    list.append(2, L'\0');
    return list;
}

// Room for the longest path the system takes.
constexpr size_t kPathRoom = 32768;

} // namespace

std::optional<bool> RunNativeFileDialog(QWidget* owner, TFileDialog& dialog) {
    // The offscreen platform of the tests has no windows of the system's.
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return std::nullopt;
    const std::wstring filter = FilterList(dialog.Filter());
    std::wstring file = QDir::toNativeSeparators(dialog.FileName()).toStdWString();
    if (file.size() >= kPathRoom)
        file.clear();
    file.resize(kPathRoom, L'\0');

    OPENFILENAMEW names{};
    names.lStructSize = sizeof names;
    names.hwndOwner = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    names.lpstrFilter = filter.c_str();
    names.nFilterIndex = 1;
    names.lpstrFile = file.data();
    names.nMaxFile = static_cast<DWORD>(file.size());
    // No default extension, so a name is taken as typed whichever filter is
    // selected; no question about overwriting, no check that the file or its
    // folder exists (the commands check what they are given); the read-only
    // box hidden; the dialog can be resized.
    names.lpstrDefExt = nullptr;
    names.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    const bool save = dialog.Kind() == TFileDialog::TKind::Save;
    BOOL chosen = save ? GetSaveFileNameW(&names) : GetOpenFileNameW(&names);
    if (!chosen && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
        // A last name the dialog refuses to offer: it opens without one.
        file.assign(kPathRoom, L'\0');
        names.lpstrFile = file.data();
        chosen = save ? GetSaveFileNameW(&names) : GetOpenFileNameW(&names);
    }
    if (!chosen)
        return false;
    dialog.SetFileName(QString::fromWCharArray(file.c_str()));
    return true;
}
