#include "ui/ValueListEditor.h"

#include "ui/GridAccessible.h"
#include "ui/TextBytes.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Whether a key pressed in the in-place editor may reach it. Keys that give
// no printable text are the editor's movements and deletions; with Alt, Meta
// or Ctrl a printable text is a command the window does not have, and is
// not typed, except for the editor's own editing keys and for Ctrl+Alt,
// which Windows reports for AltGr.
bool ReachesEditor(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint())
        return true;
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods == Qt::NoModifier || mods == (Qt::ControlModifier | Qt::AltModifier))
        return true;
    static constexpr QKeySequence::StandardKey EditingKeys[] = {QKeySequence::Undo,
                                                                QKeySequence::Redo,
                                                                QKeySequence::Cut,
                                                                QKeySequence::Copy,
                                                                QKeySequence::Paste,
                                                                QKeySequence::SelectAll,
                                                                QKeySequence::Deselect,
                                                                QKeySequence::Delete,
                                                                QKeySequence::Backspace,
                                                                QKeySequence::DeleteStartOfWord,
                                                                QKeySequence::DeleteEndOfWord,
                                                                QKeySequence::DeleteEndOfLine,
                                                                QKeySequence::DeleteCompleteLine,
                                                                QKeySequence::MoveToNextChar,
                                                                QKeySequence::MoveToPreviousChar,
                                                                QKeySequence::MoveToNextWord,
                                                                QKeySequence::MoveToPreviousWord,
                                                                QKeySequence::MoveToStartOfLine,
                                                                QKeySequence::MoveToEndOfLine,
                                                                QKeySequence::MoveToStartOfBlock,
                                                                QKeySequence::MoveToEndOfBlock,
                                                                QKeySequence::SelectNextChar,
                                                                QKeySequence::SelectPreviousChar,
                                                                QKeySequence::SelectNextWord,
                                                                QKeySequence::SelectPreviousWord,
                                                                QKeySequence::SelectStartOfLine,
                                                                QKeySequence::SelectEndOfLine,
                                                                QKeySequence::SelectStartOfBlock,
                                                                QKeySequence::SelectEndOfBlock};
    return std::any_of(std::begin(EditingKeys), std::end(EditingKeys),
                       [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

constexpr int RowPitch = TValueListEditor::RowHeight + TValueListEditor::LineWidth;
constexpr int ButtonWidth = 17;
constexpr int BorderGrip = 3;
constexpr int MinColWidth = 8;

} // namespace

TValueListEditor::TValueListEditor(QWidget* parent) : QFrame(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(GridAccessibleFactory);
        return true;
    }();
    (void)accessible;
    // A two-pixel sunken border: the column widths add up to the grid's.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    editor_ = new QLineEdit(this);
    editor_->setObjectName(QStringLiteral("InplaceEdit"));
    editor_->setFrame(false);
    editor_->installEventFilter(this);
    // The grid's own context menu serves the editor too.
    editor_->setContextMenuPolicy(Qt::NoContextMenu);
    connect(editor_, &QLineEdit::textEdited, this, &TValueListEditor::OnTextEdited);
    setFocusProxy(editor_);

    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("EditButton"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->hide();
    connect(button_, &QToolButton::clicked, this, &TValueListEditor::OnButtonClicked);

    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setObjectName(QStringLiteral("RowScrollBar"));
    // The keyboard stays in the cell being edited.
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->hide();
    connect(scrollBar_, &QScrollBar::valueChanged, this, &TValueListEditor::OnScrolled);

    connect(qApp, &QApplication::focusChanged, this, &TValueListEditor::OnFocusChanged);
    RowsChanged();
}

QString TValueListEditor::Value(const QString& key) const {
    return BytesToText(rows_.Value(TextToBytes(key)));
}

QString TValueListEditor::Key(int index) const {
    return BytesToText(KeyOfLine(rows_.Line(index)));
}

QString TValueListEditor::ValueAt(int index) const {
    return BytesToText(ValueOfLine(rows_.Line(index)));
}

void TValueListEditor::SetValue(const QString& key, const QString& value) {
    ModifyRows([&](TParamRows& rows) { rows.SetValue(TextToBytes(key), TextToBytes(value)); });
}

void TValueListEditor::SetKey(int index, const QString& key) {
    ModifyRows([&](TParamRows& rows) { rows.SetKey(index, TextToBytes(key)); });
}

void TValueListEditor::AssignLines(std::vector<std::string> lines) {
    rows_.Assign(std::move(lines));
    settings_.clear();
    // New rows are a new grid: seen from the first one, which is current.
    current_ = 0;
    topRow_ = 0;
    RowsChanged();
    BeginEdit();
}

void TValueListEditor::ModifyRows(const std::function<void(TParamRows&)>& change) {
    struct TUpdate {
        TValueListEditor* Grid;
        ~TUpdate() { Grid->RowsChanged(); }
    } update{this};
    change(rows_);
}

TValueListEditor::TEditStyle TValueListEditor::EditStyle(int index) const {
    CheckIndex(index);
    return settings_[static_cast<size_t>(index)].Style;
}

void TValueListEditor::SetEditStyle(int index, TEditStyle style) {
    CheckIndex(index);
    settings_[static_cast<size_t>(index)].Style = style;
    PlaceEditor();
}

QStringList TValueListEditor::PickList(int index) const {
    CheckIndex(index);
    return settings_[static_cast<size_t>(index)].Items;
}

void TValueListEditor::SetPickList(int index, const QStringList& items) {
    CheckIndex(index);
    settings_[static_cast<size_t>(index)].Items = items;
}

void TValueListEditor::SetRow(int row) {
    if (row >= 1 && row <= rows_.Count())
        MoveTo(row - 1);
}

int TValueListEditor::ColWidth(int col) const {
    if (col == 0)
        return keyWidth_;
    return std::max(0, InnerRect().width() - keyWidth_ - 2 * LineWidth);
}

void TValueListEditor::SetKeyColWidth(int width) {
    const int widest = std::max(MinColWidth, InnerRect().width() - 2 * LineWidth - MinColWidth);
    keyWidth_ = std::clamp(width, MinColWidth, widest);
    PlaceEditor();
    update();
}

QRect TValueListEditor::CellRect(int col, int row) const {
    const QRect inner = InnerRect();
    const int y = row == 0 ? inner.top() : inner.top() + (row - topRow_) * RowPitch;
    const int x = col == 0 ? inner.left() : inner.left() + keyWidth_ + LineWidth;
    return {x, y, ColWidth(col), RowHeight};
}

void TValueListEditor::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inner = InnerRect();
    painter.setClipRect(inner);
    const QPalette& colours = palette();
    const QColor lines = colours.color(QPalette::Mid);

    const auto drawCell = [&](const QRect& cell, const QString& text) {
        painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    };

    // The title row.
    const QRect title(inner.left(), inner.top(), inner.width(), RowHeight);
    painter.fillRect(title, colours.color(QPalette::Button));
    painter.setPen(colours.color(QPalette::ButtonText));
    drawCell(CellRect(0, 0), QStringLiteral("Key"));
    drawCell(CellRect(1, 0), QStringLiteral("Value"));

    const int shown = std::min(rows_.Count() - topRow_, VisibleRows() + 1);
    painter.setPen(colours.color(QPalette::Text));
    for (int i = 0; i < shown; ++i) {
        const int index = topRow_ + i;
        drawCell(CellRect(0, index + 1), Key(index));
        if (index != current_ || !editor_->isVisible())
            drawCell(CellRect(1, index + 1), ValueAt(index));
    }

    painter.setPen(lines);
    const int bottom = inner.top() + (shown + 1) * RowPitch - 1;
    for (int i = 0; i <= shown; ++i) {
        const int y = inner.top() + RowHeight + i * RowPitch;
        painter.drawLine(inner.left(), y, inner.right(), y);
    }
    const int border = inner.left() + keyWidth_;
    const int end = border + LineWidth + ColWidth(1);
    painter.drawLine(border, inner.top(), border, bottom);
    painter.drawLine(end, inner.top(), end, bottom);
}

void TValueListEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (OnColumnBorder(pos)) {
        dragging_ = true;
        return;
    }
    const int index = RowAt(pos.y());
    // Key cells cannot be selected: a click there only brings the focus.
    if (index >= 0 && pos.x() > InnerRect().left() + keyWidth_)
        MoveTo(index);
    if (editor_->isVisible())
        editor_->setFocus(Qt::MouseFocusReason);
}

void TValueListEditor::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragging_) {
        SetKeyColWidth(pos.x() - InnerRect().left());
        return;
    }
    setCursor(OnColumnBorder(pos) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TValueListEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TValueListEditor::wheelEvent(QWheelEvent* event) {
    // Touchpads and fine wheels send parts of a notch (120): a row per notch
    // of what adds up, begun afresh when the direction turns.
    const int delta = event->angleDelta().y();
    if ((delta > 0 && wheelAngle_ < 0) || (delta < 0 && wheelAngle_ > 0))
        wheelAngle_ = 0;
    wheelAngle_ += delta;
    const int steps = wheelAngle_ / 120;
    wheelAngle_ -= steps * 120;
    if (steps != 0 && current_ >= 0)
        MoveTo(std::clamp(current_ - steps, 0, rows_.Count() - 1));
    event->accept();
}

void TValueListEditor::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    UpdateScrollBar();
    SetKeyColWidth(keyWidth_);
}

