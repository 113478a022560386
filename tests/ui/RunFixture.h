#pragma once

// Helpers of the window's tests: a window with a scripted interaction,
// typing into the grid, clicking the tool bar and picking menu items with
// real input events, small fixture files, and a probe that sees the window
// at every point where a command lets pending events run.

#include "ScriptedInteraction.h"
#include "ui/MainForm.h"
#include "ui/ProgramState.h"
#include "ui/StatusBar.h"
#include "ui/ValueListEditor.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#ifdef _WIN32
// Not <windows.h>: its MessageBox macro would rename the window's own.
#include <processthreadsapi.h>
#endif

struct TWindowFixture {
    TScriptedInteraction Interaction;
    std::unique_ptr<TForm1> Form;

    TWindowFixture() : Form(std::make_unique<TForm1>(&Interaction)) { Form1 = Form.get(); }
    ~TWindowFixture() {
        Form.reset();
        Form1 = nullptr;
    }

    // Clicks the value cell of grid row `row` (from 1) and replaces its text
    // by typing `text`; the cell stays in editing.
    void TypeValue(int row, const QString& text) {
        TValueListEditor* grid = Form->ValList;
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(1, row).center());
        QLineEdit* editor = grid->Editor();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
    }
    // Types the twelve values, File first.
    void TypeParams(const QStringList& values) {
        for (int row = 1; row <= values.size(); ++row)
            TypeValue(row, values[row - 1]);
    }

    void ClickTool(const char* name) {
        auto* button = Form->findChild<QToolButton*>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void ClickRun() { ClickTool("ToolButton4"); }
    void ClickStop() { ClickTool("ToolButton8"); }
    void ClickSaveList() { ClickTool("ToolButton6"); }
    void ClickClearList() { ClickTool("ToolButton7"); }
    void ClickAbout() { ClickTool("ToolButton10"); }
    // Menu items are triggered as a click on them would.
    void TriggerItem(const char* name) {
        auto* item = Form->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(item, name);
        item->trigger();
    }
    // Opens the Search menu with a click on its title and picks the item
    // whose mnemonic is `letter`; returns once what the item opened modally
    // has closed, false when the menu did not open.
    bool PickSearchItem(Qt::Key letter) {
        QMenuBar* bar = Form->MainMenu1;
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(Form->Search1->menuAction()).center());
        if (!QTest::qWaitFor([this] { return Form->Search1->isVisible(); }))
            return false;
        QTest::keyClick(Form->Search1, letter);
        return true;
    }
    // Loads the configuration file `path` through the Edit menu's item.
    void LoadConfig(const QString& path) {
        Interaction.AnswerFile(path);
        TriggerItem("Saveconfiguration1");
    }
    // Writes `rows` to `path` as the window saves a configuration and loads
    // it; answers `path`.
    QString LoadRows(const QString& path, const QStringList& rows);

    QString Panel(int index) const { return Form->StatusBar->PanelText(index); }
    QStringList BoxLines() const {
        const QString text = Form->PtrList->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    std::vector<QString> Captions() const {
        std::vector<QString> texts;
        for (const auto& box : Interaction.Boxes)
            texts.push_back(box.Text);
        return texts;
    }
};

// What the window shows at one pass of pending events.
struct TPass {
    QString Panel0, Panel1, Panel2;
    int Value = 0, Maximum = 0;
    QStringList Box;
    bool RunEnabled = false, StopEnabled = false, Visible = false;
    size_t Results = 0;
};

// Posts itself again at every delivery: Qt delivers an event posted during a
// pass only at the next one, so each pass of pending events records exactly
// one snapshot and may act on the window like a user would at that moment.
class TEventProbe final : public QObject {
public:
    explicit TEventProbe(TWindowFixture& window) : window_(window) {}

    std::vector<TPass> Passes;
    std::function<void(const TPass&)> OnPass;

    void Start() {
        armed_ = true;
        Post();
    }
    void Stop() { armed_ = false; }

