#include "ui/FindTextDialog.h"

#include "core/BlockLoader.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/FileOutput.h"
#include "core/GuessText.h"
#include "core/RelativeText.h"
#include "core/TextDraft.h"
#include "ui/BackgroundTask.h"
#include "ui/FileDialog.h"
#include "ui/Interaction.h"
#include "ui/MainForm.h"
#include "ui/TextBytes.h"
#include "ui/ValueListEditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <exception>

namespace {

constexpr int kProgressSteps = 1000;

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The rows that Use sets, as -o FILE.cfg writes them.
constexpr std::array<std::string_view, 6> kUsedKeys = {
    "File", "TextBlockOffset", "TextBlockSize", "StopData", "TextMultiply", TableFileKey};

} // namespace

// What the search's thread hands back, read once Finished has come. The
// file stays open with it: Use drafts the text block from the same bytes.
struct TFindTextDialog::TOutcome {
    TLoadedBlocks Blocks;
    TRelativeReport Report;
    std::vector<std::array<std::string, kPlaceColumns>> Cells; // per place
    std::string Failure; // a file that could not be opened or shrank
    bool Stopped = false;

    std::span<const uint8_t> Bytes() const { return {Blocks.Ptr.data(), Blocks.Ptr.size()}; }
};

TFindTextDialog::TFindTextDialog(const TParamRows& rows, TAskTablePath askTablePath,
                                 QWidget* parent, TFind find)
    : QDialog(parent), rows_(rows), askTablePath_(std::move(askTablePath)), find_(std::move(find)),
      task_(new TBackgroundTask(this)) {
    setObjectName(QStringLiteral("FindTextDialog"));
    setWindowTitle(QStringLiteral("Find text"));
    setModal(true);
    if (!find_)
        find_ = [](std::span<const uint8_t> file, const std::vector<std::string>& words,
                   TRunControl& run) { return FindRelativeWords(file, words, {}, run); };

    auto* wordsLabel = new QLabel(
        QStringLiteral("&Words seen in the game, one per line (Shift+Enter starts a line):"), this);
    words_ = new QPlainTextEdit(this);
    words_->setObjectName(QStringLiteral("FindTextWords"));
    words_->setTabChangesFocus(true);
    words_->setFixedHeight(words_->fontMetrics().lineSpacing() * 3 +
                           2 * (words_->frameWidth() + 4));
    wordsLabel->setBuddy(words_);
    words_->installEventFilter(this);
    findButton_ = new QPushButton(QStringLiteral("&Find"), this);
    findButton_->setObjectName(QStringLiteral("FindTextFind"));
    findButton_->setAutoDefault(false);
    findButton_->setDefault(true);
    findButton_->setEnabled(false);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("FindTextProgress"));
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(0);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("FindTextMessage"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("FindTextPlaces"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList titles;
    for (const TTextColumn& column : PlaceColumns)
        titles << Utf8(column.Title);
    list_->setHeaderLabels(titles);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->setMinimumWidth(640);
    list_->installEventFilter(this);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Use(); });

    stop_ = new QPushButton(QStringLiteral("&Stop"), this);
    stop_->setObjectName(QStringLiteral("FindTextStop"));
    stop_->setAutoDefault(false);
    stop_->setEnabled(false);
    use_ = new QPushButton(QStringLiteral("&Use"), this);
    use_->setObjectName(QStringLiteral("FindTextUse"));
    use_->setAutoDefault(false);
    use_->setEnabled(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("FindTextCancel"));
    cancel_->setAutoDefault(false);
    connect(findButton_, &QPushButton::clicked, this, &TFindTextDialog::Find);
    connect(stop_, &QPushButton::clicked, task_, &TBackgroundTask::Stop);
    connect(use_, &QPushButton::clicked, this, &TFindTextDialog::Use);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        task_->Stop();
        QDialog::reject();
    });
    connect(words_, &QPlainTextEdit::textChanged, this, &TFindTextDialog::UpdateFindButton);

    auto* wordsRow = new QHBoxLayout;
    wordsRow->addWidget(words_, 1);
    wordsRow->addWidget(findButton_, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(stop_);
    buttons->addStretch();
    buttons->addWidget(use_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wordsLabel);
    layout->addLayout(wordsRow);
    layout->addWidget(progress_);
    layout->addWidget(message_);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(task_, &TBackgroundTask::Progress, this, [this](qint64 done, qint64 total) {
        if (total <= 0)
            return;
        progress_->setRange(0, kProgressSteps);
        progress_->setValue(static_cast<int>(done * kProgressSteps / total));
    });
    connect(task_, &TBackgroundTask::Finished, this,
            [this](TRunEnd, const QString& error) { Finish(error); });
    words_->setFocus();
}

TFindTextDialog::~TFindTextDialog() = default;

bool TFindTextDialog::Searching() const {
    return task_->Running();
}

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
    findButton_->setEnabled(!Searching() && !Words().empty());
}

