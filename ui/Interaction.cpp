#include "ui/Interaction.h"

#include "ui/FileDialog.h"
#include "ui/NativeFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Qt's file dialog reads its folder history, last folder and view from the
// user's settings when it is made and writes them back when it goes, even
// after a cancel. The window keeps no state of its own between runs, so
// while a dialog lives the user's settings folder is an empty one of its
// own, removed with everything written into it. Where no temporary folder
// can be made, the dialog is still shown: saving matters more.
class TNoDialogSettings final {
public:
    TNoDialogSettings() {
        if (folder_.isValid())
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
    }
    ~TNoDialogSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    TNoDialogSettings(const TNoDialogSettings&) = delete;
    TNoDialogSettings& operator=(const TNoDialogSettings&) = delete;

private:
    QTemporaryDir folder_;
};

} // namespace

TInteraction::~TInteraction() = default;

void TInteraction::ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                               TMessageIcon icon) {
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    switch (icon) {
    case TMessageIcon::None:
        break;
    case TMessageIcon::Stop:
        shown = QMessageBox::Critical;
        break;
    case TMessageIcon::Question:
        shown = QMessageBox::Question;
        break;
    case TMessageIcon::Warning:
        shown = QMessageBox::Warning;
        break;
    }
    QMessageBox box(shown, caption, text, QMessageBox::Ok, owner);
    // Enter and Esc both close the box, whatever control has the focus.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool TInteraction::RunFileDialog(QWidget* owner, TFileDialog& dialog) {
    if (const std::optional<bool> confirmed = RunNativeFileDialog(owner, dialog))
        return *confirmed;
    const TNoDialogSettings noSettings;
    QFileDialog box(owner);
    const bool open = dialog.Kind() == TFileDialog::TKind::Open;
    box.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // A typed name need not exist: the commands check what they are given.
    box.setFileMode(QFileDialog::AnyFile);
    box.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
    const QStringList filters = QtNameFilters(dialog.Filter());
    box.setNameFilters(filters);
    if (!filters.isEmpty())
        box.selectNameFilter(filters.front());
    const QString last = dialog.FileName();
    if (!last.isEmpty()) {
        const QFileInfo info(last);
        if (info.isAbsolute())
            box.setDirectory(info.absolutePath());
        box.selectFile(info.fileName());
    }
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.SetFileName(box.selectedFiles().front());
    return true;
}
