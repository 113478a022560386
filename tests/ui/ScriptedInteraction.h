#pragma once

#include "ui/FileDialog.h"
#include "ui/Interaction.h"

#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Answers the window's modal exchanges without showing anything: records
// every message box and answers file dialogs from a queue.
class TScriptedInteraction final : public TInteraction {
public:
    struct TBox {
        QWidget* Owner;
        QString Text;
        QString Caption;
        TMessageIcon Icon;
    };

    std::vector<TBox> Boxes;
    // Object names of the file dialogs opened, in order.
    std::vector<QString> Dialogs;
    // Called for every box while it "is shown", e.g. to look at the window.
    std::function<void(const TBox&)> OnMessageBox;
    // Called for every file dialog before it is answered; may throw, as a
    // failing dialog would.
    std::function<void(TFileDialog&)> OnFileDialog;

    // The next file dialog confirms `path`; with no answer queued it cancels.
    void AnswerFile(const QString& path) { answers_.emplace_back(path); }
    void CancelFile() { answers_.emplace_back(std::nullopt); }
    size_t PendingAnswers() const { return answers_.size(); }

    void ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                     TMessageIcon icon) override {
        Boxes.push_back({owner, text, caption, icon});
        if (OnMessageBox)
            OnMessageBox(Boxes.back());
    }

    bool RunFileDialog(QWidget*, TFileDialog& dialog) override {
        Dialogs.push_back(dialog.objectName());
        if (OnFileDialog)
            OnFileDialog(dialog);
        if (answers_.empty())
            return false;
        const std::optional<QString> answer = answers_.front();
        answers_.pop_front();
        if (!answer)
            return false;
        dialog.SetFileName(*answer);
        return true;
    }

private:
    std::deque<std::optional<QString>> answers_;
};
