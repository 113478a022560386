#pragma once

#include "core/TableFile.h"
#include "engine/SearchData.h"
#include "engine/TextWalk.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

// One hit of a run, as compact as it can be kept for every hit: the string's
// offset is the text block's offset plus its index.
struct THitRow {
    uint64_t PointerOffset = 0;
    uint32_t Value = 0;
    int32_t TextIndex = 0;
    uint32_t Run = 1; // its run of found pointers (engine/HitRuns.h)
};

// The hits of one run and what their texts are read from.
struct THitRun {
    std::vector<THitRow> Rows;
    // The searched text block, and the run's parameters with TextBlock at it
    // and no pointer block.
    std::vector<uint8_t> Text;
    TSearchData Data;
    // The TableFile row of the run; empty for none.
    std::string TablePath;

    // Takes over the run's text block and parameters once the walk is done.
    void Keep(std::vector<uint8_t> text, const TSearchData& data, std::string tablePath);
};

// Collects every hit the walk reports into a THitRun.
class THitCollector final : public THitSink {
public:
    explicit THitCollector(THitRun& run) : run_(run) {}

    void Expect(size_t starts, size_t hits) override;
    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override;
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) override;
    void End(bool scanFoundNothing) override;

private:
    THitRun& run_;
    int32_t textIndex_ = 0;
};

// The hits as a table: pointer offset, string offset, stored value, run, text.
// A text is decoded only when it is asked for. Qt::UserRole gives what a
// column sorts by (the numbers as numbers).
class THitsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { PointerColumn, StringColumn, ValueColumn, RunColumn, TextColumn, ColumnCount };

    explicit THitsModel(QObject* parent = nullptr);

    // Shows `run`'s hits, their texts through `table` when not null; both
    // must stay while they are shown.
    void SetRun(std::shared_ptr<const THitRun> run, const TTextTable* table);
    QString Text(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<const THitRun> run_;
    const TTextTable* table_ = nullptr;
};

// The hits shown: those whose text contains the needle, in any case.
// A new needle sorts and filters every row afresh, at the cost of one sort:
// the proxy's own filter change removes rows range by range, which on a
// sorted table takes time that grows with the square of the hits.
class THitsFilter final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetNeedle(const QString& needle);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // Runs `work` with every row's text decoded once beforehand when it
    // sorts or filters by the texts, and lets the texts go afterwards.
    void WithTexts(bool needed, const std::function<void()>& work);
    QString TextOf(int sourceRow) const;

    QString needle_;
    std::vector<QString> texts_; // while a sort or filter runs
};

// The table of the Hits window: Ctrl+C copies the selected rows, in the
// order shown, as lines of tab-separated cells.
class THitsView final : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    QString SelectedRowsText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The non-modal window "Hits": the hits of the last run, sortable by each
// column, with a filter that keeps the rows whose text contains what is
// typed in it (in any case).
class THitsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit THitsWindow(QWidget* parent);
    ~THitsWindow() override;

    // Shows the hits of `run`; null shows none. Its table file, if it names
    // one, is read now; one that cannot be read is named above the table
    // and the texts show their bytes.
    void SetRun(std::shared_ptr<const THitRun> run);

    THitsView* View() const { return view_; }
    QLineEdit* Filter() const { return filter_; }
    THitsFilter* Proxy() const { return proxy_; }

protected:
    // As in a dialog: Esc closes the window, and so does Enter, through
    // the default button, where the focused control has no use for it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<TTextTable> table_;
    THitsModel* model_;
    THitsFilter* proxy_;
    THitsView* view_;
    QLineEdit* filter_;
    QLabel* note_;
    QPushButton* close_;
};