bool TValueListEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress)
            return EditorKeyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::MouseButtonDblClick && current_ >= 0) {
            const TEditStyle style = EditStyle(current_);
            if (style == TEditStyle::Ellipsis) {
                emit EditButtonClicked();
                return true;
            }
            if (style == TEditStyle::PickList) {
                StepPickItem();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool TValueListEditor::EditorKeyPress(QKeyEvent* event) {
    if (current_ < 0)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int last = rows_.Count() - 1;
    switch (event->key()) {
    case Qt::Key_Up:
        if (mods & Qt::AltModifier)
            return true;
        MoveTo(std::max(0, current_ - 1));
        return true;
    case Qt::Key_Down:
        if ((mods & Qt::AltModifier) && EditStyle(current_) == TEditStyle::PickList) {
            DropPickList();
            return true;
        }
        MoveTo(std::min(last, current_ + 1));
        return true;
    case Qt::Key_PageUp:
        MoveTo(std::max(0, current_ - VisibleRows()));
        return true;
    case Qt::Key_PageDown:
        MoveTo(std::min(last, current_ + VisibleRows()));
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!(mods & Qt::ControlModifier))
            return false;
        MoveTo(event->key() == Qt::Key_Home ? 0 : last);
        return true;
    case Qt::Key_Escape:
        // The bytes as they were, also where the text shown cannot spell
        // them (no UTF-8, from an older file) and an edit would change them.
        editor_->setText(BytesToText(editStartValue_));
        rows_.SetLine(current_, KeyOfLine(rows_.Line(current_)) + "=" + editStartValue_);
        modified_ = false;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if ((mods & Qt::ControlModifier) && EditStyle(current_) == TEditStyle::Ellipsis)
            emit EditButtonClicked();
        return true;
    default:
        // Typing into a cell scrolled out of sight brings it back first.
        if (ReachesEditor(event) && !CurrentInSight()) {
            topRow_ = std::clamp(current_, 0, std::max(0, rows_.Count() - VisibleRows()));
            UpdateScrollBar();
            PlaceEditor();
            update();
        }
        return !ReachesEditor(event);
    }
}

void TValueListEditor::RowsChanged() {
    settings_.resize(static_cast<size_t>(rows_.Count()));
    const int count = rows_.Count();
    const int old = current_;
    current_ = count == 0 ? -1 : std::clamp(current_, 0, count - 1);
    // As many rows as fit stay in sight: the first row at the top when all
    // fit, otherwise no empty space below the last one.
    topRow_ = std::clamp(topRow_, 0, std::max(0, count - VisibleRows()));
    UpdateScrollBar();
    // A value written by the program into the cell being edited starts its
    // editing afresh: it is not the user's change.
    if (current_ != old || current_ < 0 || editor_->text() != ValueAt(current_))
        BeginEdit();
    else
        PlaceEditor();
    update();
}

void TValueListEditor::BeginEdit() {
    if (current_ >= 0) {
        if (current_ < topRow_)
            topRow_ = current_;
        else if (current_ >= topRow_ + VisibleRows())
            topRow_ = current_ - VisibleRows() + 1;
        editStartValue_ = ValueOfLine(rows_.Line(current_));
    } else {
        editStartValue_.clear();
    }
    UpdateScrollBar();
    const QString start = BytesToText(editStartValue_);
    editor_->setText(start);
    // A screen reader names the cell being edited by its row's key.
    editor_->setAccessibleName(current_ >= 0 ? Key(current_) : QString());
    // The whole value is selected, so typing replaces it; the start of a long
    // value stays in sight.
    const int length = static_cast<int>(start.size());
    editor_->setSelection(length, -length);
    modified_ = false;
    PlaceEditor();
    update();
}

void TValueListEditor::PlaceEditor() {
    if (current_ < 0) {
        editor_->hide();
        button_->hide();
        return;
    }
    QRect cell = CellRect(1, current_ + 1);
    // Scrolled out of sight, the editor keeps the focus and its text, out
    // of the way of the rows shown.
    if (!CurrentInSight())
        cell.moveTop(-10 * RowPitch);
    const TEditStyle style = settings_[static_cast<size_t>(current_)].Style;
    if (style == TEditStyle::Simple) {
        button_->hide();
        editor_->setGeometry(cell);
    } else {
        button_->setText(style == TEditStyle::Ellipsis ? QStringLiteral("...") : QString());
        button_->setArrowType(style == TEditStyle::PickList ? Qt::DownArrow : Qt::NoArrow);
        button_->setGeometry(cell.right() - ButtonWidth + 1, cell.top(), ButtonWidth,
                             cell.height());
        button_->show();
        editor_->setGeometry(cell.adjusted(0, 0, -ButtonWidth, 0));
    }
    editor_->show();
}

void TValueListEditor::LeaveCell() {
    if (!modified_ || current_ < 0)
        return;
    modified_ = false;
    const int index = current_;
    emit Validate(1, index + 1, Key(index), ValueAt(index));
}

void TValueListEditor::MoveTo(int index) {
    if (index == current_ || index < 0)
        return;
    LeaveCell();
    // The validation may have changed the rows.
    if (index >= rows_.Count())
        return;
    current_ = index;
    BeginEdit();
}

void TValueListEditor::OnTextEdited(const QString& text) {
    if (current_ < 0)
        return;
    const std::string line = rows_.Line(current_);
    rows_.SetLine(current_, KeyOfLine(line) + "=" + TextToBytes(text));
    modified_ = true;
}

void TValueListEditor::OnButtonClicked() {
    if (current_ < 0)
        return;
    if (EditStyle(current_) == TEditStyle::Ellipsis)
        emit EditButtonClicked();
    else if (EditStyle(current_) == TEditStyle::PickList)
        DropPickList();
}

void TValueListEditor::DropPickList() {
    if (pickMenu_)
        return;
    pickMenu_ = new QMenu(this);
    pickMenu_->setObjectName(QStringLiteral("PickList"));
    const QRect cell = CellRect(1, current_ + 1);
    pickMenu_->setMinimumWidth(cell.width());
    for (const QString& item : PickList(current_)) {
        QAction* choice = pickMenu_->addAction(item);
        connect(choice, &QAction::triggered, this, [this, item] { ChoosePickItem(item); });
    }
    connect(pickMenu_, &QMenu::aboutToHide, this, [this] {
        pickMenu_->deleteLater();
        pickMenu_ = nullptr;
    });
    pickMenu_->popup(mapToGlobal(cell.bottomLeft() + QPoint(0, 1)));
}

void TValueListEditor::ChoosePickItem(const QString& item) {
    if (current_ < 0)
        return;
    editor_->setText(item);
    OnTextEdited(item);
    editor_->setFocus(Qt::OtherFocusReason);
}

void TValueListEditor::StepPickItem() {
    const QStringList items = PickList(current_);
    if (items.isEmpty())
        return;
    const qsizetype at = items.indexOf(editor_->text(), 0);
    ChoosePickItem(items[(at + 1) % items.size()]);
}

void TValueListEditor::OnFocusChanged(QWidget* old, QWidget* now) {
    const auto inGrid = [this](QWidget* widget) { return widget == this || isAncestorOf(widget); };
    // Only a move to another control of this window leaves the cell: menus,
    // dialogs and other windows take the focus for a while and give it back.
    // So does the menu bar when Alt opens it from the keyboard; the cell is
    // left only if the focus goes on from there to another control.
    if (!now || now->window() != window())
        return;
    if (inGrid(now)) {
        focusInMenuBar_ = false;
        return;
    }
    const bool fromGrid = old && (inGrid(old) || (focusInMenuBar_ && qobject_cast<QMenuBar*>(old)));
    if (!fromGrid)
        return;
    focusInMenuBar_ = qobject_cast<QMenuBar*>(now) != nullptr;
    if (focusInMenuBar_)
        return;
    LeaveCell();
    if (current_ >= 0)
        editStartValue_ = ValueOfLine(rows_.Line(current_));
}

int TValueListEditor::VisibleRows() const {
    return std::max(1, (InnerRect().height() - RowPitch + LineWidth) / RowPitch);
}

int TValueListEditor::RowAt(int y) const {
    const QRect inner = InnerRect();
    const int position = (y - inner.top()) / RowPitch;
    if (y < inner.top() || position < 1)
        return -1;
    const int index = topRow_ + position - 1;
    return index < rows_.Count() ? index : -1;
}

bool TValueListEditor::OnColumnBorder(const QPoint& pos) const {
    const QRect inner = InnerRect();
    const int border = inner.left() + keyWidth_;
    return pos.y() >= inner.top() && pos.y() < inner.top() + RowHeight &&
           std::abs(pos.x() - border) <= BorderGrip;
}

QRect TValueListEditor::InnerRect() const {
    QRect inner = contentsRect();
    if (!scrollBar_->isHidden())
        inner.setRight(scrollBar_->geometry().left() - 1);
    return inner;
}

void TValueListEditor::UpdateScrollBar() {
    const int hidden = std::max(0, rows_.Count() - VisibleRows());
    if (hidden > 0) {
        const QRect frame = contentsRect();
        const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        scrollBar_->setGeometry(frame.right() - width + 1, frame.top(), width, frame.height());
    }
    const bool wasHidden = scrollBar_->isHidden();
    {
        const QSignalBlocker quiet(scrollBar_);
        scrollBar_->setRange(0, hidden);
        scrollBar_->setPageStep(VisibleRows());
        scrollBar_->setValue(topRow_);
    }
    scrollBar_->setVisible(hidden > 0);
    // The value column gives up the room the bar takes, or takes it back.
    if (wasHidden != scrollBar_->isHidden())
        SetKeyColWidth(keyWidth_);
}

void TValueListEditor::OnScrolled(int topRow) {
    topRow_ = std::clamp(topRow, 0, std::max(0, rows_.Count() - VisibleRows()));
    PlaceEditor();
    update();
}

bool TValueListEditor::CurrentInSight() const {
    return current_ >= topRow_ && current_ < topRow_ + VisibleRows();
}

void TValueListEditor::CheckIndex(int index) const {
    (void)rows_.Line(index);
}
