#include "ui/GridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>

namespace {

constexpr int kRowPitch = kGridRowHeight + kGridLineWidth;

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

// The title row: "Key" and "Value" on the button face, ruled like the rows.
class TGridHeader final : public QHeaderView {
public:
    explicit TGridHeader(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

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
    DrawGridCellText(painter, cell,
                     model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString()
                             : QString());
    painter->setPen(colours.color(QPalette::Mid));
    painter->drawLine(rect.right(), rect.top(), rect.right(), rect.top() + kGridRowHeight);
    painter->drawLine(rect.left(), rect.top() + kGridRowHeight, rect.right(),
                      rect.top() + kGridRowHeight);
    painter->restore();
}

} // namespace

void DrawGridCellText(QPainter* painter, const QRect& cell, const QString& text) {
    painter->drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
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
