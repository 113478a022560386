// The parameter grid of the main window: its rows, what the user can edit,
// when a left cell is validated, Select file and Motorola.
#include "core/BlockLoader.h"
#include "core/Errors.h"
#include "tests/ui/MenuClicks.h"
#include "tests/ui/ScriptedInteraction.h"
#include "ui/MainForm.h"
#include "ui/ProgramState.h"
#include "ui/ValueListEditor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <memory>

namespace {

using TEditStyle = TValueListEditor::TEditStyle;

// Grid rows count from 1, as row 0 is the title row, while Key(), EditStyle(), PickList() and the
// lines of Rows() count from 0. The Motorola row is therefore 12 here and 11 in those calls.
constexpr int FileRow = 1;
constexpr int MotorolaRow = 12;

// A path Qt writes with forward slashes, as the system writes it.
QString SystemPath(QString path) {
#ifdef _WIN32
    // The paths in these tests come from Qt, which writes "/" on Windows too; "C:/t/game.gba"
    // becomes "C:\t\game.gba", the form the File row is expected to hold.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    return path;
}

} // namespace

// Every test gets a new window, drives it by mouse and keys, and looks at the outcome in three
// places: the lines of the grid, the Validate signals it sends, and the dialogs and message boxes
// that the scripted interaction records instead of showing them to a user.
class TParamGridTest final : public QObject {
    Q_OBJECT

private:
    // Declared before form_ because the window is given a pointer to it: members are destroyed in
    // reverse order, so the window goes first.
    std::unique_ptr<TScriptedInteraction> io_;
    std::unique_ptr<TForm1> form_;
    // Owned by form_ and fetched again by each init(); it must not be used once cleanup() has run.
    TValueListEditor* grid_ = nullptr;

    // The line edit lying over the value cell of the current row. Keys are sent to it and not to
    // the grid, so a test has to make the wanted row current first.
    QLineEdit* Editor() const { return grid_->Editor(); }

    // Clicks the value cell of grid row `row`.
    void ClickValue(int row) {
        // Column 1 holds the values and column 0 the keys. The rectangle is in the grid's own
        // coordinates and moves with scrolling, so the row has to be in sight for the click to
        // reach it.
        QTest::mouseClick(grid_, Qt::LeftButton, {}, grid_->CellRect(1, row).center());
    }

    // Puts `text` into the value cell of `row` by typing over its value.
    void TypeInto(int row, const QString& text) {
        // The click leaves the whole value selected, which is why the keys that follow replace it
        // instead of adding to it.
        ClickValue(row);
        // A failed check returns from this helper only. The test is marked as failed, but its
        // remaining steps still run.
        QCOMPARE(grid_->Row(), row);
        QCOMPARE(QApplication::focusWidget(), Editor());
        // An empty text would send no key at all and leave the old value standing, so Delete
        // removes the selected value instead.
        if (text.isEmpty())
            QTest::keyClick(Editor(), Qt::Key_Delete);
        else
            QTest::keyClicks(Editor(), text);
    }

