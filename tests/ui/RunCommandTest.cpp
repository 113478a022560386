// Run, Stop and the progress report in the real window on the offscreen
// platform: the grid is typed into, the tool bar clicked, and a probe sees
// the window at every point where the run lets events through.
#include "RunFixture.h"
#include "core/BlockLoader.h"
#include "core/SearchParams.h"
#include "engine/TextWalk.h"
#include "ui/Application.h"
#include "ui/Interaction.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Clicks Run from inside the program's own event loop, as a user does, with
// the probe recording every pass; false when the loop did not end by itself
// (the window closing) within 20 s.
bool RunInTheProgramsLoop(TWindowFixture& window, TEventProbe& probe) {
    bool timedOut = false;
    QTimer::singleShot(0, window.Form.get(), [&] {
        probe.Start();
        window.ClickRun();
        probe.Stop();
    });
    QTimer::singleShot(20000, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QApplication::exec();
    return !timedOut;
}

} // namespace

class TRunCommandTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString example_;

    QString Path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        example_ = Path("example.bin");
        WriteBytes(example_, ExampleCartridge());
        // The first window of the process loads fonts and plugins that stay
        // open; the descriptor counts below are taken after it.
        TWindowFixture warmUp;
        warmUp.Form->show();
        warmUp.TypeParams(ExampleParams(example_));
        warmUp.ClickRun();
        QCOMPARE(warmUp.Panel(1), QString("Done!"));
    }

    // Every pass of events of a run, from "Loading..." to "Done!", on a file
    // of each kind that must load.
    void runShowsEveryReport_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable file") << false;
        QTest::newRow("read-only file") << true;
    }
    void runShowsEveryReport() {
        QFETCH(bool, readOnly);
        const QString path = Path(readOnly ? "locked.bin" : "plain.bin");
        WriteBytes(path, ExampleCartridge());
        if (readOnly)
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);

        TWindowFixture window;
        window.TypeParams(ExampleParams(path));
        QSignalSpy changes(window.Form->PtrList->document(), &QTextDocument::contentsChange);
        const int descriptors = OpenDescriptors();
        TEventProbe probe(window);
        probe.Start();
        window.ClickRun();
        probe.Stop();

        const std::vector<TPass>& passes = probe.Passes;
        QCOMPARE(passes.size(), size_t(7));
        QCOMPARE(passes[0].Panel1, QString("Loading..."));
        QVERIFY(passes[0].RunEnabled && !passes[0].StopEnabled);
        QCOMPARE(passes[1].Panel1, QString("Searching..."));
        QVERIFY(!passes[1].RunEnabled && passes[1].StopEnabled);
        QCOMPARE(passes[1].Panel2, QFileInfo(path).fileName());
        QCOMPARE(passes[1].Results, size_t(0));
        // The progress bar spans the computed size of the text block.
        QCOMPARE(passes[1].Maximum, 10);

        const QStringList lines = {
            "[0%] 00000000/0000000A - 0 ptrs", "[30%] 00000003/0000000A - 1 ptrs",
            "[70%] 00000007/0000000A - 3 ptrs", "[100%] 0000000A/0000000A - 4 ptrs"};
        const int values[] = {0, 3, 7, 10};
        const qsizetype shown[] = {0, 1, 3, 4};
        for (int k = 0; k < 4; ++k) {
            const TPass& pass = passes[2 + k];
            QCOMPARE(pass.Panel0, lines[k]);
            QCOMPARE(pass.Panel1, QString("Searching..."));
            QCOMPARE(pass.Value, values[k]);
            QCOMPARE(pass.Box, ExampleResults.mid(0, shown[k]));
        }
        QCOMPARE(passes[6].Panel1, QString("Done!"));
        QVERIFY(passes[6].RunEnabled && !passes[6].StopEnabled);
        QCOMPARE(passes[6].Panel0, lines[3]);

        QCOMPARE(window.BoxLines(), ExampleResults);
        QCOMPARE(ResultList.size(), size_t(4));
        // The computed sizes stay out of the grid.
        QCOMPARE(window.Form->ValList->Value("TextBlockSize"), QString("0"));
        QCOMPARE(window.Form->ValList->Value("PtrBlockSize"), QString("0"));
        QCOMPARE(SearchData.TextBlockSize, 10);
        QCOMPARE(SearchData.PtrBlockSize, int64_t(0xFA));
        QVERIFY(window.Interaction.Boxes.empty());
        QCOMPARE(OpenDescriptors(), descriptors);
        // Reports only ever added to the box: nothing was taken out of it.
        for (const QList<QVariant>& change : changes)
            QCOMPARE(change.at(1).toInt(), 0);
    }

    // The window as it starts, Run clicked: the bundled sample is searched
    // with the initial rows, and Save List writes the lines with CR LF.
    void initialParametersOnTheSample() {
        TWindowFixture window;
        const QString sample = window.Form->ValList->Value("File");
        QFile file(sample);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(sample));
        const QByteArray image = file.readAll();
        TSearchData data;
        ::ReadSearchParams(window.Form->ValList->Rows(), data);
        QVERIFY(data.TextBlockOffset + data.TextBlockSize <= image.size());
        data.TextBlock = reinterpret_cast<const uint8_t*>(image.constData()) + data.TextBlockOffset;
        data.PtrBlock = reinterpret_cast<const uint8_t*>(image.constData()) + data.PtrBlockOffset;
        std::vector<std::string> expected;
        SearchPointers(expected, data, "", nullptr);
        QVERIFY(expected.size() >= 200);
        QStringList lines;
        QByteArray bytes;
        for (const std::string& line : expected) {
            lines << QString::fromStdString(line);
            bytes += QByteArray::fromStdString(line) + "\r\n";
        }

        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.Panel(2), QString("sample.gba"));
        QCOMPARE(window.BoxLines(), lines);
        const QString saved = Path("PtrList.txt");
        window.Interaction.AnswerFile(saved);
        window.ClickSaveList();
        QCOMPARE(ReadBytes(saved), bytes);
        QVERIFY(window.Interaction.Boxes.empty());
    }

    // The box takes new lines in batches, but whatever looks at it during a
    // search finds every line found so far: here a timer that fires at every
    // pass of events, on the sample's hundreds of lines.
    void boxIsCurrentWheneverSomethingLooks() {
        TWindowFixture window;
        int looks = 0;
        int behind = 0;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!window.Form->AStop->isEnabled())
                return; // not searching
            ++looks;
            QStringList expected;
            for (const std::string& line : ResultList)
                expected << QString::fromStdString(line);
            behind += window.BoxLines() != expected;
        });
        look.start();
        window.ClickRun();
        look.stop();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QVERIFY(ResultList.size() >= 200);
        QVERIFY(looks >= 200);
        QCOMPARE(behind, 0);
    }

    // A second run replaces the box of the first once, then appends again.
    void nextRunRefillsTheBoxOnce() {
        TWindowFixture window;
        window.TypeParams(ExampleParams(example_));
        window.ClickRun();
        QCOMPARE(window.BoxLines(), ExampleResults);

        window.TypeValue(7, "6");
        QSignalSpy changes(window.Form->PtrList->document(), &QTextDocument::contentsChange);
        TEventProbe probe(window);
        probe.Start();
        window.ClickRun();
        probe.Stop();
        // The box keeps the old lines until the first report of the new run.
        QCOMPARE(probe.Passes.at(1).Box, ExampleResults);
        QCOMPARE(probe.Passes.at(2).Box, QStringList());
        QCOMPARE(window.BoxLines(), QStringList({"00000010", "00000012", "00000014"}));
        int removals = 0;
        for (const QList<QVariant>& change : changes)
            removals += change.at(1).toInt() > 0;
        QCOMPARE(removals, 1);
    }

    void progressLine_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("results");
        QTest::addColumn<QString>("line");
        QTest::newRow("first report") << 10 << 0 << 0 << "[0%] 00000000/0000000A - 0 ptrs";
        QTest::newRow("1 of 8, half to even") << 8 << 1 << 0 << "[12%] 00000001/00000008 - 0 ptrs";
        QTest::newRow("3 of 8, half to even") << 8 << 3 << 2 << "[38%] 00000003/00000008 - 2 ptrs";
        QTest::newRow("5 of 8, half to even") << 8 << 5 << 2 << "[62%] 00000005/00000008 - 2 ptrs";
        QTest::newRow("59 of 200, extended product below the half")
            << 200 << 59 << 0 << "[29%] 0000003B/000000C8 - 0 ptrs";
        // Plain double arithmetic gives 57 and 55 here.
        QTest::newRow("23 of 40, an exact half in extended")
            << 40 << 23 << 0 << "[58%] 00000017/00000028 - 0 ptrs";
        QTest::newRow("109 of 200, an exact half in extended")
            << 200 << 109 << 0 << "[54%] 0000006D/000000C8 - 0 ptrs";
        QTest::newRow("1464 of 3504") << 3504 << 1464 << 17 << "[42%] 000005B8/00000DB0 - 17 ptrs";
        QTest::newRow("end of the block")
            << 3504 << 3504 << 1 << "[100%] 00000DB0/00000DB0 - 1 ptrs";
        QTest::newRow("empty text block") << 0 << 0 << 0 << "[100%] 00000000/00000000 - 0 ptrs";
    }
    void progressLine() {
        QFETCH(int, size);
        QFETCH(int, index);
        QFETCH(int, results);
        QFETCH(QString, line);
        TWindowFixture window;
        window.Form->ProgressBar->setRange(0, size);
        SearchData.TextBlockSize = size;
        ResultList.clear();
        for (int k = 0; k < results; ++k)
            ResultList.push_back(FormatResultLine(0x100 + k));
        SearchProgress(index);
        QCOMPARE(window.Panel(0), line);
        QCOMPARE(window.Form->ProgressBar->value(), index);
        QCOMPARE(window.BoxLines().size(), results);
        if (results > 0)
            QCOMPARE(window.BoxLines().back(), QString::fromStdString(ResultList.back()));
    }

    // A text block that starts at the end of the file and has no size given
    // is empty: one report at index 0, no failure, and a bar that stands
    // still at 0 (a range of 0 to 0 would show a busy animation).
    void emptyTextBlockAtEndOfFile() {
        TWindowFixture window;
        QStringList params = ExampleParams(example_);
        params[1] = "$10A";
        window.TypeParams(params);
        window.ClickRun();
        QCOMPARE(window.Panel(0), QString("[100%] 00000000/00000000 - 0 ptrs"));
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.Form->ProgressBar->minimum(), 0);
        QCOMPARE(window.Form->ProgressBar->maximum(), 1);
        QCOMPARE(window.Form->ProgressBar->value(), 0);
        QVERIFY(window.Interaction.Boxes.empty());
    }

    // Stop at each kind of point where the run lets the user in. `at` is the
    // panel text of the pass at which Stop is clicked.
    void stopEndsTheSearch_data() {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("results");
        QTest::addColumn<QString>("progressLine");
        const QString before = "[100%] 0000000A/0000000A - 4 ptrs";
        QTest::newRow("while Searching... is first shown") << 1 << "Searching..." << 0 << before;
        QTest::newRow("during the first report")
            << 0 << "[0%] 00000000/0000000A - 0 ptrs" << 1 << "[0%] 00000000/0000000A - 0 ptrs";
        QTest::newRow("during a report")
            << 0 << "[30%] 00000003/0000000A - 1 ptrs" << 3 << "[30%] 00000003/0000000A - 1 ptrs";
        QTest::newRow("during the last report") << 0 << before << 4 << before;
    }
    void stopEndsTheSearch() {
        QFETCH(int, panel);
        QFETCH(QString, at);
        QFETCH(int, results);
        QFETCH(QString, progressLine);
        TWindowFixture window;
        window.TypeParams(ExampleParams(example_));
        window.ClickRun();
        QCOMPARE(window.BoxLines(), ExampleResults);

        TEventProbe probe(window);
        bool clicked = false;
        probe.OnPass = [&](const TPass& pass) {
            const QString shown = panel == 0 ? pass.Panel0 : pass.Panel1;
            if (!clicked && pass.Panel1 == "Searching..." && shown == at) {
                clicked = true;
                window.ClickStop();
            }
        };
        // The last run's line is still in panel 0 while Searching... is first
        // shown; only reports of this run may match a progress line.
        if (panel == 0)
            window.Form->StatusBar->SetPanelText(0, QString());
        probe.Start();
        window.ClickRun();
        probe.Stop();
        QVERIFY(clicked);
        QCOMPARE(window.Panel(1), QString("Stopped."));
        QCOMPARE(window.Panel(0), progressLine);
        QCOMPARE(ResultList.size(), size_t(results));
        QCOMPARE(window.BoxLines(), ExampleResults.mid(0, results));
        QVERIFY(window.Form->ARun->isEnabled() && !window.Form->AStop->isEnabled());
        QVERIFY(StopRequested);

        // The next run clears the request.
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.BoxLines(), ExampleResults);
    }

    // Clear List during a search empties the box until the next report,
    // which shows every line of the run again.
    void clearListDuringSearch() {
        TWindowFixture window;
        window.TypeParams(ExampleParams(example_));
        TEventProbe probe(window);
        probe.OnPass = [&](const TPass& pass) {
            if (pass.Panel0.startsWith("[30%]"))
                window.ClickClearList();
        };
        probe.Start();
        window.ClickRun();
        probe.Stop();
        QCOMPARE(probe.Passes.size(), size_t(7));
        QCOMPARE(probe.Passes[3].Box, ExampleResults.mid(0, 1));
        QCOMPARE(probe.Passes[4].Box, ExampleResults.mid(0, 3));
        QCOMPARE(window.BoxLines(), ExampleResults);
        QCOMPARE(window.Panel(1), QString("Done!"));
    }

    // The rest of the window stays usable during a search and does not
    // change the running one.
    void inputDuringSearch_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("grid edit") << "grid";
        QTest::newRow("About") << "about";
        QTest::newRow("Save List") << "save";
        QTest::newRow("Run is blocked") << "run";
    }
    void inputDuringSearch() {
        QFETCH(QString, input);
        TWindowFixture window;
        window.TypeParams(ExampleParams(example_));
        const QString saved = Path("during.txt");
        QFile::remove(saved);
        window.Interaction.AnswerFile(saved);
        TEventProbe probe(window);
        bool done = false;
        probe.OnPass = [&](const TPass& pass) {
            if (done || !pass.Panel0.startsWith("[70%]"))
                return;
            done = true;
            if (input == "grid")
                window.TypeValue(8, "1");
            else if (input == "about")
                window.ClickAbout();
            else if (input == "save")
                window.ClickSaveList();
            else
                window.ClickRun();
        };
        probe.Start();
        window.ClickRun();
        probe.Stop();
        QVERIFY(done);
        QCOMPARE(window.Panel(1), QString("Done!"));
        QCOMPARE(window.BoxLines(), ExampleResults);
        QCOMPARE(probe.Passes.size(), size_t(7));
        if (input == "grid") {
            QCOMPARE(window.Form->ValList->Value("PtrSize"), QString("1"));
            QCOMPARE(SearchData.PtrSize, 2);
        } else if (input == "about") {
            QCOMPARE(window.Interaction.Boxes.size(), size_t(1));
            QCOMPARE(window.Interaction.Boxes[0].Caption, QString("About..."));
        } else if (input == "save") {
            // What the box showed at that report: three lines.
            QCOMPARE(ReadBytes(saved), QByteArray("00000010\r\n00000012\r\n00000016\r\n"));
        }
        if (input != "about")
            QVERIFY(window.Interaction.Boxes.empty());
    }

    // Closing the window during a search lets the search end, by itself or
    // by Stop; when the run has returned the window closes and the program's
    // event loop ends.
    void closeDuringSearch_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("search runs to its end") << false;
        QTest::newRow("Stop after the close") << true;
    }
    void closeDuringSearch() {
        QFETCH(bool, stop);
        TWindowFixture window;
        window.TypeParams(ExampleParams(example_));
        window.Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.Form.get()));
        TEventProbe probe(window);
        probe.OnPass = [&](const TPass& pass) {
            if (pass.Panel0.startsWith("[30%]"))
                window.TriggerItem("Exit1");
            if (stop && pass.Panel0.startsWith("[70%]"))
                window.ClickStop();
        };
        QVERIFY(RunInTheProgramsLoop(window, probe));
        QVERIFY(!window.Form->isVisible());
        for (const TPass& pass : probe.Passes)
            QVERIFY(pass.Visible);
        QCOMPARE(window.Panel(1), stop ? QString("Stopped.") : QString("Done!"));
        // Stop during the report of string start 7 still lets it be searched.
        QCOMPARE(window.BoxLines(), ExampleResults);
        QVERIFY(window.Panel(0).startsWith(stop ? "[70%]" : "[100%]"));
    }

    // A close asked for while a run is loading a block past the end of the
    // file waits for the error report too: the box stays up, with its
    // window, until the user closes it, and the window closes after.
    void closeDuringAFailingRun() {
        TWindowFixture window;
        QStringList params = ExampleParams(example_);
        params[2] = "$100";
        window.TypeParams(params);
        window.Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.Form.get()));
        TEventProbe probe(window);
        bool asked = false;
        probe.OnPass = [&](const TPass& pass) {
            if (!asked && pass.Panel1 == "Loading...") {
                asked = true;
                window.TriggerItem("Exit1");
            }
        };
        bool visibleWhileShown = false;
        window.Interaction.OnMessageBox = [&](const TScriptedInteraction::TBox&) {
            // A modal box runs the events that arrive while it is up.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            visibleWhileShown = window.Form->isVisible();
        };
        QVERIFY(RunInTheProgramsLoop(window, probe));
        QVERIFY(asked);
        QCOMPARE(window.Interaction.Boxes.size(), size_t(1));
        QCOMPARE(window.Interaction.Boxes[0].Text, QString("Read beyond end of file."));
        QVERIFY(visibleWhileShown);
        QVERIFY(!window.Form->isVisible());
    }

    // A file that shrinks once it is loaded ends the search before it shows
    // anything found in the lost bytes: "Stopped." and the message of a
    // shrunk file, by less than a page (no read of it faults) as by all of it.
    void fileShrinkingDuringTheSearch_data() {
        QTest::addColumn<qint64>("newSize");
        QTest::newRow("16 bytes shorter") << qint64(ExampleCartridge().size() - 16);
        QTest::newRow("emptied") << qint64(0);
    }
    void fileShrinkingDuringTheSearch() {
#ifdef _WIN32
        QSKIP("Windows reads the blocks into memory: a shrink after loading changes nothing");
#endif
        QFETCH(qint64, newSize);
        const QString shrinking = Path("shrinking.bin");
        WriteBytes(shrinking, ExampleCartridge());
        TWindowFixture window;
        window.TypeParams(ExampleParams(shrinking));
        TEventProbe probe(window);
        bool shrunk = false;
        probe.OnPass = [&](const TPass& pass) {
            if (!shrunk && pass.Panel1 == "Searching...") {
                shrunk = true;
                std::filesystem::resize_file(shrinking.toStdString(),
                                             static_cast<uintmax_t>(newSize));
            }
        };
        probe.Start();
        window.ClickRun();
        probe.Stop();
        QVERIFY(shrunk);
        QCOMPARE(window.Panel(1), QString("Stopped."));
        QVERIFY(ResultList.empty());
        QCOMPARE(window.BoxLines(), QStringList());
        QCOMPARE(window.Captions(),
                 std::vector<QString>{QString::fromLatin1(kFileTruncatedText) + "."});
        QVERIFY(window.Form->ARun->isEnabled() && !window.Form->AStop->isEnabled());
    }

    // A run that fails before the search leaves the window idle, showing
    // what it showed, with "Loading..." and no descriptor open.
    void failedRunLeavesWindowIdle_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        QTest::newRow("missing file") << "missing.bin" << 0 << ""
                                      << "Cannot open file!" << true;
        QTest::newRow("empty File row") << "" << 0 << ""
                                        << "Cannot open file!" << true;
        QTest::newRow("a folder") << "." << 0 << ""
                                  << "Cannot open file!" << true;
        QTest::newRow("block past end of file") << "example.bin" << 3 << "$100"
                                                << "Read beyond end of file." << false;
        QTest::newRow("offset past end of file") << "example.bin" << 6 << "$1000"
                                                 << "" << false;
        QTest::newRow("unsearchable PtrSize") << "example.bin" << 8 << "5"
                                              << "PtrSize must be 1 to 4, not 5." << false;
        // The number as typed, not narrowed to a byte first.
        QTest::newRow("PtrSize 260") << "example.bin" << 8 << "260"
                                     << "PtrSize must be 1 to 4, not 260." << false;
        QTest::newRow("PtrSize -1") << "example.bin" << 8 << "-1"
                                    << "PtrSize must be 1 to 4, not -1." << false;
    }
    void failedRunLeavesWindowIdle() {
        QFETCH(QString, file);
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        TWindowFixture window;
        window.TypeParams(ExampleParams(example_));
        window.ClickRun();
        const QStringList box = window.BoxLines();
        const QString panel0 = window.Panel(0), panel2 = window.Panel(2);
        const int maximum = window.Form->ProgressBar->maximum();
        const int position = window.Form->ProgressBar->value();
        QCOMPARE(box, ExampleResults);

        window.TypeValue(1, file.isEmpty() ? QString() : Path(file));
        if (row > 0)
            window.TypeValue(row, value);
        const int descriptors = OpenDescriptors();
        window.ClickRun();

        QCOMPARE(window.Interaction.Boxes.size(), size_t(1));
        const TScriptedInteraction::TBox& shown = window.Interaction.Boxes[0];
        QCOMPARE(shown.Owner, window.Form.get());
        if (warning) {
            QCOMPARE(shown.Caption, QString("ERROR"));
            QCOMPARE(shown.Icon, TMessageIcon::Warning);
        } else {
            QCOMPARE(shown.Caption, ApplicationTitle());
            QCOMPARE(shown.Icon, TMessageIcon::Stop);
        }
        if (!text.isEmpty())
            QCOMPARE(shown.Text, text);
        QCOMPARE(window.Panel(1), QString("Loading..."));
        QCOMPARE(window.Panel(0), panel0);
        QCOMPARE(window.Panel(2), panel2);
        QCOMPARE(window.Form->ProgressBar->maximum(), maximum);
        QCOMPARE(window.Form->ProgressBar->value(), position);
        QCOMPARE(window.BoxLines(), box);
        QVERIFY(ResultList.empty());
        QVERIFY(!StopRequested);
        QVERIFY(window.Form->ARun->isEnabled() && !window.Form->AStop->isEnabled());
        QVERIFY(!window.Form->Running);
        QCOMPARE(OpenDescriptors(), descriptors);
    }
};

QTEST_MAIN(TRunCommandTest)
#include "RunCommandTest.moc"
