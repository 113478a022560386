#pragma once

#include <QTableView>

class QPainter;
class QRect;
class QString;

// The measures of the parameter grid, in pixels at 96 dpi.
inline constexpr int kGridRowHeight = 18;
inline constexpr int kGridLineWidth = 1;
inline constexpr int kGridButtonWidth = 17;

// A cell's text as the grid sets it: 2 pixels in from each side, centred in
// its height.
void DrawGridCellText(QPainter* painter, const QRect& cell, const QString& text);

// The rows' table. The grid around it decides what the mouse and the keys
// do, so the view takes neither; it lays out, paints and scrolls the rows
// and keeps the editor of the cell being edited in its place.
class TGridView final : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent);
    // Shows the rows from `top` on, with the row count and size laid out now
    // rather than at the next event loop turn.
    void ScrollToRow(int top);
    void PlaceEditors() { updateEditorGeometries(); }

protected:
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent* event) override;
};
