#pragma once

#include "core/ParamRows.h"
#include "engine/EncodingGuess.h"
#include "ui/TaskDialog.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The modal dialog of Guess encoding: guesses the encoding of the pointers
// of `rows` on a thread of its own while its progress bar moves, then lists
// the candidates best first, the first one selected. Stop, or Esc, ends the
// guess; Use (the default button) accepts the selected candidate, Cancel
// rejects. A guess that cannot be made or finds nothing says why in the
// dialog, in the command line's words.
class TGuessDialog final : public TTaskDialog {
    Q_OBJECT
public:
    // The guess itself, GuessEncodings unless a test gives another; it runs
    // on the dialog's thread of its own.
    using TGuess = std::function<TGuessReport(const TSearchData& data, uint32_t fileHeader,
                                              size_t maxCandidates, TRunControl& run)>;

    TGuessDialog(const TParamRows& rows, QWidget* parent, TGuess guess = {});
    ~TGuessDialog() override;

    // The candidate that Use accepted; nothing before, or after Cancel.
    std::optional<TGuessCandidate> Chosen() const { return chosen_; }

private:
    struct TOutcome;

    void Start(const TParamRows& rows, TGuess guess);
    void Finish(const QString& error) override;
    void ShowNoAnswer(const QString& text);
    void Use(size_t row) override;

    std::shared_ptr<TOutcome> outcome_;
    std::optional<TGuessCandidate> chosen_;
};
