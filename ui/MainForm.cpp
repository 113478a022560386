/*
 * Builds the fixed-size main window and answers its commands and its grid. The constructor makes
 * the actions first, then the toolbar and controls, then the menus and dialogs, since each stage
 * uses what an earlier one made. Toolbar buttons and menu items share the same QAction objects, so
 * enabling or marking an action shows in all its places. Commands and the grid's signals pass
 * through Guarded, which also carries out a close that closeEvent put off during a run. The rows
 * of ValList hold the search parameters; handlers change them there, and ReadSearchParams copies
 * them into SearchData. TFrameCentring, at the end, decides when the window is still to be centred
 * as the size of its frame becomes known.
 */
#include "ui/MainForm.h"

#include "common/AsciiText.h"
#include "core/AddressMapRows.h"
#include "core/BlockLoader.h"
#include "core/ExtraRows.h"
#include "core/NumberText.h"
#include "core/ParamRows.h"
#include "core/Platform.h"
#include "core/PointerFormRows.h"
#include "core/SearchParams.h"
#include "ui/Action.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/ImageList.h"
#include "ui/Interaction.h"
#include "ui/ProgramState.h"
#include "ui/StatusBar.h"
#include "ui/TextBytes.h"
#include "ui/ValueListEditor.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTimerEvent>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace {

const QString ErrorCaption = QStringLiteral("ERROR");
// ValListValidate compares keys with this spelling exactly, case included, so it must match the
// key the grid reports.
const QString MotorolaKey = QStringLiteral("Motorola");

// The nearest fonts at hand to the ones the window was laid out with; the
// sizes and widths of the controls assume these metrics. On Windows the
// dialog font, which every version has scalable (Tahoma behind "MS Shell
// Dlg 2"): "MS Sans Serif" is a bitmap font there, drawn at the nearest of
// its few sizes, wider than the layout at 125% and 200%.
QFont WindowFont() {
    QFont font;
#ifdef _WIN32
    font.setFamilies({QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Tahoma"),
                      QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Segoe UI")});
#else
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")});
#endif
    // The hint guides Qt's choice when none of the listed families is installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

// The texts that must show whole in the grid's key column: every key the
// window reads.
QStringList GridKeys() {
    // Each key is passed with its length, because a string_view need not end in a null character.
    QStringList keys;
    for (const std::string_view key : ParamKeys)
        keys << QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
    for (const std::string_view key : AddressMapKeys)
        keys << QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
    for (const std::string_view key : kPointerFormKeys)
        keys << QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
    keys << QString::fromLatin1(TableFileKey.data(), static_cast<qsizetype>(TableFileKey.size()));
    return keys;
}

// The widest progress line of a 32-bit text block with up to 999999 hits,
// in the font of `metrics`.
QString WidestProgressLine(const QFontMetrics& metrics) {
    // Digits need not be equally wide in a proportional font, so the widest is measured for the
    // font in hand; on a tie the earlier digit stays.
    const auto widest = [&metrics](QStringView digits) {
        QChar best = digits[0];
        for (const QChar digit : digits)
            if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(best))
                best = digit;
        return best;
    };
    // With 0 as the widest digit in both sets the line is "[100%] 00000000/00000000 - 000000
    // ptrs".
    const QString hex(8, widest(u"0123456789ABCDEF"));
    return QStringLiteral("[100%] ") + hex + QLatin1Char('/') + hex + QStringLiteral(" - ") +
           QString(6, widest(u"0123456789")) + QStringLiteral(" ptrs");
}

// Gives `widget` the largest pixel size of its font, at most the one it
// has, at which every text that `texts` makes for a font is at most `room`
// pixels wide: the system's fonts need not be as narrow as the ones the
// window was laid out with.
void FitFont(QWidget& widget, const std::function<QStringList(const QFontMetrics&)>& texts,
             int room) {
    // The floor of the search: if the texts are still too wide at 6 pixels, that size is used all
    // the same and they may be cut off.
    constexpr int kSmallestPixels = 6;
    QFont font = widget.font();
    // The texts are made anew for each font tried, since the widest text can itself depend on the
    // font.
    const auto fits = [&](const QFont& tried) {
        const QFontMetrics metrics(tried, &widget);
        for (const QString& text : texts(metrics))
            if (metrics.horizontalAdvance(text) > room)
                return false;
        return true;
    };
    // A font that already fits is left alone and so keeps its size in points.
    if (fits(font))
        return;
    // QFontInfo gives the size in pixels actually used; QFont::pixelSize() would be -1 for a font
    // set in points. A font drawn at 11 pixels is tried at 10, 9, 8, 7 and 6, stopping at the
    // first that fits.
    for (int pixels = QFontInfo(font).pixelSize() - 1; pixels >= kSmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        if (fits(font))
            break;
    }
    widget.setFont(font);
}

// Families are tried in order; the monospace hint and the fixed pitch steer Qt to another font of
// equal character widths when none of them is installed.
QFont ResultFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Cousine"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(10);
    return font;
}

} // namespace

