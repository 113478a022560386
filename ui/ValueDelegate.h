#pragma once

#include "ui/ParamRowsModel.h"

#include <QStyledItemDelegate>
#include <functional>

class QLineEdit;
class QToolButton;

// Draws the cells as the grid always has, and makes the in-place editor of a
// value cell: a line edit, for the ellipsis and pick-list styles with a
// button at its right end. The editors belong to `host`, the grid, so that
// they share its coordinates; one out of the view's sight is moved out of
// the way, keeping its focus and its text.
class TValueDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    TValueDelegate(QWidget* host, QObject* parent);

    // Called with every editor made, before the view takes it.
    std::function<void(QLineEdit*)> EditorMade;

    // A new editor, shown by nobody yet.
    QLineEdit* MakeEditor() const;
    static QToolButton* ButtonOf(const QLineEdit* editor);
    // Shows the button, and its face, that `style` asks for.
    static void SetEditorStyle(QLineEdit* editor, TParamRowsModel::TEditStyle style);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // The editors stay open while their cell is current: neither Esc, Enter,
    // Tab nor a lost focus closes them here; the grid handles those keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* host_;
};
