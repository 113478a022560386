#pragma once

#include "core/ParamRows.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

// The parameter rows as a table of two columns, the key and the value, for
// the grid's view. Only value cells are selectable and editable. Besides its
// line a row carries settings that no file holds: how its value is edited,
// and for a pick list its items. Values are shown and taken through
// ui/TextBytes.h; a row that nobody edits keeps its bytes.
class TParamRowsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class TEditStyle { Simple, Ellipsis, PickList };
    static constexpr int kKeyColumn = 0;
    static constexpr int kValueColumn = 1;
    // Roles of a value cell for its delegate: the TEditStyle as an int, and
    // the pick list's items.
    static constexpr int kEditStyleRole = Qt::UserRole;
    static constexpr int kPickListRole = Qt::UserRole + 1;

    explicit TParamRowsModel(QObject* parent = nullptr);

    const TParamRows& Rows() const { return rows_; }
    // Replaces every row; the settings go with the old rows.
    void Assign(std::vector<std::string> lines);
    // Runs `change` on the rows; rows that stay keep their settings, new ones
    // get the plain style. The change is published also when `change` throws,
    // as far as it got.
    void Modify(const std::function<void(TParamRows&)>& change);
    // Row `index`'s value, written as typed: its key stays as it is.
    void SetValueBytes(int index, const std::string& value);

    // Settings of row `index`, which must exist (else EListError).
    TEditStyle EditStyle(int index) const;
    void SetEditStyle(int index, TEditStyle style);
    QStringList PickList(int index) const;
    void SetPickList(int index, const QStringList& items);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct TRowSettings {
        TEditStyle Style = TEditStyle::Simple;
        QStringList Items;
    };

    void Publish(const TParamRows& changed);
    void RowChanged(int index, int column, const QList<int>& roles);
    const TRowSettings& Settings(int index) const;

    TParamRows rows_;
    std::vector<TRowSettings> settings_;
};