QString WindowCaption() {
    return QStringLiteral("Vorlix - pointer finder by the Vorlix developers, vorlix.example.org");
}

QString AboutText() {
    return QStringLiteral("Vorlix - pointer finder by the Vorlix developers\n"
                          "https://vorlix.example.org");
}

TForm1::TForm1(TInteraction* interaction, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              // No sizing border on Windows, and so no Size in
                              // the system menu; elsewhere the fixed size says it.
                              Qt::MSWindowsFixedSizeDialogHint) {
    // Without an interaction object from the caller the window makes and owns one. One that is
    // passed in stays the caller's and must outlive the window, which keeps only a pointer to it.
    if (!interaction) {
        ownInteraction_ = std::make_unique<TInteraction>();
        interaction = ownInteraction_.get();
    }
    interaction_ = interaction;
    // The first window takes the global pointer; a further one made while it is set leaves it as
    // it is.
    if (!Form1)
        Form1 = this;

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(WindowCaption());
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    // The order matters: the toolbar buttons need the actions, and the menus need both the actions
    // and the two controls whose context menus they connect. The dialogs take interaction_, which
    // is set above.
    CreateActions();
    CreateControls(client);
    CreateMenus();
    CreateDialogs();
    // Holds the window at its layout's size hint, the fixed client area plus the menu bar, so that
    // it can't be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const std::string sample =
        SampleCartridgePath(Platform::PathOf(TextToBytes(QCoreApplication::applicationDirPath())));
    // The rows must be in the grid before FormCreate, which sets up the editors of the rows it
    // finds there.
    ValList->AssignLines(InitialParamRows(sample).Lines());
    ValList->setFocus(Qt::OtherFocusReason);
    FormCreate();
}