    // Looks the button up by its object name, so the names used in the tests have to match those
    // the window sets.
    QToolButton* ToolButton(const char* name) const {
        return form_->findChild<QToolButton*>(QString::fromLatin1(name));
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees what an earlier one typed.
    void init() {
        io_ = std::make_unique<TScriptedInteraction>();
        form_ = std::make_unique<TForm1>(io_.get());
        grid_ = form_->ValList;
        form_->show();
        // Many tests compare QApplication::focusWidget(), which is null as long as no window of
        // the program is active; without this wait they would depend on timing.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    // The window goes before the interaction object it points to, the reverse of the order in
    // init().
    void cleanup() {
        form_.reset();
        io_.reset();
    }

    void initialRows() {
        // The default path depends on where the test program lies, so it is computed from the
        // program's folder, in the bytes of the system's file name encoding, and not written out
        // here.
        const std::string sample = SampleCartridgePath(
            QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
        const std::vector<std::string> expected = {"File=" + sample,
                                                   "TextBlockOffset=$21E4C4",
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
        QCOMPARE(grid_->Rows().Lines(), expected);
        // The default has to name a file that is really there, so this test also needs the sample
        // in place on disk.
        QVERIFY(QFileInfo::exists(grid_->Value(QStringLiteral("File"))));
        QVERIFY(!form_->AMotorola->isChecked());
        for (int i = 0; i < grid_->Rows().Count(); ++i) {
            // Indexes count from 0 here: 0 is the File row with its "..." button, 11 the Motorola
            // row with its list, and the ten rows between are plain text.
            const TEditStyle style = i == 0    ? TEditStyle::Ellipsis
                                     : i == 11 ? TEditStyle::PickList
                                               : TEditStyle::Simple;
            // The row's key is the failure message, so a wrong style can be traced to its row.
            QVERIFY2(grid_->EditStyle(i) == style, qPrintable(grid_->Key(i)));
        }
        QCOMPARE(grid_->PickList(11), (QStringList{"False", "True"}));
        // The cells show their buttons while they are edited.
        QCOMPARE(grid_->Row(), FileRow);
        // No click is needed before this check: the File row is current as soon as the window
        // opens, so its button is already out.
        QVERIFY(grid_->EditButton()->isVisible());
        QCOMPARE(grid_->EditButton()->text(), QStringLiteral("..."));
        ClickValue(3);
        QVERIFY(!grid_->EditButton()->isVisible());
        ClickValue(MotorolaRow);
        QVERIFY(grid_->EditButton()->isVisible());
        QCOMPARE(grid_->EditButton()->arrowType(), Qt::DownArrow);
        // Title row and column widths.
        QCOMPARE(grid_->ColWidth(0), 97);
        QCOMPARE(grid_->ColWidth(1), 202);
        QCOMPARE(grid_->CellRect(0, 1).height(), TValueListEditor::RowHeight);
    }

    void initialReading() {
        // SearchData is global and outlives the window, so it is cleared first; otherwise values
        // read by an earlier test could pass for values read here.
        SearchData = TSearchData{};
        form_->ReadSearchParams();
        QCOMPARE(SearchData.TextBlockOffset, int64_t(0x21E4C4));
        // "$" marks a hexadecimal number: $DB0 is 13 * 256 + 11 * 16 + 0 = 3504.
        QCOMPARE(SearchData.TextBlockSize, 3504);
        QCOMPARE(SearchData.TextMultiply, 4);
        QCOMPARE(SearchData.StopData, TStopData{0});
        QCOMPARE(SearchData.PtrBlockOffset, int64_t(0x21F274));
        QCOMPARE(SearchData.PtrBlockSize, int64_t(0x1A7C));
        QCOMPARE(SearchData.PtrSize, 4);
        // The value is above the largest signed 32-bit number, hence the unsigned literal;
        // QCOMPARE wants both sides of the same type.
        QCOMPARE(SearchData.PtrReference, 0xF8000000u);
        QCOMPARE(SearchData.PtrStep, 4);
        QCOMPARE(SearchData.PtrInterval, 0);
        QCOMPARE(SearchData.Motorola, false);
    }

    // The grid copies the editor's text into the row at each key, without waiting for the cell to
    // be left. That is what lets a command read the current text while the cell is still being
    // edited.
    void everyKeystrokeReachesTheRow() {
        TypeInto(2, QStringLiteral("$1"));
        QCOMPARE(grid_->Rows().Line(1), std::string("TextBlockOffset=$1"));
        QTest::keyClick(Editor(), Qt::Key_A);
        QCOMPARE(grid_->Rows().Line(1), std::string("TextBlockOffset=$1a"));
        // Without Shift the A key typed a small "a", so the row holds "$1a". Two backspaces leave
        // "$", and the "10" typed next makes "$10", which reads as 16.
        QTest::keyClick(Editor(), Qt::Key_Backspace);
        QTest::keyClick(Editor(), Qt::Key_Backspace);
        QCOMPARE(grid_->Rows().Line(1), std::string("TextBlockOffset=$"));
        // Readers take the text as typed, also while the cell is edited.
        QTest::keyClicks(Editor(), QStringLiteral("10"));
        form_->ReadSearchParams();
        QCOMPARE(SearchData.TextBlockOffset, int64_t(16));
    }

    void escapePutsBackTheValue() {
        // Counts the Validate signals from here on; the spy has to exist before the action it
        // watches, as it records nothing from earlier.
        QSignalSpy validations(grid_, &TValueListEditor::Validate);
        TypeInto(4, QStringLiteral("123"));
        QCOMPARE(grid_->Value(QStringLiteral("TextMultiply")), QStringLiteral("123"));
        QTest::keyClick(Editor(), Qt::Key_Escape);
        QCOMPARE(Editor()->text(), QStringLiteral("4"));
        QCOMPARE(grid_->Value(QStringLiteral("TextMultiply")), QStringLiteral("4"));
        // Esc ends the edit but must not close the window as well.
        QVERIFY(form_->isVisible());
        // Put back, the cell counts as unchanged.
        QTest::keyClick(Editor(), Qt::Key_Down);
        QCOMPARE(validations.count(), 0);
        // Esc goes back to the value the cell had when its editing began,
        // not to the one the window started with.
        TypeInto(6, QStringLiteral("1"));
        // Up leaves the cell, so "1" is now its settled value. On the second visit "77" is typed
        // and dropped, and the row has to return to "1" and not to the "$21F274" it had at the
        // start.
        QTest::keyClick(Editor(), Qt::Key_Up);
        ClickValue(6);
        QTest::keyClicks(Editor(), QStringLiteral("77"));
        QTest::keyClick(Editor(), Qt::Key_Escape);
        QCOMPARE(grid_->Value(QStringLiteral("PtrBlockOffset")), QStringLiteral("1"));
    }

    // Qt Test pairs this function with the test of the same name without "_data" and runs that
    // test once per row. Five ways of leaving, each with and without a change, make ten rows.
    void validationWhenLeavingAChangedCell_data() {
        QTest::addColumn<QString>("leaveBy");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("validations");
        for (const char* way : {"down key", "up key", "mouse", "focus to result box", "tab"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, changed").arg(way))) << way << true << 1;
            QTest::newRow(qPrintable(QStringLiteral("%1, unchanged").arg(way)))
                << way << false << 0;
        }
    }

    void validationWhenLeavingAChangedCell() {
        QFETCH(QString, leaveBy);
        QFETCH(bool, changed);
        QFETCH(int, validations);
        QSignalSpy spy(grid_, &TValueListEditor::Validate);
        // Row 5 is StopData. The click selects its "00", so the text typed next replaces it and
        // the cell ends as "0D0A", not "000D0A".
        ClickValue(5);
        if (changed)
            QTest::keyClicks(Editor(), QStringLiteral("0D0A"));
        // The ways differ in what ends the edit: another row of the grid becomes current, as with
        // the arrow keys and the click on row 9, or the focus goes to a widget outside the grid,
        // as with the result box. Both have to validate.
        if (leaveBy == QLatin1String("down key"))
            QTest::keyClick(Editor(), Qt::Key_Down);
        else if (leaveBy == QLatin1String("up key"))
            QTest::keyClick(Editor(), Qt::Key_Up);
        else if (leaveBy == QLatin1String("mouse"))
            ClickValue(9);
        else if (leaveBy == QLatin1String("tab"))
            QTest::keyClick(Editor(), Qt::Key_Tab);
        else
            QTest::mouseClick(form_->PtrList->viewport(), Qt::LeftButton);
        // The count is exact, so a leave that reported the same change twice would fail as well as
        // one that reported nothing.
        QCOMPARE(spy.count(), validations);
        if (validations == 1) {
            // The signal carries column, grid row, key and new text. The row counts from 1, so
            // StopData arrives as 1, 5, "StopData", "0D0A".
            const QList<QVariant> args = spy.front();
            QCOMPARE(args[0].toInt(), 1);
            QCOMPARE(args[1].toInt(), 5);
            QCOMPARE(args[2].toString(), QStringLiteral("StopData"));
            QCOMPARE(args[3].toString(), QStringLiteral("0D0A"));
        }
    }

    // Each action takes place outside the cell yet must not count as leaving it, so the expected
    // number of signals is the same for all and has no column of its own.
    void noValidationWithoutLeaving_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Run tool button") << "run";
        QTest::newRow("About tool button") << "about";
        QTest::newRow("Help menu") << "help menu";
        QTest::newRow("file dialog") << "dialog";
        QTest::newRow("Motorola command") << "motorola";
        QTest::newRow("Alt key, then Esc") << "alt";
    }

    // Typing yes into the Motorola cell and, without leaving it, doing
    // something that keeps the focus in the grid.
    void noValidationWithoutLeaving() {
        QFETCH(QString, action);
        QSignalSpy spy(grid_, &TValueListEditor::Validate);
        // "yes" is a text that validation turns into "False". A validation that came too early
        // would therefore show twice, in the signal count and in the value.
        TypeInto(MotorolaRow, QStringLiteral("yes"));
        if (action == QLatin1String("run"))
            QTest::mouseClick(ToolButton("ToolButton4"), Qt::LeftButton);
        else if (action == QLatin1String("about"))
            QTest::mouseClick(ToolButton("ToolButton10"), Qt::LeftButton);
        else if (action == QLatin1String("help menu"))
            ClickMenuItem(form_->Help1, "About1");
        else if (action == QLatin1String("dialog"))
            QTest::mouseClick(ToolButton("ToolButton1"), Qt::LeftButton);
        else if (action == QLatin1String("alt")) {
            // A press and release of Alt alone moves the focus to the menu bar. The check after it
            // makes sure that Esc is sent there and not to the cell, where it would undo the
            // typing.
            QTest::keyClick(Editor(), Qt::Key_Alt);
            QVERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else
            ClickMenuItem(form_->Search1, "Motorola1");
        QCOMPARE(spy.count(), 0);
        // Whatever the action opened or took the focus for, the cell has to have it back
        // afterwards, or the next key would go elsewhere.
        QCOMPARE(QApplication::focusWidget(), Editor());
        if (action == QLatin1String("motorola")) {
            // A value written by a command is no change of the user's.
            QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("True"));
            QVERIFY(form_->AMotorola->isChecked());
            // Up leaves the cell, where a pending change would be validated. The count stays 0, so
            // the command's write has also replaced the user's unfinished "yes" and not only the
            // text on show.
            QTest::keyClick(Editor(), Qt::Key_Up);
            QCOMPARE(spy.count(), 0);
            return;
        }
        // Typed text stays in the row unchecked until the cell is left, so the row holds "yes"
        // while the mark is still off; a reading taken in this state gives false.
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("yes"));
        QVERIFY(!form_->AMotorola->isChecked());
        form_->ReadSearchParams();
        QCOMPARE(SearchData.Motorola, false);
    }

    // Alt lends the focus to the menu bar; going on from there to the result
    // box leaves the cell all the same.
    void leavingThroughTheMenuBar() {
        QSignalSpy spy(grid_, &TValueListEditor::Validate);
        TypeInto(MotorolaRow, QStringLiteral("yes"));
        QTest::keyClick(Editor(), Qt::Key_Alt);
        QVERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
        // Looked at before the click, so that the one signal counted further down can only come
        // from the move to the result box.
        QCOMPARE(spy.count(), 0);
        QTest::mouseClick(form_->PtrList->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form_->PtrList);
        QCOMPARE(spy.count(), 1);
        // The validation that was put off ran in full: "yes" is neither true nor false, so the row
        // was set to "False".
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("False"));
    }

    // Alt and Meta combinations, and Ctrl ones other than the editor's own
    // editing keys, are commands, not text: they never type into a cell,
    // and the cell is left unchanged.
    void commandKeysTypeNothing_data() {
        // The value column serves twice, as the text the row holds before the keys are pressed and
        // as the text it must still hold after them.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("caretAtEnd");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("value");
        const QKeyCombination altF(Qt::AltModifier, Qt::Key_F);
        // With caretAtEnd off the whole value stays selected, so a single stray "f" would wipe out
        // "$21E4C4". The rows with the caret at the end catch the other case, where "4" would grow
        // to "4f".
        QTest::newRow("Alt+F over the selected value")
            << 2 << false << QKeySequence(altF) << "$21E4C4";
        // Two combinations in one sequence, sent one after the other; the second shows that the
        // first did not leave the editor in another state.
        QTest::newRow("Alt+F, Alt+S after the value")
            << 4 << true << QKeySequence(altF, QKeyCombination(Qt::AltModifier, Qt::Key_S)) << "4";
        QTest::newRow("Alt+Shift+F")
            << 4 << true << QKeySequence(Qt::AltModifier | Qt::ShiftModifier | Qt::Key_F) << "4";
        QTest::newRow("Alt+5") << 4 << true << QKeySequence(Qt::AltModifier | Qt::Key_5) << "4";
        // Keypad digits arrive with a modifier of their own, so a check that compared the
        // modifiers with Alt exactly would let this one through as text.
        QTest::newRow("Alt+keypad 5")
            << 4 << true << QKeySequence(Qt::AltModifier | Qt::KeypadModifier | Qt::Key_5) << "4";
        QTest::newRow("Meta+F") << 4 << true << QKeySequence(Qt::MetaModifier | Qt::Key_F) << "4";
        QTest::newRow("Ctrl+F, Ctrl+S")
            << 4 << true
            << QKeySequence(Qt::ControlModifier | Qt::Key_F, Qt::ControlModifier | Qt::Key_S)
            << "4";
        QTest::newRow("Ctrl+Shift+F")
            << 4 << true << QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_F)
            << "4";
        QTest::newRow("Ctrl+keypad 5")
            << 4 << true << QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_5)
            << "4";
        QTest::newRow("Ctrl+Meta+F")
            << 4 << true << QKeySequence(Qt::ControlModifier | Qt::MetaModifier | Qt::Key_F) << "4";
    }

