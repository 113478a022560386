// File names outside ASCII in the real window on the offscreen platform: the
// program's own folder, names typed, chosen in the Open dialog or read from a
// configuration file, and configuration files written by older programs in
// the ANSI code page. What the window shows must be the name vorlix-search
// reads from the same bytes, and what it saves must be read back by
// vorlix-search to the same file.
#include "CliCompare.h"
#include "ui/TextBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#ifndef _WIN32
#include <cstdio>
#include <fstream>
#endif

namespace {

const QStringList ExampleTail = {"$100", "0", "1", "00", "$10", "0", "2", "0", "2", "0", "False"};

// A configuration file as vorlix-search and the window write it: CR LF after
// every line, the File value given as bytes.
QByteArray ExampleConfig(const QByteArray& file) {
    QByteArray bytes = "File=" + file + "\r\n";
    for (int k = 1; k < TwelveKeys.size(); ++k)
        bytes += (TwelveKeys[k] + "=" + ExampleTail[k - 1]).toLatin1() + "\r\n";
    return bytes;
}

QByteArray RowBytes(const TForm1& form) {
    QByteArray bytes;
    for (const std::string& line : form.ValList->Rows().Lines())
        bytes += QByteArray(line.data(), static_cast<qsizetype>(line.size())) + "\r\n";
    return bytes;
}

// Types `text` into the value cell of grid row `row` (from 1), replacing its
// value. QTest types ASCII only; other letters come as a keyboard of their
// script sends them, a key press that carries the letter.
void TypeText(TWindowFixture& window, int row, const QString& text) {
    window.TypeValue(row, QString());
    QLineEdit* editor = window.Form->ValList->Editor();
    for (const QChar letter : text) {
        if (letter.unicode() < 0x80)
            QTest::keyClick(editor, static_cast<char>(letter.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(letter),
                                Qt::NoModifier);
    }
}

// The folder and file names of the cases: Cyrillic and CJK, neither of them
// in a Western ANSI code page.
struct TForeignName {
    const char* Case;
    const char* Folder;
    const char* File;
};
const TForeignName ForeignNames[] = {
    {"Cyrillic", "Анна", "проба.bin"},
    {"CJK", "日本語", "例え.bin"},
};

// How the File row gets its value.
enum class TWay { Typed, OpenDialog, Configuration };

const char* const ChildFunction = "sampleBesideTheProgram";
const char* const ExpectedLinesFile = "expected-lines.txt";

} // namespace

Q_DECLARE_METATYPE(TWay)

class TForeignNamesTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The two conversions, on every system: texts are UTF-8, and bytes that
    // are UTF-8 read as UTF-8.
    void textAndBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << "C:\\roms\\game.gba" << QByteArray("C:\\roms\\game.gba");
        QTest::newRow("Latin") << "/home/zoë/café.gba"
                               << QByteArray("/home/zo\xC3\xAB/caf\xC3\xA9.gba");
        QTest::newRow("Cyrillic") << "C:\\Users\\Анна"
                                  << QByteArray("C:\\Users\\\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0");
        QTest::newRow("CJK") << "日本語.cfg"
                             << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.cfg");
        QTest::newRow("beyond the BMP") << "\U0001D11E" << QByteArray("\xF0\x9D\x84\x9E");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void textAndBytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const std::string written = TextToBytes(text);
        QCOMPARE(QByteArray(written.data(), static_cast<qsizetype>(written.size())), bytes);
        QCOMPARE(BytesToText(std::string(bytes.constData(), static_cast<size_t>(bytes.size()))),
                 text);
    }

    // Bytes that are no UTF-8: on Windows the ANSI code page's reading, as
    // the file functions open them; elsewhere the bytes are the name, and
    // what cannot be read shows as U+FFFD.
    void bytesThatAreNoUtf8() {
        const std::string bytes = "caf\xE9";
#ifdef _WIN32
        QCOMPARE(BytesToText(bytes), QString::fromLocal8Bit("caf\xE9"));
        QVERIFY(!BytesToText(bytes).contains(QChar::ReplacementCharacter));
#else
        QCOMPARE(BytesToText(bytes), QString("caf") + QChar::ReplacementCharacter);
#endif
    }

    // A file in a Cyrillic or CJK folder, named in the File row in each way
    // the row gets a name: the row shows the name exactly, Run opens it, the
    // status bar names it, and a saved configuration holds it as UTF-8,
    // which vorlix-search reads back to the same file.
    void foreignNameOpensAndSaves_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<TWay>("way");
        const struct {
            const char* Name;
            TWay Way;
        } ways[] = {{"typed", TWay::Typed},
                    {"Open dialog", TWay::OpenDialog},
                    {"configuration", TWay::Configuration}};
        for (const TForeignName& name : ForeignNames)
            for (const auto& way : ways)
                QTest::addRow("%s, %s", name.Case, way.Name)
                    << QString::fromUtf8(name.Folder) << QString::fromUtf8(name.File) << way.Way;
    }
    void foreignNameOpensAndSaves() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(TWay, way);
        const QString home =
            dir_.filePath(QString::fromUtf8(QTest::currentDataTag()) + "/" + folder);
        QVERIFY(QDir().mkpath(home));
        const QString path = QDir::toNativeSeparators(QDir(home).filePath(file));
        WriteBytes(path, ExampleCartridge());

        TWindowFixture window;
        window.Form->show();
        switch (way) {
        case TWay::Typed:
            window.TypeParams(QStringList{"x"} + ExampleTail);
            TypeText(window, 1, path);
            break;
        case TWay::OpenDialog:
            window.TypeParams(QStringList{"x"} + ExampleTail);
            window.Interaction.AnswerFile(path);
            window.TriggerItem("Select1");
            break;
        case TWay::Configuration: {
            const QString config = QDir(home).filePath(folder + ".cfg");
            WriteBytes(config, ExampleConfig(path.toUtf8()));
            window.LoadConfig(config);
            break;
        }
        }
        QVERIFY(window.Interaction.Boxes.empty());
        TValueListEditor& grid = *window.Form->ValList;
        QCOMPARE(grid.ValueAt(0), path);
        grid.SetRow(1);
        QCOMPARE(grid.Editor()->text(), path);

        window.ClickRun();
        QCOMPARE(window.Captions(), std::vector<QString>());
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.Panel(2), file);
        QCOMPARE(window.BoxLines(), ExampleResults);

        const QString saved = QDir(home).filePath("設定 " + folder);
        window.Interaction.AnswerFile(saved);
        window.TriggerItem("Saveconfiguration2");
        QCOMPARE(window.Captions(), std::vector<QString>());
        QCOMPARE(ReadBytes(saved + ".cfg"), ExampleConfig(path.toUtf8()));
        QCOMPARE(CliLines(saved + ".cfg"), ExampleResults);
    }

    // The error report names the file as the dialog gave it.
    void errorReportNamesTheFile_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        for (const TForeignName& name : ForeignNames) {
            QTest::addRow("%s, load", name.Case)
                << QString::fromUtf8(name.Folder) << "Saveconfiguration1"
                << "Cannot open file";
            QTest::addRow("%s, save", name.Case)
                << QString::fromUtf8(name.Folder) << "Saveconfiguration2"
                << "Cannot create file";
        }
    }
    void errorReportNamesTheFile() {
        QFETCH(QString, folder);
        QFETCH(QString, item);
        QFETCH(QString, text);
        // A folder that is not there.
        const QString missing = QDir::toNativeSeparators(dir_.filePath(folder + "/нет/設定.cfg"));
        TWindowFixture window;
        window.Interaction.AnswerFile(missing);
        window.TriggerItem(item.toLatin1().constData());
        QCOMPARE(window.Interaction.Boxes.size(), size_t(1));
        const QString shown = window.Interaction.Boxes[0].Text;
        QVERIFY2(shown.startsWith(text + " \"" + missing + "\". "), qPrintable(shown));
    }

    // A configuration file of an older program, its File value in the ANSI
    // code page (byte E9, "é" in Windows-1252): the window shows the name
    // that the file functions open, Run finds the file, and saving keeps the
    // bytes as they were, also after an edit of the row undone with Esc.
    void ansiConfigurationStillOpens() {
        const QString home = dir_.filePath("ansi");
        QVERIFY(QDir().mkpath(home));
        const QByteArray file = "caf\xE9.bin";
        const QByteArray path =
            QDir::toNativeSeparators(home).toUtf8() + QDir::separator().toLatin1() + file;
#ifdef _WIN32
        const QString shown = QString::fromLocal8Bit(path);
        WriteBytes(shown, ExampleCartridge());
#else
        // The bytes are the name, as the system takes them.
        const QString shown = QDir::toNativeSeparators(home) + QDir::separator() + "caf" +
                              QChar::ReplacementCharacter + ".bin";
        // Qt cannot name it to remove it with the temporary folder.
        struct TRemove {
            std::string Path;
            ~TRemove() { std::remove(Path.c_str()); }
        } remove{path.toStdString()};
        {
            std::ofstream out(path.toStdString(), std::ios::binary);
            const QByteArray cartridge = ExampleCartridge();
            out.write(cartridge.constData(), cartridge.size());
            QVERIFY(out.good());
        }
#endif
        const QString config = QDir(home).filePath("old.cfg");
        WriteBytes(config, ExampleConfig(path));
        QCOMPARE(CliLines(config), ExampleResults);

        TWindowFixture window;
        window.Form->show();
        window.LoadConfig(config);
        QCOMPARE(window.Captions(), std::vector<QString>());
        TValueListEditor& grid = *window.Form->ValList;
        QCOMPARE(grid.ValueAt(0), shown);
        window.ClickRun();
        QCOMPARE(window.Captions(), std::vector<QString>());
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.Panel(2), shown.mid(shown.lastIndexOf(QDir::separator()) + 1));
        QCOMPARE(window.BoxLines(), ExampleResults);

        window.TypeValue(1, "other");
        QTest::keyClick(grid.Editor(), Qt::Key_Escape);
        QCOMPARE(grid.Editor()->text(), shown);
        QCOMPARE(RowBytes(*window.Form), ExampleConfig(path));
        const QString saved = QDir(home).filePath("again.cfg");
        window.Interaction.AnswerFile(saved);
        window.TriggerItem("Saveconfiguration2");
        QCOMPARE(ReadBytes(saved), ExampleConfig(path));
    }

    // The window started from a Cyrillic or a CJK folder finds the sample
    // beside itself: a copy of this program is started there, and its
    // sampleBesideTheProgram must pass, not skip.
    void startsWithTheSampleInAForeignFolder_data() {
        QTest::addColumn<QString>("folder");
        for (const TForeignName& name : ForeignNames)
            QTest::newRow(name.Case) << QString::fromUtf8(name.Folder);
    }
    void startsWithTheSampleInAForeignFolder() {
        QFETCH(QString, folder);
        TWindowFixture window;
        const QString sample = BytesToText(window.Form->ValList->Rows().Value("File"));
        QVERIFY2(QFileInfo(sample).isFile(), qPrintable(sample));
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        const QStringList lines = window.BoxLines();
        QVERIFY(!lines.isEmpty());

        const QDir home(dir_.filePath(folder));
        QVERIFY(QDir().mkpath(home.path()));
        const QString program =
            home.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::copy(sample, home.filePath("sample.gba")));
        WriteBytes(home.filePath(ExpectedLinesFile), lines.join('\n').toUtf8());
        // A qt.conf beside the test programs names the fonts' folder.
        if (QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("qt.conf")))
            WriteBytes(home.filePath("qt.conf"),
                       "[Paths]\nLibraries=" +
                           QLibraryInfo::path(QLibraryInfo::LibrariesPath).toUtf8() + "\n");

        // Qt Test takes the report's name from the narrow arguments, which
        // on Windows are in the ANSI code page.
        const QString report = dir_.filePath(QString("report-%1.txt").arg(QTest::currentDataTag()));
        QProcess copy;
        copy.setWorkingDirectory(home.path());
        copy.start(program, {"-platform", "offscreen", "-o", report + ",txt", ChildFunction});
        QVERIFY(copy.waitForFinished(120000));
        const QString text = QString::fromUtf8(ReadBytes(report));
        QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0,
                 qPrintable(text));
        QVERIFY2(text.contains(QString("PASS   : TForeignNamesTest::%1()").arg(ChildFunction)),
                 qPrintable(text));
    }

    // Run in a copy of this program by startsWithTheSampleInAForeignFolder.
    void sampleBesideTheProgram() {
        const QDir home(QCoreApplication::applicationDirPath());
        if (!home.exists(ExpectedLinesFile))
            QSKIP("runs in a copy of this program in a folder of its own");
        TWindowFixture window;
        window.Form->show();
        const QString sample = QDir::toNativeSeparators(home.filePath("sample.gba"));
        QCOMPARE(window.Form->ValList->ValueAt(0), sample);
        window.ClickRun();
        QCOMPARE(window.Captions(), std::vector<QString>());
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.Panel(2), QString("sample.gba"));
        QCOMPARE(window.BoxLines().join('\n').toUtf8(),
                 ReadBytes(home.filePath(ExpectedLinesFile)));
    }
};

QTEST_MAIN(TForeignNamesTest)
#include "ForeignNamesTest.moc"
