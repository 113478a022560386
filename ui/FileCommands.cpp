// Clear List, Save List and the configuration commands: they move text
// between the result box, the grid and files, and touch nothing else.
#include "core/ConfigFile.h"
#include "core/ExtraRows.h"
#include "core/FileOutput.h"
#include "ui/Action.h"
#include "ui/FileDialog.h"
#include "ui/Interaction.h"
#include "ui/MainForm.h"
#include "ui/TextBytes.h"
#include "ui/ValueListEditor.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <exception>
#include <string>

namespace {

// A path chosen in a dialog, as the file functions take it.
std::string PathOf(const QString& path) {
    return TextToBytes(path);
}

// The bytes of the box as a text file: every line it shows followed by
// CR LF; an empty box is no line at all. The lines are ASCII, so they are
// the bytes of ResultList.
std::string BoxBytes(const QPlainTextEdit& box) {
    const QTextDocument& document = *box.document();
    std::string bytes;
    if (document.isEmpty())
        return bytes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        bytes += TextToBytes(block.text());
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace

void TForm1::AListClearExecute() {
    PtrList->clear();
}

void TForm1::AListSaveExecute() {
    if (!SDlg->Execute())
        return;
    // The name is taken as chosen: no extension is added for the text filter.
    try {
        const std::string path = PathOf(SDlg->FileName());
        RefuseReplacingInput(path, ValList->Rows().Value("File"), "searched file");
        WriteTextFile(path, BoxBytes(*PtrList));
    } catch (const std::exception&) {
        // Every failure of this command has the one box, without an icon.
        Interaction().ShowMessage(this, QStringLiteral("Error saving file!"),
                                  QStringLiteral("ERROR"), TMessageIcon::None);
    }
}

void TForm1::ASaveConfigExecute() {
    if (!SaveConfigDialog->Execute())
        return;
    // The dialog keeps the name as chosen; only the file gets ".cfg". The rows
    // are saved as they stand, but for a path resolved on loading that
    // nobody changed since: it is written from the saved file's folder. A
    // row after the twelfth that only showing all rows put there, still at
    // its default, is left out: twelve rows load and save as twelve.
    const std::string path = WithCfgExtension(PathOf(SaveConfigDialog->FileName()));
    RefuseReplacingInput(path, ValList->Rows().Value("File"), "searched file");
    TParamRows rows = ValList->Rows();
    DropUnchangedExtraRows(rows, loadedExtraKeys_);
    SaveConfigFile(path, rows, loadedPaths_);
}

void TForm1::ALoadConfigExecute() {
    if (!LoadConfigDialog->Execute()) {
        SetupValueRows();
        return;
    }
    // A file that cannot be read leaves the rows as they were and skips
    // the row setup: the exception ends the command here.
    const std::string path = PathOf(LoadConfigDialog->FileName());
    ValList->AssignLines(ReadConfigFile(path));
    loadedPaths_.clear();
    loadedExtraKeys_ = ExtraRowKeys(ValList->Rows());
    if (Marked(*AAllRows))
        ValList->ModifyRows([](TParamRows& rows) { ShowExtraRows(rows); });
    SetupValueRows();
    // A relative path names a file beside the configuration, whichever
    // folder the window was started in; the row shows the path it opens.
    ValList->ModifyRows([&](TParamRows& rows) { loadedPaths_ = ResolveRelativePaths(rows, path); });
}