TForm1::~TForm1() {
    // A window that did not take the global pointer must not clear it for the one that did.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateActions() {
    struct TActionDef {
        // The address of the window's own pointer to the action, filled in by the loop below; the
        // toolbar and the menus read it later.
        QAction** Member;
        const char* Name;
        const char* Caption;
        const char* Hint;
        // An index from ui/ImageList.h; -1 is none of them and stands for a command without an
        // image.
        int Image;
        void (TForm1::*Handler)();
    };
    const TActionDef defs[] = {
        {&AListClear, "AListClear", "&Clear List", "Clear pointers list", ImageClear,
         &TForm1::AListClearExecute},
        {&AListSave, "AListSave", "Save &List...", "Save pointers list to file", ImageFloppy,
         &TForm1::AListSaveExecute},
        {&AExit, "AExit", "E&xit", "Exit", -1, &TForm1::AExitExecute},
        {&ASelectFile, "ASelectFile", "&Select file...", "Select file", ImageOpenFolder,
         &TForm1::ASelectFileExecute},
        {&ARun, "ARun", "&Run search", "Start search", ImageRun, &TForm1::ARunExecute},
        {&AAbout, "AAbout", "&About", "About...", ImageQuestion, &TForm1::AAboutExecute},
        {&AStop, "AStop", "S&top", "Stop search", ImageStop, &TForm1::AStopExecute},
        {&AMotorola, "AMotorola", "&Motorola", "", -1, &TForm1::AMotorolaExecute},
        {&ALoadConfig, "ALoadConfig", "&Load configuration...", "", -1,
         &TForm1::ALoadConfigExecute},
        {&ASaveConfig, "ASaveConfig", "&Save configuration...", "", -1,
         &TForm1::ASaveConfigExecute},
        {&AAllRows, "AAllRows", "&All rows", "", -1, &TForm1::AAllRowsExecute},
        {&AExportCsv, "AExportCsv", "&CSV...", "", -1, &TForm1::AExportCsvExecute},
        {&AExportJson, "AExportJson", "&JSON...", "", -1, &TForm1::AExportJsonExecute},
        {&AExportAtlas, "AExportAtlas", "&Atlas script...", "", -1, &TForm1::AExportAtlasExecute},
        {&AExportDump, "AExportDump", "&Dump...", "", -1, &TForm1::AExportDumpExecute},
    };
    for (const TActionDef& def : defs) {
        QAction* action =
            NewCommand(this, QString::fromLatin1(def.Name), QString::fromLatin1(def.Caption),
                       QString::fromLatin1(def.Hint), def.Image);
        // Copied out of the table, which is gone when this function returns, while the lambda
        // lives on with the action. Capturing `def` by reference would leave it dangling.
        const auto handler = def.Handler;
        OnTriggered(*action, this,
                    [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        *def.Member = action;
    }
    // No search runs yet, so there is nothing to stop.
    AStop->setEnabled(false);
    EnableExports(false);
}

// The button takes its icon, hint and enabled state from `action` and follows its changes. It
// refuses the focus, so a click on it leaves the keyboard in the grid or the list.
QToolButton* TForm1::AddToolButton(QAction* action, const QString& name, int left) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    button->setGeometry(left, 2, 23, 22);
    return button;
}

void TForm1::AddToolSeparator(const QString& name, int left, int width) {
    auto* separator = new QFrame(ToolBar1);
    separator->setObjectName(name);
    separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    separator->setGeometry(left, 2, width, 22);
}

// Places everything at fixed pixel positions inside the client area. On the toolbar each `left` is
// the previous one plus the previous width: a separator at 0 is 9 wide, the button at 9 is 23
// wide, and the next separator therefore stands at 32. Inserting a button means moving all that
// follow it.
void TForm1::CreateControls(QWidget* client) {
    ToolBar1 = new QWidget(client);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, ClientWidth, 30);
    AddToolSeparator(QStringLiteral("ToolButton2"), 0, 9);
    AddToolButton(ASelectFile, QStringLiteral("ToolButton1"), 9);
    AddToolSeparator(QStringLiteral("ToolButton3"), 32, 9);
    AddToolButton(ARun, QStringLiteral("ToolButton4"), 41);
    AddToolButton(AStop, QStringLiteral("ToolButton8"), 64);
    AddToolSeparator(QStringLiteral("ToolButton5"), 87, 9);
    AddToolButton(AListSave, QStringLiteral("ToolButton6"), 96);
    AddToolButton(AListClear, QStringLiteral("ToolButton7"), 119);
    AddToolSeparator(QStringLiteral("ToolButton9"), 142, 10);
    AddToolButton(AAbout, QStringLiteral("ToolButton10"), 152);

    ValList = new TValueListEditor(client);
    ValList->setObjectName(QStringLiteral("ValList"));
    ValList->setGeometry(8, 32, 305, 273);
    // Makes a right click emit customContextMenuRequested, which CreateMenus connects to the popup
    // menu.
    ValList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ValList, &TValueListEditor::EditButtonClicked, this,
            [this] { Guarded([this] { ValListEditButtonClick(); }); });
    connect(ValList, &TValueListEditor::Validate, this,
            [this](int col, int row, const QString& key, const QString& value) {
                Guarded([&] { ValListValidate(col, row, key, value); });
            });

    PtrList = new QPlainTextEdit(client);
    PtrList->setObjectName(QStringLiteral("PtrList"));
    PtrList->setGeometry(320, 32, 121, 297);
    PtrList->setReadOnly(true);
    PtrList->setFont(ResultFont());
    // The bar is kept even when the list is short, so the width left for the text, and with it the
    // wrapping, does not change as hits are added.
    PtrList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PtrList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PtrList->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With no horizontal scroll bar, a line too long for the list has to wrap, within a word if
    // need be, or its end could not be seen.
    PtrList->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    PtrList->setTabChangesFocus(true);
    PtrList->setFocusPolicy(Qt::StrongFocus);
    PtrList->setContextMenuPolicy(Qt::CustomContextMenu);

    ProgressBar = new QProgressBar(client);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Shares its left edge and width with the grid, and ends level with the list: 312 + 17 and 32
    // + 297 are both 329.
    ProgressBar->setGeometry(8, 312, 305, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    StatusBar = new TStatusBar(client, {220, 80, 50});
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(0, 334, ClientWidth, 17);

    setTabOrder(ValList, PtrList);

    // The room the grid leaves on both sides of a cell's text.
    FitFont(
        *ValList, [](const QFontMetrics&) { return GridKeys(); }, ValList->ColWidth(0) - 4);
    // Only the first panel is measured, with the longest progress line. That line depends on the
    // font, so it is built from the metrics of each size tried, unlike the grid's fixed keys.
    FitFont(
        *StatusBar,
        [](const QFontMetrics& metrics) { return QStringList{WidestProgressLine(metrics)}; },
        StatusBar->TextRoom(0));
}

