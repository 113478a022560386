/*
 * Searches a file for words on a worker thread, lists the places found and turns the chosen one
 * into a table file and changed grid rows. Find checks the words, makes a fresh outcome and starts
 * the task; the worker fills that outcome, and Finish reads it afterwards, showing either a reason
 * or the places. Use works on the outcome of the listed places, whose bytes are still open, and
 * leaves its rows for AFindTextExecute to copy into the grid once the dialog is accepted.
 */
#include "ui/FindTextDialog.h"

#include "core/BlockLoader.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/FileOutput.h"
#include "core/GuessText.h"
#include "core/RelativeText.h"
#include "core/TextDraft.h"
#include "ui/FileDialog.h"
#include "ui/Interaction.h"
#include "ui/MainForm.h"
#include "ui/TextBytes.h"
#include "ui/ValueListEditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <exception>

namespace {

constexpr int kProgressSteps = 1000;

// The rows that Use sets, as -o FILE.cfg writes them.
constexpr std::array<std::string_view, 6> kUsedKeys = {
    "File", "TextBlockOffset", "TextBlockSize", "StopData", "TextMultiply", TableFileKey};

} // namespace

// What the search's thread hands back, read once Finished has come. The
// file stays open with it: Use drafts the text block from the same bytes.
struct TFindTextDialog::TOutcome {
    TLoadedBlocks Blocks;
    TRelativeReport Report;
    // In the order of Report.Places, so that a list row's number is also the index of its place.
    std::vector<std::array<std::string, kPlaceColumns>> Cells; // per place
    std::string Failure; // a file that could not be opened or shrank
    bool Stopped = false;

    // A view into Blocks, valid no longer than the outcome that holds them.
    std::span<const uint8_t> Bytes() const { return {Blocks.Ptr.data(), Blocks.Ptr.size()}; }
};

TFindTextDialog::TFindTextDialog(const TParamRows& rows, TAskTablePath askTablePath,
                                 QWidget* parent, TFind find)
    : TTaskDialog(QStringLiteral("FindText"), QStringLiteral("Find text"),
                  QStringLiteral("FindTextPlaces"), PlaceColumns, 640, kProgressSteps, parent),
      rows_(rows), askTablePath_(std::move(askTablePath)), find_(std::move(find)) {
    if (!find_)
        find_ = [](std::span<const uint8_t> file, const std::vector<std::string>& words,
                   TRunControl& run) { return FindRelativeWords(file, words, {}, run); };

    auto* wordsLabel = new QLabel(
        QStringLiteral("&Words seen in the game, one per line (Shift+Enter starts a line):"), this);
    words_ = new QPlainTextEdit(this);
    words_->setObjectName(QStringLiteral("FindTextWords"));
    // Tab moves on to the next control instead of becoming part of a word.
    words_->setTabChangesFocus(true);
    // Room for three lines, with the frame and 4 pixels above and below: lines of 16 pixels and a
    // frame of 1 give 48 + 10 = 58.
    words_->setFixedHeight(words_->fontMetrics().lineSpacing() * 3 +
                           2 * (words_->frameWidth() + 4));
    wordsLabel->setBuddy(words_);
    words_->installEventFilter(this);
    findButton_ = new QPushButton(QStringLiteral("&Find"), this);
    findButton_->setObjectName(QStringLiteral("FindTextFind"));
    // Qt makes an auto-default button the default as it takes the focus; here the default is to
    // change just where the code sets it.
    findButton_->setAutoDefault(false);
    findButton_->setDefault(true);
    findButton_->setEnabled(false);

    List()->installEventFilter(this);
    connect(findButton_, &QPushButton::clicked, this, &TFindTextDialog::Find);
    connect(words_, &QPlainTextEdit::textChanged, this, &TFindTextDialog::UpdateFindButton);

    auto* wordsRow = new QHBoxLayout;
    wordsRow->addWidget(words_, 1);
    wordsRow->addWidget(findButton_, 0, Qt::AlignTop);
    Layout()->insertWidget(0, wordsLabel);
    Layout()->insertLayout(1, wordsRow);
    words_->setFocus();
}

