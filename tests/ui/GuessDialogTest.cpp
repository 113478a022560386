// Guess encoding in the real window on the offscreen platform: opened from
// the Search menu with the mouse and its mnemonic, answered with keys and
// clicks, compared with what vorlix-search answers for the same rows.
#include "ui/GuessDialog.h"

#include "RunFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

struct TCliAnswer {
    int Code = -1;
    QStringList Out; // lines of standard output
    QString Error;   // first line of standard error
};

TCliAnswer RunCli(const QStringList& arguments) {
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

QByteArray CrLfLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

QStringList ReadLines(const QString& path) {
    return QString::fromUtf8(ReadBytes(path))
        .remove(QLatin1Char('\r'))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The sample configuration with its File row made absolute and `changes`
// ("Key=Value") written over its rows; "-Key" drops the row.
QStringList SampleRows(const QStringList& changes) {
    const QDir folder = QFileInfo(QStringLiteral(VORLIX_SAMPLE_FILE)).absoluteDir();
    QStringList rows = ReadLines(folder.filePath("sample-lorom.cfg"));
    rows[0] = "File=" + folder.filePath("sample-lorom.sfc");
    for (const QString& change : changes) {
        if (change.startsWith('-')) {
            rows.removeIf([&](const QString& row) { return row.startsWith(change.mid(1) + "="); });
            continue;
        }
        const QString key = change.section(QLatin1Char('='), 0, 0);
        bool found = false;
        for (QString& row : rows)
            if (row.section(QLatin1Char('='), 0, 0) == key) {
                row = change;
                found = true;
            }
        if (!found)
            rows << change;
    }
    return rows;
}

// Runs `act` on the guess dialog once it is shown, from inside its own loop.
void WhenDialogShows(const std::function<void(TGuessDialog&)>& act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<TGuessDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

// Opens the Search menu with a click on its title and picks "Guess
// encoding..." by its mnemonic; returns once the dialog has closed.
void GuessFromMenu(TWindowFixture& window) {
    QMenuBar* bar = window.Form->MainMenu1;
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(window.Form->Search1->menuAction()).center());
    QTRY_VERIFY(window.Form->Search1->isVisible());
    QTest::keyClick(window.Form->Search1, Qt::Key_G);
}

QStringList ListedRow(const QTreeWidget& list, int row) {
    QStringList cells;
    const QTreeWidgetItem* item = list.topLevelItem(row);
    for (int column = 0; item && column < item->columnCount(); ++column)
        cells << item->text(column);
    return cells;
}

// Where the dialog's keys go: the widget in it that has the focus.
QWidget* Focused(TGuessDialog& dialog) {
    return dialog.focusWidget() ? dialog.focusWidget() : &dialog;
}

QString Message(const TGuessDialog& dialog) {
    return dialog.findChild<QLabel*>("GuessMessage")->text();
}

const QStringList EncodingKeys = {"PtrSize", "Motorola",    "PtrReference",
                                  "PtrStep", "PtrInterval", "AddressMap"};

} // namespace

class TGuessDialogTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // Loads `rows`, as a configuration file, into the window.
    QString Load(TWindowFixture& window, const QStringList& rows, const QString& name) {
        const QString config = dir_.filePath(name);
        WriteBytes(config, CrLfLines(rows));
        window.Interaction.AnswerFile(config);
        window.TriggerItem("Saveconfiguration1");
        return config;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The sample with the wrong width: the dialog lists what --guess prints,
    // the first selected; Enter uses it, and the grid then holds the rows
    // that --guess -o writes, so that Run lists what the command line lists
    // with them.
    void useWritesTheRowsOfTheCommandLine_data() {
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("wrong width") << QStringList{"PtrSize=1"};
        QTest::newRow("no AddressMap row, added as a pick list")
            << QStringList{"PtrSize=2", "PtrStep=2", "-AddressMap"};
    }
    void useWritesTheRowsOfTheCommandLine() {
        QFETCH(QStringList, changes);
        TWindowFixture window;
        window.Form->show();
        const QString config = Load(window, SampleRows(changes), "wrong.cfg");
        const TCliAnswer table = RunCli({"--guess", config});
        QCOMPARE(table.Code, 0);
        QVERIFY(table.Out.size() >= 2);

        bool seen = false;
        WhenDialogShows([&](TGuessDialog& dialog) {
            seen = true;
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
            auto* list = dialog.findChild<QTreeWidget*>("GuessCandidates");
            QStringList header;
            for (int column = 0; column < list->columnCount(); ++column)
                header << list->headerItem()->text(column);
            QCOMPARE(header.join(' '), table.Out[0].simplified());
            QCOMPARE(list->topLevelItemCount(), int(table.Out.size()) - 1);
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                QCOMPARE(ListedRow(*list, row).join(' '), table.Out[row + 1].simplified());
            QCOMPARE(list->currentItem(), list->topLevelItem(0));
            QVERIFY(list->currentItem()->isSelected());
            QTest::keyClick(Focused(dialog), Qt::Key_Return);
        });
        GuessFromMenu(window);
        QVERIFY(seen);
        QTRY_VERIFY(!QApplication::activeModalWidget());

        const QString guessed = dir_.filePath("g.cfg");
        QCOMPARE(RunCli({"--guess", config, "-o", guessed}).Code, 0);
        const QStringList written = ReadLines(guessed);
        for (const QString& key : EncodingKeys) {
            const QStringList line = written.filter(QRegularExpression("^" + key + "="));
            QCOMPARE(key + "=" + window.Form->ValList->Value(key),
                     line.isEmpty() ? QString("<none>") : line[0]);
        }
        QCOMPARE(window.Form->AMotorola->isChecked(),
                 window.Form->ValList->Value("Motorola") == "True");
        QCOMPARE(window.Form->ValList->Value("AddressMap"), QString("LoROM"));
        const std::vector<std::string>& lines = window.Form->ValList->Rows().Lines();
        const auto map = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("AddressMap=");
        });
        QVERIFY(map != lines.end());
        QCOMPARE(window.Form->ValList->EditStyle(int(map - lines.begin())),
                 TValueListEditor::TEditStyle::PickList);

        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        const TCliAnswer search = RunCli({guessed});
        QCOMPARE(search.Code, 0);
        QVERIFY(!search.Out.isEmpty());
        QCOMPARE(window.BoxLines(), search.Out);
    }

    // Cancel, clicked, closes the dialog and leaves every row as it was.
    void cancelChangesNothing() {
        TWindowFixture window;
        window.Form->show();
        Load(window, SampleRows({"PtrSize=1", "PtrStep=1"}), "cancel.cfg");
        const std::vector<std::string> before = window.Form->ValList->Rows().Lines();
        bool seen = false;
        WhenDialogShows([&](TGuessDialog& dialog) {
            seen = true;
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
            QVERIFY(dialog.findChild<QTreeWidget*>("GuessCandidates")->topLevelItemCount() > 0);
            QTest::mouseClick(dialog.findChild<QPushButton*>("GuessCancel"), Qt::LeftButton);
        });
        GuessFromMenu(window);
        QVERIFY(seen);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(window.Form->ValList->Rows().Lines() == before);
    }

    // A guess that cannot be made says why in the dialog, in the words of
    // vorlix-search without its name; Use stays off, and Esc closes the
    // dialog without a change.
    void failuresShowTheCommandLinesText_data() {
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("bad row") << QStringList{"PtrBlockSize=-5"};
        QTest::newRow("file that cannot be opened")
            << QStringList{"File=" + dir_.filePath("none.sfc")};
        QTest::newRow("too few strings") << QStringList{"TextBlockSize=1"};
        QTest::newRow("no candidate") << QStringList{"PtrBlockOffset=$8000", "PtrBlockSize=$40"};
    }
    void failuresShowTheCommandLinesText() {
        QFETCH(QStringList, changes);
        TWindowFixture window;
        window.Form->show();
        const QString config = Load(window, SampleRows(changes), "fails.cfg");
        const std::vector<std::string> before = window.Form->ValList->Rows().Lines();
        const TCliAnswer cli = RunCli({"--guess", config});
        QVERIFY2(cli.Error.startsWith("vorlix-search: "), qPrintable(cli.Error));
        QString expected = cli.Error.mid(15);
        if (expected.startsWith("--guess: "))
            expected = expected.mid(9);
        bool seen = false;
        WhenDialogShows([&](TGuessDialog& dialog) {
            seen = true;
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
            QCOMPARE(Message(dialog), expected);
            QVERIFY(!dialog.findChild<QPushButton*>("GuessUse")->isEnabled());
            QCOMPARE(dialog.findChild<QTreeWidget*>("GuessCandidates")->topLevelItemCount(), 0);
            QTest::keyClick(Focused(dialog), Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            QTest::keyClick(Focused(dialog), Qt::Key_Escape);
        });
        GuessFromMenu(window);
        QVERIFY(seen);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(window.Form->ValList->Rows().Lines() == before);
    }

    // While a search runs the guess cannot be opened over it; once the
    // search has ended it can.
    void guessIsOffWhileASearchRuns() {
        TWindowFixture window;
        window.Form->show();
        const QString cartridge = dir_.filePath("example.bin");
        WriteBytes(cartridge, ExampleCartridge());
        window.TypeParams(ExampleParams(cartridge));
        TEventProbe probe(window);
        int searching = 0;
        bool enabledWhileSearching = false;
        probe.OnPass = [&](const TPass& pass) {
            if (!pass.StopEnabled)
                return;
            ++searching;
            enabledWhileSearching |= window.Form->AGuessEncoding->isEnabled();
        };
        probe.Start();
        window.ClickRun();
        probe.Stop();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QVERIFY(searching > 0);
        QVERIFY(!enabledWhileSearching);
        QVERIFY(window.Form->AGuessEncoding->isEnabled());
    }

    // Esc while the guess runs stops it and keeps the dialog open with the
    // progress it reached and "Stopped."; a second Esc closes it.
    void escapeStopsTheGuess() {
        const TGuessDialog::TGuess waitForStop = [](const TSearchData&, uint32_t, size_t,
                                                    TRunControl& run) {
            run.Report(400, kGuessProgressSteps);
            while (!run.StopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            run.Finish(TRunEnd::Stopped);
            TGuessReport report;
            report.Stopped = true;
            return report;
        };
        std::vector<std::string> lines;
        for (const QString& row : SampleRows({}))
            lines.push_back(row.toStdString());
        TGuessDialog dialog(TParamRows(std::move(lines)), nullptr, waitForStop);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* progress = dialog.findChild<QProgressBar*>("GuessProgress");
        QTRY_COMPARE(progress->value(), 400);
        QVERIFY(dialog.Running());
        QVERIFY(dialog.findChild<QPushButton*>("GuessStop")->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog.Running());
        QVERIFY(dialog.isVisible());
        QCOMPARE(Message(dialog), QString("Stopped."));
        QVERIFY(!dialog.findChild<QPushButton*>("GuessUse")->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.Chosen());
    }
};

QTEST_MAIN(TGuessDialogTest)
#include "GuessDialogTest.moc"
