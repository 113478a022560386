#pragma once

#include "core/ParamRows.h"
#include "engine/RelativeSearch.h"
#include "engine/RunControl.h"
#include "ui/TaskDialog.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

// The modal dialog of Find text: finds the words of its box, one per line,
// in the whole file of the File row as `vorlix-search --find-text` does
// (each line one --find-text), on a thread of its own, and lists the
// places as it lists them, the place selected whose encoding a drafted
// table takes. Enter in the box finds (Shift+Enter starts a new line); the
// bar shows how much of the file the words' passes have read; Stop, or Esc,
// ends a search, leaving the bar where it ended. Use (the default button once places are listed)
// writes the table drafted from the selected place's encoding where the
// window's save dialog says and answers the rows that
// `--find-text WORD -o FILE.cfg` writes for that place: File, the text
// block's rows and TableFile naming the table. Cancel, or Esc, changes
// nothing. Words that cannot be searched, a file that cannot be opened and a
// search without an answer say why in the dialog, in the command line's words.
class TFindTextDialog final : public TTaskDialog {
    Q_OBJECT
public:
    // The search itself, FindRelativeWords unless a test gives another; it
    // runs on the dialog's thread of its own.
    using TFind = std::function<TRelativeReport(
        std::span<const uint8_t> file, const std::vector<std::string>& words, TRunControl& run)>;
    // Asks, over `owner`, where the drafted table is to be written: the
    // path, nullopt when the question was cancelled.
    using TAskTablePath = std::function<std::optional<std::string>(QWidget* owner)>;

    TFindTextDialog(const TParamRows& rows, TAskTablePath askTablePath, QWidget* parent,
                    TFind find = {});
    ~TFindTextDialog() override;

    // The grid's rows with those that Use set; nothing before, or after Cancel.
    const std::optional<TParamRows>& UsedRows() const { return usedRows_; }
    // The box's words as the search takes them: its lines in UTF-8, the
    // empty ones left out.
    std::vector<std::string> Words() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TOutcome;

    void Find();
    void Finish(const QString& error) override;
    void ShowPlaces();
    void Use(size_t row) override;
    void UpdateFindButton();

    TParamRows rows_;
    TAskTablePath askTablePath_;
    TFind find_;
    QPlainTextEdit* words_;
    QPushButton* findButton_;
    std::shared_ptr<TOutcome> outcome_;
    std::optional<TParamRows> usedRows_;
};