void TFindTextDialog::Find() {
    const std::vector<std::string> words = Words();
    if (Searching() || words.empty())
        return;
    list_->clear();
    use_->setEnabled(false);
    message_->clear();
    for (const std::string& word : words)
        if (const std::string problem = RelativeWordProblem(word); !problem.empty())
            return ShowMessage(BytesToText(problem));
    outcome_ = std::make_shared<TOutcome>();
    const std::string file = rows_.Value("File");
    findButton_->setEnabled(false);
    stop_->setEnabled(true);
    // A busy bar until the search says how far it is.
    progress_->setRange(0, 0);
    task_->Start([outcome = outcome_, file, words, find = find_](TRunControl& run) {
        // The whole file, as the pointer block of --find-text.
        TSearchData data;
        data.TextBlockOffset = 0;
        data.TextBlockSize = 1;
        data.PtrBlockOffset = 0;
        data.PtrBlockSize = 0;
        try {
            outcome->Blocks = LoadBlocks(file, data);
        } catch (const EFileOpenError& e) {
            outcome->Failure = FileOpenFailureText(e);
            return;
        }
        {
            const TShrinkWatch shrinkWatch(outcome->Blocks.Ptr, run);
            outcome->Report = find(outcome->Bytes(), words, run);
        }
        if (outcome->Blocks.Ptr.Truncated()) {
            outcome->Failure = FileTruncatedText(file);
            return;
        }
        if (run.End() == TRunEnd::Stopped) {
            outcome->Stopped = true;
            return;
        }
        for (const TRelativePlace& place : outcome->Report.Places)
            outcome->Cells.push_back(PlaceCells(outcome->Report, place, outcome->Bytes()));
    });
}

void TFindTextDialog::Finish(const QString& error) {
    stop_->setEnabled(false);
    UpdateFindButton();
    const TOutcome& outcome = *outcome_;
    // A stopped search leaves the bar where it ended.
    if (progress_->maximum() != kProgressSteps)
        progress_->setRange(0, kProgressSteps);
    if (!outcome.Stopped)
        progress_->setValue(kProgressSteps);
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
    for (const std::array<std::string, kPlaceColumns>& cells : outcome.Cells) {
        QStringList texts;
        for (const std::string& cell : cells)
            texts << Utf8(cell);
        auto* item = new QTreeWidgetItem(texts);
        for (size_t k = 0; k < kPlaceColumns; ++k)
            item->setTextAlignment(static_cast<int>(k), PlaceColumns[k].AlignLeft
                                                            ? Qt::AlignLeft | Qt::AlignVCenter
                                                            : Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    list_->addTopLevelItems(items);
    const std::optional<size_t> drafted = DraftedPlace(outcome.Report);
    list_->setCurrentItem(list_->topLevelItem(drafted ? static_cast<int>(*drafted) : 0));
    use_->setEnabled(true);
    use_->setDefault(true);
    list_->setFocus();
}

void TFindTextDialog::ShowMessage(const QString& text) {
    message_->setText(text);
}

void TFindTextDialog::Use() {
    const int index = list_->indexOfTopLevelItem(list_->currentItem());
    if (!use_->isEnabled() || index < 0)
        return;
    TOutcome& outcome = *outcome_;
    const TRelativePlace& place = outcome.Report.Places[static_cast<size_t>(index)];
    const TRelativeEncoding& encoding = outcome.Report.Encodings[static_cast<size_t>(place.Agreed)];
    const std::string file = rows_.Value("File");
    const std::optional<TTextBlockRows> block =
        FindTextBlock(outcome.Bytes(), place.Offset, encoding);
    // The file may have shrunk since the search: its bytes are no longer the file's.
    if (outcome.Blocks.Ptr.Truncated())
        return ShowMessage(BytesToText(FileTruncatedText(file)));
    if (!block)
        return ShowMessage(BytesToText(kNoTextBlockText));
    const std::optional<std::string> table = askTablePath_(this);
    if (!table)
        return;
    try {
        RefuseReplacingInput(*table, file, "searched file");
        WriteTextFile(*table, DraftTableText(encoding, block->Stop));
    } catch (const std::exception& e) {
        return ShowMessage(BytesToText(e.what()));
    }
    usedRows_ = RowsWithTextBlock(rows_, *block, file, *table);
    accept();
}

// Esc, or closing the dialog, while the search runs only stops it; once it
// has ended the dialog closes.
void TFindTextDialog::reject() {
    if (Searching()) {
        task_->Stop();
        return;
    }
    QDialog::reject();
}

bool TFindTextDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == words_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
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
        else if (watched == list_ && use_->isEnabled())
            use_->setDefault(true);
    }
    return QDialog::eventFilter(watched, event);
}

void TForm1::AFindTextExecute() {
    if (!TableSaveDialog)
        TableSaveDialog = new TFileDialog(
            this, Interaction(), TFileDialog::TKind::Save, QStringLiteral("TableSaveDialog"),
            QStringLiteral("Table files (*.tbl)|*.tbl|All files (*.*)|*"),
            QStringLiteral("game.tbl"));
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
        if (value != before.Value(key))
            ValList->SetValue(BytesToText(key), BytesToText(value));
    }
    // A TableFile row that Use added gets its ellipsis button.
    SetupValueRows();
}
