/*
 * Feeds the grid's view from two parallel stores, the lines of the rows and one settings entry per
 * line, matched by row number. Edits from the view enter through setData, changes by commands
 * through Assign, Modify or the setters, and each path ends in a model signal so that the view
 * follows. Both stores must keep the same length, because Settings checks an index against the
 * lines alone before it reads the settings.
 */
#include "ui/ParamRowsModel.h"

#include "ui/TextBytes.h"

#include <algorithm>

TParamRowsModel::TParamRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void TParamRowsModel::Assign(std::vector<std::string> lines) {
    beginResetModel();
    rows_.Assign(std::move(lines));
    settings_.assign(static_cast<size_t>(rows_.Count()), TRowSettings{});
    endResetModel();
}

void TParamRowsModel::Modify(const std::function<void(TParamRows&)>& change) {
    // The change runs on a copy because the view must hear of an insertion or removal before rows_
    // changes, and the new count is known only afterwards.
    TParamRows changed = rows_;
    try {
        change(changed);
    } catch (...) {
        Publish(changed);
        throw;
    }
    Publish(changed);
}

void TParamRowsModel::Publish(const TParamRows& changed) {
    const int before = rows_.Count();
    const int after = changed.Count();
    // Rows are known by their place: the ones past the shorter list come or
    // go at the end, the others may have new lines.
    if (after < before) {
        // The bounds are inclusive: going from 14 rows to 12 removes rows 12 to 13, and going from
        // 12 to 14 inserts the same two. Lines and settings change together between the begin and
        // end calls, while the view expects it.
        beginRemoveRows({}, after, before - 1);
        rows_ = changed;
        settings_.resize(static_cast<size_t>(after));
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        rows_ = changed;
        settings_.resize(static_cast<size_t>(after));
        endInsertRows();
    } else {
        rows_ = changed;
    }
    // With no row in common there is nothing to report, and kept - 1 would name row -1.
    const int kept = std::min(before, after);
    if (kept > 0)
        emit dataChanged(index(0, kKeyColumn), index(kept - 1, kValueColumn));
}

void TParamRowsModel::SetValueBytes(int index, const std::string& value) {
    rows_.SetLine(index, KeyOfLine(rows_.Line(index)) + "=" + value);
    RowChanged(index, kValueColumn, {Qt::DisplayRole, Qt::EditRole, Qt::AccessibleTextRole});
    // The key cell describes its value to screen readers.
    RowChanged(index, kKeyColumn, {Qt::AccessibleDescriptionRole});
}

TParamRowsModel::TEditStyle TParamRowsModel::EditStyle(int index) const {
    return Settings(index).Style;
}

// Settings is called only for its check: it throws before the unchecked operator[] below could
// write past the end.
void TParamRowsModel::SetEditStyle(int index, TEditStyle style) {
    (void)Settings(index);
    settings_[static_cast<size_t>(index)].Style = style;
    RowChanged(index, kValueColumn, {kEditStyleRole});
}

QStringList TParamRowsModel::PickList(int index) const {
    return Settings(index).Items;
}

void TParamRowsModel::SetPickList(int index, const QStringList& items) {
    (void)Settings(index);
    settings_[static_cast<size_t>(index)].Items = items;
    RowChanged(index, kValueColumn, {kPickListRole});
}

// The table is flat: a cell has no children, so only the invalid root index has rows.
int TParamRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.Count();
}

int TParamRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TParamRowsModel::data(const QModelIndex& index, int role) const {
    // A stale or foreign index gets an empty answer here, before rows_.Line could throw into the
    // view.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const std::string& line = rows_.Line(index.row());
    const QString key = BytesToText(KeyOfLine(line));
    const QString value = BytesToText(ValueOfLine(line));
    const bool isValue = index.column() == kValueColumn;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return isValue ? value : key;
    // A screen reader reads a cell and then what it belongs with: a value
    // and its key, a key and its value.
    case Qt::AccessibleTextRole:
        return isValue ? value : key;
    case Qt::AccessibleDescriptionRole:
        return isValue ? key : value;
    case kEditStyleRole:
        return isValue ? QVariant(static_cast<int>(Settings(index.row()).Style)) : QVariant();
    case kPickListRole:
        return isValue ? QVariant(Settings(index.row()).Items) : QVariant();
    default:
        return {};
    }
}

bool TParamRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        index.column() != kValueColumn)
        return false;
    switch (role) {
    case Qt::EditRole:
        SetValueBytes(index.row(), TextToBytes(value.toString()));
        return true;
    case kEditStyleRole: {
        const int style = value.toInt();
        // Accepts 0 to 2, which relies on PickList staying the last style; a value that is no
        // number converts to 0, Simple.
        if (style < 0 || style > static_cast<int>(TEditStyle::PickList))
            return false;
        SetEditStyle(index.row(), static_cast<TEditStyle>(style));
        return true;
    }
    case kPickListRole:
        SetPickList(index.row(), value.toStringList());
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags TParamRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Keys are fixed by their place; only values are chosen and typed.
    if (index.column() == kKeyColumn)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TParamRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and other roles keep Qt's defaults, such as row numbers counted from 1.
    if (orientation != Qt::Horizontal ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == kKeyColumn)
        return QStringLiteral("Key");
    if (section == kValueColumn)
        return QStringLiteral("Value");
    return {};
}

// The parameter hides the model's index method, hence this->.
void TParamRowsModel::RowChanged(int index, int column, const QList<int>& roles) {
    emit dataChanged(this->index(index, column), this->index(index, column), roles);
}

// The reference holds only until settings_ is next resized or reassigned.
const TParamRowsModel::TRowSettings& TParamRowsModel::Settings(int index) const {
    // An index past the rows fails as reading its line does.
    (void)rows_.Line(index);
    return settings_[static_cast<size_t>(index)];
}
