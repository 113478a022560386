// The main window as it opens: layout, actions, menus, tool bar, the frame's
// own commands, the message boxes and the default error report.
#include "core/Errors.h"
#include "tests/ui/MenuClicks.h"
#include "tests/ui/ScriptedInteraction.h"
#include "ui/Application.h"
#include "ui/FileDialog.h"
#include "ui/ImageList.h"
#include "ui/MainForm.h"
#include "ui/StatusBar.h"
#include "ui/ValueListEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <memory>

namespace {

// A caption as it reads, without the mark of its mnemonic.
QString Caption(const QAction* item) {
    // Each pass drops one mark and searches on from the character after the one that followed it,
    // so "E&xit" reads "Exit" and a doubled "&&" keeps one "&", as Qt shows it.
    QString text = item->text();
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0;
         at = text.indexOf(QLatin1Char('&'), at + 1))
        text.remove(at, 1);
    return text;
}

// Separators come out as "-" whatever their text, so an expected list pins the grouping of a menu
// as well as its items. The second argument decides how an item reads: Caption, the default, drops
// the mnemonic marks, while mnemonics() passes Text to keep them.
QStringList MenuItems(const QMenu* menu, QString (*text)(const QAction*) = Caption) {
    QStringList items;
    for (const QAction* item : menu->actions())
        items << (item->isSeparator() ? QStringLiteral("-") : text(item));
    return items;
}

// A plain function around QAction::text(), so that it can be passed where MenuItems takes a
// function pointer.
QString Text(const QAction* item) {
    return item->text();
}

// The window's commands, by their names.
const char* const kCommands[] = {"AListClear",  "AListSave",   "AExit",   "ASelectFile",
                                 "ARun",        "AAbout",      "AStop",   "AMotorola",
                                 "ALoadConfig", "ASaveConfig", "AAllRows"};