void TForm1::CreateMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // With a bar the menu is added to it under `title`; with a null bar it is a free popup menu
    // owned by `owner`, as the two context menus are.
    const auto addMenu = [](QWidget* owner, QMenuBar* bar, const char* name, const char* title) {
        QMenu* menu = bar ? bar->addMenu(QString::fromLatin1(title)) : new QMenu(owner);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    const auto addItem = [](QMenu* menu, QAction* action, const char* name,
                            const QString& ownCaption = {}) {
        AddMenuItem(*menu, *action, QString::fromLatin1(name), ownCaption);
    };
    const auto addSeparator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    File1 = addMenu(this, MainMenu1, "File1", "&File");
    addItem(File1, ASelectFile, "Select1");
    Export1 = File1->addMenu(QStringLiteral("&Export"));
    Export1->setObjectName(QStringLiteral("Export1"));
    // A submenu is shown in its parent through an action of its own, which gets the same name so
    // that it can be found too.
    Export1->menuAction()->setObjectName(QStringLiteral("Export1"));
    addItem(Export1, AExportCsv, "ExportCsv1");
    addItem(Export1, AExportJson, "ExportJson1");
    addItem(Export1, AExportAtlas, "ExportAtlas1");
    addItem(Export1, AExportDump, "ExportDump1");
    addSeparator(File1, "N1");
    addItem(File1, AExit, "Exit1");

    Edit1 = addMenu(this, MainMenu1, "Edit1", "&Edit");
    addItem(Edit1, ALoadConfig, "Saveconfiguration1");
    addItem(Edit1, ASaveConfig, "Saveconfiguration2");
    addSeparator(Edit1, "N4");
    addItem(Edit1, AAllRows, "AllRows1");

    Search1 = addMenu(this, MainMenu1, "Search1", "&Search");
    addItem(Search1, ARun, "Runsearch1");
    addItem(Search1, AStop, "Stop1");
    addSeparator(Search1, "N2");
    addItem(Search1, AListSave, "AListSave1");
    addItem(Search1, AListClear, "AListClear1");
    addSeparator(Search1, "N3");
    addItem(Search1, AMotorola, "Motorola1");
    addSeparator(Search1, "N6");
    // This action and the next two appear only in this menu, so they are made here rather than in
    // the table of CreateActions; their handlers go through Guarded like the others.
    AGuessEncoding = Search1->addAction(QStringLiteral("&Guess encoding..."), this,
                                        [this] { Guarded([this] { AGuessEncodingExecute(); }); });
    AGuessEncoding->setObjectName(QStringLiteral("AGuessEncoding"));
    AFindText = Search1->addAction(QStringLiteral("&Find text..."), this,
                                   [this] { Guarded([this] { AFindTextExecute(); }); });
    AFindText->setObjectName(QStringLiteral("AFindText"));
    AShowHits = Search1->addAction(QStringLiteral("Show &hits..."), this,
                                   [this] { Guarded([this] { AShowHitsExecute(); }); });
    AShowHits->setObjectName(QStringLiteral("AShowHits"));

    Help1 = addMenu(this, MainMenu1, "Help1", "&Help");
    addItem(Help1, AAbout, "About1");

    // F10 opens the first menu, as in native applications.
    auto* menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    connect(menuKey, &QAction::triggered, this,
            [this] { OpenMenuFromKeyboard(*MainMenu1, *File1); });
    // A shortcut works only once its action belongs to a widget, and this one is in no menu.
    addAction(menuKey);
    OpenMenusByMnemonic(*MainMenu1);

    ValueMenu = addMenu(this, nullptr, "ValueMenu", "");
    addItem(ValueMenu, ASelectFile, "Selectfile1");
    addItem(ValueMenu, AMotorola, "AMotorola1");
    addSeparator(ValueMenu, "N5");
    addItem(ValueMenu, AAllRows, "AllRows2");
    connect(ValList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ValueMenu->popup(ValList->mapToGlobal(pos)); });

    ListMenu = addMenu(this, nullptr, "ListMenu", "");
    addItem(ListMenu, AListSave, "Savetofile1", QStringLiteral("Save List"));
    addItem(ListMenu, AListClear, "Clear1");
    // A scroll area such as QPlainTextEdit reports the position in its viewport's coordinates, so
    // it is mapped from there; mapping from the widget itself would shift the menu by the frame.
    connect(PtrList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ListMenu->popup(PtrList->viewport()->mapToGlobal(pos)); });
}

