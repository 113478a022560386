// Clear List, Save List and the configuration commands in the real window on
// the offscreen platform, with dialogs answered by the scripted interaction.
#include "RunFixture.h"
#include "ui/Application.h"
#include "ui/FileDialog.h"
#include "ui/Interaction.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <system_error>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// The rows after start-up, the File row aside.
const QStringList InitialTail = {"TextBlockOffset=$21E4C4",
                                 "TextBlockSize=$DB0",
                                 "TextMultiply=4",
                                 "StopData=00",
                                 "PtrBlockOffset=$21F274",
                                 "PtrBlockSize=$1A7C",
                                 "PtrSize=4",
                                 "PtrReference=$F8000000",
                                 "PtrStep=4",
                                 "PtrInterval=0",
                                 "Motorola=False"};

// Index 0 is the File row and the other eleven follow in the order of InitialTail, so a test can
// check rows[0] by itself and compare rows.mid(1) with InitialTail.
QStringList RowsOf(const TForm1& form) {
    QStringList rows;
    for (const std::string& line : form.ValList->Rows().Lines())
        rows << QString::fromLocal8Bit(line);
    return rows;
}

// The system's words, as the error report shows them, for a file that is not
// there, or a folder when `folder` is true.
QString NotThere(bool folder) {
#ifdef _WIN32
    // ERROR_PATH_NOT_FOUND and ERROR_FILE_NOT_FOUND.
    const QString text = QString::fromStdString(std::system_category().message(folder ? 3 : 2));
    // The expected text ends in exactly one full stop, whether or not the system's message already
    // has one.
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
#else
    // Outside Windows a missing file and a missing folder give the same error, so both cases share
    // one text.
    Q_UNUSED(folder);
    return QStringLiteral("No such file or directory.");
#endif
}

// Hidden entries count too, so a temporary file with a leading dot that a save left behind shows
// up as a difference. QDir sorts by name, so two listings of an unchanged folder compare equal.
QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

#ifndef _WIN32
// Files may grow to `limit` bytes while it lives; a write past it fails
// with EFBIG instead of ending the process. Windows has no such limit.
class TFileSizeLimit {
public:
    // The limit belongs to the whole process: while the object lives it also holds for files that
    // have nothing to do with the command under test. Keep its scope around the one save.
    explicit TFileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Ignored before the limit is lowered, so that there is no moment at which a write could
        // meet the low limit with the signal still deadly.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // The copy keeps the hard limit and changes the soft one alone. An ordinary process may
        // raise its soft limit again up to the hard one, which is what lets the destructor restore
        // it.
        rlimit lowered = old_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undoes the constructor in reverse: the limit goes up first, and the old signal handler
    // returns when no write can reach the low limit any more.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int);
};
#endif

// A path Qt writes with forward slashes, as the system writes it.
QString SystemPath(QString path) {
#ifdef _WIN32
    // Done on Windows alone, since elsewhere a backslash is an ordinary character of a file name.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    return path;
}

} // namespace

