/*
 * Keeps the hits of a finished search and shows them in a window that can be sorted, filtered and
 * copied from. The collector fills a run's rows during the walk, Keep then hands the run its text
 * block, and the form holds it as a shared pointer to const. From there the data passes through
 * the model, which formats and decodes on request, then the filter proxy, then the view. Decoding
 * is the costly part, so the proxy holds decoded texts just while it sorts or filters by them. The
 * model borrows the window's table by raw pointer, so it must be detached before that table
 * changes.
 */
#include "ui/HitsWindow.h"

#include "core/Errors.h"
#include "core/Exports.h"
#include "ui/MainForm.h"
#include "ui/TextBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

// The bytes are moved in before their address is taken, so Data.TextBlock points into this run's
// own vector. Copying a THitRun would leave the copy's pointer aimed at the source's buffer. The
// pointer block is not kept, hence the null.
void THitRun::Keep(std::vector<uint8_t> text, const TSearchData& data, std::string tablePath) {
    Text = std::move(text);
    Data = data;
    Data.TextBlock = Text.data();
    Data.PtrBlock = nullptr;
    TablePath = std::move(tablePath);
}

void THitCollector::Expect(size_t, size_t hits) {
    std::vector<THitRow>& rows = run_.Rows;
    const size_t wanted = rows.size() + hits;
    // Growing by at least half the capacity spares a reallocation on each call when the announced
    // counts are small. With 1000 rows in a capacity of 1000 and one more hit expected, wanted is
    // 1001 but 1500 is reserved.
    if (wanted > rows.capacity())
        rows.reserve(std::max(wanted, rows.capacity() + rows.capacity() / 2));
}

TSinkAnswer THitCollector::Begin(int32_t textIndex, uint64_t) {
    // Hit is not told which string it belongs to; it stamps its row with the index remembered
    // here, so Begin has to come before the hits of its string.
    textIndex_ = textIndex;
    return TSinkAnswer::GoOn;
}

void THitCollector::Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) {
    run_.Rows.push_back({pointerOffset, value, textIndex_, run});
}

void THitCollector::End(bool) {}

THitsModel::THitsModel(QObject* parent) : QAbstractTableModel(parent) {}

void THitsModel::SetRun(std::shared_ptr<const THitRun> run, const TTextTable* table) {
    // Run and table change inside one reset, so an attached view or proxy drops its old indexes
    // and never pairs the new rows with the old table.
    beginResetModel();
    run_ = std::move(run);
    table_ = table;
    endResetModel();
}

int THitsModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, which has no children. Without a run there are
    // no rows.
    return parent.isValid() || !run_ ? 0 : static_cast<int>(run_->Rows.size());
}

int THitsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString THitsModel::Text(int row) const {
    // Neither the run nor the row is checked here; callers pass a row below rowCount() while a run
    // is set.
    const std::span<const uint8_t> text(run_->Text);
    const std::string shown = HitText(run_->Data, text, table_, run_->Rows[row].TextIndex);
    // A table's texts are UTF-8; the bytes' preview is ASCII.
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QVariant THitsModel::data(const QModelIndex& index, int role) const {
    if (!run_ || !index.isValid() || index.row() >= rowCount())
        return {};
    const THitRow& hit = run_->Rows[static_cast<size_t>(index.row())];
    const uint64_t stringOffset =
        static_cast<uint64_t>(run_->Data.TextBlockOffset) + static_cast<uint64_t>(hit.TextIndex);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case PointerColumn:
            return QString::fromLatin1(FormatResultLine(hit.PointerOffset));
        case StringColumn:
            return QString::fromLatin1(HexText(stringOffset, 8));
        case ValueColumn:
            // Two hex digits for each stored byte: a PtrSize of 4 gives a width of 8.
            return QString::fromLatin1(HexText(hit.Value, 2 * run_->Data.PtrSize));
        case RunColumn:
            return QString::number(hit.Run);
        case TextColumn:
            return Text(index.row());
        default:
            return {};
        }
    }
    // The proxy sorts by this role. As display text, run "10" would come before run "9"; as
    // numbers they order properly.
    if (role == Qt::UserRole) {
        switch (index.column()) {
        case PointerColumn:
            return QVariant::fromValue<qulonglong>(hit.PointerOffset);
        case StringColumn:
            return QVariant::fromValue<qulonglong>(stringOffset);
        case ValueColumn:
            return QVariant::fromValue<qulonglong>(hit.Value);
        case RunColumn:
            return QVariant::fromValue<qulonglong>(hit.Run);
        case TextColumn:
            return Text(index.row());
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() != TextColumn)
        return QVariant::fromValue<int>(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant THitsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case PointerColumn:
        return QStringLiteral("Pointer offset");
    case StringColumn:
        return QStringLiteral("String offset");
    case ValueColumn:
        return QStringLiteral("Value");
    case RunColumn:
        return QStringLiteral("Run");
    case TextColumn:
        return QStringLiteral("Text");
    default:
        return {};
    }
}

void THitsFilter::WithTexts(bool needed, const std::function<void()>& work) {
    // The cache is indexed by source row, so it is filled from the source model in full, including
    // rows the filter currently hides.
    if (needed) {
        const auto* model = static_cast<const THitsModel*>(sourceModel());
        texts_.reserve(static_cast<size_t>(model->rowCount()));
        for (int row = 0; row < model->rowCount(); ++row)
            texts_.push_back(model->Text(row));
    }
    struct TRelease {
        std::vector<QString>& Texts;
        // Swapping with an empty vector gives the memory back, which clear() would not. Being a
        // destructor, it also runs if the work throws.
        ~TRelease() { std::vector<QString>().swap(Texts); }
    } release{texts_};
    work();
}

