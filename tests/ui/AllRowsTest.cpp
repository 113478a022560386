// The "All rows" item of the Edit menu and the grid's context menu, in the
// real window on the offscreen platform: the rows after the twelfth that it
// shows, their edit styles, and what Save configuration writes of them.
#include "MenuClicks.h"
#include "RunFixture.h"

#include <QAccessible>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList kDefaults = {"AddressMap=Linear", "FileHeader=0",     "BankSize=",
                               "BankBase=0",        "TableFile=",       "PtrForm=Table",
                               "HighBlockOffset=",  "BankBlockOffset=", "PtrOpcodes=A9 A2 A0",
                               "CodeWindow=",       "PtrShift=0",       "MinRun=1"};
const QStringList kMaps = {"Linear", "LoROM", "HiROM", "ExLoROM", "ExHiROM", "GameBoy", "Banked"};

QStringList TwelveRows(const QString& file) {
    return {"File=" + file,   "TextBlockOffset=$10", "TextBlockSize=$20", "TextMultiply=1",
            "StopData=00",    "PtrBlockOffset=0",    "PtrBlockSize=$10",  "PtrSize=4",
            "PtrReference=0", "PtrStep=4",           "PtrInterval=0",     "Motorola=False"};
}

QStringList GridLines(const TValueListEditor& grid) {
    QStringList lines;
    for (int index = 0; index < grid.Rows().Count(); ++index)
        lines << grid.Key(index) + "=" + grid.ValueAt(index);
    return lines;
}

// Makes grid row `row` (from 1) current from the keyboard, as far down as
// it is, so that it is in sight.
void GoToRow(TValueListEditor& grid, int row) {
    QTest::keyClick(grid.Editor(), Qt::Key_Home, Qt::ControlModifier);
    for (int at = 1; at < row; ++at)
        QTest::keyClick(grid.Editor(), Qt::Key_Down);
    QCOMPARE(grid.Row(), row);
}

} // namespace

class TAllRowsTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    QString File() const { return dir_.filePath("game.gba"); }

    void Load(TWindowFixture& window, const QStringList& lines) {
        window.LoadRows(dir_.filePath("loaded.cfg"), lines);
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Off at start: the window opens with its twelve rows.
    void offAtStart() {
        TWindowFixture window;
        QCOMPARE(window.Form->ValList->Rows().Count(), 12);
        QVERIFY(!window.Form->AAllRows->isChecked());
        QVERIFY(!window.Form->findChild<QAction*>("AllRows1")->isChecked());
    }

    // Either menu turns the rows on and off, and both show the mark.
    void itemShowsEveryKnownRow_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::newRow("Edit menu") << "Edit1"
                                   << "AllRows1";
        QTest::newRow("grid's context menu") << "ValueMenu"
                                             << "AllRows2";
    }
    void itemShowsEveryKnownRow() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        TWindowFixture window;
        window.Form->show();
        TValueListEditor& grid = *window.Form->ValList;
        const QStringList twelve = GridLines(grid);
        QMenu* popup = window.Form->findChild<QMenu*>(menu);
        QVERIFY(popup);

        ClickMenuItem(popup, qPrintable(item));
        QCOMPARE(GridLines(grid), twelve + kDefaults);
        QVERIFY(window.Form->findChild<QAction*>("AllRows1")->isChecked());
        QVERIFY(window.Form->findChild<QAction*>("AllRows2")->isChecked());
        using TEditStyle = TValueListEditor::TEditStyle;
        QCOMPARE(grid.EditStyle(12), TEditStyle::PickList);
        QCOMPARE(grid.PickList(12), kMaps);
        for (int index = 13; index <= 15; ++index)
            QCOMPARE(grid.EditStyle(index), TEditStyle::Simple);
        QCOMPARE(grid.EditStyle(16), TEditStyle::Ellipsis);
        QCOMPARE(grid.EditStyle(0), TEditStyle::Ellipsis);
        QCOMPARE(grid.EditStyle(11), TEditStyle::PickList);

        ClickMenuItem(popup, qPrintable(item));
        QCOMPARE(GridLines(grid), twelve);
        QVERIFY(!window.Form->AAllRows->isChecked());
    }

    // The AddressMap row's list, opened with Alt+Down and chosen with the
    // mouse; a row so changed stays when the item is turned off.
    void addressMapPickList() {
        TWindowFixture window;
        window.Form->show();
        TValueListEditor& grid = *window.Form->ValList;
        window.TriggerItem("AllRows1");
        GoToRow(grid, 13);
        QTest::keyClick(grid.Editor(), Qt::Key_Down, Qt::AltModifier);
        QMenu* list = grid.PickListMenu();
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QAction* loRom = nullptr;
        for (QAction* choice : list->actions())
            if (choice->text() == "LoROM")
                loRom = choice;
        QVERIFY(loRom);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(loRom).center());
        QTRY_VERIFY(!grid.PickListMenu());
        QCOMPARE(grid.ValueAt(12), QString("LoROM"));

        window.TriggerItem("AllRows1");
        QCOMPARE(GridLines(grid).mid(12), QStringList{"AddressMap=LoROM"});
        QCOMPARE(grid.EditStyle(12), TValueListEditor::TEditStyle::PickList);
    }

    // The TableFile row's ellipsis button opens the table dialog; a file
    // that is there goes into the row, any other name gives the File row's
    // warning and leaves the row as it was.
    void tableFileButton_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing table") << true;
        QTest::newRow("missing table") << false;
    }
    void tableFileButton() {
        QFETCH(bool, exists);
        const QString table = dir_.filePath(exists ? "font.tbl" : "missing.tbl");
        if (exists)
            WriteBytes(table, "41=A\r\n");
        TWindowFixture window;
        window.Form->show();
        TValueListEditor& grid = *window.Form->ValList;
        const QString file = grid.ValueAt(0);
        window.TriggerItem("AllRows2");
        GoToRow(grid, 17);
        QVERIFY(grid.EditButton()->isVisible());
        window.Interaction.AnswerFile(table);
        QTest::mouseClick(grid.EditButton(), Qt::LeftButton);
        QCOMPARE(window.Interaction.Dialogs, std::vector<QString>{"TableDialog"});
        QCOMPARE(window.Form->TableDialog->Filter(),
                 QString("Table files (*.tbl)|*.tbl|All files (*.*)|*"));
        QCOMPARE(grid.ValueAt(16), exists ? QDir::toNativeSeparators(table) : QString());
        QCOMPARE(grid.ValueAt(0), file);
        QCOMPARE(window.Captions(),
                 exists ? std::vector<QString>{} : std::vector<QString>{"File not exists!"});
    }

    // More rows than fit: a scroll bar shows and scrolls them with the
    // mouse, and the value column makes room for it; twelve rows have none.
    void scrollBarWithMoreRowsThanFit() {
        TWindowFixture window;
        window.Form->show();
        QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
        TValueListEditor& grid = *window.Form->ValList;
        QScrollBar* bar = grid.RowScrollBar();
        QVERIFY(!bar->isVisible());
        const int valueWidth = grid.ColWidth(1);

        window.TriggerItem("AllRows1");
        QVERIFY(bar->isVisible());
        QCOMPARE(grid.size(), QSize(305, 273));
        QCOMPARE(bar->geometry().right(), grid.contentsRect().right());
        QCOMPARE(grid.ColWidth(1), valueWidth - bar->width());
        QVERIFY(grid.CellRect(1, 1).right() < bar->geometry().left());
        // Below the handle: a page down, to the last rows.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
        QTRY_COMPARE(bar->value(), bar->maximum());
        QCOMPARE(bar->maximum(), 24 - 13);
        QVERIFY(grid.CellRect(1, 24).bottom() <= grid.contentsRect().bottom());
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellRect(1, 17).center());
        QCOMPARE(grid.Row(), 17);
        QCOMPARE(QApplication::focusWidget(), grid.Editor());
        QVERIFY(grid.contentsRect().contains(grid.Editor()->geometry()));
        // Scrolled back up, typing into the row brings it into sight again.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 20));
        QTRY_COMPARE(bar->value(), 0);
        QVERIFY(!grid.contentsRect().contains(grid.Editor()->geometry()));
        QTest::keyClicks(grid.Editor(), "t.tbl");
        QCOMPARE(grid.ValueAt(16), QString("t.tbl"));
        QVERIFY(grid.contentsRect().contains(grid.Editor()->geometry()));
        QCOMPARE(bar->value(), bar->maximum());

        window.TriggerItem("AllRows1");
        QCOMPARE(grid.Rows().Count(), 13);
        QVERIFY(!bar->isVisible());
        QCOMPARE(grid.ColWidth(1), valueWidth);
    }

    // Screen readers get every row shown, by key and value, and the cell
    // being edited named by its key; typing and the item change what they get.
    void accessibleRows() {
        TWindowFixture window;
        window.Form->show();
        QVERIFY(QTest::qWaitForWindowActive(window.Form.get()));
        TValueListEditor& grid = *window.Form->ValList;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        const auto spoken = [list] {
            QStringList lines;
            for (int index = 0; index < list->childCount(); ++index)
                lines << list->child(index)->text(QAccessible::Name) + "=" +
                             list->child(index)->text(QAccessible::Value);
            return lines;
        };
        QCOMPARE(spoken(), GridLines(grid));
        QCOMPARE(spoken().size(), 12);

        window.TriggerItem("AllRows1");
        GoToRow(grid, 14);
        QTest::keyClick(grid.Editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(grid.Editor(), "$200");
        QCOMPARE(spoken(), GridLines(grid));
        QCOMPARE(list->child(13)->text(QAccessible::Value), QString("$200"));
        QCOMPARE(grid.Editor()->accessibleName(), QString("FileHeader"));
        QCOMPARE(list->focusChild(), list->child(13));
        QVERIFY(list->child(13)->state().focused);
        QVERIFY(!list->child(0)->state().focused);
        // The rows out of sight are there, but have no place on the screen.
        QVERIFY(list->child(0)->state().invisible);
        QVERIFY(list->child(0)->rect().isEmpty());
        QVERIFY(list->child(13)->rect().contains(grid.mapToGlobal(grid.CellRect(1, 14).center())));
        QCOMPARE(list->childAt(list->child(13)->rect().center().x(),
                               list->child(13)->rect().center().y()),
                 list->child(13));

        window.TriggerItem("AllRows1");
        QCOMPARE(spoken(), GridLines(grid));
        QCOMPARE(spoken().size(), 13);
    }

    // What a configuration loaded with or without the item, changed or not,
    // saves: the twelve rows, then the rows after them that it had or that
    // differ from their default.
    void saveConfiguration_data() {
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<bool>("onBeforeLoad");
        QTest::addColumn<bool>("onAfterLoad");
        QTest::addColumn<int>("typedRow");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("saved");
        const QStringList fromFile = {"Note=x", "AddressMap=Linear"};
        QTest::newRow("twelve rows, item off")
            << QStringList() << false << false << 0 << "" << QStringList() << QStringList();
        QTest::newRow("twelve rows, item on")
            << QStringList() << false << true << 0 << "" << kDefaults << QStringList();
        QTest::newRow("item on while loading")
            << QStringList() << true << false << 0 << "" << kDefaults << QStringList();
        QTest::newRow("a shown row typed into")
            << QStringList() << false << true << 14 << "$200"
            << kDefaults.mid(0, 1) + QStringList{"FileHeader=$200"} + kDefaults.mid(2)
            << QStringList{"FileHeader=$200"};
        QTest::newRow("loaded rows show with the item off")
            << fromFile << false << false << 0 << "" << fromFile << fromFile;
        QTest::newRow("loaded rows with the item on")
            << fromFile << false << true << 0 << "" << fromFile + kDefaults.mid(1) << fromFile;
        QTest::newRow("a loaded row set back to its default")
            << QStringList{"FileHeader=$200"} << true << false << 13 << "0"
            << QStringList{"FileHeader=0"} + kDefaults.mid(0, 1) + kDefaults.mid(2)
            << QStringList{"FileHeader=0"};
    }
    void saveConfiguration() {
        QFETCH(QStringList, loaded);
        QFETCH(bool, onBeforeLoad);
        QFETCH(bool, onAfterLoad);
        QFETCH(int, typedRow);
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, saved);
        TWindowFixture window;
        window.Form->show();
        if (onBeforeLoad)
            window.TriggerItem("AllRows1");
        Load(window, TwelveRows(File()) + loaded);
        if (onAfterLoad)
            window.TriggerItem("AllRows2");
        TValueListEditor& grid = *window.Form->ValList;
        if (typedRow > 0) {
            GoToRow(grid, typedRow);
            QTest::keyClick(grid.Editor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(grid.Editor(), typed);
        }
        QCOMPARE(GridLines(grid), TwelveRows(File()) + shown);

        const QString path = dir_.filePath("saved.cfg");
        window.Interaction.AnswerFile(path);
        window.TriggerItem("Saveconfiguration2");
        QVERIFY(window.Interaction.Boxes.empty());
        QCOMPARE(ReadBytes(path), CrLfLines(TwelveRows(File()) + saved));
    }
};

QTEST_MAIN(TAllRowsTest)
#include "AllRowsTest.moc"