// Tells a drawn picture from a missing, blank or solid one. A null icon gives an image of size 0x0
// and fails the size check before its pixels are read, and so does an icon that can only offer a
// smaller picture.
bool HasOpaquePixels(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage();
    if (image.size() != QSize(size, size))
        return false;
    // A pixel counts once its alpha is above 128, so faint edges are left out. At size 16 there
    // are 256 pixels and 256 / 10 is 25, so between 26 and 255 of them must count; at size 32 it
    // is between 103 and 1023.
    int opaque = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            opaque += qAlpha(image.pixel(x, y)) > 128;
    // An image that fills its square neither hardly at all nor entirely.
    return opaque > size * size / 10 && opaque < size * size;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for each data row, so
// every row starts with a newly built, active window and a change made by one row cannot reach the
// next. The tests of the real dialogs and boxes drop form_ and build a window without the scripted
// interaction, because that one records boxes and dialogs instead of showing them.
class TMainWindowTest final : public QObject {
    Q_OBJECT

private:
    // form_ holds a plain pointer to this object, so it has to outlive the window. It is declared
    // first for that reason too: members are destroyed in reverse order.
    std::unique_ptr<TScriptedInteraction> io_;
    std::unique_ptr<TForm1> form_;

    // Looks a child up by type and object name. Most callers use the result without a check, so a
    // missing name is written to the log here, before the null pointer is followed. The type
    // matters as well as the name: a menu and the item that opens it may share one, as Export1
    // does.
    template <typename T>
    T* Find(const char* name) const {
        T* found = form_->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qWarning("no %s named %s", T::staticMetaObject.className(), name);
        return found;
    }

private slots:
    // Waits until the window is active, because QApplication::focusWidget() answers null while no
    // window of the program is, and several tests begin by comparing it. If the wait fails, Qt
    // Test skips the test function for this row.
    void init() {
        io_ = std::make_unique<TScriptedInteraction>();
        form_ = std::make_unique<TForm1>(io_.get());
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    // The window goes first, while the interaction it points to still exists.
    void cleanup() {
        form_.reset();
        io_.reset();
    }

    // The state that other tests take as their starting point: empty result box and panels, ARun
    // enabled and AStop not, Motorola unmarked, and the focus in the grid's cell editor.
    void startState() {
        QCOMPARE(form_->PtrList->toPlainText(), QString());
        QCOMPARE(form_->StatusBar->PanelCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(form_->StatusBar->PanelText(i), QString());
        // textsFit() measures its longest status texts against the same widths, 220 for panel 0
        // and 80 for panel 1, so a new width has to be changed in both places.
        QCOMPARE(form_->StatusBar->PanelRect(0).width(), 220);
        QCOMPARE(form_->StatusBar->PanelRect(1).width(), 80);
        QCOMPARE(form_->StatusBar->PanelRect(2).width(), 50);
        QCOMPARE(form_->ProgressBar->minimum(), 0);
        QCOMPARE(form_->ProgressBar->maximum(), 100);
        QCOMPARE(form_->ProgressBar->value(), 0);
        QVERIFY(form_->ARun->isEnabled());
        QVERIFY(!form_->AStop->isEnabled());
        // ToolButton4 and Runsearch1 stand for ARun, ToolButton8 and Stop1 for AStop; each pair
        // has to agree with its action from the start.
        QVERIFY(Find<QToolButton>("ToolButton4")->isEnabled());
        QVERIFY(!Find<QToolButton>("ToolButton8")->isEnabled());
        QVERIFY(Find<QAction>("Runsearch1")->isEnabled());
        QVERIFY(!Find<QAction>("Stop1")->isEnabled());
        QVERIFY(!form_->AMotorola->isChecked());
        QVERIFY(form_->windowTitle().startsWith(QLatin1String("Vorlix")));
        QVERIFY(form_->PtrList->isReadOnly());
        QCOMPARE(QApplication::focusWidget(), form_->ValList->Editor());
    }

    // Sets the two actions directly, the opposite way round from the start state, and expects
    // button and menu item to follow without any search being run.
    void enabledStateFollowsAction() {
        form_->AStop->setEnabled(true);
        form_->ARun->setEnabled(false);
        QVERIFY(Find<QToolButton>("ToolButton8")->isEnabled());
        QVERIFY(Find<QAction>("Stop1")->isEnabled());
        QVERIFY(!Find<QToolButton>("ToolButton4")->isEnabled());
        QVERIFY(!Find<QAction>("Runsearch1")->isEnabled());
        // A disabled action's handler does not run, whatever triggers it.
        int runs = 0;
        // Cuts the window's own handler off ARun and puts a counter in its place. The links from
        // the menu item and the button to the action stay, so a trigger that got through would be
        // counted instead of running the command.
        QObject::disconnect(form_->ARun, &QAction::triggered, form_.get(), nullptr);
        connect(form_->ARun, &QAction::triggered, this, [&runs] { ++runs; });
        Find<QAction>("Runsearch1")->trigger();
        QTest::mouseClick(Find<QToolButton>("ToolButton4"), Qt::LeftButton);
        QCOMPARE(runs, 0);
    }

    // Positions are relative to each control's parent. The numbers hang together: ProgressBar ends
    // at 312 + 17 = 329 and PtrList at 32 + 297 = 329, so their lower edges line up, and ToolBar1
    // and StatusBar share the width of 448.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("ToolBar1") << "ToolBar1" << QRect(0, 0, 448, 30);
        QTest::newRow("ValList") << "ValList" << QRect(8, 32, 305, 273);
        QTest::newRow("PtrList") << "PtrList" << QRect(320, 32, 121, 297);
        QTest::newRow("ProgressBar") << "ProgressBar" << QRect(8, 312, 305, 17);
        QTest::newRow("StatusBar") << "StatusBar" << QRect(0, 334, 448, 17);
        // Tool bar contents, relative to the tool bar.
        QTest::newRow("ToolButton2") << "ToolButton2" << QRect(0, 2, 9, 22);
        // Each entry starts where the one before it ends: 0 + 9 = 9, 9 + 23 = 32, 32 + 9 = 41. A
        // change to one width therefore moves every row after it.
        QTest::newRow("ToolButton1") << "ToolButton1" << QRect(9, 2, 23, 22);
        QTest::newRow("ToolButton3") << "ToolButton3" << QRect(32, 2, 9, 22);
        QTest::newRow("ToolButton4") << "ToolButton4" << QRect(41, 2, 23, 22);
        QTest::newRow("ToolButton8") << "ToolButton8" << QRect(64, 2, 23, 22);
        QTest::newRow("ToolButton5") << "ToolButton5" << QRect(87, 2, 9, 22);
        QTest::newRow("ToolButton6") << "ToolButton6" << QRect(96, 2, 23, 22);
        QTest::newRow("ToolButton7") << "ToolButton7" << QRect(119, 2, 23, 22);
        QTest::newRow("ToolButton9") << "ToolButton9" << QRect(142, 2, 10, 22);
        QTest::newRow("ToolButton10") << "ToolButton10" << QRect(152, 2, 23, 22);
    }

    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        const QWidget* control = form_->findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->geometry(), geometry);
        // True only if the parents are visible too, so a control with the right geometry inside a
        // hidden one fails.
        QVERIFY(control->isVisible());
    }

    void fixedCentredWindow() {
        const QWidget* client = form_->centralWidget();
        QCOMPARE(client->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight));
        // The client area begins right below the menu bar, so the bar's height comes on top of
        // ClientHeight and does not eat into it.
        QCOMPARE(client->y(), form_->menuBar()->height());
        // Equal minimum and maximum sizes are what fixes the window: Qt clamps each resize to
        // them, which the resize at the end of this test relies on.
        QCOMPARE(form_->minimumSize(), form_->maximumSize());
        QCOMPARE(form_->size(), form_->minimumSize());
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        const QPoint centre = form_->screen()->availableGeometry().center();
        // One pixel of tolerance, because QRect::center() rounds to whole pixels and the frame and
        // the screen may round differently.
        QVERIFY(qAbs(form_->frameGeometry().center().x() - centre.x()) <= 1);
        QVERIFY(qAbs(form_->frameGeometry().center().y() - centre.y()) <= 1);
        // Dragging bigger changes nothing.
        form_->resize(600, 500);
        QCOMPARE(form_->size(), form_->minimumSize());
    }

    // The frame, title bar and borders included, is centred on the screen
    // it is on; one too big keeps its title bar on the screen.
    void centredFramePosition_data() {
        // The expected position is the top left corner of the frame, not of the window inside it.
        // With margins of 1, 22, 1, 1 a window of 400 x 300 has a frame of 402 x 323; on 1000 x
        // 800 that leaves (1000 - 402) / 2 = 299 and (800 - 323) / 2 = 238, the half pixel
        // dropped.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");
        // Without margins frame and window are the same: (1000 - 400) / 2 = 300 and (800 - 300) /
        // 2 = 250.
        QTest::newRow("no frame") << QSize(400, 300) << QMargins() << QRect(0, 0, 1000, 800)
                                  << QPoint(300, 250);
        // The window itself lies 10 px below the middle: the frame is centred.
        QTest::newRow("title bar of 22 px") << QSize(400, 300) << QMargins(1, 22, 1, 1)
                                            << QRect(0, 0, 1000, 800) << QPoint(299, 238);
        // The screen's own origin has to be added. The frame is 408 x 334, so x is 1920 + (1280 -
        // 408) / 2 = 2356 and y is 24 + (1000 - 334) / 2 = 357.
        QTest::newRow("second screen below a panel")
            << QSize(400, 300) << QMargins(4, 30, 4, 4) << QRect(1920, 24, 1280, 1000)
            << QPoint(2356, 357);
        // Centring a frame of 902 x 723 here would give negative coordinates and push the title
        // bar off the screen; each is held at the screen's edge instead.
        QTest::newRow("bigger than the screen")
            << QSize(900, 700) << QMargins(1, 22, 1, 1) << QRect(0, 0, 800, 600) << QPoint(0, 0);
        // The two directions are limited separately: the frame is 902 wide on 800, so x stays at
        // the screen's left edge, 100, while y is still centred at (600 - 323) / 2 = 138.
        QTest::newRow("wider only") << QSize(900, 300) << QMargins(1, 22, 1, 1)
                                    << QRect(100, 0, 800, 600) << QPoint(100, 138);
    }

    void centredFramePosition() {
        QFETCH(QSize, size);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        QCOMPARE(CentredFramePosition(size, frame, available), position);
    }

    // The window manager adds the frame after the window is shown: the
    // window is centred again when the frame's margins become known, and
    // then never again, so that the user's moves are kept.
    void frameCentringWaitsForTheFrame() {
        // Plays the calls through by hand, without a window. Update answers the position to move
        // to, or nullopt when the window is to stay where it is, and each object remembers what it
        // has already answered, so the order of the calls below is the test.
        const QSize size(452, 371);
        const QRect screen(0, 0, 1024, 768);
        const QMargins none, titled(1, 22, 1, 1);
        TFrameCentring centring;
        // The first call answers even with empty margins, so a window that gets no frame at all is
        // still centred.
        QCOMPARE(centring.Update(size, none, screen), CentredFramePosition(size, none, screen));
        // Moves while the frame is still unknown are not the window manager's
        // frame: nothing to do.
        QCOMPARE(centring.Update(size, none, screen), std::nullopt);
        // The margins have become known, which gives the one correction: the frame is now 454 x
        // 394, so the position moves from (286, 198) to (285, 187).
        QCOMPARE(centring.Update(size, titled, screen), CentredFramePosition(size, titled, screen));
        QCOMPARE(centring.Update(size, titled, screen), std::nullopt);
        // Margins that change later, or vanish as in the next line, no longer count. Reacting to
        // them would pull back a window the user has moved.
        QCOMPARE(centring.Update(size, QMargins(2, 30, 2, 2), screen), std::nullopt);
        QCOMPARE(centring.Update(size, none, screen), std::nullopt);

        // A frame known when the window is first shown is centred at once.
        TFrameCentring known;
        QCOMPARE(known.Update(size, titled, screen), CentredFramePosition(size, titled, screen));
        // A first answer given with a known frame is also the last one; there is no second step to
        // wait for.
        QCOMPARE(known.Update(size, titled, screen), std::nullopt);
    }

    // The window centres itself when it is shown, with the frame it has then,
    // and a move by the user afterwards stays.
    void shownWindowIsCentredAndStaysWhereMoved() {
        // Declared before the window, so it is destroyed after it. A window of its own is needed
        // because the one from init() has already been shown, and with it centred.
        TScriptedInteraction io;
        TForm1 window(&io);
        // Starts from the corner, so that being in the middle afterwards can only come from the
        // window's own centring when it is shown.
        window.move(0, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint centre = window.screen()->availableGeometry().center();
        QVERIFY(qAbs(window.frameGeometry().center().x() - centre.x()) <= 1);
        QVERIFY(qAbs(window.frameGeometry().center().y() - centre.y()) <= 1);
        window.move(40, 30);
        // First waits for the move to arrive, then gives pending events another 50 ms. A centring
        // that came late would move the window within that time and fail the second comparison.
        QTRY_COMPARE(window.pos(), QPoint(40, 30));
        QTest::qWait(50);
        QCOMPARE(window.pos(), QPoint(40, 30));
    }

    // An image of -1 stands for an action without a picture, for which the pixel checks are
    // skipped. An empty hint means that the action sets no tool tip of its own. The caption is
    // given without its mnemonic mark, since the test reads it through Caption.
    void actions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("image");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("AListClear") << "AListClear"
                                    << "Clear List"
                                    << "Clear pointers list" << 13 << true;
        QTest::newRow("AListSave") << "AListSave"
                                   << "Save List..."
                                   << "Save pointers list to file" << 4 << true;
        QTest::newRow("AExit") << "AExit"
                               << "Exit"
                               << "Exit" << -1 << true;
        QTest::newRow("ASelectFile") << "ASelectFile"
                                     << "Select file..."
                                     << "Select file" << 0 << true;
        QTest::newRow("ARun") << "ARun"
                              << "Run search"
                              << "Start search" << 7 << true;
        QTest::newRow("AAbout") << "AAbout"
                                << "About"
                                << "About..." << 12 << true;
        QTest::newRow("AStop") << "AStop"
                               << "Stop"
                               << "Stop search" << 14 << false;
        QTest::newRow("AMotorola") << "AMotorola"
                                   << "Motorola"
                                   << "" << -1 << true;
        QTest::newRow("ALoadConfig") << "ALoadConfig"
                                     << "Load configuration..."
                                     << "" << -1 << true;
        QTest::newRow("ASaveConfig") << "ASaveConfig"
                                     << "Save configuration..."
                                     << "" << -1 << true;
        // Off until a search has run.
        QTest::newRow("AExportCsv") << "AExportCsv"
                                    << "CSV..."
                                    << "" << -1 << false;
        QTest::newRow("AExportJson") << "AExportJson"
                                     << "JSON..."
                                     << "" << -1 << false;
        QTest::newRow("AExportAtlas") << "AExportAtlas"
                                      << "Atlas script..."
                                      << "" << -1 << false;
        QTest::newRow("AExportDump") << "AExportDump"
                                     << "Dump..."
                                     << "" << -1 << false;
    }

    void actions() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // For an empty hint the test expects iconText(), which Qt derives from the caption without
        // the mark and the dots: "Load configuration..." gives "Load configuration".
        QFETCH(QString, hint);
        QFETCH(int, image);
        QFETCH(bool, enabled);
        const QAction* action = form_->findChild<QAction*>(name);
        QVERIFY2(action, qPrintable(name));
        QCOMPARE(Caption(action), caption);
        // Without a hint of its own Qt answers the caption; such an action
        // has no tool button to show it on.
        QCOMPARE(action->toolTip(), hint.isEmpty() ? action->iconText() : hint);
        // Compares the drawn pixels, since two QIcon objects cannot be compared by content.
        QCOMPARE(action->icon().pixmap(16, 16).toImage(),
                 ImageListIcon(image).pixmap(16, 16).toImage());
        QCOMPARE(action->isEnabled(), enabled);
        QVERIFY(!action->isChecked());
        if (image >= 0) {
            // The comparison above would also pass if action and list were both blank, so the
            // list's picture is checked for itself, at the tool bar's size and at twice that.
            QVERIFY(HasOpaquePixels(ImageListIcon(image), 16));
            QVERIFY(HasOpaquePixels(ImageListIcon(image), 32));
        }
    }

    // Checks the pictures themselves, apart from the actions that use them: the program's icon,
    // then the image list.
    void images() {
        QVERIFY(HasOpaquePixels(ProgramIcon(), 32));
        QVERIFY(HasOpaquePixels(ProgramIcon(), 16));
        QVERIFY(!form_->windowIcon().isNull());
        // The console is purple: its most common colour is more red and blue than green.
        const QImage image = ProgramIcon().pixmap(32, 32).toImage();
        // A pixel counts as purple when it is nearly opaque and both red and blue exceed green by
        // more than 30. 32 * 32 / 5 is 204, so at least 205 of the 1024 pixels have to count.
        int purple = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                purple += c.alpha() > 200 && c.red() > c.green() + 30 && c.blue() > c.green() + 30;
            }
        QVERIFY2(purple > 32 * 32 / 5, qPrintable(QString::number(purple)));
        // No two commands share an image.
        const int shown[] = {ImageOpenFolder, ImageFloppy, ImageRun,
                             ImageQuestion,   ImageClear,  ImageStop};
        // The condition a < b takes each pair once and leaves out an image compared with itself,
        // which makes 15 pairs from six images. Two constants with the same number would be passed
        // over, so they have to differ.
        for (const int a : shown)
            for (const int b : shown)
                if (a < b)
                    QVERIFY(ImageListIcon(a).pixmap(16, 16).toImage() !=
                            ImageListIcon(b).pixmap(16, 16).toImage());
        // The numbering has gaps: 0 and 4 hold pictures, 1 holds none and must answer a null icon
        // instead of a neighbour's picture.
        QVERIFY(ImageListIcon(1).isNull());
    }

    // The third column holds the object names in the order of the second, separators included,
    // since those are named as well. An item added to a menu needs an entry in both lists, and one
    // in mnemonics_data().
    void menus_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("File1") << "File1" << QStringList{"Select file...", "Export", "-", "Exit"}
                               << QStringList{"Select1", "Export1", "N1", "Exit1"};
        // The submenu and the item in File1 that opens it are both named Export1; the search for a
        // QMenu finds the submenu.
        QTest::newRow("Export1") << "Export1"
                                 << QStringList{"CSV...", "JSON...", "Atlas script...", "Dump..."}
                                 << QStringList{"ExportCsv1", "ExportJson1", "ExportAtlas1",
                                                "ExportDump1"};
        // The names mislead here: Saveconfiguration1 is the item that loads and Saveconfiguration2
        // the one that saves, as itemsRunTheirAction() confirms.
        QTest::newRow("Edit1") << "Edit1"
                               << QStringList{"Load configuration...", "Save configuration...", "-",
                                              "All rows"}
                               << QStringList{"Saveconfiguration1", "Saveconfiguration2", "N4",
                                              "AllRows1"};
        QTest::newRow("Search1") << "Search1"
                                 << QStringList{"Run search",   "Stop",        "-",
                                                "Save List...", "Clear List",  "-",
                                                "Motorola",     "-",           "Guess encoding...",
                                                "Find text...", "Show hits..."}
                                 << QStringList{"Runsearch1", "Stop1",       "N2",
                                                "AListSave1", "AListClear1", "N3",
                                                "Motorola1",  "N6",          "AGuessEncoding",
                                                "AFindText",  "AShowHits"};
        QTest::newRow("Help1") << "Help1" << QStringList{"About"} << QStringList{"About1"};
        QTest::newRow("ValueMenu")
            << "ValueMenu" << QStringList{"Select file...", "Motorola", "-", "All rows"}
            << QStringList{"Selectfile1", "AMotorola1", "N5", "AllRows2"};
        // This menu says "Save List" without the dots that Search1 has, although both items run
        // AListSave. The item's text is its own and is not copied from the action.
        QTest::newRow("ListMenu") << "ListMenu" << QStringList{"Save List", "Clear List"}
                                  << QStringList{"Savetofile1", "Clear1"};
    }

    void menus() {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        QFETCH(QStringList, names);
        const QMenu* found = form_->findChild<QMenu*>(menu);
        QVERIFY2(found, qPrintable(menu));
        QCOMPARE(MenuItems(found), items);
        QStringList actual;
        for (const QAction* item : found->actions()) {
            actual << item->objectName();
            // No item has a shortcut or a status text. The keyboard reaches the menus through the
            // mnemonics, which the captions carry themselves.
            QCOMPARE(item->shortcut(), QKeySequence());
            QCOMPARE(item->statusTip(), QString());
        }
        QCOMPARE(actual, names);
        // The hints of the actions show on the tool buttons; in a menu they stay hidden.
        QVERIFY(!found->toolTipsVisible());
    }

    void menuBarOrder() {
        QStringList titles;
        for (const QAction* top : form_->menuBar()->actions())
            titles << Caption(top);
        QCOMPARE(titles, (QStringList{"File", "Edit", "Search", "Help"}));
        // An item shows a picture only if its action has one: ALoadConfig has none, ASelectFile
        // has image 0.
        QCOMPARE(Find<QAction>("Saveconfiguration1")->icon().isNull(), true);
        QVERIFY(!Find<QAction>("Select1")->icon().isNull());
    }

    // Every menu and item carries its mnemonic; the tests above read the
    // captions without the marks.
    void mnemonics_data() {
        // Within a menu each letter is used once, which is why Stop is marked at its "t" and Exit
        // at its "x". When two items share a letter, Qt just moves the highlight between them and
        // runs neither.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File1") << "File1"
                               << QStringList{"&Select file...", "&Export", "-", "E&xit"};
        QTest::newRow("Export1") << "Export1"
                                 << QStringList{"&CSV...", "&JSON...", "&Atlas script...",
                                                "&Dump..."};
        QTest::newRow("Edit1") << "Edit1"
                               << QStringList{"&Load configuration...", "&Save configuration...",
                                              "-", "&All rows"};
        // The letters are R, T, L, C, M, G, F and H. ShowHits in the Hits window's test picks its
        // item with H, so a new mark here has to be followed there.
        QTest::newRow("Search1") << "Search1"
                                 << QStringList{"&Run search",
                                                "S&top",
                                                "-",
                                                "Save &List...",
                                                "&Clear List",
                                                "-",
                                                "&Motorola",
                                                "-",
                                                "&Guess encoding...",
                                                "&Find text...",
                                                "Show &hits..."};
        QTest::newRow("Help1") << "Help1" << QStringList{"&About"};
    }

    void mnemonics() {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        // Text in place of the default Caption, so that the marks stay in the strings compared.
        QCOMPARE(MenuItems(Find<QMenu>(qPrintable(menu)), Text), items);
        QStringList titles;
        for (const QAction* top : form_->menuBar()->actions())
            titles << top->text();
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Search", "&Help"}));
    }

    // Alt and a menu's letter open that menu, from a cell being edited and
    // from the result box; the cell keeps what was typed into it, and Esc
    // gives it the focus back.
    void altLetterOpensItsMenu_data() {
        // Each menu gives two rows, one starting in the cell editor and one in the result box, so
        // four menus make eight rows.
        QTest::addColumn<int>("letter");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("fromCell");
        const struct {
            Qt::Key Letter;
            const char* Menu;
        } menus[] = {{Qt::Key_F, "File1"},
                     {Qt::Key_E, "Edit1"},
                     {Qt::Key_S, "Search1"},
                     {Qt::Key_H, "Help1"}};
        for (const auto& each : menus) {
            QTest::addRow("%s from a cell", each.Menu) << int(each.Letter) << each.Menu << true;
            QTest::addRow("%s from the result box", each.Menu)
                << int(each.Letter) << each.Menu << false;
        }
    }

    void altLetterOpensItsMenu() {
        QFETCH(int, letter);
        QFETCH(QString, menu);
        QFETCH(bool, fromCell);
        QWidget* editor = form_->ValList->Editor();
        // End drops any selection and puts the cursor last, so the "x" is added to the cell's text
        // and does not replace it. Without that the check for the last letter could not tell
        // whether the old text survived.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral("x"));
        const QString typed = form_->ValList->Value(QStringLiteral("File"));
        QVERIFY(typed.endsWith(QLatin1Char('x')));
        QWidget* from = editor;
        if (!fromCell) {
            // The click goes to the viewport, because that is the child of a QPlainTextEdit that
            // receives the mouse; the focus then belongs to PtrList itself.
            QTest::mouseClick(form_->PtrList->viewport(), Qt::LeftButton);
            from = form_->PtrList;
        }
        QCOMPARE(QApplication::focusWidget(), from);
        auto* opened = Find<QMenu>(qPrintable(menu));
        QTest::keyClick(from, Qt::Key(letter), Qt::AltModifier);
        QTRY_VERIFY(opened->isVisible());
        // The focus stays in the cell until a key leaves the menu.
        QCOMPARE(QApplication::focusWidget(), from);
        // Opened from the keyboard, a menu highlights an item at once, so that Enter and the arrow
        // keys have something to work on.
        QVERIFY(opened->activeAction());
        // The search takes in submenus such as Export1, so neither a second top menu nor a submenu
        // may have opened along with this one.
        for (QMenu* other : form_->menuBar()->findChildren<QMenu*>())
            QVERIFY2(other == opened || !other->isVisible(), qPrintable(other->objectName()));
        QTest::keyClick(opened, Qt::Key_Escape);
        QTRY_VERIFY(!opened->isVisible());
        // Closing the menu with Esc can leave the focus on the menu bar. A second Esc then hands
        // it back to the widget that had it before.
        if (QApplication::focusWidget() == form_->MainMenu1)
            QTest::keyClick(form_->MainMenu1, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), from);
        // Holds for both starting points: the trip through the menu must neither change nor reset
        // the typed text.
        QCOMPARE(form_->ValList->Value(QStringLiteral("File")), typed);
    }

    void contextMenus_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("menu");
        QTest::newRow("grid") << "ValList"
                              << "ValueMenu";
        QTest::newRow("result box") << "PtrList"
                                    << "ListMenu";
    }

    void contextMenus() {
        QFETCH(QString, control);
        QFETCH(QString, menu);
        QWidget* widget = form_->findChild<QWidget*>(control);
        // A scroll area receives its context menu events on the viewport, so for the result box
        // the event has to go there. The grid takes it itself.
        if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
            widget = box->viewport();
        QMenu* popup = form_->findChild<QMenu*>(menu);
        const QPoint at(40, 40);
        // Built and sent by hand, because a simulated click sends a press and a release but no
        // context menu event. It carries the point in both the widget's and the screen's
        // coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
        QTRY_VERIFY(popup->isVisible());
        popup->hide();
    }

    void toolTips_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("ToolButton1") << "ToolButton1"
                                     << "Select file";
        QTest::newRow("ToolButton4") << "ToolButton4"
                                     << "Start search";
        QTest::newRow("ToolButton8") << "ToolButton8"
                                     << "Stop search";
        QTest::newRow("ToolButton6") << "ToolButton6"
                                     << "Save pointers list to file";
        QTest::newRow("ToolButton7") << "ToolButton7"
                                     << "Clear pointers list";
        QTest::newRow("ToolButton10") << "ToolButton10"
                                      << "About...";
    }

    void toolTips() {
        QFETCH(QString, button);
        QFETCH(QString, tip);
        QToolButton* tool = form_->findChild<QToolButton*>(button);
        QVERIFY(tool);
        // The button shows its picture alone, so the tool tip is the one place where its purpose
        // can be read.
        QVERIFY(tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
        const QPoint at = tool->rect().center();
        QTest::mouseMove(tool, at);
        // Sending the help event directly replaces the wait for the mouse to rest on the button.
        QHelpEvent event(QEvent::ToolTip, at, tool->mapToGlobal(at));
        QApplication::sendEvent(tool, &event);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tip);
        // The tip belongs to the application and not to the window, so it is taken down here and
        // not left standing for the next row.
        QToolTip::hideText();
    }

    // Both items stand for the one action AMotorola. Marking through one menu and unmarking
    // through the other shows that a click changes the action and that the action updates both
    // items, whichever was clicked.
    void motorolaMarkInBothMenus() {
        QAction* inSearch = Find<QAction>("Motorola1");
        QAction* inGrid = Find<QAction>("AMotorola1");
        ClickMenuItem(form_->Search1, inSearch);
        QVERIFY(form_->AMotorola->isChecked());
        QVERIFY(inSearch->isChecked());
        QVERIFY(inGrid->isChecked());
        ClickMenuItem(form_->ValueMenu, inGrid);
        QVERIFY(!form_->AMotorola->isChecked());
        QVERIFY(!inSearch->isChecked());
        QVERIFY(!inGrid->isChecked());
        // An unmarked item carries no check box at all.
        QVERIFY(!inSearch->isCheckable());
    }

    // The object names do not always tell what an item does, so each row ties an item to the
    // action it has to trigger. Save List is there twice, once for each menu that offers it.
    void itemsRunTheirAction_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("action");
        QTest::newRow("Save List") << "ListMenu"
                                   << "Savetofile1"
                                   << "AListSave";
        QTest::newRow("Save List...") << "Search1"
                                      << "AListSave1"
                                      << "AListSave";
        QTest::newRow("Clear1") << "ListMenu"
                                << "Clear1"
                                << "AListClear";
        QTest::newRow("Load configuration") << "Edit1"
                                            << "Saveconfiguration1"
                                            << "ALoadConfig";
        QTest::newRow("Save configuration") << "Edit1"
                                            << "Saveconfiguration2"
                                            << "ASaveConfig";
        QTest::newRow("Select1") << "File1"
                                 << "Select1"
                                 << "ASelectFile";
    }

    // Clicks an item in its opened menu and records which action fires, without letting the
    // command itself run.
    void itemsRunTheirAction() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, action);
        QString ran;
        // Each listed command loses the window's handler and gets a recorder instead. Names are
        // appended, so a second action, or the same one fired twice, would give
        // "AListSaveAListSave" and fail. An action that is not in kCommands keeps its real
        // handler, so a new row here needs its action in that list.
        for (const char* name : kCommands) {
            QAction* each = Find<QAction>(name);
            QObject::disconnect(each, &QAction::triggered, form_.get(), nullptr);
            connect(each, &QAction::triggered, this, [&ran, each] { ran += each->objectName(); });
        }
        ClickMenuItem(form_->findChild<QMenu*>(menu), form_->findChild<QAction*>(item));
        QCOMPARE(ran, action);
    }

    void about() {
        QTest::mouseClick(Find<QToolButton>("ToolButton10"), Qt::LeftButton);
        // A failed QCOMPARE leaves the function, so Boxes[0] below is read only when there is a
        // box. The same order is kept in the other tests that look into Boxes.
        QCOMPARE(io_->Boxes.size(), size_t(1));
        const TScriptedInteraction::TBox& box = io_->Boxes[0];
        QCOMPARE(box.Owner, form_.get());
        QCOMPARE(box.Caption, QStringLiteral("About..."));
        QCOMPARE(box.Icon, TMessageIcon::Question);
        // The text is a title line and one more line. The title has to begin with the program's
        // name; of the second line it is only asked that it says something.
        const QStringList lines = box.Text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QLatin1String("Vorlix")));
        QVERIFY(!lines[1].isEmpty());
    }

    void showWarning() {
        form_->ShowWarning(QStringLiteral("File not exists!"), QStringLiteral("ERROR"));
        QCOMPARE(io_->Boxes.size(), size_t(1));
        QCOMPARE(io_->Boxes[0].Owner, form_.get());
        QCOMPARE(io_->Boxes[0].Text, QStringLiteral("File not exists!"));
        QCOMPARE(io_->Boxes[0].Caption, QStringLiteral("ERROR"));
        QCOMPARE(io_->Boxes[0].Icon, TMessageIcon::Warning);
    }

    void exitAndCloseBox_data() {
        QTest::addColumn<bool>("byExit");
        QTest::newRow("Exit") << true;
        QTest::newRow("close box") << false;
    }

    void exitAndCloseBox() {
        QFETCH(bool, byExit);
        // Both ways of leaving go through the same steps: Exit by a click in the File menu, the
        // close box by close(), which sends the same close event as the box would.
        const auto ask = [&] {
            if (byExit)
                ClickMenuItem(form_->File1, Find<QAction>("Exit1"));
            else
                form_->close();
        };
        // A close asked for during a run waits for the run.
        form_->Running = true;
        // With Running set by hand, no search is needed: the close is refused, the window stays,
        // and CloseRequested keeps the wish.
        ask();
        QVERIFY(form_->isVisible());
        QVERIFY(form_->CloseRequested);
        form_->Running = false;
        ask();
        QVERIFY(!form_->isVisible());
        // Neither the refused close nor the accepted one may put a question to the user.
        QVERIFY(io_->Boxes.empty());
    }

    // The window has two tab stops, the cell editor and the result box, so Tab goes round in two
    // steps. Tool buttons are not among them, and Tab has to leave the result box although that is
    // a text control.
    void tabOrder() {
        QWidget* editor = form_->ValList->Editor();
        QCOMPARE(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form_->PtrList);
        QTest::keyClick(form_->PtrList, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), form_->PtrList);
    }

    // Measures with the fonts in use, so a font that is wider on some platform shows up here as a
    // text that would be cut off. The added 4, 6 and 8 pixels leave room for margins.
    void textsFit() {
        const QFontMetrics grid(form_->ValList->font());
        for (int i = 0; i < form_->ValList->Rows().Count(); ++i)
            QVERIFY2(grid.horizontalAdvance(form_->ValList->Key(i)) + 4 <=
                         form_->ValList->ColWidth(0),
                     qPrintable(form_->ValList->Key(i)));
        QVERIFY(grid.height() <= TValueListEditor::RowHeight);
        // A result line of eight digits fits on one line of the result box.
        QVERIFY(form_->PtrList->font().fixedPitch());
        const QFontMetrics box(form_->PtrList->font());
        QVERIFY(box.horizontalAdvance(QStringLiteral("0021F274")) + 8 <
                form_->PtrList->viewport()->width());
        // The sizes are pinned because the fixed geometry in layout_data() leaves no room for
        // larger text.
        QVERIFY(form_->PtrList->font().pointSize() == 10);
        QVERIFY(form_->font().pointSize() == 8);
        const QFontMetrics status(form_->StatusBar->font());
        // 80 and 220 are the widths of panels 1 and 0 that startState() checks.
        QVERIFY(status.horizontalAdvance(QStringLiteral("Searching...")) + 6 <= 80);
        QVERIFY(status.horizontalAdvance(QStringLiteral("[100%] 00000DB0/00000DB0 - 9999 ptrs")) +
                    6 <=
                220);
    }

    // The report ends in exactly one full stop: it is added to "Read beyond end of file" and not
    // doubled where the message already has one. A closing bracket does not count as an end, so
    // "(5)" becomes "(5).".
    void errorReport_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full stop added") << "Read beyond end of file"
                                         << "Read beyond end of file.";
        QTest::newRow("full stop kept") << "Cannot open file \"x\". No such file or directory."
                                        << "Cannot open file \"x\". No such file or directory.";
        QTest::newRow("list index") << "List index out of bounds (5)"
                                    << "List index out of bounds (5).";
    }

    void errorReport() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The error leaves a handler that a tool button started.
        io_->OnFileDialog = [&message](TFileDialog&) {
            // Thrown from inside the scripted dialog, the error passes through the handler the
            // button started. Qt does not carry exceptions through its event handling, so the
            // window has to catch it before it gets there.
            throw ELoadError(message.toLocal8Bit().toStdString());
        };
        QTest::mouseClick(Find<QToolButton>("ToolButton1"), Qt::LeftButton);
        QCOMPARE(io_->Boxes.size(), size_t(1));
        QCOMPARE(io_->Boxes[0].Owner, form_.get());
        QCOMPARE(io_->Boxes[0].Text, shown);
        // An error report carries the program's title, unlike the warnings, whose caption is
        // "ERROR".
        QCOMPARE(io_->Boxes[0].Caption, ApplicationTitle());
        QCOMPARE(io_->Boxes[0].Icon, TMessageIcon::Stop);
        // The window keeps running and the command can run again.
        io_->OnFileDialog = nullptr;
        // Dialogs also counts the one that threw, so two means that the command got as far as its
        // dialog again. Boxes stays at one, since nothing failed this time.
        QTest::mouseClick(Find<QToolButton>("ToolButton1"), Qt::LeftButton);
        QCOMPARE(io_->Dialogs.size(), size_t(2));
        QCOMPARE(io_->Boxes.size(), size_t(1));
    }

    // The folder is cut off first, at the last separator of either kind, then everything from the
    // first dot, and then all letters but the first are lowered. "C:\Tools\VORLIX.EXE" goes to
    // "VORLIX.EXE", "VORLIX" and "Vorlix". The first letter is kept as it is, not raised: "vORLIX"
    // gives "vorlix".
    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/vorlix"
                               << "vorlix";
        QTest::newRow("windows") << "C:\\Tools\\VORLIX.EXE"
                                 << "Vorlix";
        QTest::newRow("first dot") << "vorlix.tar.gz"
                                   << "vorlix";
        // Shows why the folder has to go before the dot is looked for: cut at its first dot, this
        // path would end at "/opt/my".
        QTest::newRow("dot in folder") << "/opt/my.tools/PtrFind"
                                       << "Ptrfind";
        QTest::newRow("mixed separators") << "D:/a\\b/vORLIX"
                                          << "vorlix";
        // An empty path has no first letter to keep and must come back empty.
        QTest::newRow("empty") << ""
                               << "";
    }

    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TitleOfExecutable(path), title);
    }

    // The command column picks the way the box is brought up in the test's chain of ifs, where any
    // unknown word ends in the last branch, the error report. Icons are stored as int. What
    // errorReport() sees as TMessageIcon::Stop is Critical here.
    void realMessageBoxes_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("About") << "about" << int(QMessageBox::Question) << "About..."
                               << AboutText();
        QTest::newRow("warning") << "warning" << int(QMessageBox::Warning) << "ERROR"
                                 << "File not exists!";
        QTest::newRow("no icon") << "plain" << int(QMessageBox::NoIcon) << "ERROR"
                                 << "Error saving file!";
        QTest::newRow("error report")
            << "error" << int(QMessageBox::Critical) << ApplicationTitle() << "Out of memory.";
    }

    void realFileDialogs_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("open");
        // Each filter is a label, which may show a pattern of its own, followed by the pattern Qt
        // uses, in the last pair of brackets. "All files (*.*) (*)" therefore matches names
        // without a dot too. The test cuts at the last " (" to get the label expected as selected:
        // "Text files (*.txt)" for the first pair of SDlg.
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("initial");
        QTest::newRow("ODlg") << "ODlg" << true << QStringList{"All files (*.*) (*)"} << "";
        QTest::newRow("SDlg") << "SDlg" << false
                              << QStringList{"Text files (*.txt) (*.txt)", "All files (*.*) (*)"}
                              << "PtrList.txt";
        QTest::newRow("LoadConfigDialog")
            << "LoadConfigDialog" << true << QStringList{"Config (*.cfg) (*.cfg)"} << "";
        QTest::newRow("SaveConfigDialog")
            << "SaveConfigDialog" << false << QStringList{"Config (*.cfg) (*.cfg)"} << "";
    }

    // The real dialogs: their settings, and the path last chosen offered again.
    void realFileDialogs() {
        QFETCH(QString, dialog);
        QFETCH(bool, open);
        QFETCH(QStringList, filters);
        QFETCH(QString, initial);
        // The scripted window goes first, so that it cannot compete with the new one for
        // activation. A TForm1 made without an interaction brings up the real dialogs.
        form_.reset();
        TForm1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TFileDialog* files = window.findChild<TFileDialog*>(dialog);
        QVERIFY(files);
        QCOMPARE(files->FileName(), initial);
        QTemporaryDir dir;
        // No such file is created. The dialogs have to accept the name all the same, those for
        // opening included.
        const QString chosen = dir.filePath(QStringLiteral("chosen.name"));

        // What the dialog showed, looked at once it is closed again.
        struct TSeen {
            // Stays false if the timer found no file dialog, which tells a dialog that was not
            // there from one with wrong settings. The values are copied because the dialog is gone
            // by the time they are compared.
            bool Shown = false;
            QFileDialog::AcceptMode Mode = QFileDialog::AcceptOpen;
            QFileDialog::FileMode Files = QFileDialog::ExistingFile;
            QStringList Filters;
            QString Selected;
            QString Offered;
            bool NoOverwriteQuestion = false;
        };
        // Has to be called before Execute(), which does not return until the dialog is closed. The
        // timer fires in the dialog's own event loop, reads its settings and closes it. The
        // callback writes to the caller's TSeen by reference, so that object has to live until
        // Execute() is back.
        const auto answer = [&window, &chosen](TSeen& seen, bool accept) {
            QTimer::singleShot(0, &window, [&seen, &chosen, accept] {
                auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                seen = {true,
                        box->acceptMode(),
                        box->fileMode(),
                        box->nameFilters(),
                        box->selectedNameFilter(),
                        box->selectedFiles().value(0),
                        box->testOption(QFileDialog::DontConfirmOverwrite)};
                if (accept) {
                    box->selectFile(chosen);
                    // QFileDialog makes accept() protected while QDialog has it public, hence the
                    // cast. The call is virtual, so the file dialog's own version still runs.
                    static_cast<QDialog*>(box)->accept();
                } else {
                    static_cast<QDialog*>(box)->reject();
                }
            });
        };
        TSeen first;
        answer(first, true);
        QVERIFY(files->Execute());
        QVERIFY(first.Shown);
        // Kept with the system's separators, offered again as Qt writes it.
        QCOMPARE(files->FileName(), QDir::toNativeSeparators(chosen));
        QCOMPARE(first.Mode, open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // AnyFile for opening as well as saving: Qt itself does not insist that the file exists.
        QCOMPARE(first.Files, QFileDialog::AnyFile);
        QCOMPARE(first.Filters, filters);
        // The first pair is selected and shown without its patterns repeated.
        QCOMPARE(first.Selected, filters.front().left(filters.front().lastIndexOf(" (")));
        // Qt's own question about overwriting is switched off, for the opening dialogs too.
        QVERIFY(first.NoOverwriteQuestion);
        // The dialog answers a full path, of which the folder depends on where the test runs, so
        // only the name is compared.
        if (!initial.isEmpty())
            QCOMPARE(QFileInfo(first.Offered).fileName(), initial);

        TSeen second;
        // The second round cancels: Execute() answers false and the path chosen before is kept,
        // both as the one offered and as FileName().
        answer(second, false);
        QVERIFY(!files->Execute());
        QVERIFY(second.Shown);
        QCOMPARE(second.Offered, chosen);
        QCOMPARE(files->FileName(), QDir::toNativeSeparators(chosen));
    }

    // The real boxes, with a window that has no scripted interaction.
    void realMessageBoxes() {
        QFETCH(QString, command);
        QFETCH(int, icon);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        // As with the file dialogs, the scripted window makes way for one that shows real boxes.
        form_.reset();
        TForm1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // What the box showed, looked at once it is closed again; the box is
        // closed first so that a failing check cannot leave it open.
        bool seen = false;
        QWidget* owner = nullptr;
        int shownIcon = -1;
        QString shownCaption;
        QString shownText;
        qsizetype buttons = 0;
        // Set up before the box is opened, because each of the calls below blocks until the box is
        // closed. The timer fires in the box's event loop, copies what it shows and closes it.
        QTimer::singleShot(0, &window, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = true;
            owner = box->parentWidget();
            shownIcon = int(box->icon());
            shownCaption = box->windowTitle();
            shownText = box->text();
            buttons = box->buttons().size();
            // Pressing OK is the normal way out. Should the button be missing, reject() still
            // closes the box, so the test fails on its comparisons and does not hang.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                box->reject();
        });
        // A box takes the focus for a while: the cell being typed into is
        // not left by it, so it is not validated.
        TValueListEditor* grid = window.ValList;
        // Row 12 of the value column is the Motorola row, read back by name below. "yes" is not a
        // value the row keeps, so it shows whether validation has run: it stays "yes" until then
        // and turns into "False" afterwards.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(1, 12).center());
        QTest::keyClicks(grid->Editor(), QStringLiteral("yes"));
        if (command == QLatin1String("about"))
            QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("ToolButton10")),
                              Qt::LeftButton);
        else if (command == QLatin1String("warning"))
            window.ShowWarning(QStringLiteral("File not exists!"), QStringLiteral("ERROR"));
        else if (command == QLatin1String("plain"))
            window.Interaction().ShowMessage(&window, QStringLiteral("Error saving file!"),
                                             QStringLiteral("ERROR"), TMessageIcon::None);
        else
            window.Guarded([] { throw ELoadError("Out of memory"); });
        // Checked first, since without a box the values below would still be the ones they were
        // initialised with.
        QVERIFY(seen);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(owner, &window);
        QCOMPARE(shownIcon, icon);
        QCOMPARE(shownCaption, caption);
        QCOMPARE(shownText, text);
        QCOMPARE(buttons, qsizetype(1));
        QVERIFY(window.isVisible());
        // The offscreen platform has no window manager to give the window
        // back its activation.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus has to come back to the editor with the text as typed. A box that counted as
        // leaving the cell would already have turned "yes" into "False".
        QCOMPARE(QApplication::focusWidget(), grid->Editor());
        QCOMPARE(grid->Value(QStringLiteral("Motorola")), QStringLiteral("yes"));
        QVERIFY(!window.AMotorola->isChecked());
        // Leaving it now does validate it.
        QTest::keyClick(grid->Editor(), Qt::Key_Up);
        QCOMPARE(grid->Value(QStringLiteral("Motorola")), QStringLiteral("False"));
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The .moc file has to be
// included after the class, because a class with Q_OBJECT that is defined in a .cpp file gets its
// generated code that way.
QTEST_MAIN(TMainWindowTest)
#include "MainWindowTest.moc"
