// The Hits window in the real window on the offscreen platform: opened from
// the Search menu, sorted by clicks on its header, filtered by typing,
// copied with Ctrl+C, and compared with what vorlix-search reports.
#include "ui/HitsWindow.h"

#include "CliCompare.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

// Opens the Search menu with a click on its title and picks "Show hits..."
// by its mnemonic.
THitsWindow* ShowHits(TWindowFixture& window) {
    if (!window.PickSearchItem(Qt::Key_H))
        return nullptr;
    auto* hits = window.Form->findChild<THitsWindow*>("HitsWindow");
    if (!hits || !QTest::qWaitFor([hits] { return hits->isVisible(); }))
        return nullptr;
    return hits;
}

// The table's cells as shown, row by row, cells joined by "|".
QStringList Shown(const THitsWindow& hits) {
    const QAbstractItemModel* model = hits.View()->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

QStringList Column(const THitsWindow& hits, int column) {
    QStringList cells;
    for (const QString& row : Shown(hits))
        cells << row.section('|', column, column);
    return cells;
}

void ClickHeader(THitsWindow& hits, int column) {
    QHeaderView* header = hits.View()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QPoint RowCentre(const THitsWindow& hits, int row) {
    return hits.View()->visualRect(hits.View()->model()->index(row, 0)).center();
}

// The hits of --format json for `config`, as the window shows them:
// pointer, string, value and text.
QStringList CliHits(const QString& config) {
    QProcess cli;
    cli.start(QStringLiteral(VORLIX_SEARCH_EXE), {"-q", "--format", "json", config});
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
        return {"vorlix-search failed: " + QString::fromUtf8(cli.readAllStandardError())};
    QStringList rows;
    for (const QJsonValue& hit : QJsonDocument::fromJson(cli.readAllStandardOutput()).array()) {
        const QJsonObject o = hit.toObject();
        rows << QStringList{o["pointer"].toString(), o["string"].toString(), o["value"].toString(),
                            QString::number(o["run"].toInt()), o["text"].toString()}
                    .join('|');
    }
    return rows;
}

} // namespace

class THitsWindowTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString cartridge_;

    // The example cartridge typed into the grid and run: four hits, "HI" at
    // $10, "YOU" at $12 and $16, "OK" at $14.
    void RunExample(TWindowFixture& window, const QString& ptrBlockSize = "0") {
        window.TypeParams(ExampleParams(cartridge_, ptrBlockSize));
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        cartridge_ = dir_.filePath("example.bin");
        WriteBytes(cartridge_, ExampleCartridge());
    }

    // The SNES sample, run from its configuration: the window holds every
    // hit that --format json reports, with the same texts, through the
    // TableFile row or, without one, the bytes' preview.
    void hitsAreThoseOfTheCommandLine_data() {
        QTest::addColumn<bool>("withTable");
        QTest::newRow("bytes' preview") << false;
        QTest::newRow("decoded through TableFile") << true;
    }
    void hitsAreThoseOfTheCommandLine() {
        QFETCH(bool, withTable);
        QStringList changes;
        if (withTable)
            changes << "TableFile=" + SampleFile("sample-lorom.tbl");
        const QStringList rows = SampleRows(changes);
        TWindowFixture window;
        window.Form->show();
        const QString config = window.LoadRows(dir_.filePath("sample.cfg"), rows);
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        THitsWindow* hits = ShowHits(window);
        QVERIFY(hits);
        QCOMPARE(hits->windowTitle(), QString("Hits"));
        QVERIFY(!hits->isModal());
        QStringList shown = Shown(*hits);
        QStringList expected = CliHits(config);
        QVERIFY(expected.size() > 100);
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
    }

    // A click on a column's header sorts by it, a second click the other
    // way round; numbers sort as numbers.
    void headerClickSorts_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending");
        QTest::newRow("pointer offset")
            << 0 << QStringList{"00000010", "00000012", "00000014", "00000016"};
        QTest::newRow("string offset")
            << 1 << QStringList{"00000100", "00000103", "00000103", "00000107"};
        QTest::newRow("value") << 2 << QStringList{"0100", "0103", "0103", "0107"};
        QTest::newRow("text") << 4 << QStringList{"HI", "OK", "YOU", "YOU"};
    }
    void headerClickSorts() {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        TWindowFixture window;
        window.Form->show();
        RunExample(window);
        THitsWindow* hits = ShowHits(window);
        QVERIFY(hits);
        // Shown sorted by pointer offset; a first click on another column sorts it upwards.
        if (column == 0)
            ClickHeader(*hits, 1);
        ClickHeader(*hits, column);
        QCOMPARE(Column(*hits, column), ascending);
        ClickHeader(*hits, column);
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(Column(*hits, column), ascending);
    }

    // Typing into the filter keeps the rows whose text contains it, in any case.
    void filterKeepsRowsWhoseTextContainsIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("nothing") << "" << QStringList{"HI", "YOU", "OK", "YOU"};
        QTest::newRow("o, any case") << "o" << QStringList{"YOU", "OK", "YOU"};
        QTest::newRow("two letters") << "yO" << QStringList{"YOU", "YOU"};
        QTest::newRow("none") << "HIX" << QStringList();
    }
    void filterKeepsRowsWhoseTextContainsIt() {
        QFETCH(QString, typed);
        QFETCH(QStringList, texts);
        TWindowFixture window;
        window.Form->show();
        RunExample(window);
        THitsWindow* hits = ShowHits(window);
        QVERIFY(hits);
        QTest::mouseClick(hits->Filter(), Qt::LeftButton);
        QTest::keyClicks(hits->Filter(), typed);
        QCOMPARE(Column(*hits, 4), texts);
        QTest::keyClick(hits->Filter(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(hits->Filter(), Qt::Key_Backspace);
        QCOMPARE(Column(*hits, 4).size(), 4);
    }

    // Rows picked with the mouse, Shift widening the pick, are copied by
    // Ctrl+C in the order shown, one tab-separated line each.
    void ctrlCCopiesTheSelectedRows() {
        TWindowFixture window;
        window.Form->show();
        RunExample(window);
        THitsWindow* hits = ShowHits(window);
        QVERIFY(hits);
        QApplication::clipboard()->clear();
        QWidget* viewport = hits->View()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, RowCentre(*hits, 1));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, RowCentre(*hits, 3));
        QTest::keyClick(hits->View(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("00000012\t00000103\t0103\t4\tYOU\n"
                                                            "00000014\t00000107\t0107\t4\tOK\n"
                                                            "00000016\t00000103\t0103\t4\tYOU\n"));
    }

    // Opened before any run the window is empty; open, it shows each new
    // run's hits as soon as the run ends.
    void followsEachRun() {
        TWindowFixture window;
        window.Form->show();
        THitsWindow* hits = ShowHits(window);
        QVERIFY(hits);
        QCOMPARE(Shown(*hits).size(), 0);
        RunExample(window);
        QCOMPARE(Column(*hits, 0), (QStringList{"00000010", "00000012", "00000014", "00000016"}));
        window.Form->activateWindow();
        RunExample(window, "4");
        QCOMPARE(Column(*hits, 0), (QStringList{"00000010", "00000012"}));
        QCOMPARE(window.BoxLines(), (QStringList{"00000010", "00000012"}));
    }

    // A TableFile row naming no readable table: the window says so above
    // the table, and the texts show their bytes.
    void unreadableTableIsNamed() {
        const QString config = dir_.filePath("missing-table.cfg");
        QStringList rows = ExampleRows(cartridge_);
        rows << "TableFile=" + dir_.filePath("none.tbl");
        TWindowFixture window;
        window.Form->show();
        window.LoadRows(config, rows);
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QVERIFY(window.Interaction.Boxes.empty());
        THitsWindow* hits = ShowHits(window);
        QVERIFY(hits);
        auto* note = hits->findChild<QLabel*>("HitsNote");
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().contains("none.tbl"), qPrintable(note->text()));
        QCOMPARE(Column(*hits, 4), (QStringList{"HI", "YOU", "OK", "YOU"}));
    }

    // The run column: a table of ten entries, one of two and a pointer
    // standing alone, sorted by a click as numbers (10 after 2). A MinRun
    // row keeps the hits in runs of at least that many, in the result list
    // and in the Hits window alike.
    void runColumnSortsAsNumbersAndMinRunKeepsRuns_data() {
        QTest::addColumn<QString>("minRun");
        QTest::addColumn<QStringList>("ascending");
        QStringList runs{"1", "2", "2"};
        for (int k = 0; k < 10; ++k)
            runs << "10";
        QTest::newRow("every hit") << "1" << runs;
        QTest::newRow("MinRun=2") << "2" << runs.mid(1);
        QTest::newRow("MinRun=11") << "11" << QStringList();
    }
    void runColumnSortsAsNumbersAndMinRunKeepsRuns() {
        QFETCH(QString, minRun);
        QFETCH(QStringList, ascending);
        QByteArray bytes = ExampleCartridge();
        const char table[] = {0x00, 0x01, 0x03, 0x01};
        for (int k = 0; k < 5; ++k)
            bytes.replace(0x10 + 4 * k, sizeof table, table, sizeof table);
        const char rest[] = {'\xEE', '\xEE', 0x07, 0x01, 0x0A, 0x01, '\xEE', '\xEE', 0x07, 0x01};
        bytes.replace(0x24, sizeof rest, rest, sizeof rest);
        const QString cartridge = dir_.filePath("runs.bin");
        WriteBytes(cartridge, bytes);
        QStringList rows = ExampleRows(cartridge);
        rows << "MinRun=" + minRun;
        TWindowFixture window;
        window.Form->show();
        window.LoadRows(dir_.filePath("runs.cfg"), rows);
        window.ClickRun();
        QCOMPARE(window.Panel(1), QString("Done!"));
        QStringList lines = window.BoxLines();
        QCOMPARE(lines.size(), ascending.size());
        THitsWindow* hits = ShowHits(window);
        QVERIFY(hits);
        QStringList pointers = Column(*hits, THitsModel::PointerColumn);
        lines.sort();
        pointers.sort();
        QCOMPARE(pointers, lines);
        QCOMPARE(hits->View()->model()->headerData(THitsModel::RunColumn, Qt::Horizontal),
                 QVariant(QString("Run")));
        ClickHeader(*hits, THitsModel::RunColumn);
        QCOMPARE(Column(*hits, THitsModel::RunColumn), ascending);
        ClickHeader(*hits, THitsModel::RunColumn);
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(Column(*hits, THitsModel::RunColumn), ascending);
    }
};

QTEST_MAIN(THitsWindowTest)
#include "HitsWindowTest.moc"