TFindTextDialog::~TFindTextDialog() = default;

// Spaces are kept, also around a word: the lines "New Game", an empty one and "Load" give the two
// words "New Game" and "Load".
std::vector<std::string> TFindTextDialog::Words() const {
    QString text = words_->toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'))
        .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
        .remove(QLatin1Char('\r'));
    std::vector<std::string> words;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        words.push_back(TextToBytes(line));
    return words;
}

void TFindTextDialog::UpdateFindButton() {
    findButton_->setEnabled(!Running() && !Words().empty());
}

void TFindTextDialog::Find() {
    const std::vector<std::string> words = Words();
    if (Running() || words.empty())
        return;
    // The old places go first, with Use disabled: Use looks up a list row in outcome_, which is
    // about to be replaced.
    List()->clear();
    UseButton()->setEnabled(false);
    ShowMessage(QString());
    for (const std::string& word : words)
        if (const std::string problem = RelativeWordProblem(word); !problem.empty())
            return ShowMessage(BytesToText(problem));
    // The task's closure shares the outcome, so it lives as long as either the dialog or the
    // closure needs it.
    outcome_ = std::make_shared<TOutcome>();
    const std::string file = rows_.Value("File");
    findButton_->setEnabled(false);
    ShowBusy();
    // Captured by value throughout, so the worker reads no member or widget of the dialog.
    StartTask([outcome = outcome_, file, words, find = find_](TRunControl& run) {
        // The whole file, as the pointer block of --find-text.
        TSearchData data;
        data.TextBlockOffset = 0;
        // Nothing here reads the text block; the search takes its bytes from the pointer block.
        data.TextBlockSize = 1;
        data.PtrBlockOffset = 0;
        data.PtrBlockSize = 0;
        try {
            outcome->Blocks = LoadBlocks(file, data);
        } catch (const EFileOpenError& e) {
            // Only a failure to open is worded here; any other exception leaves the closure.
            outcome->Failure = FileOpenFailureText(e);
            return;
        }
        {
            // Watches while the search reads the bytes, and ends with this block, before Truncated
            // is asked.
            const TShrinkWatch shrinkWatch(outcome->Blocks.Ptr, run);
            outcome->Report = find(outcome->Bytes(), words, run);
        }
        // Asked before the stop, so that a run that was stopped and whose file shrank is reported
        // as shrunk.
        if (outcome->Blocks.Ptr.Truncated()) {
            outcome->Failure = FileTruncatedText(file);
            return;
        }
        if (run.End() == TRunEnd::Stopped) {
            outcome->Stopped = true;
            return;
        }
        // The cells are worded on this thread while the bytes are at hand, which leaves the window
        // just the list items to make.
        for (const TRelativePlace& place : outcome->Report.Places)
            outcome->Cells.push_back(PlaceCells(outcome->Report, place, outcome->Bytes()));
    });
}

void TFindTextDialog::Finish(const QString& error) {
    UpdateFindButton();
    const TOutcome& outcome = *outcome_;
    // A stopped search leaves the bar where it ended.
    EndProgress(!outcome.Stopped);
    // The first reason that applies is shown: an exception's text, a failure of the file, the
    // stop, then an empty answer. Only a report with encodings reaches ShowPlaces, which gives the
    // focus to the list; the other endings return it to the words.
    if (!error.isEmpty())
        ShowMessage(error);
    else if (!outcome.Failure.empty())
        ShowMessage(BytesToText(outcome.Failure));
    else if (outcome.Stopped)
        ShowMessage(QStringLiteral("Stopped."));
    else if (outcome.Report.Encodings.empty())
        ShowMessage(BytesToText(NoRelativeEncodingText(rows_.Value("File"))));
    else
        return ShowPlaces();
    words_->setFocus();
}

