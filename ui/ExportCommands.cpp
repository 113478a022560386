// File > Export: the hits of the last run written in one of vorlix-search's
// formats, byte for byte what `vorlix-search --format F -o FILE` writes
// for the same rows. The walk is made again, off the window's thread, into
// the format's sink.
#include "core/BlockLoader.h"
#include "core/Errors.h"
#include "core/ExportFormat.h"
#include "core/ExtraRows.h"
#include "core/FileOutput.h"
#include "core/SearchParams.h"
#include "core/TableFile.h"
#include "ui/BackgroundTask.h"
#include "ui/FileDialog.h"
#include "ui/MainForm.h"
#include "ui/ProgramState.h"
#include "ui/TextBytes.h"

#include <QAction>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <string>

namespace {

// Writes the format of the rows' search to `path`: the blocks are loaded
// and walked on the task's thread. A run that was stopped or whose file
// shrank leaves an existing file as it was.
void WriteExportFile(TOutputFormat format, const TParamRows& rows, const TTextTable* table,
                     const std::string& path, TRunControl& run) {
    TSearchData data;
    ReadSearchParams(rows, data);
    CheckSearchable(data);
    TLoadedBlocks blocks = LoadBlocks(rows.Value("File"), data);
    PointAtBlocks(data, blocks);
    const TShrinkWatch shrinkWatch(blocks.Ptr, run);
    TFileOutput out(path);
    const TExportJob job{format,        data,   blocks.Text, table, rows.Value(TableFileKey),
                         std::string(), "\r\n", run};
    WriteFormat(job, out);
    if (blocks.Ptr.Truncated())
        throw ELoadError(kFileTruncatedText);
    if (run.End() == TRunEnd::Stopped)
        return;
    out.Finish();
}

} // namespace

void TForm1::AExportCsvExecute() {
    ExportLastRun(TOutputFormat::Csv, *CsvDialog);
}

void TForm1::AExportJsonExecute() {
    ExportLastRun(TOutputFormat::Json, *JsonDialog);
}

void TForm1::AExportAtlasExecute() {
    ExportLastRun(TOutputFormat::Atlas, *AtlasDialog);
}

void TForm1::AExportDumpExecute() {
    ExportLastRun(TOutputFormat::Dump, *DumpDialog);
}

void TForm1::EnableExports(bool enabled) {
    for (QAction* command : {AExportCsv, AExportJson, AExportAtlas, AExportDump})
        command->setEnabled(enabled && exportRows_.has_value());
}

void TForm1::ExportLastRun(TOutputFormat format, TFileDialog& dialog) {
    if (!exportRows_ || Running)
        return;
    const TParamRows rows = *exportRows_;
    const std::string tablePath = rows.Value(TableFileKey);
    // Refused before a file is asked for, with the command line's messages.
    if (format == TOutputFormat::Atlas) {
        TSearchData data;
        ::ReadSearchParams(rows, data);
        const std::string refusal = AtlasFormatRefusal(tablePath, data);
        if (!refusal.empty())
            throw EParamError(refusal);
    }
    std::optional<TTextTable> table;
    if (!tablePath.empty())
        table = ReadTableFile(tablePath);
    if (!dialog.Execute())
        return;
    const std::string path = TextToBytes(dialog.FileName());
    RefuseReplacingInput(path, rows.Value("File"), "searched file");
    if (!tablePath.empty())
        RefuseReplacingInput(path, tablePath, "table file");

    // As during a search: Stop stops the export, and a close waits for it.
    Running = true;
    AStop->setEnabled(true);
    ARun->setEnabled(false);
    AGuessEncoding->setEnabled(false);
    AFindText->setEnabled(false);
    EnableExports(false);
    std::exception_ptr failure;
    TBackgroundTask task;
    exportTask_ = &task;
    QEventLoop loop;
    connect(&task, &TBackgroundTask::Finished, &loop, &QEventLoop::quit);
    task.Start([&](TRunControl& run) {
        try {
            WriteExportFile(format, rows, table ? &*table : nullptr, path, run);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    loop.exec();
    exportTask_ = nullptr;
    Running = false;
    AStop->setEnabled(false);
    ARun->setEnabled(true);
    AGuessEncoding->setEnabled(true);
    AFindText->setEnabled(true);
    EnableExports(true);
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const EFileOpenError& error) {
        // As Run shows it.
        ShowWarning(BytesToText(error.what()), QStringLiteral("ERROR"));
    }
}