// Filters are pairs of label and pattern joined by "|": "Text files (*.txt)|*.txt|All files
// (*.*)|*" holds two. The Qt dialog in ui/Interaction.cpp starts with the first, so the usual type
// comes first. All the dialogs have the window as their parent.
void TForm1::CreateDialogs() {
    using TKind = TFileDialog::TKind;
    ODlg = new TFileDialog(this, *interaction_, TKind::Open, QStringLiteral("ODlg"),
                           QStringLiteral("All files (*.*)|*"));
    SDlg = new TFileDialog(this, *interaction_, TKind::Save, QStringLiteral("SDlg"),
                           QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*"),
                           QStringLiteral("PtrList.txt"));
    LoadConfigDialog =
        new TFileDialog(this, *interaction_, TKind::Open, QStringLiteral("LoadConfigDialog"),
                        QStringLiteral("Config (*.cfg)|*.cfg"));
    SaveConfigDialog =
        new TFileDialog(this, *interaction_, TKind::Save, QStringLiteral("SaveConfigDialog"),
                        QStringLiteral("Config (*.cfg)|*.cfg"));
    TableDialog = new TFileDialog(this, *interaction_, TKind::Open, QStringLiteral("TableDialog"),
                                  QStringLiteral("Table files (*.tbl)|*.tbl|All files (*.*)|*"));
    CsvDialog = new TFileDialog(this, *interaction_, TKind::Save, QStringLiteral("CsvDialog"),
                                QStringLiteral("CSV files (*.csv)|*.csv|All files (*.*)|*"));
    JsonDialog = new TFileDialog(this, *interaction_, TKind::Save, QStringLiteral("JsonDialog"),
                                 QStringLiteral("JSON files (*.json)|*.json|All files (*.*)|*"));
    AtlasDialog = new TFileDialog(this, *interaction_, TKind::Save, QStringLiteral("AtlasDialog"),
                                  QStringLiteral("Atlas scripts (*.txt)|*.txt|All files (*.*)|*"));
    DumpDialog = new TFileDialog(this, *interaction_, TKind::Save, QStringLiteral("DumpDialog"),
                                 QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*"));
}

void TForm1::FormCreate() {
    SetupValueRows();
}

// Runs at the start and again whenever rows may have been added or dropped, and brings each row's
// editor in line with the key that now stands there.
void TForm1::SetupValueRows() {
    ValList->ModifyRows([](TParamRows& rows) { AssignParamKeys(rows); });
    // Relies on Motorola being the last of ParamKeys: with twelve keys its index is 11. A key
    // added behind it would receive the True/False list instead.
    const int motorola = static_cast<int>(ParamKeys.size()) - 1;
    ValList->SetPickList(motorola, {QStringLiteral("False"), QStringLiteral("True")});
    ValList->SetEditStyle(motorola, TValueListEditor::TEditStyle::PickList);
    // The button of the first row leads through ValListEditButtonClick to the choice of the file
    // to search.
    ValList->SetEditStyle(0, TValueListEditor::TEditStyle::Ellipsis);
    QStringList maps;
    // Counts from 0 to Banked inclusive, so the values of TAddressMap must be contiguous with
    // Banked the last; a map added after it would be missing from the list.
    for (int map = 0; map <= static_cast<int>(TAddressMap::Banked); ++map)
        maps << BytesToText(std::string(AddressMapName(static_cast<TAddressMap>(map))));
    // The settings stay with a row's place, not its key: rows after the
    // twelfth come and go, so each of them is set afresh.
    using TEditStyle = TValueListEditor::TEditStyle;
    for (int index = static_cast<int>(ParamKeys.size()); index < ValList->Rows().Count(); ++index) {
        const std::string key = KeyOfLine(ValList->Rows().Line(index));
        const bool isMap = SameText(key, AddressMapKeys[0]);
        ValList->SetPickList(index, isMap ? maps : QStringList());
        ValList->SetEditStyle(index, isMap                         ? TEditStyle::PickList
                                     : SameText(key, TableFileKey) ? TEditStyle::Ellipsis
                                                                   : TEditStyle::Simple);
    }
}

// The `::` calls the free function of the same name, which the member would otherwise hide.
void TForm1::ReadSearchParams() {
    ::ReadSearchParams(ValList->Rows(), SearchData);
}

void TForm1::ShowWarning(const QString& text, const QString& caption) {
    interaction_->ShowMessage(this, text, caption, TMessageIcon::Warning);
}

void TForm1::Guarded(const std::function<void()>& handler) {
    // A handler can be started while a search is running, Stop for instance. Its Guarded finds
    // Running still set and leaves the window open; the call that started the search closes it. By
    // then Running is false, so closeEvent accepts.
    RunGuarded(*interaction_, this, handler);
    // A close asked for during a run is carried out once the run, and the
    // report of its failure, are over; not from inside the report's box.
    if (CloseRequested && !Running)
        close();
}

void TForm1::ASelectFileExecute() {
    if (!ODlg->Execute())
        return;
    const QString path = ODlg->FileName();
    // The dialog accepts a typed name that does not exist, so the check is made here. A folder is
    // refused as well, and the grid then keeps its former value.
    if (QFileInfo(path).isFile())
        ValList->SetValue(QStringLiteral("File"), path);
    else
        ShowWarning(QStringLiteral("File not exists!"), ErrorCaption);
}

// Turns the mark over and writes it to the grid; ValListValidate carries a change the other way,
// from an edited value to the mark.
void TForm1::AMotorolaExecute() {
    SetMarked(*AMotorola, !Marked(*AMotorola));
    ValList->SetValue(MotorolaKey,
                      Marked(*AMotorola) ? QStringLiteral("True") : QStringLiteral("False"));
}

void TForm1::ValListEditButtonClick() {
    // The grid counts its rows from 1 below the header, so Row() 1 is index 0 of the rows.
    const int index = ValList->Row() - 1;
    // The cast keeps the comparison signed: an index of -1 counts as small here instead of turning
    // into a huge unsigned number. The test comes first, so Line is asked only for rows beyond the
    // fixed ones.
    if (index < static_cast<int>(ParamKeys.size()) ||
        !SameText(KeyOfLine(ValList->Rows().Line(index)), TableFileKey)) {
        ASelectFileExecute();
        return;
    }
    if (!TableDialog->Execute())
        return;
    const QString path = TableDialog->FileName();
    if (QFileInfo(path).isFile())
        ValList->ModifyRows([&](TParamRows& rows) {
            // Written by index, so the value lands in the row whose button was pressed, and that
            // row's key keeps its spelling.
            rows.SetLine(index, KeyOfLine(rows.Line(index)) + "=" + TextToBytes(path));
        });
    else
        ShowWarning(QStringLiteral("File not exists!"), ErrorCaption);
}

void TForm1::AAllRowsExecute() {
    SetMarked(*AAllRows, !Marked(*AAllRows));
    // Rows that a loaded configuration has, or that hold a value other than
    // their default, stay when the item is turned off: nothing typed is lost.
    ValList->ModifyRows([this](TParamRows& rows) {
        if (Marked(*AAllRows))
            ShowExtraRows(rows);
        else
            DropUnchangedExtraRows(rows, loadedExtraKeys_);
    });
    // Rows may have moved to other places, and the edit styles stay with the place, so they have
    // to be set again.
    SetupValueRows();
}

void TForm1::ValListValidate(int, int, const QString& key, const QString&) {
    if (key != MotorolaKey)
        return;
    // Text that is neither word is replaced: "yes" fails both comparisons and becomes "False".
    const std::string value = ValList->Rows().Value("Motorola");
    if (!SameText(value, "false") && !SameText(value, "true"))
        ValList->SetValue(MotorolaKey, QStringLiteral("False"));
    // The value is read again because the local copy still holds the text from before the
    // replacement.
    SetMarked(*AMotorola, ReadMotorola(ValList->Rows().Value("Motorola")));
}

void TForm1::AAboutExecute() {
    interaction_->ShowMessage(this, AboutText(), QStringLiteral("About..."),
                              TMessageIcon::Question);
}

// Goes through closeEvent like the window's close button, so leaving during a run waits for its
// end too.
void TForm1::AExitExecute() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The run goes on to its end and closes the window then.
    if (Running) {
        // Guarded looks at this flag after each handler and closes the window once Running is
        // false.
        CloseRequested = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::setVisible(bool visible) {
    // Placed before the system's window exists, so that the first position
    // the window manager sees is centred, with the frame still unknown.
    if (visible && !isVisible() && !testAttribute(Qt::WA_WState_Created)) {
        // Settles the fixed size first; otherwise size() could still be a provisional one and the
        // window would be centred by it.
        if (layout())
            layout()->activate();
        // Empty margins count as an unknown frame, so Update will centre once more when the real
        // ones arrive.
        CentreFrame(QMargins());
    }
    QMainWindow::setVisible(visible);
    // The frame is known a moment after the window manager has taken the
    // window; ask for it a while, until it is.
    if (visible && !frameWatch_.isActive() && !centring_.FrameKnown()) {
        frameChecks_ = 0;
        // One check every 50 milliseconds and at most 40 of them, set in timerEvent: the watch
        // lasts about two seconds.
        frameWatch_.start(50, this);
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    CentreFrame(FrameMargins());
}

void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Moving the window from here brings another move event, but Update answers nothing for
    // margins it has already used, so this does not go round in circles. For the same reason a
    // window the user has dragged is not pulled back.
    if (isVisible())
        CentreFrame(FrameMargins());
}

void TForm1::timerEvent(QTimerEvent* event) {
    // Timers started by the base class also arrive here and are handed on to it.
    if (event->timerId() != frameWatch_.timerId()) {
        QMainWindow::timerEvent(event);
        return;
    }
    CentreFrame(FrameMargins());
    // Where the window gets no frame the margins stay empty, and the count is what ends the watch.
    if (centring_.FrameKnown() || ++frameChecks_ >= 40)
        frameWatch_.stop();
}

QMargins TForm1::FrameMargins() const {
    // The system window's own answer: the widget's copy is only brought up
    // to date when the window is moved or resized.
    const QWindow* system = windowHandle();
    return system ? system->frameMargins() : QMargins();
}

// Update decides whether a move is due. The position it gives is that of the frame's corner, which
// is what move() expects for a top-level window. Without a screen nothing happens.
void TForm1::CentreFrame(const QMargins& frame) {
    if (const QScreen* place = screen())
        if (const std::optional<QPoint> to =
                centring_.Update(size(), frame, place->availableGeometry()))
            move(*to);
}

// Centres the window with its frame in `available`. A 450 x 400 window with margins of 30 at the
// top and 1 on the other sides takes 452 x 431; in 1920 x 1040 at the origin it goes to (734,
// 304). If it is larger than the area, the negative offset is cut to the area's left or top edge,
// so the title bar stays in view.
QPoint CentredFramePosition(const QSize& size, const QMargins& frame, const QRect& available) {
    const int width = size.width() + frame.left() + frame.right();
    const int height = size.height() + frame.top() + frame.bottom();
    return {std::max(available.left(), available.left() + (available.width() - width) / 2),
            std::max(available.top(), available.top() + (available.height() - height) / 2)};
}

bool TFrameCentring::FrameKnown() const {
    return frameKnown_;
}

// Gives a position at most twice: once for empty margins and once for the first real ones. Empty
// margins centre and are remembered, the same again give nothing, margins of (1, 30, 1, 1) centre
// a second time and set frameKnown_, and every later call gives nothing.
std::optional<QPoint> TFrameCentring::Update(const QSize& size, const QMargins& frame,
                                             const QRect& available) {
    // centredWith_ is optional so that "not centred yet" differs from "centred with empty
    // margins"; a plain QMargins would make the first call look like a repeat.
    if (frameKnown_ || (centredWith_ && *centredWith_ == frame))
        return std::nullopt;
    centredWith_ = frame;
    frameKnown_ = !frame.isNull();
    return CentredFramePosition(size, frame, available);
}
