/*
 * Supplies a view with cell painting and with line edits that carry a tool button, hidden at
 * first. createEditor builds an editor through MakeEditor, styles it and hands it to EditorMade;
 * later calls to setEditorData and updateEditorGeometry read the row's edit style again, so the
 * button follows a changed style. Editors are children of host_ and not of the viewport, so
 * positions must be mapped from one to the other.
 */
#include "ui/ValueDelegate.h"

#include "ui/GridView.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kRowPitch = kGridRowHeight + kGridLineWidth;

} // namespace

TValueDelegate::TValueDelegate(QWidget* host, QObject* parent)
    : QStyledItemDelegate(parent), host_(host) {}

QLineEdit* TValueDelegate::MakeEditor() const {
    auto* editor = new QLineEdit(host_);
    editor->setObjectName(QStringLiteral("InplaceEdit"));
    editor->setFrame(false);
    // The grid's own context menu serves the editor too.
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    auto* button = new QToolButton(editor);
    button->setObjectName(QStringLiteral("EditButton"));
    // The keyboard stays in the cell's text.
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    return editor;
}

QToolButton* TValueDelegate::ButtonOf(const QLineEdit* editor) {
    // The lookup relies on the name MakeEditor gives the button; null comes back if no direct
    // child has it.
    return editor->findChild<QToolButton*>(QStringLiteral("EditButton"),
                                           Qt::FindDirectChildrenOnly);
}

void TValueDelegate::SetEditorStyle(QLineEdit* editor, TParamRowsModel::TEditStyle style) {
    using TEditStyle = TParamRowsModel::TEditStyle;
    QToolButton* button = ButtonOf(editor);
    if (style == TEditStyle::Simple) {
        // An editor can be restyled, so the margin left by an earlier button is cleared as well.
        button->hide();
        editor->setTextMargins(0, 0, 0, 0);
        return;
    }
    // Text and arrow are both set each time, so switching between the two button styles leaves
    // nothing of the previous face.
    button->setText(style == TEditStyle::Ellipsis ? QStringLiteral("...") : QString());
    button->setArrowType(style == TEditStyle::PickList ? Qt::DownArrow : Qt::NoArrow);
    // The text keeps clear of the button, as in a cell of its own.
    editor->setTextMargins(0, 0, kGridButtonWidth, 0);
    // The place comes from the editor's present size, so this has to run again after a resize.
    button->setGeometry(editor->width() - kGridButtonWidth, 0, kGridButtonWidth, editor->height());
    button->show();
}

QWidget* TValueDelegate::createEditor(QWidget*, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const {
    QLineEdit* editor = MakeEditor();
    SetEditorStyle(editor, static_cast<TParamRowsModel::TEditStyle>(
                               index.data(TParamRowsModel::kEditStyleRole).toInt()));
    if (EditorMade)
        EditorMade(editor);
    return editor;
}

void TValueDelegate::setEditorData(QWidget* widget, const QModelIndex& index) const {
    auto* editor = qobject_cast<QLineEdit*>(widget);
    if (!editor)
        return;
    SetEditorStyle(editor, static_cast<TParamRowsModel::TEditStyle>(
                               index.data(TParamRowsModel::kEditStyleRole).toInt()));
    // The text is the grid's: it begins an edit with the row's value and
    // writes every keystroke into the row, and a value the program writes
    // into the cell being edited starts its editing afresh.
}

void TValueDelegate::setModelData(QWidget* widget, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    if (auto* editor = qobject_cast<QLineEdit*>(widget))
        model->setData(index, editor->text(), Qt::EditRole);
}

void TValueDelegate::updateEditorGeometry(QWidget* widget, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    auto* editor = qobject_cast<QLineEdit*>(widget);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (!editor || !view)
        return;
    QRect cell = option.rect;
    // Tested in viewport coordinates, before the translation; a row only partly in the viewport
    // counts as out of sight.
    const bool inSight = view->viewport()->rect().contains(cell);
    cell.translate(view->viewport()->mapTo(host_, QPoint(0, 0)));
    // Moved above the host's top edge instead of hidden, because hiding a widget takes its focus
    // away.
    if (!inSight)
        cell.moveTop(-10 * kRowPitch);
    editor->setGeometry(cell);
    SetEditorStyle(editor, static_cast<TParamRowsModel::TEditStyle>(
                               index.data(TParamRowsModel::kEditStyleRole).toInt()));
}

void TValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // The cell being edited shows its editor instead.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view && view->indexWidget(index))
        return;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    DrawGridCellText(painter, option.rect, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

bool TValueDelegate::eventFilter(QObject*, QEvent*) {
    // The base class's filter would commit or close the editor on such keys and on focus loss;
    // false lets the events go on to the editor.
    return false;
}
