#pragma once

#include "core/TextTable.h"
#include "ui/BackgroundTask.h"

#include <QDialog>
#include <QString>
#include <span>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// What the modal dialogs of Guess encoding and Find text share: one task at
// a time on a thread of its own (TBackgroundTask) with a progress bar that
// follows it, a message line, a list of what it found in given columns, and
// the buttons Stop, Use and Cancel. Stop ends the task; Esc, or closing the
// dialog, while it runs only stops it, once it has ended closes the dialog;
// Cancel stops it and closes. Use, or a double click on a row, once Use is
// enabled, calls Use with the selected row.
// The dialog is named NAMEDialog and its parts NAMEProgress, NAMEMessage,
// NAMEStop, NAMEUse and NAMECancel; the list has a name of its own.
class TTaskDialog : public QDialog {
    Q_OBJECT
public:
    ~TTaskDialog() override;

    // A task is under way.
    bool Running() const;

    void reject() override;

protected:
    // `columns` outlive the dialog; the bar counts `progressSteps` steps.
    TTaskDialog(const QString& name, const QString& title, const QString& listName,
                std::span<const TTextColumn> columns, int listMinWidth, int progressSteps,
                QWidget* parent);

    // Starts `work` with Stop enabled.
    void StartTask(TBackgroundTask::TWork work);
    // The task has ended and Stop is disabled; `error` is the message of
    // what it threw, empty when it returned.
    virtual void Finish(const QString& error) = 0;
    virtual void Use(size_t row) = 0;

    // A busy bar until the task says how far it is.
    void ShowBusy();
    // The bar at its end, or with `full` false where the task left it.
    void EndProgress(bool full);
    void ShowMessage(const QString& text);
    // A row of the list, not yet in it: `cells`, one a column, each aligned
    // as its column.
    QTreeWidgetItem* ListItem(std::span<const std::string> cells) const;

    // The dialog's parts from top to bottom: bar, message, list, buttons;
    // a dialog adds its own above them.
    QVBoxLayout* Layout() const { return layout_; }
    QTreeWidget* List() const { return list_; }
    QPushButton* StopButton() const { return stop_; }
    QPushButton* UseButton() const { return use_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void UseSelected();

    std::span<const TTextColumn> columns_;
    int progressSteps_;
    TBackgroundTask* task_;
    QProgressBar* progress_;
    QLabel* message_;
    QTreeWidget* list_;
    QPushButton* stop_;
    QPushButton* use_;
    QPushButton* cancel_;
    QVBoxLayout* layout_;
};
