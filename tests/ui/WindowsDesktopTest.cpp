// The window on Windows's own platform, as its users get it: under wine on a
// virtual display (tools/wine-desktop-qtest.sh), with the system's fonts, at
// the screen resolution that VORLIX_TEST_DPI names.
#include "ScriptedInteraction.h"
#include "ui/MainForm.h"
#include "ui/StatusBar.h"
#include "ui/ValueListEditor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <windows.h>
// The control numbers of the common file dialogs.
#include <dlgs.h>

namespace {

const QStringList Keys = {"File",         "TextBlockOffset", "TextBlockSize", "TextMultiply",
                          "StopData",     "PtrBlockOffset",  "PtrBlockSize",  "PtrSize",
                          "PtrReference", "PtrStep",         "PtrInterval",   "Motorola",
                          "AddressMap",   "FileHeader",      "BankSize",      "BankBase"};

// The widest line "[%d%%] %.8X/%.8X - %d ptrs" can show for a 32-bit text
// block and a count of six digits, in the font of `metrics`.
QString WidestProgressLine(const QFontMetrics& metrics) {
    const auto widest = [&metrics](QStringView digits) {
        QChar best = digits[0];
        for (const QChar digit : digits)
            if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(best))
                best = digit;
        return best;
    };
    const QString hex(8, widest(u"0123456789ABCDEF"));
    return QStringLiteral("[100%] ") + hex + QLatin1Char('/') + hex + QStringLiteral(" - ") +
           QString(6, widest(u"0123456789")) + QStringLiteral(" ptrs");
}

// Types a name into the next file dialog of this process and confirms it,
// from a thread of its own while the window's thread runs the dialog.
class TDialogAnswer final {
public:
    explicit TDialogAnswer(const QString& name)
        : name_(name.toStdWString()), thread_([this] { Answer(); }) {}
    ~TDialogAnswer() { thread_.join(); }
    bool Answered() const { return answered_; }

private:
    static BOOL CALLBACK Visit(HWND window, LPARAM found) {
        wchar_t kind[16] = {};
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        GetClassNameW(window, kind, 16);
        if (process != GetCurrentProcessId() || !IsWindowVisible(window) ||
            std::wstring(kind) != L"#32770")
            return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }

    void Answer() {
        for (int tries = 0; tries < 400; ++tries) {
            HWND dialog = nullptr;
            EnumWindows(&TDialogAnswer::Visit, reinterpret_cast<LPARAM>(&dialog));
            HWND box = dialog ? GetDlgItem(dialog, cmb13) : nullptr;
            if (dialog && !box)
                box = GetDlgItem(dialog, edt1);
            if (box) {
                SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name_.c_str()));
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
                answered_ = true;
                return;
            }
            Sleep(50);
        }
    }

    std::wstring name_;
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

} // namespace

class TWindowsDesktopTest final : public QObject {
    Q_OBJECT

private:
    TScriptedInteraction interaction_;
    std::unique_ptr<TForm1> form_;

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
        form_ = std::make_unique<TForm1>(&interaction_);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const int dpi = qEnvironmentVariableIntValue("VORLIX_TEST_DPI");
        QVERIFY2(dpi > 0, "VORLIX_TEST_DPI names no resolution");
        QCOMPARE(qRound(form_->devicePixelRatioF() * 96), dpi);
        const QFontInfo grid = form_->ValList->fontInfo();
        const QFontInfo status = form_->StatusBar->fontInfo();
        qInfo("At %d dpi the grid draws in %s %d px, the status bar in %s %d px", dpi,
              qPrintable(grid.family()), grid.pixelSize(), qPrintable(status.family()),
              status.pixelSize());
    }

    void cleanupTestCase() { form_.reset(); }

    // The frame can be neither resized nor maximised: the system menu offers
    // Size only for a frame with a sizing border.
    void frameIsFixed() {
        const auto window = reinterpret_cast<HWND>(form_->winId());
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        QVERIFY2(!(style & WS_THICKFRAME), qPrintable(QString::number(style, 16)));
        QVERIFY(!(style & WS_MAXIMIZEBOX));
        QVERIFY(!(style & WS_MINIMIZEBOX));
        QVERIFY(style & WS_SYSMENU);
        QCOMPARE(form_->size(), form_->minimumSize());
    }

    // The system's own dialogs take a name as typed: no extension is added
    // for the selected filter, a configuration gets ".cfg" in place of its
    // own, and a chosen file enters the File row with backslashes. They
    // keep no settings of the program's.
    void systemDialogs_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("notWritten");
        QTest::newRow("Save List, no extension") << "AListSave1"
                                                 << "results"
                                                 << "results"
                                                 << "results.txt";
        QTest::newRow("Save configuration, another extension") << "Saveconfiguration2"
                                                               << "set.txt"
                                                               << "set.cfg"
                                                               << "set.txt.cfg";
        QTest::newRow("Select file") << "Select1"
                                     << "game.gba"
                                     << ""
                                     << "";
    }

    void systemDialogs() {
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, notWritten);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString game = folder.filePath(QStringLiteral("game.gba"));
        QFile make(game);
        QVERIFY(make.open(QIODevice::WriteOnly));
        make.close();
        TForm1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* action = window.findChild<QAction*>(item);
        QVERIFY(action);
        const QString name = QDir::toNativeSeparators(folder.filePath(typed));
        // Qt's own dialogs keep their settings in the registry.
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QString());
        {
            const TDialogAnswer answer(name);
            action->trigger();
            QVERIFY(answer.Answered());
        }
        QCOMPARE(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).childGroups(),
                 QStringList());
        if (written.isEmpty()) {
            QCOMPARE(window.ValList->Value(QStringLiteral("File")), name);
        } else {
            QVERIFY2(QFile::exists(folder.filePath(written)), qPrintable(written));
            QVERIFY2(!QFile::exists(folder.filePath(notWritten)), qPrintable(notWritten));
        }
    }

    // Every key shows whole in the key column, with the room the grid keeps
    // on both sides of a cell's text, in the font the grid draws with.
    void keysFit() {
        TValueListEditor& grid = *form_->ValList;
        const QFontMetrics metrics = grid.fontMetrics();
        const int room = grid.ColWidth(0) - 4;
        for (const QString& key : Keys)
            QVERIFY2(metrics.horizontalAdvance(key) <= room,
                     qPrintable(QStringLiteral("%1 is %2 pixels wide in %3 %4 px, the column "
                                               "leaves %5")
                                    .arg(key)
                                    .arg(metrics.horizontalAdvance(key))
                                    .arg(grid.fontInfo().family())
                                    .arg(grid.fontInfo().pixelSize())
                                    .arg(room)));
    }

    // The widest progress line of a 32-bit text block, with a count of six
    // digits, shows whole in its panel.
    void progressLineFits() {
        auto* panel = form_->StatusBar->findChildren<QLabel*>().value(0);
        QVERIFY(panel);
        const QString line = WidestProgressLine(panel->fontMetrics());
        const int room = panel->contentsRect().width() - panel->indent();
        const int width = panel->fontMetrics().horizontalAdvance(line);
        QVERIFY2(width <= room, qPrintable(QStringLiteral("%1 is %2 pixels wide in %3 %4 px, the "
                                                          "panel leaves %5")
                                               .arg(line)
                                               .arg(width)
                                               .arg(panel->fontInfo().family())
                                               .arg(panel->fontInfo().pixelSize())
                                               .arg(room)));
    }
};

QTEST_MAIN(TWindowsDesktopTest)
#include "WindowsDesktopTest.moc"