    // The passes with a progress line written during this probe.
    QStringList ProgressLines(const QString& before) const {
        QStringList lines;
        QString last = before;
        for (const TPass& pass : Passes)
            if (pass.Panel0 != last)
                lines << (last = pass.Panel0);
        return lines;
    }

protected:
    void customEvent(QEvent*) override {
        if (!armed_)
            return;
        TForm1& form = *window_.Form;
        TPass pass{form.StatusBar->PanelText(0),
                   form.StatusBar->PanelText(1),
                   form.StatusBar->PanelText(2),
                   form.ProgressBar->value(),
                   form.ProgressBar->maximum(),
                   window_.BoxLines(),
                   form.ARun->isEnabled(),
                   form.AStop->isEnabled(),
                   form.isVisible(),
                   ResultList.size()};
        Passes.push_back(pass);
        Post();
        if (OnPass)
            OnPass(pass);
    }

private:
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

    TWindowFixture& window_;
    bool armed_ = false;
};

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// The lines of a file, CR LF or LF, the empty ones left out.
inline QStringList ReadLines(const QString& path) {
    return QString::fromUtf8(ReadBytes(path))
        .remove(QLatin1Char('\r'))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// `lines` in UTF-8, each ended by CR LF, as the window writes a configuration.
inline QByteArray CrLfLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

inline QString TWindowFixture::LoadRows(const QString& path, const QStringList& rows) {
    WriteBytes(path, CrLfLines(rows));
    LoadConfig(path);
    return path;
}

#ifdef _WIN32
// Windows counts every kernel handle of the process, files among them.
inline int OpenDescriptors() {
    DWORD count = 0;
    return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}
#else
inline int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}
#endif

// A 266-byte file with a pointer block of four 2-byte pointers at 0x10 and a
// 10-byte text block "HI", "YOU", "OK" at its end, 0x100. With the text block
// running to the end of the file, the string starts are 0, 3, 7 and 10, and
// the pointers at 0x10, 0x12 + 0x16 and 0x14 point at the first three.
inline QByteArray ExampleCartridge() {
    QByteArray bytes(0x10A, '\0');
    const char pointers[] = {0x00, 0x01, 0x03, 0x01, 0x07, 0x01, 0x03, 0x01};
    const char text[] = {0x48, 0x49, 0x00, 0x59, 0x4F, 0x55, 0x00, 0x4F, 0x4B, 0x00};
    bytes.replace(0x10, sizeof pointers, pointers, sizeof pointers);
    bytes.replace(0x100, sizeof text, text, sizeof text);
    return bytes;
}

// Grid values for ExampleCartridge: both block sizes 0, the rest of the file.
inline QStringList ExampleParams(const QString& path, const QString& ptrBlockSize = "0") {
    return {path, "$100", "0", "1", "00", "$10", ptrBlockSize, "2", "0", "2", "0", "False"};
}

inline const QStringList ExampleResults = {"00000010", "00000012", "00000016", "00000014"};

// The keys of the twelve rows, in their order.
inline const QStringList TwelveKeys = {"File",         "TextBlockOffset", "TextBlockSize",
                                       "TextMultiply", "StopData",        "PtrBlockOffset",
                                       "PtrBlockSize", "PtrSize",         "PtrReference",
                                       "PtrStep",      "PtrInterval",     "Motorola"};

// ExampleParams as the rows of a configuration file, "Key=Value".
inline QStringList ExampleRows(const QString& path) {
    QStringList rows = ExampleParams(path);
    for (qsizetype k = 0; k < rows.size(); ++k)
        rows[k] = TwelveKeys[k] + "=" + rows[k];
    return rows;
}

// Writes ExampleCartridge to `cartridge`, types its rows and runs its
// search: checks that `enabled` says false at every pass of events while
// the search runs, of which there are some, and true once it has ended.
inline void CheckOffWhileSearching(TWindowFixture& window, const QString& cartridge,
                                   const std::function<bool()>& enabled) {
    WriteBytes(cartridge, ExampleCartridge());
    window.TypeParams(ExampleParams(cartridge));
    TEventProbe probe(window);
    int searching = 0;
    bool enabledWhileSearching = false;
    probe.OnPass = [&](const TPass& pass) {
        if (!pass.StopEnabled)
            return;
        ++searching;
        enabledWhileSearching |= enabled();
    };
    probe.Start();
    window.ClickRun();
    probe.Stop();
    QCOMPARE(window.Panel(1), QString("Done!"));
    QVERIFY(searching > 0);
    QVERIFY(!enabledWhileSearching);
    QVERIFY(enabled());
}
