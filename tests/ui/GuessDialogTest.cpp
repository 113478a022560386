// Guess encoding in the real window on the offscreen platform: opened from
// the Search menu with the mouse and its mnemonic, answered with keys and
// clicks, compared with what vorlix-search answers for the same rows.
#include "ui/GuessDialog.h"

#include "CliCompare.h"
#include "DialogFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Picks "Guess encoding..." from the Search menu and runs `act` on the
// dialog; true once it has been shown and has closed.
bool GuessFromMenu(TWindowFixture& window, const std::function<void(TGuessDialog&)>& act) {
    return AnswerSearchItem<TGuessDialog>(window, Qt::Key_G, act);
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
        const QString config = window.LoadRows(dir_.filePath("wrong.cfg"), SampleRows(changes));
        const TCliAnswer table = RunCli({"--guess", config});
        QCOMPARE(table.Code, 0);
        QVERIFY(table.Out.size() >= 2);

        QVERIFY(GuessFromMenu(window, [&](TGuessDialog& dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
            auto* list = dialog.findChild<QTreeWidget*>("GuessCandidates");
            QCOMPARE(ListedTitles(*list).join(' '), table.Out[0].simplified());
            QCOMPARE(list->topLevelItemCount(), int(table.Out.size()) - 1);
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                QCOMPARE(ListedRow(*list, row).join(' '), table.Out[row + 1].simplified());
            QCOMPARE(list->currentItem(), list->topLevelItem(0));
            QVERIFY(list->currentItem()->isSelected());
            QTest::keyClick(Focused(dialog), Qt::Key_Return);
        }));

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
    // A candidate of pointers in code, the NES-like code sample's whole
    // image guessed: its line's rows show beside it, and Use writes them,
    // its form, opcodes and window with its encoding, so that Run lists
    // what the sample's own rows list.
    void useWritesACodeFormsRows() {
        TWindowFixture window;
        window.Form->show();
        QStringList rows = ReadLines(SampleFile("sample-split-code.cfg"));
        rows[0] = "File=" + SampleFile("sample-split.nes");
        const QString own = dir_.filePath("own.cfg");
        window.LoadRows(own, rows);
        const TCliAnswer expected = RunCli({own});
        QCOMPARE(expected.Code, 0);
        rows.replaceInStrings(QRegularExpression("^PtrBlockOffset=.*"), "PtrBlockOffset=0");
        rows.replaceInStrings(QRegularExpression("^PtrBlockSize=.*"), "PtrBlockSize=0");
        rows.replaceInStrings(QRegularExpression("^PtrOpcodes=.*"), "PtrOpcodes=20");
        rows.replaceInStrings(QRegularExpression("^PtrSize=.*"), "PtrSize=3");
        window.LoadRows(dir_.filePath("code.cfg"), rows);
        QVERIFY(GuessFromMenu(window, [&](TGuessDialog& dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
            auto* list = dialog.findChild<QTreeWidget*>("GuessCandidates");
            QVERIFY(list->topLevelItemCount() > 0);
            QCOMPARE(list->topLevelItem(0)->toolTip(0),
                     QString("PtrForm=ImmediatePair PtrOpcodes=A9 A2 A0 CodeWindow=16"));
            QTest::keyClick(Focused(dialog), Qt::Key_Return);
        }));
        QCOMPARE(window.Form->ValList->Value("PtrForm"), QString("ImmediatePair"));
        QCOMPARE(window.Form->ValList->Value("PtrOpcodes"), QString("A9 A2 A0"));
        QCOMPARE(window.Form->ValList->Value("CodeWindow"), QString("16"));
        QCOMPARE(window.Form->ValList->Value("PtrSize"), QString("2"));
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.BoxLines(), expected.Out);
    }

    // A split table, the split sample's high table moved right after its
    // low one and the whole image guessed: its line shows its low table and
    // its high table beside it, and Use writes them with its encoding, so
    // that Run lists what the sample's own rows list with the moved table.
    void useWritesASplitTablesRows() {
        TWindowFixture window;
        window.Form->show();
        QFile original(SampleFile("sample-split.nes"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray image = original.readAll();
        const int low = 0x4030, entries = 48, high = low + 0x40;
        image.replace(low + entries, entries, image.mid(high, entries));
        image.replace(low + 2 * entries, high - low - entries, QByteArray(16, '\xEA'));
        const QString moved = dir_.filePath("moved.nes");
        QFile file(moved);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
        file.close();
        QStringList rows = ReadLines(SampleFile("sample-split.cfg"));
        rows[0] = "File=" + moved;
        rows.replaceInStrings(QRegularExpression("^HighBlockOffset=.*"), "HighBlockOffset=$4060");
        const QString own = dir_.filePath("split-own.cfg");
        window.LoadRows(own, rows);
        const TCliAnswer expected = RunCli({own});
        QCOMPARE(expected.Code, 0);
        rows.replaceInStrings(QRegularExpression("^PtrBlockOffset=.*"), "PtrBlockOffset=0");
        rows.replaceInStrings(QRegularExpression("^PtrBlockSize=.*"), "PtrBlockSize=0");
        rows.replaceInStrings(QRegularExpression("^PtrForm=.*"), "PtrForm=Table");
        window.LoadRows(dir_.filePath("split.cfg"), rows);
        QVERIFY(GuessFromMenu(window, [&](TGuessDialog& dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
            auto* list = dialog.findChild<QTreeWidget*>("GuessCandidates");
            QVERIFY(list->topLevelItemCount() > 0);
            QCOMPARE(list->topLevelItem(0)->toolTip(0),
                     QString("PtrBlockOffset=$4030 PtrBlockSize=$30  PtrForm=Split "
                             "HighBlockOffset=$4060"));
            QTest::keyClick(Focused(dialog), Qt::Key_Return);
        }));
        QCOMPARE(window.Form->ValList->Value("PtrForm"), QString("Split"));
        QCOMPARE(window.Form->ValList->Value("HighBlockOffset"), QString("$4060"));
        QCOMPARE(window.Form->ValList->Value("PtrBlockOffset"), QString("$4030"));
        QCOMPARE(window.Form->ValList->Value("PtrBlockSize"), QString("$30"));
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.BoxLines(), expected.Out);
    }

    void cancelChangesNothing() {
        TWindowFixture window;
        window.Form->show();
        window.LoadRows(dir_.filePath("cancel.cfg"), SampleRows({"PtrSize=1", "PtrStep=1"}));
        const std::vector<std::string> before = window.Form->ValList->Rows().Lines();
        QVERIFY(GuessFromMenu(window, [&](TGuessDialog& dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
            QVERIFY(dialog.findChild<QTreeWidget*>("GuessCandidates")->topLevelItemCount() > 0);
            QTest::mouseClick(dialog.findChild<QPushButton*>("GuessCancel"), Qt::LeftButton);
        }));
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
        const QString config = window.LoadRows(dir_.filePath("fails.cfg"), SampleRows(changes));
        const std::vector<std::string> before = window.Form->ValList->Rows().Lines();
        const TCliAnswer cli = RunCli({"--guess", config});
        QVERIFY2(cli.Error.startsWith("vorlix-search: "), qPrintable(cli.Error));
        QString expected = cli.Error.mid(15);
        if (expected.startsWith("--guess: "))
            expected = expected.mid(9);
        QVERIFY(GuessFromMenu(window, [&](TGuessDialog& dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
            QCOMPARE(Message(dialog), expected);
            QVERIFY(!dialog.findChild<QPushButton*>("GuessUse")->isEnabled());
            QCOMPARE(dialog.findChild<QTreeWidget*>("GuessCandidates")->topLevelItemCount(), 0);
            QTest::keyClick(Focused(dialog), Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            QTest::keyClick(Focused(dialog), Qt::Key_Escape);
        }));
        QVERIFY(window.Form->ValList->Rows().Lines() == before);
    }

    // While a search runs the guess cannot be opened over it; once the
    // search has ended it can.
    void guessIsOffWhileASearchRuns() {
        TWindowFixture window;
        window.Form->show();
        CheckOffWhileSearching(window, dir_.filePath("example.bin"),
                               [&] { return window.Form->AGuessEncoding->isEnabled(); });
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
