/*
 * Builds a modal dialog around one background task and turns that task's signals into what the
 * widgets show. A derived class starts the work through StartTask; progress reports then move the
 * bar, and the end of the task disables Stop and hands over to Finish. The Use button and a double
 * click meet in UseSelected, which passes the row number to the derived Use.
 */
#include "ui/TaskDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TTaskDialog::TTaskDialog(const QString& name, const QString& title, const QString& listName,
                         std::span<const TTextColumn> columns, int listMinWidth, int progressSteps,
                         QWidget* parent)
    : QDialog(parent), columns_(columns), progressSteps_(progressSteps),
      task_(new TBackgroundTask(this)) {
    setObjectName(name + QStringLiteral("Dialog"));
    setWindowTitle(title);
    setModal(true);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(name + QStringLiteral("Progress"));
    progress_->setRange(0, progressSteps_);
    progress_->setValue(0);
    message_ = new QLabel(this);
    message_->setObjectName(name + QStringLiteral("Message"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    list_ = new QTreeWidget(this);
    list_->setObjectName(listName);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList titles;
    for (const TTextColumn& column : columns_)
        titles << Utf8(column.Title);
    list_->setHeaderLabels(titles);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->setMinimumWidth(listMinWidth);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &TTaskDialog::UseSelected);

    stop_ = new QPushButton(QStringLiteral("&Stop"), this);
    stop_->setObjectName(name + QStringLiteral("Stop"));
    // A push button in a dialog is auto-default unless told otherwise, and Enter pressed elsewhere
    // could then click it.
    stop_->setAutoDefault(false);
    stop_->setEnabled(false);
    use_ = new QPushButton(QStringLiteral("&Use"), this);
    use_->setObjectName(name + QStringLiteral("Use"));
    use_->setAutoDefault(false);
    use_->setEnabled(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(name + QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, task_, &TBackgroundTask::Stop);
    connect(use_, &QPushButton::clicked, this, &TTaskDialog::UseSelected);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        task_->Stop();
        // The base version is called directly: this class's reject would only stop a running task
        // and leave the dialog open.
        QDialog::reject();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(stop_);
    buttons->addStretch();
    buttons->addWidget(use_);
    buttons->addWidget(cancel_);
    layout_ = new QVBoxLayout(this);
    layout_->addWidget(progress_);
    layout_->addWidget(message_);
    layout_->addWidget(list_);
    layout_->addLayout(buttons);

    connect(task_, &TBackgroundTask::Progress, this, [this](qint64 done, qint64 total) {
        // Without a known total there is nothing to divide by; the bar stays as it is, busy if
        // ShowBusy made it so.
        if (total <= 0)
            return;
        progress_->setRange(0, progressSteps_);
        // The product is formed in 64 bits before the division: with 200 steps, 30 done of 120
        // gives 6000 / 120 = 50.
        progress_->setValue(static_cast<int>(done * progressSteps_ / total));
    });
    connect(task_, &TBackgroundTask::Finished, this, [this](TRunEnd, const QString& error) {
        // Stop goes off before Finish runs, so a Finish that starts another task keeps the Stop
        // that StartTask enabled.
        stop_->setEnabled(false);
        Finish(error);
    });
}

TTaskDialog::~TTaskDialog() = default;

bool TTaskDialog::Running() const {
    return task_->Running();
}

void TTaskDialog::StartTask(TBackgroundTask::TWork work) {
    stop_->setEnabled(true);
    task_->Start(std::move(work));
}

void TTaskDialog::ShowBusy() {
    // A minimum and maximum of 0 make QProgressBar show a busy indicator; EndProgress or the next
    // progress report with a known total restores the range.
    progress_->setRange(0, 0);
}

void TTaskDialog::EndProgress(bool full) {
    // A maximum other than progressSteps_ means the bar is still busy.
    if (progress_->maximum() != progressSteps_)
        progress_->setRange(0, progressSteps_);
    if (full)
        progress_->setValue(progressSteps_);
}

void TTaskDialog::ShowMessage(const QString& text) {
    message_->setText(text);
}

void TTaskDialog::UseSelected() {
    const int index = list_->indexOfTopLevelItem(list_->currentItem());
    // A double click arrives here even with Use disabled, and with no current item the index is
    // -1; neither may reach Use.
    if (use_->isEnabled() && index >= 0)
        Use(static_cast<size_t>(index));
}

QTreeWidgetItem* TTaskDialog::ListItem(std::span<const std::string> cells) const {
    QStringList texts;
    for (const std::string& cell : cells)
        texts << Utf8(cell);
    auto* item = new QTreeWidgetItem(texts);
    for (size_t k = 0; k < columns_.size(); ++k)
        item->setTextAlignment(static_cast<int>(k), columns_[k].AlignLeft
                                                        ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Esc, or closing the dialog, while the task runs only stops it; once it has
// ended the dialog closes.
void TTaskDialog::reject() {
    if (Running()) {
        task_->Stop();
        return;
    }
    QDialog::reject();
}