void TFindTextDialog::ShowPlaces() {
    const TOutcome& outcome = *outcome_;
    if (outcome.Report.Truncated)
        ShowMessage(BytesToText(TruncatedPlacesText()));
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(outcome.Cells.size()));
    for (const std::array<std::string, kPlaceColumns>& cells : outcome.Cells)
        items << ListItem(cells);
    List()->addTopLevelItems(items);
    const std::optional<size_t> drafted = DraftedPlace(outcome.Report);
    // The items were added in the order of the places, so the drafted place's index is its row;
    // without one the first row is selected.
    List()->setCurrentItem(List()->topLevelItem(drafted ? static_cast<int>(*drafted) : 0));
    // Enabled before the list takes the focus, because eventFilter makes Use the default only
    // while it is enabled.
    UseButton()->setEnabled(true);
    UseButton()->setDefault(true);
    List()->setFocus();
}

// A failure or a cancelled question returns with the dialog still open and usedRows_ untouched, so
// another place can be tried.
void TFindTextDialog::Use(size_t row) {
    TOutcome& outcome = *outcome_;
    const TRelativePlace& place = outcome.Report.Places[row];
    const TRelativeEncoding& encoding = outcome.Report.Encodings[static_cast<size_t>(place.Agreed)];
    const std::string file = rows_.Value("File");
    const std::optional<TTextBlockRows> block =
        FindTextBlock(outcome.Bytes(), place.Offset, encoding);
    // The file may have shrunk since the search: its bytes are no longer the file's.
    if (outcome.Blocks.Ptr.Truncated())
        return ShowMessage(BytesToText(FileTruncatedText(file)));
    if (!block)
        return ShowMessage(BytesToText(kNoTextBlockText));
    // Asked once a text block is known, so that a place without one does not cost the user a file
    // name.
    const std::optional<std::string> table = askTablePath_(this);
    if (!table)
        return;
    try {
        // Checked before the write, which would otherwise replace the very file the places were
        // found in.
        RefuseReplacingInput(*table, file, "searched file");
        WriteTextFile(*table, DraftTableText(encoding, block->Stop));
    } catch (const std::exception& e) {
        return ShowMessage(BytesToText(e.what()));
    }
    // Set after the table was written, so that the rows do not name a table whose writing failed.
    usedRows_ = RowsWithTextBlock(rows_, *block, file, *table);
    accept();
}

bool TFindTextDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == words_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter is consumed even while Find is disabled; passed on, it would start a new line in
        // the box. Shift+Enter is handled here too, as Qt's own handling puts in a line separator
        // instead of a line break.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                words_->insertPlainText(QStringLiteral("\n"));
            else if (findButton_->isEnabled())
                findButton_->click();
            return true;
        }
    }
    // The default button follows the focus: Find for the words, Use for the places.
    if (event->type() == QEvent::FocusIn) {
        if (watched == words_)
            findButton_->setDefault(true);
        else if (watched == List() && UseButton()->isEnabled())
            UseButton()->setDefault(true);
    }
    return TTaskDialog::eventFilter(watched, event);
}

// The dialog works on a copy of the rows, so the grid changes only after it was accepted. The save
// dialog is made on first use and kept, which lets it offer the path chosen last.
void TForm1::AFindTextExecute() {
    if (!TableSaveDialog)
        TableSaveDialog = new TFileDialog(
            this, Interaction(), TFileDialog::TKind::Save, QStringLiteral("TableSaveDialog"),
            QStringLiteral("Table files (*.tbl)|*.tbl|All files (*.*)|*"),
            QStringLiteral("game.tbl"));
    // The owner is passed in so that the question stands over the Find text dialog, not over the
    // main window.
    const auto askTablePath = [this](QWidget* owner) -> std::optional<std::string> {
        if (!Interaction().RunFileDialog(owner, *TableSaveDialog))
            return std::nullopt;
        return TextToBytes(TableSaveDialog->FileName());
    };
    TFindTextDialog dialog(ValList->Rows(), askTablePath, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.UsedRows())
        return;
    const TParamRows before = ValList->Rows();
    for (const std::string_view key : kUsedKeys) {
        const std::string value = dialog.UsedRows()->Value(key);
        // Rows whose value is the same are not set again: with TextMultiply at "1" before and
        // after, SetValue is not called for it.
        if (value != before.Value(key))
            ValList->SetValue(BytesToText(key), BytesToText(value));
    }
    // A TableFile row that Use added gets its ellipsis button.
    SetupValueRows();
}