QString THitsFilter::TextOf(int sourceRow) const {
    // An empty cache means no sort or filter by text is running, so the text is decoded on the
    // spot.
    return texts_.empty() ? static_cast<const THitsModel*>(sourceModel())->Text(sourceRow)
                          : texts_[static_cast<size_t>(sourceRow)];
}

void THitsFilter::SetNeedle(const QString& needle) {
    if (needle == needle_)
        return;
    needle_ = needle;
    // Texts are needed whatever the sort column is, since the filter tests the text of each row.
    WithTexts(true, [this] { invalidate(); });
}

void THitsFilter::sort(int column, Qt::SortOrder order) {
    // A sort compares a row many times: 1000 rows take roughly 10,000 comparisons with two texts
    // each, against 1000 decodings when cached.
    WithTexts(column == THitsModel::TextColumn,
              [&] { QSortFilterProxyModel::sort(column, order); });
}

bool THitsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return needle_.isEmpty() || TextOf(sourceRow).contains(needle_, Qt::CaseInsensitive);
}

bool THitsFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The numeric columns go to the base class, which compares the values of the sort role.
    if (left.column() != THitsModel::TextColumn)
        return QSortFilterProxyModel::lessThan(left, right);
    // Both indexes belong to the source model, so their rows fit the cache directly.
    return QString::compare(TextOf(left.row()), TextOf(right.row()), sortCaseSensitivity()) < 0;
}

QString THitsView::SelectedRowsText() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    // The selection model promises no order; proxy row numbers give the order on screen.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& row : rows) {
        for (int column = 0; column < THitsModel::ColumnCount; ++column) {
            QString cell = model()->index(row.row(), column).data().toString();
            // One line per row: a text's own breaks and tabs would split it.
            cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
            cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
            // Each character is replaced by itself, so a CR LF pair becomes two spaces.
            cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (column > 0)
                text += QLatin1Char('\t');
            text += cell;
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void THitsView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedRowsText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

THitsWindow::THitsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), model_(new THitsModel(this)), proxy_(new THitsFilter(this)),
      view_(new THitsView(this)), filter_(new QLineEdit(this)), note_(new QLabel(this)),
      close_(new QPushButton(QStringLiteral("&Close"), this)) {
    setObjectName(QStringLiteral("HitsWindow"));
    setWindowTitle(QStringLiteral("Hits"));
    proxy_->setSourceModel(model_);
    // Without this the proxy would compare the display strings.
    proxy_->setSortRole(Qt::UserRole);

    filter_->setObjectName(QStringLiteral("HitsFilter"));
    filter_->setPlaceholderText(QStringLiteral("Text contains"));
    filter_->setClearButtonEnabled(true);
    connect(filter_, &QLineEdit::textChanged, proxy_, &THitsFilter::SetNeedle);
    auto* label = new QLabel(QStringLiteral("&Filter:"), this);
    label->setBuddy(filter_);
    note_->setObjectName(QStringLiteral("HitsNote"));
    note_->setWordWrap(true);
    note_->hide();

    view_->setObjectName(QStringLiteral("HitsTable"));
    view_->setModel(proxy_);
    view_->setSortingEnabled(true);
    view_->sortByColumn(THitsModel::PointerColumn, Qt::AscendingOrder);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setWordWrap(false);
    view_->setTextElideMode(Qt::ElideRight);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(label);
    filterRow->addWidget(filter_);
    close_->setObjectName(QStringLiteral("HitsClose"));
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(note_);
    layout->addWidget(view_);
    layout->addLayout(buttonRow);
    resize(560, 360);
}

void THitsWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries KeypadModifier, so that one is masked out; with Ctrl,
    // Shift or Alt held the key is left to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Qt gives a default button its Enter key just inside a QDialog, and this is a plain
        // QWidget, so the click is made here.
        close_->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

THitsWindow::~THitsWindow() = default;

void THitsWindow::SetRun(std::shared_ptr<const THitRun> run) {
    // The model lets go of the table before reset() destroys it; in the other order it would hold
    // a dangling pointer.
    model_->SetRun(nullptr, nullptr);
    table_.reset();
    note_->hide();
    if (run && !run->TablePath.empty()) {
        try {
            table_ = ReadTableFile(run->TablePath);
        } catch (const EVorlixError& e) {
            // After a failed read table_ stays empty, so the model below gets a null table and the
            // hits are still listed.
            note_->setText(BytesToText(e.what()));
            note_->show();
        }
    }
    // The table pointer aims into the optional member and holds until the next SetRun. The run is
    // moved last, after its TablePath has been used.
    model_->SetRun(std::move(run), table_ ? &*table_ : nullptr);
    // The columns of numbers fit their digits; the text takes the rest.
    for (int column = 0; column < THitsModel::TextColumn; ++column)
        view_->resizeColumnToContents(column);
}

void TForm1::AShowHitsExecute() {
    // The window is built on first use and picks up the run kept so far, which may be null. Later
    // calls bring the same window back with its filter and sorting.
    if (!hitsWindow_) {
        hitsWindow_ = new THitsWindow(this);
        hitsWindow_->SetRun(lastHits_);
    }
    hitsWindow_->show();
    hitsWindow_->raise();
    hitsWindow_->activateWindow();
}

void TForm1::KeepHits(std::shared_ptr<const THitRun> hits) {
    lastHits_ = std::move(hits);
    // With no window yet the run just waits in lastHits_, and its table file is not read until the
    // window is first opened.
    if (hitsWindow_)
        hitsWindow_->SetRun(lastHits_);
}
