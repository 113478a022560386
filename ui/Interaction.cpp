#include "ui/Interaction.h"

#include "ui/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

TInteraction::~TInteraction() = default;

void TInteraction::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                              unsigned style) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0xF0) {
    case MB_ICONSTOP:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case 0x40:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

bool TInteraction::RunFileDialog(QWidget* owner, TFileDialog& dialog) {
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