// Each test builds its own TWindowFixture, so grid, box and scripted answers start fresh. The
// folder dir_ and the example file are shared by all of them.
class TFileCommandsTest final : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so files of one test or data row are still there for the
    // next. Tests that compare folder listings around a failing save use a QTemporaryDir of their
    // own.
    QTemporaryDir dir_;
    // Written once in initTestCase and then searched by several tests, so no test may leave it
    // changed.
    QString example_;

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A run over the example whose box then holds its three results.
    void RunThreeResults(TWindowFixture& window) {
        window.TypeParams(ExampleParams(example_, "6"));
        window.ClickRun();
        // A failed check returns from this helper alone: the calling test goes on, with the
        // failure already recorded.
        QCOMPARE(window.Panel(1), QString("Done!"));
        // Eight digits for each result. With CR LF a saved line takes 10 bytes, which is where the
        // 30 bytes in the save tests come from.
        QCOMPARE(window.BoxLines(), QStringList({"00000010", "00000012", "00000014"}));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        example_ = Path("example.bin");
        WriteBytes(example_, ExampleCartridge());
    }

    // The box and the results behind it are separate: clearing the box must leave ResultList and
    // the status panel as the run left them.
    void clearListEmptiesOnlyTheBox() {
        TWindowFixture window;
        RunThreeResults(window);
        window.ClickClearList();
        QVERIFY(window.BoxLines().isEmpty());
        QCOMPARE(ResultList.size(), size_t(3));
        QCOMPARE(window.Panel(1), QString("Done!"));
    }

    // Save List writes exactly what the box shows, under the name as chosen.
    void saveListWritesTheBox_data() {
        // The flags run and clear bring the box into the state to be saved. An empty box is no
        // error: it gives an empty file.
        QTest::addColumn<bool>("run");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("before any run") << false << false << "empty.txt" << QByteArray();
        QTest::newRow("three results")
            << true << false << "three.txt" << QByteArray("00000010\r\n00000012\r\n00000014\r\n");
        QTest::newRow("after Clear List") << true << true << "cleared.txt" << QByteArray();
        // The chosen name has no extension, and the file must be called "results", not
        // "results.txt".
        QTest::newRow("no extension added")
            << true << false << "results" << QByteArray("00000010\r\n00000012\r\n00000014\r\n");
    }
    void saveListWritesTheBox() {
        QFETCH(bool, run);
        QFETCH(bool, clear);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        TWindowFixture window;
        if (run)
            RunThreeResults(window);
        if (clear)
            window.ClickClearList();
        const QString path = Path(name);
        // The 45 bytes here exceed the longest new content of 30, so a save that overwrote the
        // start without shortening the file would leave a tail and fail the comparison.
        WriteBytes(path, "old content that is longer than the new one\r\n");
        // Queued before the click, because the command asks for the file name while it runs.
        window.Interaction.AnswerFile(path);
        window.ClickSaveList();
        QCOMPARE(window.Interaction.Dialogs, std::vector<QString>({"SDlg"}));
        QVERIFY(window.Interaction.Boxes.empty());
        QCOMPARE(ReadBytes(path), bytes);
        // Three lines of 8 digits and 2 break bytes make 30. Without a run, or after clearing,
        // there is nothing to write.
        QCOMPARE(bytes.size(), run && !clear ? 30 : 0);
        QVERIFY(!QFile::exists(path + ".txt"));
    }

    void saveListCancelledWritesNothing() {
        TWindowFixture window;
        RunThreeResults(window);
        // Taken after the run, so that the comparison covers the cancelled command and nothing
        // before it.
        const QStringList before = FolderEntries(dir_.path());
        window.Interaction.CancelFile();
        // Goes through the menu item where other tests use ClickSaveList; it must ask the same
        // dialog, SDlg.
        window.TriggerItem("Savetofile1");
        QCOMPARE(window.Interaction.Dialogs, std::vector<QString>({"SDlg"}));
        QCOMPARE(FolderEntries(dir_.path()), before);
        QVERIFY(window.Interaction.Boxes.empty());
    }

    // Every failure gives the one box without an icon, and a file that was
    // there keeps its bytes: nothing is truncated, nothing left beside it.
    void saveListFailureKeepsTheOldFile_data() {
        // The column target is a path inside the test's own folder, and kind selects what is
        // prepared there before the save.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing folder") << "nowhere/list.txt"
                                        << "plain";
        QTest::newRow("target is a folder") << "afolder"
                                            << "folder";
        QTest::newRow("read-only target") << "readonly.txt"
                                          << "readonly";
        // For this kind target is not used: the path is example_, the very file the run has
        // searched.
        QTest::newRow("the searched file") << ""
                                           << "searched";
#ifndef _WIN32
        // Needs TFileSizeLimit, so the row exists only where that class does.
        QTest::newRow("write fails halfway") << "halfway.txt"
                                             << "full";
#endif
    }
    void saveListFailureKeepsTheOldFile() {
        QFETCH(QString, target);
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const QString path = kind == "searched" ? example_ : folder.filePath(target);
        const QByteArray old = "0000ABCD\r\n";
        if (kind == "folder")
            QVERIFY(QDir(folder.path()).mkdir(target));
        if (kind == "readonly" || kind == "full")
            WriteBytes(path, old);
        // The old content is written first, as the file cannot be opened for writing afterwards.
        // The folder itself stays writable, so on POSIX systems a rename over the file would still
        // succeed; the save has to respect the file's own mode.
        if (kind == "readonly")
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        // Listed after the preparation, so the comparison at the end finds anything the failed
        // save added or removed.
        const QStringList entries = FolderEntries(folder.path());

        TWindowFixture window;
        RunThreeResults(window);
        window.Interaction.AnswerFile(path);
        {
#ifndef _WIN32
            // The three lines need 30 bytes; 12 is all the file may take.
            std::unique_ptr<TFileSizeLimit> limit;
            // Set after the run and gone with the block, so it touches the save alone. Of the 30
            // bytes, the first line of 10 and two bytes of the second would fit, which makes the
            // write fail after it has begun.
            if (kind == "full")
                limit = std::make_unique<TFileSizeLimit>(12);
#endif
            window.ClickSaveList();
        }
        // Exactly one box: the failure must not also reach the error report.
        QCOMPARE(window.Interaction.Boxes.size(), size_t(1));
        const TScriptedInteraction::TBox& box = window.Interaction.Boxes[0];
        QCOMPARE(box.Text, QString("Error saving file!"));
        QCOMPARE(box.Caption, QString("ERROR"));
        QCOMPARE(box.Icon, TMessageIcon::None);
        QCOMPARE(box.Owner, window.Form.get());
        QCOMPARE(FolderEntries(folder.path()), entries);
        if (kind == "readonly" || kind == "full")
            QCOMPARE(ReadBytes(path), old);
        // Compared with a newly built cartridge, since the searched file has no separate copy of
        // its old bytes.
        if (kind == "searched")
            QCOMPARE(ReadBytes(path), ExampleCartridge());
    }

    // Save configuration gives the file the extension ".cfg", replaces a
    // file of that name and writes every row; the dialog keeps the name.
    void saveConfiguration_data() {
        // The column chosen is the dialog's answer and written is the file that must result, both
        // relative to the test's folder.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "set"
                                      << "set.cfg";
        QTest::newRow("another extension") << "set.txt"
                                           << "set.cfg";
        QTest::newRow("upper-case extension") << "set.CFG"
                                              << "set.cfg";
        // Only the last extension is replaced, so "a.b" stays whole.
        QTest::newRow("two dots") << "a.b.txt"
                                  << "a.b.cfg";
        // The dot is sought in the file name alone. Cutting at the last dot of the whole path
        // would turn "my.data/set" into "my.cfg".
        QTest::newRow("dot in the folder") << "my.data/set"
                                           << "my.data/set.cfg";
    }
    void saveConfiguration() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("my.data"));
        const QString target = folder.filePath(written);
        // An older file stands at the final name, so each row also checks that it is replaced
        // without a question.
        WriteBytes(target, "File=old\r\n");
        TWindowFixture window;
        window.Interaction.AnswerFile(folder.filePath(chosen));
        window.TriggerItem("Saveconfiguration2");
        QVERIFY(window.Interaction.Boxes.empty());
        const QStringList rows = RowsOf(*window.Form);
        // File and the eleven rows of InitialTail. The File row is checked by its key alone.
        QCOMPARE(rows.size(), 12);
        QVERIFY(rows[0].startsWith("File="));
        QCOMPARE(rows.mid(1), InitialTail);
        QCOMPARE(ReadBytes(target), CrLfLines(rows));
        // The dialog remembers the name as it was chosen: after "set.txt" it still says "set.txt",
        // although "set.cfg" was written.
        QCOMPARE(window.Form->SaveConfigDialog->FileName(), SystemPath(folder.filePath(chosen)));
