#pragma once

#include "core/ConfigFile.h"
#include "core/ExportFormat.h"
#include "core/ParamRows.h"

#include <QBasicTimer>
#include <QMainWindow>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class TBackgroundTask;
class THitsWindow;
struct THitRun;
class TFileDialog;
class TInteraction;
class TStatusBar;
class TValueListEditor;

// Where a window's frame goes to be centred on `available`: `size` is the
// window's own size and `frame` the margins its frame adds around it. A frame
// bigger than `available` keeps its top left corner, with the title bar,
// inside it. The result is the frame's top left corner, as QWidget::move
// takes it for a window.
QPoint CentredFramePosition(const QSize& size, const QMargins& frame, const QRect& available);

// When to centre a window's frame. A window manager adds the frame after the
// window has been shown, so the window is centred again each time its frame
// margins change, until they have been seen other than empty once; after
// that nothing moves it but the user. Called when the window is about to be
// shown (frame unknown, empty margins), when it is shown or moved, and a
// while after it was shown.
class TFrameCentring {
public:
    // The position to move the window to, if it is to be centred now.
    std::optional<QPoint> Update(const QSize& size, const QMargins& frame, const QRect& available);
    // Margins other than empty have been seen: nothing more to wait for.
    bool FrameKnown() const;

private:
    std::optional<QMargins> centredWith_;
    bool frameKnown_ = false;
};

// The one main window: the parameter grid, the result box, the tool bar,
// the menus, the progress bar and the status bar, and the commands on them.
class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    // Every message box and file dialog goes through `interaction`, which
    // must outlive the window; without one the window shows the real ones.
    explicit TForm1(TInteraction* interaction = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    TInteraction& Interaction() const { return *interaction_; }

    // Actions, in the order of the action list.
    QAction* AListClear;
    QAction* AListSave;
    QAction* AExit;
    QAction* ASelectFile;
    QAction* ARun;
    QAction* AAbout;
    QAction* AStop;
    QAction* AMotorola;
    QAction* ALoadConfig;
    QAction* ASaveConfig;
    QAction* AAllRows;
    // File > Export: the last run's hits in a format of vorlix-search.
    QAction* AExportCsv;
    QAction* AExportJson;
    QAction* AExportAtlas;
    QAction* AExportDump;
    // Search menu: the encoding guess, Find text and the Hits window.
    QAction* AGuessEncoding;
    QAction* AFindText;
    QAction* AShowHits;

    // Controls.
    QWidget* ToolBar1;
    TValueListEditor* ValList;
    QPlainTextEdit* PtrList;
    QProgressBar* ProgressBar;
    TStatusBar* StatusBar;

    // Dialogs.
    TFileDialog* ODlg;
    TFileDialog* SDlg;
    TFileDialog* LoadConfigDialog;
    TFileDialog* SaveConfigDialog;
    TFileDialog* TableDialog;
    // Where Find text writes its drafted table; made when first asked.
    TFileDialog* TableSaveDialog = nullptr;
    TFileDialog* CsvDialog;
    TFileDialog* JsonDialog;
    TFileDialog* AtlasDialog;
    TFileDialog* DumpDialog;

    // Menus.
    QMenuBar* MainMenu1;
    QMenu* File1;
    QMenu* Export1;
    QMenu* Edit1;
    QMenu* Search1;
    QMenu* Help1;
    QMenu* ValueMenu;
    QMenu* ListMenu;

    // A search is under way; a close asked for meanwhile waits for its end.
    bool Running = false;
    bool CloseRequested = false;

    // Creation handler: sets up the parameter rows.
    void FormCreate();
    // Gives rows 1 to 12 their keys, the File row its ellipsis button and the
    // Motorola row its pick list; after them an AddressMap row gets its pick
    // list, a TableFile row its ellipsis button and any other row the plain
    // style. Throws EListError for fewer than 12 rows.
    void SetupValueRows();
    // Reads the grid into SearchData.
    void ReadSearchParams();
    // A modal warning box owned by the window, with one OK button.
    void ShowWarning(const QString& text, const QString& caption);
    // Runs `handler` inside the default error report.
    void Guarded(const std::function<void()>& handler);

    // Command handlers.
    void ARunExecute();
    void AStopExecute();
    void AListClearExecute();
    void AListSaveExecute();
    void ASaveConfigExecute();
    void ALoadConfigExecute();
    void ASelectFileExecute();
    void AMotorolaExecute();
    void AAboutExecute();
    void AAllRowsExecute();
    void AExitExecute();
    void AGuessEncodingExecute();
    void AFindTextExecute();
    void AShowHitsExecute();
    void AExportCsvExecute();
    void AExportJsonExecute();
    void AExportAtlasExecute();
    void AExportDumpExecute();
    // The exports are enabled once a search has run, while none runs.
    void EnableExports(bool enabled);
    // The hits of the run that just ended, for the Hits window.
    void KeepHits(std::shared_ptr<const THitRun> hits);
    // Grid event handlers.
    void ValListEditButtonClick();
    void ValListValidate(int col, int row, const QString& key, const QString& value);

    // The width and height of the client area below the menu bar.
    static constexpr int ClientWidth = 448;
    static constexpr int ClientHeight = 351;

    // Shown, the window's frame is centred on its screen.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void CreateActions();
    void CreateControls(QWidget* client);
    void CreateMenus();
    void CreateDialogs();
    QToolButton* AddToolButton(QAction* action, const QString& name, int left);
    void AddToolSeparator(const QString& name, int left, int width);

    // Writes the last run's rows in `format` to the file chosen in
    // `dialog`, walking them again off the window's thread; refuses an
    // insertion script that cannot be written before a file is chosen.
    void ExportLastRun(TOutputFormat format, TFileDialog& dialog);

    QMargins FrameMargins() const;
    void CentreFrame(const QMargins& frame);

    // The path rows that the last loaded configuration named relative to
    // its folder, as Save configuration writes them again.
    TRelativePaths loadedPaths_;
    // The keys of the rows after the twelfth that the last loaded
    // configuration has: they are saved again even at their default.
    std::vector<std::string> loadedExtraKeys_;
    std::shared_ptr<const THitRun> lastHits_;
    // The rows of the last search that was run; none before the first.
    std::optional<TParamRows> exportRows_;
    TBackgroundTask* exportTask_ = nullptr; // while an export runs
    THitsWindow* hitsWindow_ = nullptr;     // made when first shown
    std::unique_ptr<TInteraction> ownInteraction_;
    TInteraction* interaction_;
    TFrameCentring centring_;
    QBasicTimer frameWatch_;
    int frameChecks_ = 0;
};

// The progress routine of a search run: moves the progress bar, rewrites the
// progress line and the result box, and handles pending messages.
void SearchProgress(int32_t textIndex);

// The texts of the window that are ours to word.
QString WindowCaption();
QString AboutText();
