#include "ui/GuessDialog.h"

#include "core/BlockLoader.h"
#include "core/Errors.h"
#include "core/GuessText.h"
#include "core/NumberText.h"
#include "core/SearchParams.h"
#include "ui/Action.h"
#include "ui/MainForm.h"
#include "ui/TextBytes.h"
#include "ui/ValueListEditor.h"

#include <QPushButton>
#include <QTreeWidget>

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
    : TTaskDialog(QStringLiteral("Guess"), QStringLiteral("Guess encoding"),
                  QStringLiteral("GuessCandidates"), GuessColumns, 560,
                  static_cast<int>(kGuessProgressSteps), parent) {
    UseButton()->setDefault(true);
    if (!guess)
        guess = [](const TSearchData& data, uint32_t fileHeader, size_t maxCandidates,
                   TRunControl& run) {
            return GuessEncodings(data, fileHeader, maxCandidates, run);
        };
    Start(rows, std::move(guess));
}

TGuessDialog::~TGuessDialog() = default;

void TGuessDialog::Start(const TParamRows& rows, TGuess guess) {
    TSearchData data;
    try {
        ReadSearchParams(rows, data);
        // The encoding is what the guess finds; only the blocks must be searchable.
        data.PtrSize = 4;
        data.PtrStep = 4;
        data.PtrInterval = 0;
        // It looks for its own forms, whatever the rows' form asks of the rest.
        data.PtrForm = TPtrForm::Table;
        data.PtrShift = 0;
        CheckSearchable(data);
    } catch (const EParamError& e) {
        ShowNoAnswer(BytesToText(e.what()));
        return;
    }
    outcome_ = std::make_shared<TOutcome>();
    const std::string file = rows.Value("File");
    StartTask([outcome = outcome_, data, file, guess = std::move(guess)](TRunControl& run) mutable {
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
    EndProgress(true);
    const TOutcome& outcome = *outcome_;
    const TGuessReport& report = outcome.Report;
    if (!error.isEmpty())
        return ShowNoAnswer(error);
    if (!outcome.Failure.empty())
        return ShowNoAnswer(BytesToText(outcome.Failure));
    if (report.Refusal != TGuessRefusal::None)
        return ShowNoAnswer(Latin(GuessRefusalText(report.Refusal)));
    if (report.Stopped)
        return ShowNoAnswer(QStringLiteral("Stopped."));
    if (report.Candidates.empty())
        return ShowNoAnswer(Latin(NoCandidateText(report.StringStarts)));
    for (const TGuessCandidate& candidate : report.Candidates) {
        QTreeWidgetItem* item = ListItem(GuessCells(candidate));
        // The rows beyond the columns, as the command line's line ends with them.
        const QString rows = Latin(GuessRowsText(candidate));
        for (int column = 0; column < item->columnCount() && !rows.isEmpty(); ++column)
            item->setToolTip(column, rows);
        List()->addTopLevelItem(item);
    }
    List()->setCurrentItem(List()->topLevelItem(0));
    UseButton()->setEnabled(true);
    List()->setFocus();
}

// Why the guess has no candidates, with Cancel to close.
void TGuessDialog::ShowNoAnswer(const QString& text) {
    StopButton()->setEnabled(false);
    ShowMessage(text);
    CancelButton()->setFocus();
}

void TGuessDialog::Use(size_t row) {
    chosen_ = outcome_->Report.Candidates[row];
    accept();
}

void TForm1::AGuessEncodingExecute() {
    TGuessDialog dialog(ValList->Rows(), this);
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen())
        return;
    const TParamRows before = ValList->Rows();
    const TParamRows after = RowsWithEncoding(before, *dialog.Chosen());
    // Every row the candidate sets: its encoding, and where it has them the
    // moved block, the banks and a code form's rows.
    for (const std::string& line : after.Lines()) {
        const std::string key = KeyOfLine(line);
        const std::string value = after.Value(key);
        if (!key.empty() && value != before.Value(key))
            ValList->SetValue(BytesToText(key), BytesToText(value));
    }
    SetMarked(*AMotorola, ReadMotorola(ValList->Rows().Value("Motorola")));
    // An AddressMap row the guess added gets its pick list.
    SetupValueRows();
}