#ifdef _WIN32
        // Windows's names differ in more than letter case or not at all.
        if (chosen.compare(written, Qt::CaseInsensitive) != 0)
#else
        if (chosen != written)
#endif
            QVERIFY(!QFile::exists(folder.filePath(chosen)));
    }

    // Failures go to the error report; the grid and an existing file stay.
    void saveConfigurationFailureGoesToTheErrorReport_data() {
        // In text, %1 stands for the chosen path, which is known only once the test has made its
        // folder.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing folder")
            << "nowhere/set" << false << "Cannot create file \"%1.cfg\". " + NotThere(true);
#ifndef _WIN32
        QTest::newRow("write fails halfway")
            << "kept" << true << "Stream write error \"%1.cfg\". File too large.";
#endif
    }
    void saveConfigurationFailureGoesToTheErrorReport() {
        QFETCH(QString, chosen);
        QFETCH(bool, full);
        QFETCH(QString, text);
        QTemporaryDir folder;
        const QString path = folder.filePath(chosen);
        const QByteArray old = "File=old\r\n";
        // The old file carries ".cfg" because the command writes to that name, while path is the
        // name without extension that the dialog answers.
        if (full)
            WriteBytes(path + ".cfg", old);
        const QStringList entries = FolderEntries(folder.path());
        TWindowFixture window;
        const QStringList rows = RowsOf(*window.Form);
        window.Interaction.AnswerFile(path);
        {
#ifndef _WIN32
            std::unique_ptr<TFileSizeLimit> limit;
            // The rows TextBlockOffset and TextBlockSize alone take 25 and 20 bytes with their
            // line breaks, so 40 bytes can never hold the configuration and the write must fail.
            if (full)
                limit = std::make_unique<TFileSizeLimit>(40);
#endif
            window.TriggerItem("Saveconfiguration2");
        }
        QCOMPARE(window.Interaction.Boxes.size(), size_t(1));
        const TScriptedInteraction::TBox& box = window.Interaction.Boxes[0];
        // QString::arg warns when a text has no marker to replace, hence the test for %1 first.
        QCOMPARE(box.Text, text.contains("%1") ? text.arg(SystemPath(path)) : text);
        QCOMPARE(box.Caption, ApplicationTitle());
        // The Stop icon and the application's title mark the error report; a failed Save List
        // shows its own box with the caption "ERROR" and no icon.
        QCOMPARE(box.Icon, TMessageIcon::Stop);
        QCOMPARE(RowsOf(*window.Form), rows);
        QCOMPARE(FolderEntries(folder.path()), entries);
        if (full)
            QCOMPARE(ReadBytes(path + ".cfg"), old);
    }

    // Values typed into the grid, the one still being edited included, come
    // back as they were after other edits.
    void configurationRoundTrip() {
        TWindowFixture window;
        // Values such as "x100", "-16 " with its trailing blank and "TRUE" must survive as text:
        // saving and loading may not trim or normalise them.
        window.TypeParams({"/data/game.gba", "x100", "-16 ", "0", "0D0A", "$200", "0", "2",
                           "$8000000", "-1", "3", "TRUE"});
        const QStringList typed = RowsOf(*window.Form);
        // Confirms that the value typed last has reached its row. Without this check, typed could
        // hold the former value and the comparison at the end would prove nothing about it.
        QCOMPARE(typed[11], QString("Motorola=TRUE"));
        const QString file = Path("round.cfg");
        window.Interaction.AnswerFile(file);
        window.TriggerItem("Saveconfiguration2");
        // TypeValue counts rows from 1, so 2 is TextBlockOffset, typed[1], and 12 is Motorola,
        // typed[11]. Both are changed so that a load which did nothing would be noticed.
        window.TypeValue(2, "$1");
        window.TypeValue(12, "False");
        window.LoadConfig(file);
        QVERIFY(window.Interaction.Boxes.empty());
        QCOMPARE(RowsOf(*window.Form), typed);
    }

    // Lines are taken by position; whatever the file holds, the grid shows
    // the lines under the twelve keys, and further ones after them.
    void loadConfiguration_data() {
        // The column rows holds the grid before File is resolved against the folder. Where error
        // is filled, its number is the index, counted from 0, of the first row that is absent.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("error");
        // The values differ from one another, so a line that landed under the wrong key is seen.
        const QStringList values = {"a.bin", "1", "2", "3", "4",  "5",
                                    "6",     "7", "8", "9", "10", "False"};
        QStringList lines, expected;
        for (int k = 0; k < 12; ++k) {
            lines << TwelveKeys[k] + "=" + values[k];
            expected << TwelveKeys[k] + "=" + values[k];
        }
        const QByteArray crlf = CrLfLines(lines);
        QByteArray lf = crlf, cr = crlf;
        lf.replace("\r\n", "\n");
        cr.replace("\r\n", "\r");
        QTest::newRow("CR LF") << crlf << expected << "";
        QTest::newRow("LF only") << lf << expected << "";
        QTest::newRow("CR only") << cr << expected << "";
        // Drops the final CR LF; the unfinished last line still counts as the twelfth.
        QTest::newRow("no break after the last line") << crlf.chopped(2) << expected << "";

        // The first and last lines trade keys. The values stay at their positions, so
        // "Motorola=True" in line one gives "File=True".
        QStringList swapped = lines;
        swapped[0] = "Motorola=True";
        swapped[11] = "File=x";
        QStringList swappedRows = expected;
        swappedRows[0] = "File=True";
        swappedRows[11] = "Motorola=x";
        QTest::newRow("keys in the file do not count") << CrLfLines(swapped) << swappedRows << "";

        // The first "=" ends the key, so "A=B=C" has the value "B=C". A line without "=" is a
        // value as a whole, hence "PtrSize=PtrSize".
        QStringList odd = lines;
        odd[0] = "A=B=C";
        odd[7] = "PtrSize";
        QStringList oddRows = expected;
        oddRows[0] = "File=B=C";
        oddRows[7] = "PtrSize=PtrSize";
        QTest::newRow("A=B=C and a line without =") << CrLfLines(odd) << oddRows << "";

        // Lines past the twelfth have no key to take, so they stay as the file has them, even
        // "Note" without "=".
        QTest::newRow("fourteen lines") << CrLfLines(lines + QStringList{"Extra=1", "Note"})
                                        << expected + QStringList{"Extra=1", "Note"} << "";

        // Reading ends at the zero byte: rows 0 to 4 are there, the seven lines behind it are
        // lost, and index 5 is the first to fail.
        QByteArray zero =
            CrLfLines(lines.mid(0, 5)) + QByteArray(1, '\0') + CrLfLines(lines.mid(5));
        QTest::newRow("byte 0 after the fifth line")
            << zero << expected.mid(0, 5) << "List index out of bounds (5).";
        // Even an empty file leaves the File row, so index 1 fails and not index 0.
        QTest::newRow("empty file")
            << QByteArray() << QStringList{"File="} << "List index out of bounds (1).";
        // The empty third line is still a line and becomes "TextBlockSize=", so the first absent
        // index is 3.
        QTest::newRow("three lines") << CrLfLines({"p", "q=r", ""})
                                     << QStringList{"File=p", "TextBlockOffset=r", "TextBlockSize="}
                                     << "List index out of bounds (3).";
    }
    void loadConfiguration() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QFETCH(QString, error);
        const QString file = Path("load.cfg");
        WriteBytes(file, bytes);
        TWindowFixture window;
        window.LoadConfig(file);
        QCOMPARE(window.Interaction.Dialogs, std::vector<QString>({"LoadConfigDialog"}));
        // A loaded relative File names a file beside the configuration.
        QStringList shown = rows;
        // Cuts off the five characters of "File=" and puts the folder before the rest:
        // "File=a.bin" becomes the path of a.bin beside load.cfg. After a failed load the row is
        // expected just as the file had it.
        if (error.isEmpty())
            shown[0] = "File=" + QDir::toNativeSeparators(Path(rows[0].mid(5)));
        QCOMPARE(RowsOf(*window.Form), shown);
        // The check mark follows the grid only through its own two paths.
        QVERIFY(!window.Form->AMotorola->isChecked());
        TValueListEditor& grid = *window.Form->ValList;
        using TStyle = TValueListEditor::TEditStyle;
        if (error.isEmpty()) {
            QVERIFY(window.Interaction.Boxes.empty());
            // EditStyle and PickList count rows from 0, unlike TypeValue: 0 is File and 11 is
            // Motorola.
            QCOMPARE(grid.EditStyle(0), TStyle::Ellipsis);
            QCOMPARE(grid.EditStyle(11), TStyle::PickList);
            QCOMPARE(grid.PickList(11), QStringList({"False", "True"}));
            // The next save writes every row, the further ones too, and in
            // the same folder the File row as the file had it.
            const QString saved = Path("again.cfg");
            window.Interaction.AnswerFile(saved);
            window.TriggerItem("Saveconfiguration2");
            // Compared with rows and not shown: the file gets the relative name back, while the
            // grid, checked next, keeps the full path.
            QCOMPARE(ReadBytes(saved), CrLfLines(rows));
            QCOMPARE(RowsOf(*window.Form), shown);
        } else {
            QCOMPARE(window.Captions(), std::vector<QString>({error}));
            QCOMPARE(window.Interaction.Boxes[0].Icon, TMessageIcon::Stop);
            // When the setup fails, no row has a special editor, not even the File row that is
            // present.
            for (int k = 0; k < grid.Rows().Count(); ++k)
                QCOMPARE(grid.EditStyle(k), TStyle::Simple);
        }
    }

    // A File row resolved on loading is saved so that it opens from the
    // saved file's folder; one the user typed or chose is saved as it stands.
    void loadedPathsOpenFromTheSavedFile_data() {
        // The column typed is what the user enters in the File row after loading; when it is empty
        // the row is left as loaded.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        // The file is sub/game.bin and the new configuration goes to other, so the way there leads
        // up one folder and down into sub.
        QTest::newRow("as loaded") << "" << QDir::toNativeSeparators("../sub/game.bin");
        QTest::newRow("typed relative") << "typed.bin"
                                        << "typed.bin";
        // A typed absolute path is not turned into a relative one, although "../x.bin" would reach
        // the same file from other.
        QTest::newRow("typed absolute") << Path("x.bin") << Path("x.bin");
    }
    void loadedPathsOpenFromTheSavedFile() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        // Unlike mkdir, mkpath also succeeds when the folder exists, which it does from the second
        // data row on because dir_ is shared.
        QVERIFY(QDir(dir_.path()).mkpath("sub") && QDir(dir_.path()).mkpath("other"));
        const QString loaded = Path("sub/set.cfg");
        // InitialTail completes the twelve lines, so the row setup succeeds and File gets
        // resolved.
        WriteBytes(loaded, CrLfLines(QStringList("File=game.bin") + InitialTail));
        TWindowFixture window;
        window.Form->show();
        window.LoadConfig(loaded);
        QCOMPARE(RowsOf(*window.Form)[0], "File=" + QDir::toNativeSeparators(Path("sub/game.bin")));
        if (!typed.isEmpty())
            window.TypeValue(1, typed);
        const QString file = Path("other/set.cfg");
        window.Interaction.AnswerFile(file);
        window.TriggerItem("Saveconfiguration2");
        QVERIFY(window.Interaction.Boxes.empty());
        QCOMPARE(ReadBytes(file), CrLfLines(QStringList("File=" + saved) + InitialTail));
    }

    // A cancelled dialog still runs the row setup: after a short file it
    // fails again, otherwise nothing changes.
    void loadCancelledStillSetsUpTheRows() {
        TWindowFixture window;
        const QStringList initial = RowsOf(*window.Form);
        // First cancel, with all twelve rows present: the setup runs through and no box appears.
        window.Interaction.CancelFile();
        window.TriggerItem("Saveconfiguration1");
        QVERIFY(window.Interaction.Boxes.empty());
        QCOMPARE(RowsOf(*window.Form), initial);

        const QString file = Path("short.cfg");
        WriteBytes(file, "a\r\nb\r\n");
        window.LoadConfig(file);
        const QStringList loaded = RowsOf(*window.Form);
        QCOMPARE(loaded, QStringList({"File=a", "TextBlockOffset=b"}));
        window.Interaction.CancelFile();
        window.TriggerItem("Saveconfiguration1");
        // The first message comes from loading the two lines, the second from the cancelled
        // dialog. Rows 0 and 1 exist, so index 2 fails both times.
        QCOMPARE(window.Captions(), std::vector<QString>({"List index out of bounds (2).",
                                                          "List index out of bounds (2)."}));
        QCOMPARE(RowsOf(*window.Form), loaded);
    }

    // A file that cannot be opened leaves the rows and skips the row setup.
    void loadUnreadableFileLeavesTheRows() {
        TWindowFixture window;
        // The short file comes first on purpose: with one row in the grid, a row setup after the
        // failed opening would report index 1 again, and a third message would give it away.
        const QString file = Path("short2.cfg");
        WriteBytes(file, "a\r\n");
        window.LoadConfig(file);
        const QStringList loaded = RowsOf(*window.Form);
        const QString missing = Path("missing.cfg");
        window.LoadConfig(missing);
        QCOMPARE(window.Captions(),
                 std::vector<QString>(
                     {"List index out of bounds (1).",
                      "Cannot open file \"" + SystemPath(missing) + "\". " + NotThere(false)}));
        // The second box is the failed opening, and its caption shows that it came through the
        // error report.
        QCOMPARE(window.Interaction.Boxes[1].Caption, ApplicationTitle());
        QCOMPARE(RowsOf(*window.Form), loaded);
    }
};

// Supplies main with a QApplication, which the windows need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TFileCommandsTest)
#include "FileCommandsTest.moc"