    void commandKeysTypeNothing() {
        QFETCH(int, row);
        QFETCH(bool, caretAtEnd);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, value);
        QSignalSpy spy(grid_, &TValueListEditor::Validate);
        ClickValue(row);
        // Key() counts from 0 and the row from 1, hence the step down. The key is kept because the
        // value is read by it again after the keys.
        const QString key = grid_->Key(row - 1);
        QCOMPARE(grid_->Value(key), value);
        // End drops the selection that the click made and puts the caret behind the last
        // character.
        if (caretAtEnd)
            QTest::keyClick(Editor(), Qt::Key_End);
        QTest::keySequence(Editor(), keys);
        // The editor and the row are compared separately: a key could change the text on show
        // without reaching the row, or the other way round.
        QCOMPARE(Editor()->text(), value);
        QCOMPARE(grid_->Value(key), value);
        QCOMPARE(QApplication::focusWidget(), Editor());
        // Nothing was changed, so leaving the cell validates nothing.
        QTest::keyClick(Editor(), Qt::Key_Up);
        QCOMPARE(spy.count(), 0);
    }

    // The editor's own keys still edit, and a character that takes Ctrl+Alt
    // (AltGr on Windows, as "@" on a German keyboard) is typed.
    void editingKeysStillWork_data() {
        // Every row starts from TextMultiply with the value "4" and the caret behind it.
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("value");
        // Ctrl+A selects the "4" and the 7 replaces it. Were Ctrl+A ignored, the result would be
        // "47".
        QTest::newRow("select all, type")
            << QKeySequence(Qt::ControlModifier | Qt::Key_A, QKeyCombination(Qt::Key_7)) << "7";
        // End is needed between copy and paste: it drops the selection, so the copied "4" is added
        // to make "44". Pasted over the selection it would leave "4".
        QTest::newRow("copy, paste")
            << QKeySequence(Qt::ControlModifier | Qt::Key_A, Qt::ControlModifier | Qt::Key_C,
                            QKeyCombination(Qt::Key_End), Qt::ControlModifier | Qt::Key_V)
            << "44";
        QTest::newRow("cut") << QKeySequence(Qt::ControlModifier | Qt::Key_A,
                                             Qt::ControlModifier | Qt::Key_X)
                             << "";
        // The 5 makes "45" and Ctrl+Z takes it back to "4".
        QTest::newRow("undo") << QKeySequence(QKeyCombination(Qt::Key_5),
                                              Qt::ControlModifier | Qt::Key_Z)
                              << "4";
        QTest::newRow("delete a word")
            << QKeySequence(Qt::ControlModifier | Qt::Key_Backspace) << "";
        QTest::newRow("plain key") << QKeySequence(QKeyCombination(Qt::Key_7)) << "47";
        // Ctrl and Alt held together are how AltGr arrives, so this pair must not be taken for a
        // command although each of the two alone is one.
        QTest::newRow("AltGr character")
            << QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_At) << "4@";
    }

    void editingKeysStillWork() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, value);
        ClickValue(4);
        QTest::keyClick(Editor(), Qt::Key_End);
        QTest::keySequence(Editor(), keys);
        // Cut, paste and undo change the text without typing a character, and they too have to
        // reach the row at once.
        QCOMPARE(Editor()->text(), value);
        QCOMPARE(grid_->Value(QStringLiteral("TextMultiply")), value);
    }

    // F10 opens the menu bar's first menu, from the grid and from the result
    // box; Esc gives the focus back to the cell, which keeps what was typed
    // and is not left.
    void f10OpensTheMenuBar() {
        QSignalSpy spy(grid_, &TValueListEditor::Validate);
        TypeInto(MotorolaRow, QStringLiteral("yes"));
        QTest::keyClick(Editor(), Qt::Key_F10);
        // The menu may open only after further events have run, so the check is repeated with the
        // event loop running until it holds or its time is up.
        QTRY_VERIFY(form_->File1->isVisible());
        QCOMPARE(form_->MainMenu1->activeAction(), form_->File1->menuAction());
        QVERIFY(form_->File1->activeAction());
        // The first item is highlighted on opening, so Enter can choose it without an arrow key;
        // the second half of the test relies on this.
        QCOMPARE(form_->File1->activeAction()->objectName(), QStringLiteral("Select1"));
        // As Alt does: Esc closes the menu and leaves its title highlighted,
        // a second Esc leaves the menu bar.
        QTest::keyClick(form_->File1, Qt::Key_Escape);
        QTRY_VERIFY(!form_->File1->isVisible());
        QCOMPARE(QApplication::focusWidget(), form_->MainMenu1);
        QTest::keyClick(form_->MainMenu1, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), Editor());
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("yes"));
        QCOMPARE(spy.count(), 0);

        // From the result box; Enter chooses the first item, Select file.
        QTest::mouseClick(form_->PtrList->viewport(), Qt::LeftButton);
        // With this click the Motorola cell has been left and its "yes" validated, so the spy is
        // not looked at any more.
        QCOMPARE(QApplication::focusWidget(), form_->PtrList);
        QTest::keyClick(form_->PtrList, Qt::Key_F10);
        QTRY_VERIFY(form_->File1->isVisible());
        QTest::keyClick(form_->File1, Qt::Key_Return);
        QTRY_VERIFY(!form_->File1->isVisible());
        // Exactly one file dialog was asked for. The first opening of the menu, closed with Esc,
        // must have started nothing.
        QCOMPARE(io_->Dialogs, std::vector<QString>({"ODlg"}));
    }

    // The rule behind the rows: on leaving, "true" and "false" are accepted in any letter case and
    // kept as typed, any other text becomes "False", and the mark follows the result. In each row
    // markBefore is the opposite of the mark expected, so a handler that did nothing would fail.
    void motorolaCell_data() {
        QTest::addColumn<bool>("markBefore");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leaveBy");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("mark");
        QTest::newRow("yes, up key") << true << "yes"
                                     << "up"
                                     << "False" << false;
        QTest::newRow("yes, result box") << true << "yes"
                                         << "box"
                                         << "False" << false;
        QTest::newRow("TRUE, up key") << false << "TRUE"
                                      << "up"
                                      << "TRUE" << true;
        QTest::newRow("TRUE, mouse") << false << "TRUE"
                                     << "mouse"
                                     << "TRUE" << true;
        QTest::newRow("TRUE, result box") << false << "TRUE"
                                          << "box"
                                          << "TRUE" << true;
        QTest::newRow("fAlSe") << true << "fAlSe"
                               << "up"
                               << "fAlSe" << false;
        // The text is not trimmed: with its space at the end "True " is no longer "True", so it
        // becomes "False" and the mark goes off.
        QTest::newRow("True and a space") << true << "True "
                                          << "up"
                                          << "False" << false;
        // An empty cell counts as any other unknown text and becomes "False"; it is not left
        // empty.
        QTest::newRow("empty") << true << ""
                               << "mouse"
                               << "False" << false;
        QTest::newRow("true") << false << "true"
                              << "box"
                              << "true" << true;
    }

    void motorolaCell() {
        QFETCH(bool, markBefore);
        QFETCH(QString, typed);
        QFETCH(QString, leaveBy);
        QFETCH(QString, value);
        QFETCH(bool, mark);
        if (markBefore)
            form_->AMotorolaExecute();
        // The command flips the mark, which is off in a new window, so one call turns it on; it
        // also writes "True" into the row, which the typing then replaces.
        QCOMPARE(form_->AMotorola->isChecked(), markBefore);
        TypeInto(MotorolaRow, typed);
        if (leaveBy == QLatin1String("up"))
            QTest::keyClick(Editor(), Qt::Key_Up);
        else if (leaveBy == QLatin1String("mouse"))
            ClickValue(2);
        else
            QTest::mouseClick(form_->PtrList->viewport(), Qt::LeftButton);
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), value);
        QCOMPARE(form_->AMotorola->isChecked(), mark);
        // The menu entry is looked up separately, as it has to show the same mark as the command
        // itself.
        QCOMPARE(form_->findChild<QAction*>(QStringLiteral("Motorola1"))->isChecked(), mark);
    }

    void otherRowsAreNotValidated() {
        // Only the Motorola row is brought in line; other keys are left alone.
        TypeInto(3, QStringLiteral("yes"));
        QTest::keyClick(Editor(), Qt::Key_Down);
        // The same "yes" in the Motorola row would have become "False"; here it stays, although
        // leaving the cell ended a change.
        QCOMPARE(grid_->Value(QStringLiteral("TextBlockSize")), QStringLiteral("yes"));
        QVERIFY(!form_->AMotorola->isChecked());
        // The key is compared in its exact case.
        form_->ValListValidate(1, 3, QStringLiteral("motorola"), QStringLiteral("x"));
        form_->ValListValidate(1, 3, QStringLiteral("TextBlockSize"), QStringLiteral("x"));
        // Neither call touched the Motorola row. Both handed over the text "x", which would have
        // been seen there had a key been taken for a match.
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("False"));
        // SetValue() writes the row without validating, so the row now says true while the mark is
        // off. If the handler took "motorola" for the row's key, it would bring the mark in line
        // and turn it on.
        grid_->SetValue(QStringLiteral("Motorola"), QStringLiteral("TrUe"));
        form_->ValListValidate(1, 3, QStringLiteral("motorola"), QStringLiteral("x"));
        QVERIFY(!form_->AMotorola->isChecked());
    }

    // The command can be reached from the Search menu and from the grid's own menu. Using one
    // after the other shows that both work on the same mark: on and "True" first, then off and
    // "False".
    void motorolaCommandTwice() {
        ClickMenuItem(form_->Search1, "Motorola1");
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("True"));
        QVERIFY(form_->AMotorola->isChecked());
        ClickMenuItem(form_->ValueMenu, "AMotorola1");
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("False"));
        QVERIFY(!form_->AMotorola->isChecked());
        // The command looks at its mark, not at the row.
        grid_->SetValue(QStringLiteral("Motorola"), QStringLiteral("True"));
        // The mark is off and the row says "True". Going by the mark, the command turns it on and
        // writes "True"; going by the row it would have written "False".
        form_->AMotorolaExecute();
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("True"));
        // The command wrote into the existing row each time and appended none.
        QCOMPARE(grid_->Rows().Count(), 12);
    }

    void pickList() {
        // The window may set up its rows more than once. The list must then still hold two items
        // and not two more for each call.
        for (int i = 0; i < 3; ++i)
            form_->SetupValueRows();
        QCOMPARE(grid_->PickList(11), (QStringList{"False", "True"}));
        ClickValue(MotorolaRow);
        QTest::mouseClick(grid_->EditButton(), Qt::LeftButton);
        QMenu* list = grid_->PickListMenu();
        QVERIFY(list);
        // A click can only be sent to an item once the list is really on the screen, since its
        // position comes from the menu's layout.
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QStringList items;
        for (const QAction* item : list->actions())
            items << item->text();
        QCOMPARE(items, (QStringList{"False", "True"}));
        QTest::mouseClick(list, Qt::LeftButton, {},
                          list->actionGeometry(list->actions()[1]).center());
        // The grid reports no list once it has closed. That may take a few turns of the event
        // loop, hence the repeated check.
        QTRY_VERIFY(!grid_->PickListMenu());
        QCOMPARE(Editor()->text(), QStringLiteral("True"));
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("True"));
        // Choosing an item has changed the row but not the mark: that follows only when the cell
        // is left and validated, just as with typed text.
        QVERIFY(!form_->AMotorola->isChecked());
        // A choice from the list is a change of the cell.
        QTest::keyClick(Editor(), Qt::Key_Up);
        QVERIFY(form_->AMotorola->isChecked());
        // A double click steps to the next item, also a change.
        ClickValue(MotorolaRow);
        // The cell holds "True", the last of the two items, so the step to the next one wraps
        // round to "False".
        QTest::mouseDClick(Editor(), Qt::LeftButton);
        QCOMPARE(grid_->Value(QStringLiteral("Motorola")), QStringLiteral("False"));
        QTest::keyClick(Editor(), Qt::Key_Up);
        QVERIFY(!form_->AMotorola->isChecked());
    }

    // On the File row the button, a double click and Ctrl+Enter each open the dialog once, and
    // Enter alone does not. The same gestures on row 2, which has no button, must do nothing.
    void editButtonEvent_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("events");
        QTest::newRow("button") << "button" << FileRow << 1;
        QTest::newRow("double click") << "double click" << FileRow << 1;
        QTest::newRow("ctrl+enter") << "ctrl+enter" << FileRow << 1;
        QTest::newRow("enter alone") << "enter" << FileRow << 0;
        QTest::newRow("ctrl+enter, plain row") << "ctrl+enter" << 2 << 0;
        QTest::newRow("double click, plain row") << "double click" << 2 << 0;
    }

    void editButtonEvent() {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(int, events);
        ClickValue(row);
        if (how == QLatin1String("button"))
            QTest::mouseClick(grid_->EditButton(), Qt::LeftButton);
        else if (how == QLatin1String("double click"))
            QTest::mouseDClick(Editor(), Qt::LeftButton);
        else
            QTest::keyClick(Editor(), Qt::Key_Return,
                            how == QLatin1String("enter") ? Qt::NoModifier : Qt::ControlModifier);
        // The event is observed through its effect, the file dialog recorded by the interaction
        // object. The cast is there because QCOMPARE does not compare a signed with an unsigned
        // number.
        QCOMPARE(int(io_->Dialogs.size()), events);
        if (events == 1)
            QCOMPARE(io_->Dialogs[0], QStringLiteral("ODlg"));
    }

    void selectFile_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("warned");
        QTest::newRow("existing file") << "file" << true << false;
        QTest::newRow("missing name") << "missing" << false << true;
        // A folder does exist on disk, but it is not a file, so it has to get the same warning as
        // a missing name and leave the row alone.
        QTest::newRow("folder") << "folder" << false << true;
        QTest::newRow("cancel") << "cancel" << false << false;
    }

    void selectFile() {
        QFETCH(QString, answer);
        QFETCH(bool, written);
        QFETCH(bool, warned);
        // The folder and its contents are deleted when this object goes out of scope, so it has to
        // outlive the click, during which the window checks the chosen path.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("game.gba"));
        // The file stays empty: selecting it depends on its existence and not on what it holds.
        QFile make(file);
        QVERIFY(make.open(QIODevice::WriteOnly));
        make.close();
        // The answer has to be set before the click, because the dialog asks for it while the
        // click is being handled.
        if (answer == QLatin1String("file"))
            io_->AnswerFile(file);
        else if (answer == QLatin1String("missing"))
            io_->AnswerFile(dir.filePath(QStringLiteral("typed.gba")));
        else if (answer == QLatin1String("folder"))
            io_->AnswerFile(dir.path());
        else
            io_->CancelFile();
        const QString before = grid_->Value(QStringLiteral("File"));
        QSignalSpy spy(grid_, &TValueListEditor::Validate);
        QTest::mouseClick(ToolButton("ToolButton1"), Qt::LeftButton);
        QCOMPARE(io_->Dialogs, std::vector<QString>{QStringLiteral("ODlg")});
        // The path as chosen, with the system's separators.
        QCOMPARE(grid_->Value(QStringLiteral("File")), written ? SystemPath(file) : before);
        QCOMPARE(grid_->Rows().Count(), 12);
        // Cancelling is no error, so it leaves the row as it was without a box; only an answer
        // that is not an existing file brings one up.
        QCOMPARE(io_->Boxes.size(), size_t(warned ? 1 : 0));
        if (warned) {
            QCOMPARE(io_->Boxes[0].Text, QStringLiteral("File not exists!"));
            QCOMPARE(io_->Boxes[0].Caption, QStringLiteral("ERROR"));
            QCOMPARE(io_->Boxes[0].Icon, TMessageIcon::Warning);
            QCOMPARE(io_->Boxes[0].Owner, form_.get());
        }
        // The grid's editor shows what the row holds, and the write was no
        // change of the user's.
        QCOMPARE(Editor()->text(), grid_->Value(QStringLiteral("File")));
        // Down leaves the cell, the moment at which a change of the user's would be validated.
        QTest::keyClick(Editor(), Qt::Key_Down);
        QCOMPARE(spy.count(), 0);
    }

    void keyCellsAreNotEditable() {
        const std::vector<std::string> before = grid_->Rows().Lines();
        ClickValue(3);
        // Column 0 is a key cell. Row 7 must not become current, so the current row stays 3, for a
        // double click on row 8 too.
        QTest::mouseClick(grid_, Qt::LeftButton, {}, grid_->CellRect(0, 7).center());
        QCOMPARE(grid_->Row(), 3);
        QTest::mouseDClick(grid_, Qt::LeftButton, {}, grid_->CellRect(0, 8).center());
        QCOMPARE(grid_->Row(), 3);
        // The title row is no row either.
        QTest::mouseClick(grid_, Qt::LeftButton, {}, grid_->CellRect(1, 0).center());
        QCOMPARE(grid_->Row(), 3);
        // The value of row 3 is still selected from the first click, so "xyz" replaces all of
        // "$DB0". Had one of the other clicks moved the current row, the text would turn up there.
        QTest::keyClicks(Editor(), QStringLiteral("xyz"));
        for (int i = 0; i < grid_->Rows().Count(); ++i)
            QCOMPARE(grid_->Key(i).toStdString(), KeyOfLine(before[size_t(i)]));
        QCOMPARE(grid_->Value(QStringLiteral("TextBlockSize")), QStringLiteral("xyz"));
        QCOMPARE(grid_->Rows().Count(), 12);
    }

    void columnBorderDrag() {
        const QRect key = grid_->CellRect(0, 0);
        // QRect::right() is the last pixel inside the key cell, so one more gives the line between
        // the two columns, which is what the user grabs.
        const QPoint border(key.right() + 1, key.center().y());
        QTest::mousePress(grid_, Qt::LeftButton, {}, border);
        QTest::mouseMove(grid_, border + QPoint(30, 0));
        QTest::mouseRelease(grid_, Qt::LeftButton, {}, border + QPoint(30, 0));
        QCOMPARE(grid_->ColWidth(0), 127);
        // What one column gains the other loses: 97 + 30 = 127 and 202 - 30 = 172, and the sum
        // stays 299.
        QCOMPARE(grid_->ColWidth(1), 172);
        // The editor is a widget of its own, so it has to be moved along with the border or it
        // would cover the wrong part of the row.
        QCOMPARE(Editor()->geometry().left(), grid_->CellRect(1, 1).left());
        // Moving over a value row does not drag.
        const QPoint cell(grid_->CellRect(0, 3).right() + 1, grid_->CellRect(0, 3).center().y());
        // The point lies on the same border, but beside row 3. Only the title row offers the
        // border for dragging, so the width stays at 127.
        QTest::mousePress(grid_, Qt::LeftButton, {}, cell);
        QTest::mouseMove(grid_, cell + QPoint(-40, 0));
        QTest::mouseRelease(grid_, Qt::LeftButton, {}, cell + QPoint(-40, 0));
        QCOMPARE(grid_->ColWidth(0), 127);
    }

    // Up on the first row and Down on the last stay where they are; they neither wrap round nor
    // reach the title row. Ctrl+End and Ctrl+Home jump between the two ends.
    void keyboardNavigation() {
        QCOMPARE(grid_->Row(), FileRow);
        QTest::keyClick(Editor(), Qt::Key_Up);
        QCOMPARE(grid_->Row(), FileRow);
        QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid_->Row(), MotorolaRow);
        QCOMPARE(Editor()->text(), QStringLiteral("False"));
        QTest::keyClick(Editor(), Qt::Key_Down);
        QCOMPARE(grid_->Row(), MotorolaRow);
        QTest::keyClick(Editor(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid_->Row(), FileRow);
    }

    void moreRowsThanFit() {
        std::vector<std::string> lines(20);
        for (size_t i = 0; i < lines.size(); ++i)
            lines[i] = "K" + std::to_string(i) + "=" + std::to_string(i);
        grid_->AssignLines(lines);
        form_->SetupValueRows();
        QCOMPARE(grid_->Rows().Count(), 20);
        // SetupValueRows() gives the first twelve lines the window's own keys, so K0 to K11 are
        // gone and index 12 is the first to keep its name.
        QCOMPARE(grid_->Key(12), QStringLiteral("K12"));
        ClickValue(1);
        QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid_->Row(), 20);
        // The lines count from 0 and the rows from 1, so row 20 shows the value of K19.
        QCOMPARE(Editor()->text(), QStringLiteral("19"));
        // The current cell is scrolled into sight.
        QVERIFY(grid_->contentsRect().contains(Editor()->geometry()));
    }

    // The first row the grid shows below its title row (1 for the File row).
    int FirstShownRow() const {
        // One row takes up its height and the line below it. Unscrolled, row 1 starts right under
        // the title row; each row scrolled away moves it up by one pitch. If it lies two pitches
        // higher, the result is 1 + 2 = 3.
        const int pitch = TValueListEditor::RowHeight + TValueListEditor::LineWidth;
        const int belowTitle = grid_->contentsRect().top() + pitch;
        return 1 + (belowTitle - grid_->CellRect(1, 1).top()) / pitch;
    }

    // Loads a configuration of `count` lines through Load configuration.
    void LoadLines(const QString& folder, int count) {
        // Writes the lines "K0=0", "K1=1" and so on to a file in `folder`, then has the window
        // load it as a user would. `folder` must exist and be writable.
        QByteArray bytes;
        for (int k = 0; k < count; ++k)
            bytes += "K" + QByteArray::number(k) + "=" + QByteArray::number(k) + "\r\n";
        const QString path = folder + "/rows" + QString::number(count) + ".cfg";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered, so the window finds the whole file when it
        // opens it.
        file.close();
        // Set before the menu entry is clicked, as the dialog takes its answer during the click.
        io_->AnswerFile(path);
        // Despite its object name this entry loads: it takes the path answered above, and the grid
        // then holds the file's lines.
        ClickMenuItem(form_->Edit1, "Saveconfiguration1");
        QCOMPARE(grid_->Rows().Count(), count);
    }

    // Whatever row was current and however far the grid was scrolled, a
    // load shows the loaded rows from the File row on, with the File row
    // current.
    void loadingShowsTheFirstRow_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("14, then 12") << 14 << 12;
        // Thirteen rows fit below the title row, so 13 rows need no scrolling at all; the offset
        // left over from the 14 must not stay.
        QTest::newRow("14, then 13: all fit") << 14 << 13;
        QTest::newRow("20, then 14") << 20 << 14;
        QTest::newRow("30, then 20") << 30 << 20;
        // With the same number of rows before and after, the way back to the top cannot depend on
        // the count having changed.
        QTest::newRow("30, then 30") << 30 << 30;
    }

    void loadingShowsTheFirstRow() {
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        LoadLines(dir.path(), before);
        ClickValue(1);
        QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid_->Row(), before);
        // With the last row at the bottom and thirteen in sight, the first one shown is the count
        // less 12: row 2 of 14, row 8 of 20, row 18 of 30. This also proves that the grid was
        // scrolled before the second load.
        QCOMPARE(FirstShownRow(), before - 12);
        LoadLines(dir.path(), after);
        QCOMPARE(FirstShownRow(), 1);
        QCOMPARE(grid_->Row(), 1);
        QVERIFY(grid_->contentsRect().contains(Editor()->geometry()));
        // A click on the File row's cell, where it shows, reaches it, and
        // the keyboard still reaches the last row.
        ClickValue(2);
        ClickValue(1);
        QCOMPARE(grid_->Row(), 1);
        QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid_->Row(), after);
        // The last row has to fit completely, not just in part, after the jump to the end.
        QVERIFY(grid_->CellRect(1, after).bottom() <= grid_->contentsRect().bottom());
        QVERIFY(grid_->contentsRect().contains(Editor()->geometry()));
    }

    // Touchpads and fine wheels send less than a notch (120) at a time: the
    // grid adds them up and moves one row per notch, starting afresh when
    // the direction turns.
    void wheelMovesOneRowPerNotch_data() {
        // Every row of the table starts with grid row 6 current. Turning the wheel up gives
        // positive numbers and moves towards row 1.
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("row");
        QTest::newRow("one notch up") << QList<int>{120} << 5;
        QTest::newRow("one notch down") << QList<int>{-120} << 7;
        QTest::newRow("two notches at once") << QList<int>{240} << 4;
        QTest::newRow("three thirds of a notch") << QList<int>{40, 40, 40} << 5;
        QTest::newRow("two thirds of a notch") << QList<int>{40, 40} << 6;
        // The steps add up to -240, two notches, so the current row goes from 6 to 8.
        QTest::newRow("eight quarters down")
            << QList<int>{-30, -30, -30, -30, -30, -30, -30, -30} << 8;
        // The first 80 is dropped when the direction turns, and -80 twice makes -160: one notch,
        // with 40 left over. If the 80 were kept, the sum would be only -80 and the row would stay
        // 6.
        QTest::newRow("a turn drops what was added up") << QList<int>{80, -80, -80} << 7;
        // Ten notches at once from row 6 stop at the first row, and the same the other way at the
        // last; the title row is never reached.
        QTest::newRow("past the first row") << QList<int>{1200} << 1;
        QTest::newRow("past the last row") << QList<int>{-1200} << 12;
    }

    void wheelMovesOneRowPerNotch() {
        QFETCH(QList<int>, deltas);
        QFETCH(int, row);
        ClickValue(6);
        // Over the edited cell, whose editor passes the wheel on to the grid.
        const QPoint at = grid_->CellRect(1, 6).center();
        for (const int delta : deltas) {
            // Each event carries a pixel delta and an angle delta, as those of touchpads do. The
            // expected rows are worked out from the angle delta, the fourth argument.
            QWheelEvent wheel(at, grid_->mapToGlobal(at), QPoint(0, delta / 4), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid_, &wheel);
        }
        QCOMPARE(grid_->Row(), row);
        // Sideways scrolling moves nothing.
        QWheelEvent sideways(at, grid_->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        // After "two thirds of a notch" the grid still holds 80 when this event comes. The row
        // must stay put even then, so a sideways delta is not counted as an upward or downward
        // one.
        QApplication::sendEvent(grid_, &sideways);
        QCOMPARE(grid_->Row(), row);
    }

    void setupOfAShortGrid_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("two lines") << QStringList{"a=1", "b"} << "List index out of bounds (2)."
                                   << QStringList{"File=1", "TextBlockOffset=b"};
        // The first key can be written into an empty grid, which creates the line "File="; the
        // failure comes one step later, at index 1.
        QTest::newRow("no lines") << QStringList{} << "List index out of bounds (1)."
                                  << QStringList{"File="};
    }

    void setupOfAShortGrid() {
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        std::vector<std::string> rows;
        for (const QString& line : lines)
            rows.push_back(line.toStdString());
        grid_->AssignLines(rows);
        QVERIFY_THROWS_EXCEPTION(EListError, form_->SetupValueRows());
        // The second run starts from the rows the failed first one left behind and ends at the
        // same index. Guarded() catches the error and shows its message in a box, while the direct
        // call above let it through to the test; hence a single box.
        form_->Guarded([this] { form_->SetupValueRows(); });
        QCOMPARE(io_->Boxes.size(), size_t(1));
        QCOMPARE(io_->Boxes[0].Text, message);
        QCOMPARE(io_->Boxes[0].Icon, TMessageIcon::Stop);
        std::vector<std::string> expected;
        for (const QString& line : after)
            expected.push_back(line.toStdString());
        QCOMPARE(grid_->Rows().Lines(), expected);
        // The settings went with the old rows and were not given back.
        QVERIFY(grid_->EditStyle(0) == TEditStyle::Simple);
        // The File row would normally show its button, but without its edit style it is a plain
        // row.
        QVERIFY(!grid_->EditButton()->isVisible());
        // The commands write by key and append what is missing.
        form_->AMotorolaExecute();
        // The short grid has no Motorola row, so the write adds one at the end: two rows become
        // three, and one becomes two.
        QCOMPARE(grid_->Rows().Lines().back(), std::string("Motorola=True"));
        QCOMPARE(grid_->Rows().Count(), int(expected.size()) + 1);
    }

    // New lines make their first row current and put its value into the editor at once, without a
    // click.
    void assignedLinesAreShown() {
        grid_->AssignLines({"File=x", "Other=y"});
        QCOMPARE(grid_->Row(), FileRow);
        QCOMPARE(Editor()->text(), QStringLiteral("x"));
        ClickValue(2);
        QCOMPARE(Editor()->text(), QStringLiteral("y"));
        grid_->AssignLines({});
        // Row 0 is the title row and stands for no current row. Without a value cell to lie over,
        // the editor has to be hidden.
        QCOMPARE(grid_->Row(), 0);
        QVERIFY(!Editor()->isVisible());
    }

    void typedTextIsUtf8() {
        // Rows hold bytes; what the user types arrives in them as UTF-8, on
        // Windows too, whatever its ANSI code page.
        TypeInto(FileRow, QStringLiteral("/tmp/x"));
        QCOMPARE(grid_->Rows().Line(0), std::string("File=/tmp/x"));
        const QString typed = QStringLiteral("/tmp/x\u00e9");
        // The press is built by hand with its text and no known key, so the character reaches the
        // editor as text whatever the keyboard layout. By now the caret is behind the "x", so the
        // character is added there.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                        QStringLiteral("\u00e9"));
        QApplication::sendEvent(Editor(), &press);
        // U+00E9 takes two bytes in UTF-8, C3 and A9. In an ANSI code page such as Windows-1252 it
        // would be the single byte E9, and the comparison would fail.
        QCOMPARE(grid_->Rows().Line(0), std::string("File=/tmp/x\xC3\xA9"));
        // Reading the value decodes the same bytes back into the one character that was typed.
        QCOMPARE(grid_->Value(QStringLiteral("File")), typed);
    }
};

// Builds a main() that creates the application and runs the private slots that return void and
// take no arguments. FirstShownRow() returns a number and LoadLines() takes arguments, so neither
// is run as a test although both stand among the slots.
QTEST_MAIN(TParamGridTest)
#include "ParamGridTest.moc"
