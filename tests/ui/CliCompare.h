#pragma once

// Helpers of the window's tests that compare it with vorlix-search: running
// the command line (VORLIX_SEARCH_EXE) and the bundled samples' files and
// rows (the folder of VORLIX_SAMPLE_FILE), for the targets that define them.

#include "RunFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <algorithm>

struct TCliAnswer {
    int Code = -1;   // the exit code; -1 when it did not finish
    QStringList Out; // lines of standard output, the empty ones left out
    QString Error;   // first line of standard error
};

#ifdef VORLIX_SEARCH_EXE
// vorlix-search -q with `arguments`; CR LF line ends are read as LF.
inline TCliAnswer RunCli(const QStringList& arguments) {
    QProcess cli;
    cli.start(QStringLiteral(VORLIX_SEARCH_EXE), QStringList{"-q"} + arguments);
    TCliAnswer answer;
    if (!cli.waitForFinished(60000))
        return answer;
    answer.Code = cli.exitCode();
    const QString out = QString::fromUtf8(cli.readAllStandardOutput()).remove(QLatin1Char('\r'));
    answer.Out = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    answer.Error = QString::fromUtf8(cli.readAllStandardError())
                       .remove(QLatin1Char('\r'))
                       .section(QLatin1Char('\n'), 0, 0);
    return answer;
}

// What vorlix-search prints for the configuration file, one line each, or
// the reason it failed.
inline QStringList CliLines(const QString& config) {
    const TCliAnswer answer = RunCli({config});
    if (answer.Code != 0)
        return {"vorlix-search failed: " + answer.Error};
    return answer.Out;
}
#endif

#ifdef VORLIX_SAMPLE_FILE
// A file of the folder of the bundled samples.
inline QString SampleFile(const QString& name) {
    return QFileInfo(QStringLiteral(VORLIX_SAMPLE_FILE)).absoluteDir().filePath(name);
}

// The SNES sample's configuration with its File row made absolute and
// `changes` ("Key=Value") written over its rows where they stand, a new key
// added at the end; "-Key" drops the row.
inline QStringList SampleRows(const QStringList& changes) {
    QStringList rows = ReadLines(SampleFile("sample-lorom.cfg"));
    rows[0] = "File=" + SampleFile("sample-lorom.sfc");
    for (const QString& change : changes) {
        const bool drop = change.startsWith('-');
        const QString key = drop ? change.mid(1) : change.section('=', 0, 0);
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const QString& row) {
            return row.section('=', 0, 0) == key;
        });
        if (at == rows.end()) {
            if (!drop)
                rows << change;
        } else if (drop) {
            rows.erase(at);
        } else {
            *at = change;
        }
    }
    return rows;
}
#endif
