#include "ui/GridView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr int kRowPitch = kGridRowHeight + kGridLineWidth;

// A cell's text, as the grid has always set it: 2 pixels in from each side.
void DrawCellText(QPainter* painter, const QRect& cell, const QString& text) {
    painter->drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The rules between the rows in the colour the title row's are drawn in,
// whatever colour the style gives tables.
class TGridLineStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Table_GridLineColor && option)
            return static_cast<int>(option->palette.color(QPalette::Mid).rgba());
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

TGridHeader::TGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setMinimumSectionSize(0);
    setHighlightSections(false);
    setSectionsClickable(false);
    setSectionsMovable(false);
    setStretchLastSection(true);
    setFocusPolicy(Qt::NoFocus);
}

QSize TGridHeader::sizeHint() const {
    return {QHeaderView::sizeHint().width(), kRowPitch};
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const QPalette& colours = palette();
    const QRect cell(rect.left(), rect.top(), rect.width() - kGridLineWidth, kGridRowHeight);
    painter->save();
    painter->fillRect(cell, colours.color(QPalette::Button));
    painter->setPen(colours.color(QPalette::ButtonText));
    DrawCellText(painter, cell,
                 model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString()
                         : QString());
    painter->setPen(colours.color(QPalette::Mid));
    painter->drawLine(rect.right(), rect.top(), rect.right(), rect.top() + kGridRowHeight);
    painter->drawLine(rect.left(), rect.top() + kGridRowHeight, rect.right(),
                      rect.top() + kGridRowHeight);
    painter->restore();
}

TGridView::TGridView(QWidget* parent) : QTableView(parent) {
    auto* lines = new TGridLineStyle;
    lines->setParent(this);
    setStyle(lines);
    setHorizontalHeader(new TGridHeader(this));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowPitch);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    // The grid takes the focus for its editor and opens its own context menu.
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setMouseTracking(true);
    horizontalHeader()->viewport()->setMouseTracking(true);
}

void TGridView::ScrollToRow(int top) {
    executeDelayedItemsLayout();
    updateGeometries();
    verticalScrollBar()->setValue(top);
}

void TGridView::updateGeometries() {
    QTableView::updateGeometries();
    // At its last step the view would align the last row with its bottom
    // edge; the grid keeps its top row at the top there too, so the step
    // past the end is one the grid never takes.
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() > 0)
        bar->setMaximum(bar->maximum() + 1);
    const int offset = verticalHeader()->offset();
    verticalHeader()->setOffsetToSectionPosition(bar->value());
    if (verticalHeader()->offset() != offset) {
        viewport()->update();
        updateEditorGeometries();
    }
}

void TGridView::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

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
    return editor->findChild<QToolButton*>(QStringLiteral("EditButton"),
                                           Qt::FindDirectChildrenOnly);
}

void TValueDelegate::SetEditorStyle(QLineEdit* editor, TParamRowsModel::TEditStyle style) {
    using TEditStyle = TParamRowsModel::TEditStyle;
    QToolButton* button = ButtonOf(editor);
    if (style == TEditStyle::Simple) {
        button->hide();
        editor->setTextMargins(0, 0, 0, 0);
        return;
    }
    button->setText(style == TEditStyle::Ellipsis ? QStringLiteral("...") : QString());
    button->setArrowType(style == TEditStyle::PickList ? Qt::DownArrow : Qt::NoArrow);
    // The text keeps clear of the button, as in a cell of its own.
    editor->setTextMargins(0, 0, kGridButtonWidth, 0);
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
    const bool inSight = view->viewport()->rect().contains(cell);
    cell.translate(view->viewport()->mapTo(host_, QPoint(0, 0)));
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
    DrawCellText(painter, option.rect, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

bool TValueDelegate::eventFilter(QObject*, QEvent*) {
    return false;
}
