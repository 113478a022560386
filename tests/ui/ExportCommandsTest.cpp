// File > Export in the real window on the offscreen platform, reached with
// the keyboard: each export's file equals what vorlix-search writes with
// --format and -o for the same rows and table; the exports are off before
// the first run and while a search runs; the insertion script's refusals
// are the command line's messages.
#include "CliCompare.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

// The four exports: the format's name, the item's letter in the Export
// menu, its command and its dialog.
struct TExport {
    const char* Format;
    Qt::Key Letter;
    const char* Command;
    const char* Dialog;
};
const TExport kExports[] = {{"csv", Qt::Key_C, "AExportCsv", "CsvDialog"},
                            {"json", Qt::Key_J, "AExportJson", "JsonDialog"},
                            {"atlas", Qt::Key_A, "AExportAtlas", "AtlasDialog"},
                            {"dump", Qt::Key_D, "AExportDump", "DumpDialog"}};

const TExport& ExportOf(const QString& format) {
    for (const TExport& each : kExports)
        if (format == QLatin1String(each.Format))
            return each;
    return kExports[0];
}

// Alt+F, E for Export, then the item's letter, as the user types them in
// the grid. A disabled item leaves the menus open: Esc closes them.
void ExportByKeyboard(TWindowFixture& window, Qt::Key letter) {
    TForm1& form = *window.Form;
    QTest::keyClick(form.ValList->Editor(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(form.File1->isVisible());
    QTest::keyClick(form.File1, Qt::Key_E);
    QTRY_VERIFY(form.Export1->isVisible());
    QTest::keyClick(form.Export1, letter);
    if (form.Export1->isVisible()) {
        QTest::keyClick(form.Export1, Qt::Key_Escape);
        QTest::keyClick(form.File1, Qt::Key_Escape);
    }
    QTRY_VERIFY(!form.File1->isVisible());
}

bool ExportsEnabled(const TForm1& form) {
    bool all = true;
    bool any = false;
    for (const TExport& each : kExports) {
        const bool on = form.findChild<QAction*>(each.Command)->isEnabled();
        all &= on;
        any |= on;
    }
    return any ? all : false;
}

} // namespace

class TExportCommandsTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // Loads the SNES sample's rows, its table in the TableFile row and
    // `changes` written over them as SampleRows writes them, from the
    // configuration file `name`, and runs them; answers the file.
    QString LoadAndRun(TWindowFixture& window, const QStringList& changes, const QString& name) {
        const QStringList rows =
            SampleRows(QStringList{"TableFile=" + SampleFile("sample-lorom.tbl")} + changes);
        const QString config = window.LoadRows(dir_.filePath(name), rows);
        window.ClickRun();
        return config;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Each export writes the bytes of `vorlix-search --format F -o FILE`.
    void exportsWhatTheCommandLineWrites_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("changes");
        for (const TExport& each : kExports)
            QTest::newRow(each.Format) << each.Format << QStringList();
        QTest::newRow("csv without a table") << "csv" << QStringList{"-TableFile"};
        QTest::newRow("dump without a table") << "dump" << QStringList{"-TableFile"};
        QTest::newRow("json, big-endian") << "json" << QStringList{"Motorola=True"};
    }

    void exportsWhatTheCommandLineWrites() {
        QFETCH(QString, format);
        QFETCH(QStringList, changes);
        const TExport& chosen = ExportOf(format);
        TWindowFixture window;
        window.Form->show();
        QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
        const QString config = LoadAndRun(window, changes, "export.cfg");
        QCOMPARE(window.Panel(1), QString("Done!"));
        const QString written = dir_.filePath("window." + format);
        const QString expected = dir_.filePath("cli." + format);
        QFile::remove(written);
        window.Interaction.AnswerFile(written);
        ExportByKeyboard(window, chosen.Letter);
        QTRY_VERIFY(QFileInfo::exists(written));
        for (const TScriptedInteraction::TBox& box : window.Interaction.Boxes)
            QFAIL(qPrintable(box.Text));
        QCOMPARE(window.Interaction.Dialogs.back(), QString(chosen.Dialog));
        const TCliAnswer cli = RunCli({config, "--format", format, "-o", expected});
        QVERIFY2(cli.Code == 0, qPrintable(cli.Error));
        const QByteArray bytes = ReadBytes(written);
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(bytes == ReadBytes(expected), qPrintable(format));
    }

    // Off before the first run, off while a search runs, on after it.
    void offBeforeTheFirstRunAndWhileSearching() {
        TWindowFixture window;
        window.Form->show();
        QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
        QVERIFY(!ExportsEnabled(*window.Form));
        for (const TExport& each : kExports) {
            const QString item = QString::fromLatin1(each.Command).mid(1) + "1";
            QVERIFY2(!window.Form->findChild<QAction*>(item)->isEnabled(), each.Format);
        }
        // Nothing runs from a disabled item, also by its letter.
        ExportByKeyboard(window, Qt::Key_C);
        QVERIFY(window.Interaction.Dialogs.empty());

        CheckOffWhileSearching(window, dir_.filePath("example.bin"),
                               [&] { return ExportsEnabled(*window.Form); });
    }

    // An export that fails says why and leaves what the chosen file held:
    // the searched file gone since the run, or a chosen file that is the
    // searched file or the table.
    void failuresKeepTheFile_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("searched file gone") << "gone"
                                            << "Cannot open file!";
        QTest::newRow("output is the searched file") << "searched"
                                                     << "It is the searched file";
        QTest::newRow("output is the table") << "table"
                                             << "It is the table file";
    }

    void failuresKeepTheFile() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        TWindowFixture window;
        window.Form->show();
        QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
        const QString cartridge = dir_.filePath("failing.bin");
        const QString table = dir_.filePath("failing.tbl");
        WriteBytes(cartridge, ExampleCartridge());
        WriteBytes(table, "48=H\r\n49=I\r\n");
        QStringList rows = ExampleParams(cartridge);
        window.TypeParams(rows);
        window.Form->ValList->ModifyRows(
            [&](TParamRows& grid) { grid.SetValue("TableFile", table.toStdString()); });
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QString target = dir_.filePath("kept.csv");
        if (failure == "searched")
            target = cartridge;
        else if (failure == "table")
            target = table;
        else
            WriteBytes(target, "kept");
        const QByteArray before = ReadBytes(target);
        if (failure == "gone")
            QVERIFY(QFile::remove(cartridge));
        window.Interaction.AnswerFile(target);
        ExportByKeyboard(window, Qt::Key_C);
        QTRY_COMPARE(window.Interaction.Boxes.size(), size_t(1));
        QVERIFY2(window.Interaction.Boxes[0].Text.contains(message),
                 qPrintable(window.Interaction.Boxes[0].Text));
        QCOMPARE(ReadBytes(target), before);
        // The window is ready for the next command.
        QVERIFY(window.Form->ARun->isEnabled() && !window.Form->AStop->isEnabled());
        QVERIFY(ExportsEnabled(*window.Form));
    }

    // The insertion script without a table, with 1-byte pointers or with
    // a map the script has no name for: the command line's message in the
    // error report, and no file asked for or written.
    void atlasRefusals_data() {
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("no table") << QStringList{"-TableFile"};
        QTest::newRow("1-byte pointers") << QStringList{"PtrSize=1", "PtrStep=1"};
        QTest::newRow("ExLoROM") << QStringList{"AddressMap=ExLoROM"};
    }

    void atlasRefusals() {
        QFETCH(QStringList, changes);
        TWindowFixture window;
        window.Form->show();
        QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
        const QString config = LoadAndRun(window, changes, "refused.cfg");
        for (const TScriptedInteraction::TBox& box : window.Interaction.Boxes)
            QFAIL(qPrintable(box.Text));
        QCOMPARE(window.Panel(1), QString("Done!"));
        const QString written = dir_.filePath("refused.txt");
        QFile::remove(written);
        window.Interaction.AnswerFile(written);
        ExportByKeyboard(window, Qt::Key_A);
        QTRY_COMPARE(window.Interaction.Boxes.size(), size_t(1));
        const TCliAnswer cli = RunCli({config, "--format", "atlas", "-o", written});
        QVERIFY(cli.Code != 0);
        QVERIFY2(cli.Error.startsWith("vorlix-search: "), qPrintable(cli.Error));
        QString message = cli.Error.mid(15);
        if (!message.endsWith('.'))
            message += '.';
        QCOMPARE(window.Interaction.Boxes[0].Text, message);
        QCOMPARE(window.Interaction.Boxes[0].Icon, TMessageIcon::Stop);
        QCOMPARE(window.Interaction.PendingAnswers(), size_t(1));
        QVERIFY(!QFileInfo::exists(written));
    }
};

QTEST_MAIN(TExportCommandsTest)
#include "ExportCommandsTest.moc"
