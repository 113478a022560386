#pragma once

#include "core/ParamRows.h"
#include "ui/GridView.h"
#include "ui/ParamRowsModel.h"
#include "ui/ValueDelegate.h"

#include <QFrame>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QMenu;
class QScrollBar;
class QToolButton;

// A key/value grid over parameter rows: a title row "Key" / "Value", then one
// row per line of the rows. Only value cells can be selected and edited; the
// value cell of the current row always shows its editor, and every change
// typed there reaches the row at once. Esc puts back the value the cell had
// when its editing began. Alt and Meta combinations, and Ctrl ones other
// than the editor's own editing keys, type nothing into a cell (Ctrl+Alt,
// AltGr on Windows, does). The border between the columns can be dragged in
// the title row; the key column keeps its width and the value column takes
// the rest. With more rows than fit, a vertical scroll bar at the right
// shows where the rows in sight are and scrolls them.
//
// The rows hold bytes, as the configuration files do; the grid shows them and
// writes what is typed through ui/TextBytes.h, so a value reads as the file
// functions read it. A row that nobody edits keeps its bytes.
//
// The rows live in a TParamRowsModel, shown by a TGridView whose delegate
// draws the cells and makes the editors; the grid decides what the keys, the
// mouse and the wheel do, which row is current and when a cell is left.
//
// Rows are indexed from 0 in this interface; the events name the grid row,
// where the title row is row 0 and the first value row is row 1.
class TValueListEditor final : public QFrame {
    Q_OBJECT
public:
    using TEditStyle = TParamRowsModel::TEditStyle;

    explicit TValueListEditor(QWidget* parent);
    ~TValueListEditor() override;

    const TParamRows& Rows() const { return model_->Rows(); }
    QString Value(const QString& key) const;
    QString Key(int index) const;
    QString ValueAt(int index) const;

    // Writing by the program: changes the rows and what the grid shows, but
    // is no change of the cell that the user makes, so it raises no event.
    void SetValue(const QString& key, const QString& value);
    void SetKey(int index, const QString& key);
    // Replaces every row; the row settings (edit styles, pick lists) go with
    // the old rows. The first row becomes current and shows at the top.
    void AssignLines(std::vector<std::string> lines);
    // Runs `change` on the rows; rows that stay keep their settings, new ones
    // get the plain style. The grid is brought up to date also when `change`
    // throws.
    void ModifyRows(const std::function<void(TParamRows&)>& change);

    // Settings of row `index`, which must exist.
    TEditStyle EditStyle(int index) const;
    void SetEditStyle(int index, TEditStyle style);
    QStringList PickList(int index) const;
    void SetPickList(int index, const QStringList& items);

    // The current grid row (1 to the row count; 0 when there are no rows).
    int Row() const { return current_ + 1; }
    void SetRow(int row);
    int ColWidth(int col) const;
    void SetKeyColWidth(int width);
    static constexpr int RowHeight = kGridRowHeight;
    static constexpr int LineWidth = kGridLineWidth;
    // Where a cell lies in the grid's own coordinates; row 0 is the title row.
    QRect CellRect(int col, int row) const;
    // The in-place editor of the current value cell, and its button (shown
    // for the ellipsis and pick-list styles). Without rows a hidden editor
    // stands in.
    QLineEdit* Editor() const;
    QToolButton* EditButton() const;
    // The view that shows the rows.
    TGridView* View() const { return view_; }
    // The open pick list, if any.
    QMenu* PickListMenu() const { return pickMenu_; }
    // The vertical scroll bar, shown only while some rows are out of sight.
    QScrollBar* RowScrollBar() const { return scrollBar_; }

signals:
    // The ellipsis button of the current row was clicked, its value cell
    // double-clicked, or Ctrl+Enter pressed in it.
    void EditButtonClicked();
    // The user leaves a value cell whose text was changed since its editing
    // began: `col` and `row` are the cell's, `key` and `value` its row's.
    void Validate(int col, int row, const QString& key, const QString& value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RowsChanged();
    void OpenEditor();
    void AdoptEditor(QLineEdit* editor);
    void ParkFocus();
    bool FocusInGrid() const;
    bool MouseOnView(QObject* watched, QEvent* event);
    void BeginEdit();
    void PlaceEditor();
    void UpdateScrollBar();
    void OnScrolled(int topRow);
    bool CurrentInSight() const;
    void LeaveCell();
    void MoveTo(int index);
    void OnTextEdited(const QString& text);
    void OnButtonClicked();
    void DropPickList();
    void ChoosePickItem(const QString& item);
    void StepPickItem();
    void OnFocusChanged(QWidget* old, QWidget* now);
    bool EditorKeyPress(QKeyEvent* event);
    int VisibleRows() const;
    int RowAt(int y) const;
    bool OnColumnBorder(const QPoint& pos) const;
    QRect InnerRect() const;
    TParamRowsModel* model_;
    TGridView* view_;
    TValueDelegate* delegate_;
    QLineEdit* idleEditor_;
    QPointer<QLineEdit> editor_;
    QPersistentModelIndex editing_; // the value cell whose editor is open
    int current_ = 0;               // index of the current row, -1 without rows
    int topRow_ = 0;                // index of the first row shown
    int wheelAngle_ = 0;            // wheel turn not yet taken, in eighths of a degree
    int keyWidth_ = 97;
    std::string editStartValue_;  // the bytes of the row's value, which Esc puts back
    bool focusInMenuBar_ = false; // Alt took the focus from the grid to the menu bar
    bool modified_ = false;
    bool dragging_ = false;
    QMenu* pickMenu_ = nullptr;
    QScrollBar* scrollBar_;
};
