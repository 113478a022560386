/*
 * Presents the value grid to accessibility clients as a list with one item per row, the key as its
 * name and the value as its value. The factory answers a list interface for a grid, and that makes
 * row interfaces on demand and keeps their ids until it is destroyed. A row interface holds just
 * the grid and an index and reads the rest when asked, so its answers follow the rows as they
 * change. The grid's row 0 holds the titles, so item i stands at grid row i + 1.
 */
#include "ui/GridAccessible.h"

#include "ui/ValueListEditor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace {

// Whether the row's cells are in sight, below the title row.
bool RowInSight(const TValueListEditor& grid, int index) {
    const QRect cell = grid.CellRect(1, index + 1);
    // A row cut off at the bottom counts as out of sight: a cell from 20 to 39 needs the contents
    // to reach at least 39.
    return cell.top() > grid.CellRect(1, 0).bottom() &&
           cell.bottom() <= grid.contentsRect().bottom();
}

class TGridRowAccessible final : public QAccessibleInterface {
public:
    TGridRowAccessible(TValueListEditor* grid, int index) : grid_(grid), index_(index) {}

    // A client may hold a row longer than the row or the grid exists, so the other answers check
    // this first or test the grid.
    bool isValid() const override { return grid_ && index_ < grid_->Rows().Count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text which) const override {
        if (!isValid())
            return {};
        switch (which) {
        case QAccessible::Name:
            return grid_->Key(index_);
        case QAccessible::Value:
            return grid_->ValueAt(index_);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid() || !RowInSight(*grid_, index_))
            return {};
        const QRect row = grid_->CellRect(0, index_ + 1).united(grid_->CellRect(1, index_ + 1));
        // Cell rectangles are in the grid's coordinates, while clients expect those of the screen.
        return {grid_->mapToGlobal(row.topLeft()), row.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        const bool current = grid_->Row() == index_ + 1;
        state.selected = current;
        // The keyboard focus belongs to the grid's editor, so the current row counts as focused
        // while the editor has it.
        state.focused = current && grid_->Editor()->hasFocus();
        state.invisible = !RowInSight(*grid_, index_);
        return state;
    }

private:
    // Becomes null when the grid is destroyed, which makes the row invalid.
    QPointer<TValueListEditor> grid_;
    int index_;
};

class TGridAccessible final : public QAccessibleWidget {
public:
    explicit TGridAccessible(TValueListEditor* grid)
        : QAccessibleWidget(grid, QAccessible::List), grid_(grid) {}
    // Registered interfaces stay in Qt's cache until they are deleted by their id.
    ~TGridAccessible() override {
        for (const QAccessible::Id id : rows_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return grid_->Rows().Count(); }
    // Makes the rows up to the one asked for: a first call for item 4 registers items 0 to 4.
    // Interfaces of rows since removed stay registered and are answered again if the rows come
    // back.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // One interface per row for as long as the grid lives, as the
        // accessibility clients expect the same answer for the same child.
        while (static_cast<int>(rows_.size()) <= index)
            rows_.push_back(QAccessible::registerAccessibleInterface(
                new TGridRowAccessible(grid_, static_cast<int>(rows_.size()))));
        return QAccessible::accessibleInterface(rows_[static_cast<size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares the interfaces made so far, leaving out those past the present number of rows.
        for (size_t i = 0; i < rows_.size() && static_cast<int>(i) < childCount(); ++i)
            if (QAccessible::accessibleInterface(rows_[i]) == child)
                return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int index = 0; index < childCount(); ++index) {
            QAccessibleInterface* row = child(index);
            // A row out of sight has an empty rectangle, which contains no point, so it is passed
            // over.
            if (row->rect().contains(x, y))
                return row;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // Grid row 4 is item 3; the title row would give -1, which is no child.
        const int index = grid_->Row() - 1;
        return index >= 0 && grid_->Editor()->hasFocus() ? child(index) : nullptr;
    }

private:
    TValueListEditor* grid_;
    // Indexed by item and filled by child, which is const, hence mutable.
    mutable std::vector<QAccessible::Id> rows_;
};

} // namespace

QAccessibleInterface* GridAccessibleFactory(const QString&, QObject* object) {
    if (auto* grid = qobject_cast<TValueListEditor*>(object))
        return new TGridAccessible(grid);
    // A null answer lets Qt look for another factory for the object.
    return nullptr;
}
