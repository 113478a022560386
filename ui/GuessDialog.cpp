#include "ui/GuessDialog.h"

#include "core/BlockLoader.h"
#include "core/Errors.h"
#include "core/GuessText.h"
#include "core/NumberText.h"
#include "core/SearchParams.h"
#include "ui/Action.h"
#include "ui/BackgroundTask.h"
#include "ui/MainForm.h"
#include "ui/TextBytes.h"
#include "ui/ValueListEditor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The guess keeps this many candidates, as the command line's table shows.
constexpr size_t kShownCandidates = 10;

QString Latin(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// What the guess's thread hands back, read once Finished has come.
struct TGuessDialog::TOutcome {
    TGuessReport Report;
    std::string Failure; // a file that could not be opened or shrank
};

TGuessDialog::TGuessDialog(const TParamRows& rows, QWidget* parent, TGuess guess)
    : QDialog(parent), task_(new TBackgroundTask(this)) {
    setObjectName(QStringLiteral("GuessDialog"));
    setWindowTitle(QStringLiteral("Guess encoding"));
    setModal(true);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("GuessProgress"));
    progress_->setRange(0, static_cast<int>(kGuessProgressSteps));
    progress_->setValue(0);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("GuessMessage"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("GuessCandidates"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList titles;
    for (const TTextColumn& column : GuessColumns)
        titles << Latin(column.Title);
    list_->setHeaderLabels(titles);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->setMinimumWidth(560);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Use(); });

    stop_ = new QPushButton(QStringLiteral("&Stop"), this);
    stop_->setObjectName(QStringLiteral("GuessStop"));
    stop_->setAutoDefault(false);
    use_ = new QPushButton(QStringLiteral("&Use"), this);
    use_->setObjectName(QStringLiteral("GuessUse"));
    use_->setDefault(true);
    use_->setEnabled(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("GuessCancel"));
    cancel_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, task_, &TBackgroundTask::Stop);
    connect(use_, &QPushButton::clicked, this, &TGuessDialog::Use);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        task_->Stop();
        QDialog::reject();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(stop_);
    buttons->addStretch();
    buttons->addWidget(use_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    layout->addWidget(message_);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(task_, &TBackgroundTask::Progress, this, [this](qint64 done, qint64 total) {
        if (total > 0)
            progress_->setValue(static_cast<int>(done * kGuessProgressSteps / total));
    });
    connect(task_, &TBackgroundTask::Finished, this,
            [this](TRunEnd, const QString& error) { Finish(error); });
    if (!guess)
        guess = [](const TSearchData& data, uint32_t fileHeader, size_t maxCandidates,
                   TRunControl& run) {
            return GuessEncodings(data, fileHeader, maxCandidates, run);
        };
    Start(rows, std::move(guess));
}

TGuessDialog::~TGuessDialog() = default;

bool TGuessDialog::Guessing() const {
    return task_->Running();
}

void TGuessDialog::Start(const TParamRows& rows, TGuess guess) {
    TSearchData data;
    try {
        ReadSearchParams(rows, data);
        // The encoding is what the guess finds; only the blocks must be searchable.
        data.PtrSize = 4;
        data.PtrStep = 4;
        data.PtrInterval = 0;
        CheckSearchable(data);
    } catch (const EParamError& e) {
        ShowMessage(BytesToText(e.what()));
        return;
    }
    outcome_ = std::make_shared<TOutcome>();
    const std::string file = rows.Value("File");
    stop_->setEnabled(true);
    task_->Start([outcome = outcome_, data, file,
                  guess = std::move(guess)](TRunControl& run) mutable {
        TLoadedBlocks blocks;
        try {
            blocks = LoadBlocks(file, data);
        } catch (const EFileOpenError& e) {
            outcome->Failure = FileOpenFailureText(e);
            return;
        }
        data.TextBlock = blocks.Text.data();
        data.PtrBlock = blocks.Ptr.data();
        {
            const TShrinkWatch shrinkWatch(blocks.Ptr, run);
            outcome->Report = guess(data, data.AddressMapping.FileHeader, kShownCandidates, run);
        }
        if (blocks.Ptr.Truncated() || run.End() == TRunEnd::FileShrunk) {
            outcome->Failure = FileTruncatedText(file);
        }
    });
}

void TGuessDialog::Finish(const QString& error) {
    stop_->setEnabled(false);
    progress_->setValue(progress_->maximum());
    const TOutcome& outcome = *outcome_;
    const TGuessReport& report = outcome.Report;
    if (!error.isEmpty())
        return ShowMessage(error);
    if (!outcome.Failure.empty())
        return ShowMessage(BytesToText(outcome.Failure));
    if (report.Refusal != TGuessRefusal::None)
        return ShowMessage(Latin(GuessRefusalText(report.Refusal)));
    if (report.Stopped)
        return ShowMessage(QStringLiteral("Stopped."));
    if (report.Candidates.empty())
        return ShowMessage(Latin(NoCandidateText(report.StringStarts)));
    for (const TGuessCandidate& candidate : report.Candidates) {
        QStringList cells;
        for (const std::string& cell : GuessCells(candidate))
            cells << Latin(cell);
        auto* item = new QTreeWidgetItem(list_, cells);
        for (size_t k = 0; k < kGuessColumns; ++k)
            item->setTextAlignment(static_cast<int>(k), GuessColumns[k].AlignLeft
                                                            ? Qt::AlignLeft | Qt::AlignVCenter
                                                            : Qt::AlignRight | Qt::AlignVCenter);
    }
    list_->setCurrentItem(list_->topLevelItem(0));
    use_->setEnabled(true);
    list_->setFocus();
}

void TGuessDialog::ShowMessage(const QString& text) {
    stop_->setEnabled(false);
    message_->setText(text);
    cancel_->setFocus();
}

void TGuessDialog::Use() {
    const int index = list_->indexOfTopLevelItem(list_->currentItem());
    if (!use_->isEnabled() || index < 0)
        return;
    chosen_ = outcome_->Report.Candidates[static_cast<size_t>(index)];
    accept();
}

// Esc, or closing the dialog, while the guess runs only stops it; once it has
// ended the dialog closes.
void TGuessDialog::reject() {
    if (Guessing()) {
        task_->Stop();
        return;
    }
    QDialog::reject();
}

void TForm1::AGuessEncodingExecute() {
    TGuessDialog dialog(ValList->Rows(), this);
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen())
        return;
    const TParamRows before = ValList->Rows();
    const TParamRows after = RowsWithEncoding(before, *dialog.Chosen());
    for (const std::string_view key :
         {"PtrSize", "Motorola", "PtrReference", "PtrStep", "PtrInterval", "AddressMap"}) {
        const std::string value = after.Value(key);
        if (value != before.Value(key))
            ValList->SetValue(BytesToText(key), BytesToText(value));
    }
    SetMarked(*AMotorola, ReadMotorola(ValList->Rows().Value("Motorola")));
    // An AddressMap row the guess added gets its pick list.
    SetupValueRows();
}
