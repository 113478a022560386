// Find text in the real window on the offscreen platform: opened from the
// Search menu with the mouse and its mnemonic, answered with keys and
// clicks, compared with what vorlix-search --find-text answers and writes
// for the same file and words.
#include "ui/FindTextDialog.h"

#include "CliCompare.h"
#include "DialogFixture.h"
#include "ui/TextBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <chrono>
#include <thread>

namespace {

// vorlix-search with --find-text once per word, then the operand and the
// other arguments; its message without the program's name and option.
TCliAnswer RunFind(const QStringList& words, const QString& file, const QStringList& more = {}) {
    QStringList arguments;
    for (const QString& word : words)
        arguments << "--find-text" << word;
    TCliAnswer answer = RunCli(arguments << file << more);
    for (const QString prefix : {"vorlix-search: ", "--find-text: "})
        if (answer.Error.startsWith(prefix))
            answer.Error = answer.Error.mid(prefix.size());
    return answer;
}

QString RowValue(const QStringList& lines, const QString& key) {
    for (const QString& line : lines)
        if (line.section(QLatin1Char('='), 0, 0) == key)
            return line.section(QLatin1Char('='), 1);
    return QStringLiteral("<none>");
}

// The file a path names, a relative one from `folder`.
QString FileOf(const QString& path, const QString& folder) {
    return QFileInfo(QDir(folder).absoluteFilePath(path)).canonicalFilePath();
}

QString TextSample() {
    return QDir::toNativeSeparators(SampleFile("sample-text.gba"));
}

// Picks "Find text..." from the Search menu and runs `act` on the dialog;
// true once it has been shown and has closed.
bool FindFromMenu(TWindowFixture& window, const std::function<void(TFindTextDialog&)>& act) {
    return AnswerSearchItem<TFindTextDialog>(window, Qt::Key_F, act);
}

// Types the words into the box, one per line, and presses Enter there.
void TypeWordsAndFind(TFindTextDialog& dialog, const QStringList& words) {
    auto* box = dialog.findChild<QPlainTextEdit*>("FindTextWords");
    QTRY_VERIFY(box->hasFocus());
    for (qsizetype k = 0; k < words.size(); ++k) {
        if (k > 0)
            QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(box, words[k]);
    }
    QVERIFY(dialog.findChild<QPushButton*>("FindTextFind")->isDefault());
    QTest::keyClick(box, Qt::Key_Return);
}

QString Message(const TFindTextDialog& dialog) {
    return dialog.findChild<QLabel*>("FindTextMessage")->text();
}

QTreeWidget& Places(const TFindTextDialog& dialog) {
    return *dialog.findChild<QTreeWidget*>("FindTextPlaces");
}

bool UseEnabled(const TFindTextDialog& dialog) {
    return dialog.findChild<QPushButton*>("FindTextUse")->isEnabled();
}

// Finds `words` and waits until the places are listed or a message says why not.
void FindAndWait(TFindTextDialog& dialog, const QStringList& words) {
    TypeWordsAndFind(dialog, words);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
}

} // namespace

class TFindTextDialogTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // A window whose File row names `file`, typed into it.
    static void ShowWithFile(TWindowFixture& window, const QString& file) {
        window.Form->show();
        window.TypeValue(1, file);
        QTest::keyClick(window.Form->ValList->Editor(), Qt::Key_Return);
        QCOMPARE(window.Form->ValList->Value("File"), file);
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The places listed are vorlix-search's, under its header; Enter on
    // them uses the place that -o takes, asks the save dialog for the table
    // and writes there what -o FILE.tbl writes, and the grid then has the
    // rows that -o FILE.cfg writes, with a TableFile row naming the table.
    void useSetsTheRowsOfTheCommandLine_data() {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("one word") << QStringList{"Rest north"};
        QTest::newRow("two words") << QStringList{"Rest north", "sword"};
        QTest::newRow("lower case only") << QStringList{"thank"};
    }
    void useSetsTheRowsOfTheCommandLine() {
        QFETCH(QStringList, words);
        const QString file = TextSample();
        const TCliAnswer listed = RunFind(words, file);
        QCOMPARE(listed.Code, 0);
        QVERIFY(listed.Out.size() >= 2);
        const QString cliFolder = dir_.filePath(QString("cli-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(cliFolder));
        const QString cliConfig = QDir(cliFolder).filePath("game.cfg");
        QCOMPARE(RunFind(words, file, {"-o", cliConfig}).Code, 0);
        const QString cliTable = QDir(cliFolder).filePath("only.tbl");
        QCOMPARE(RunFind(words, file, {"-o", cliTable}).Code, 0);

        TWindowFixture window;
        ShowWithFile(window, file);
        const QString table = QDir::toNativeSeparators(
            dir_.filePath(QString("%1.tbl").arg(QTest::currentDataTag()).replace(' ', '-')));
        window.Interaction.AnswerFile(table);
        QVERIFY(FindFromMenu(window, [&](TFindTextDialog& dialog) {
            FindAndWait(dialog, words);
            QCOMPARE(Message(dialog), QString());
            const QTreeWidget& list = Places(dialog);
            QCOMPARE(ListedTitles(list).join(' '), listed.Out[0].simplified());
            QCOMPARE(list.topLevelItemCount(), int(listed.Out.size()) - 1);
            for (int row = 0; row < list.topLevelItemCount(); ++row)
                QCOMPARE(ListedRow(list, row).join(' ').simplified(),
                         listed.Out[row + 1].simplified());
            QVERIFY(list.currentItem() && list.currentItem()->isSelected());
            QVERIFY(dialog.findChild<QPushButton*>("FindTextUse")->isDefault());
            QTest::keyClick(Focused(dialog), Qt::Key_Return);
        }));

        QCOMPARE(window.Interaction.Dialogs, std::vector<QString>{"TableSaveDialog"});
        QCOMPARE(window.Form->TableSaveDialog->Kind(), TFileDialog::TKind::Save);
        QCOMPARE(window.Form->TableSaveDialog->Filter(),
                 QString("Table files (*.tbl)|*.tbl|All files (*.*)|*"));
        QCOMPARE(ReadBytes(table), ReadBytes(cliTable));
        QCOMPARE(ReadBytes(table), ReadBytes(QDir(cliFolder).filePath("game.tbl")));

        const QStringList written = ReadLines(cliConfig);
        const TValueListEditor& grid = *window.Form->ValList;
        for (const QString key : {"TextBlockOffset", "TextBlockSize", "StopData", "TextMultiply"})
            QCOMPARE(key + "=" + grid.Value(key), key + "=" + RowValue(written, key));
        QCOMPARE(FileOf(grid.Value("File"), dir_.path()),
                 FileOf(RowValue(written, "File"), cliFolder));
        QCOMPARE(grid.Value("TableFile"), table);
        QCOMPARE(FileOf(RowValue(written, "TableFile"), cliFolder), FileOf("game.tbl", cliFolder));
        const std::vector<std::string>& lines = grid.Rows().Lines();
        const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("TableFile=");
        });
        QVERIFY(row != lines.end());
        QCOMPARE(grid.EditStyle(int(row - lines.begin())), TValueListEditor::TEditStyle::Ellipsis);
    }

    // Esc or Cancel once places are listed, or a cancelled save dialog and
    // then Esc, close the dialog and leave every row as it was, writing nothing.
    void cancelChangesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("Cancel clicked") << "cancel";
        QTest::newRow("save dialog cancelled, then Esc") << "save cancelled";
    }
    void cancelChangesNothing() {
        QFETCH(QString, how);
        TWindowFixture window;
        ShowWithFile(window, TextSample());
        const std::vector<std::string> before = window.Form->ValList->Rows().Lines();
        const QStringList filesBefore = QDir(dir_.path()).entryList(QDir::Files);
        window.Interaction.CancelFile();
        QVERIFY(FindFromMenu(window, [&](TFindTextDialog& dialog) {
            FindAndWait(dialog, {"Rest north"});
            QVERIFY(Places(dialog).topLevelItemCount() > 0);
            if (how == "cancel") {
                QTest::mouseClick(dialog.findChild<QPushButton*>("FindTextCancel"), Qt::LeftButton);
                return;
            }
            if (how == "save cancelled") {
                QTest::mouseClick(dialog.findChild<QPushButton*>("FindTextUse"), Qt::LeftButton);
                QCOMPARE(window.Interaction.PendingAnswers(), size_t(0));
                QVERIFY(dialog.isVisible());
            }
            QTest::keyClick(Focused(dialog), Qt::Key_Escape);
        }));
        QVERIFY(window.Form->ValList->Rows().Lines() == before);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), filesBefore);
    }

    // Words that cannot be searched, a file that cannot be opened and words
    // stored under no encoding say so in the dialog, in the words of
    // vorlix-search; nothing is listed, Use stays off, and Esc closes the
    // dialog without a change.
    void failuresShowTheCommandLinesText_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("words");
        const QString sample = TextSample();
        QTest::newRow("one letter of each case") << sample << QStringList{"Ab"};
        QTest::newRow("a good word and a bad one") << sample << QStringList{"Rest north", "x y"};
        QTest::newRow("file that cannot be opened")
            << QDir::toNativeSeparators(dir_.filePath("none.gba")) << QStringList{"Rest north"};
        QTest::newRow("no encoding stores the word") << sample << QStringList{"Zyxwvutsrqponm"};
    }
    void failuresShowTheCommandLinesText() {
        QFETCH(QString, file);
        QFETCH(QStringList, words);
        const TCliAnswer cli = RunFind(words, file);
        QVERIFY2(!cli.Error.isEmpty(), qPrintable(cli.Out.join('\n')));
        TWindowFixture window;
        ShowWithFile(window, file);
        const std::vector<std::string> before = window.Form->ValList->Rows().Lines();
        QVERIFY(FindFromMenu(window, [&](TFindTextDialog& dialog) {
            FindAndWait(dialog, words);
            QCOMPARE(Message(dialog), cli.Error);
            QCOMPARE(Places(dialog).topLevelItemCount(), 0);
            QVERIFY(!UseEnabled(dialog));
            QTest::keyClick(Focused(dialog), Qt::Key_Escape);
        }));
        QVERIFY(window.Form->ValList->Rows().Lines() == before);
        QVERIFY(window.Interaction.Dialogs.empty());
    }

    // Use that cannot draft the rows or write the table says why in the
    // dialog, in the command line's words where it has them, and keeps the
    // dialog open with the grid and the files as they were: the searched
    // file is never written over with the table.
    void useFailuresKeepEverything_data() {
        QTest::addColumn<QByteArray>("content"); // of the searched file
        QTest::addColumn<QString>("table");      // in the temporary folder
        QTest::addColumn<QStringList>("cli");    // -o arguments whose message is expected
        QTest::addColumn<QString>("ownMessage"); // else this, %1 the table, as the start
        const QByteArray sample = ReadBytes(TextSample());
        QTest::newRow("no string ends around the word")
            << QByteArray("Rest north") << "word.tbl" << QStringList{"-o", "word.cfg"} << "";
        // The reason is the system's own words, which differ between the two.
        QTest::newRow("table in a missing folder")
            << sample << "missing/game.tbl" << QStringList{} << "Cannot create file \"%1\". ";
        QTest::newRow("table over the searched file")
            << sample << "game.gba" << QStringList{}
            << "Cannot create file \"%1\". It is the searched file";
    }
    void useFailuresKeepEverything() {
        QFETCH(QByteArray, content);
        QFETCH(QString, table);
        QFETCH(QStringList, cli);
        QFETCH(QString, ownMessage);
        const QDir folder(dir_.path());
        const QString file = QDir::toNativeSeparators(folder.filePath("game.gba"));
        WriteBytes(file, content);
        const QString tablePath = QDir::toNativeSeparators(folder.filePath(table));
        QString expected = ownMessage.isEmpty() ? ownMessage : ownMessage.arg(tablePath);
        if (!cli.isEmpty()) {
            cli.last() = QDir::toNativeSeparators(folder.filePath(cli.last()));
            const TCliAnswer answer = RunFind({"Rest north"}, file, cli);
            QCOMPARE(answer.Code, 1);
            expected = answer.Error;
        }
        TWindowFixture window;
        ShowWithFile(window, file);
        const std::vector<std::string> before = window.Form->ValList->Rows().Lines();
        const QStringList filesBefore = folder.entryList(QDir::Files);
        window.Interaction.AnswerFile(tablePath);
        QVERIFY(FindFromMenu(window, [&](TFindTextDialog& dialog) {
            FindAndWait(dialog, {"Rest north"});
            QVERIFY(Places(dialog).topLevelItemCount() > 0);
            QTest::keyClick(Focused(dialog), Qt::Key_Return);
            QVERIFY2(Message(dialog).startsWith(expected), qPrintable(Message(dialog)));
            QVERIFY(dialog.isVisible());
            QTest::keyClick(Focused(dialog), Qt::Key_Escape);
        }));
        QVERIFY(window.Form->ValList->Rows().Lines() == before);
        QCOMPARE(folder.entryList(QDir::Files), filesBefore);
        QCOMPARE(ReadBytes(file), content);
        QVERIFY(QFile::remove(file));
    }

    // Esc or Stop while the search runs stops it and keeps the dialog open
    // with "Stopped.", the bar where the search ended and nothing to use; a
    // second Esc closes it. A search that waits for the stop, and the real
    // one over a large file where words of equal letters match at every
    // byte: seconds of passes, whose bar rises from their first megabyte on
    // and stops short of its end.
    void stopEndsTheSearch_data() {
        QTest::addColumn<bool>("clickStop");
        QTest::addColumn<bool>("realSearch");
        QTest::newRow("Esc") << false << false;
        QTest::newRow("Stop clicked") << true << false;
        QTest::newRow("Esc, real search") << false << true;
        QTest::newRow("Stop clicked, real search") << true << true;
    }
    void stopEndsTheSearch() {
        QFETCH(bool, clickStop);
        QFETCH(bool, realSearch);
        TFindTextDialog::TFind find;
        QString file = TextSample();
        QStringList words{"Rest north"};
        if (realSearch) {
            file = QDir::toNativeSeparators(dir_.filePath("zeros.bin"));
            QFile zeros(file);
            QVERIFY(zeros.open(QIODevice::WriteOnly) && zeros.resize(qint64{257} << 20));
            words = QStringList{"AAA", "AAAA"};
        } else {
            find = [](std::span<const uint8_t>, const std::vector<std::string>&, TRunControl& run) {
                run.Report(400, 1000);
                while (!run.StopRequested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                run.Finish(TRunEnd::Stopped);
                return TRelativeReport{};
            };
        }
        TParamRows rows(std::vector<std::string>{"File=" + TextToBytes(file)});
        bool asked = false;
        const auto ask = [&](QWidget*) -> std::optional<std::string> {
            asked = true;
            return std::nullopt;
        };
        TFindTextDialog dialog(rows, ask, nullptr, find);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TypeWordsAndFind(dialog, words);
        auto* progress = dialog.findChild<QProgressBar*>("FindTextProgress");
        if (realSearch)
            QTRY_VERIFY(progress->maximum() > 0 && progress->value() > 0);
        else
            QTRY_COMPARE(progress->value(), 400);
        const int reached = progress->value();
        QVERIFY2(dialog.Running(), "the search ended before it could be stopped");
        auto* stop = dialog.findChild<QPushButton*>("FindTextStop");
        QVERIFY(stop->isEnabled());
        QVERIFY(!dialog.findChild<QPushButton*>("FindTextFind")->isEnabled());
        if (clickStop)
            QTest::mouseClick(stop, Qt::LeftButton);
        else
            QTest::keyClick(Focused(dialog), Qt::Key_Escape);
        QTRY_VERIFY(!dialog.Running());
        QVERIFY(dialog.isVisible());
        QCOMPARE(Message(dialog), QString("Stopped."));
        QVERIFY2(
            progress->value() >= reached && progress->value() < progress->maximum(),
            qPrintable(QString("bar at %1 of %2").arg(progress->value()).arg(progress->maximum())));
        QCOMPARE(Places(dialog).topLevelItemCount(), 0);
        QVERIFY(!UseEnabled(dialog));
        QVERIFY(!stop->isEnabled());
        QVERIFY(dialog.findChild<QPushButton*>("FindTextFind")->isEnabled());
        QTest::keyClick(Focused(dialog), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.UsedRows());
        QVERIFY(!asked);
        if (realSearch)
            QVERIFY(QFile::remove(file));
    }

    // While a search runs Find text cannot be opened over it; once the
    // search has ended it can.
    void findTextIsOffWhileASearchRuns() {
        TWindowFixture window;
        window.Form->show();
        CheckOffWhileSearching(window, dir_.filePath("example.bin"),
                               [&] { return window.Form->AFindText->isEnabled(); });
    }
};

QTEST_MAIN(TFindTextDialogTest)
#include "FindTextDialogTest.moc"
