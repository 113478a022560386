#include "ui/ValueListEditor.h"

#include "ui/GridAccessible.h"
#include "ui/TextBytes.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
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
constexpr int BorderGrip = 3;
constexpr int MinColWidth = 8;
constexpr int ValueColumn = TParamRowsModel::kValueColumn;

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

    model_ = new TParamRowsModel(this);
    // Before the view's own handlers: the editor about to go gives the focus
    // back to the grid first, so it does not pass on to the next control.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &TValueListEditor::ParkFocus);
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (editing_.isValid() && editing_.row() >= first && editing_.row() <= last)
                    ParkFocus();
            });
    view_ = new TGridView(this);
    view_->setObjectName(QStringLiteral("GridView"));
    delegate_ = new TValueDelegate(this, view_);
    delegate_->EditorMade = [this](QLineEdit* editor) { AdoptEditor(editor); };
    view_->setItemDelegate(delegate_);
    view_->setModel(model_);
    view_->horizontalHeader()->resizeSection(TParamRowsModel::kKeyColumn, keyWidth_ + LineWidth);
    // The grid reads the mouse over its cells and its title row itself.
    view_->viewport()->installEventFilter(this);
    view_->horizontalHeader()->viewport()->installEventFilter(this);

    idleEditor_ = delegate_->MakeEditor();
    idleEditor_->setObjectName(QStringLiteral("IdleEdit"));
    idleEditor_->hide();
    editor_ = idleEditor_;
    setFocusProxy(idleEditor_);

    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setObjectName(QStringLiteral("RowScrollBar"));
    // The keyboard stays in the cell being edited.
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->hide();
    connect(scrollBar_, &QScrollBar::valueChanged, this, &TValueListEditor::OnScrolled);

    connect(qApp, &QApplication::focusChanged, this, &TValueListEditor::OnFocusChanged);
    view_->setGeometry(InnerRect());
    RowsChanged();
}

TValueListEditor::~TValueListEditor() {
    // The editors go with the grid; nothing of it follows the focus then.
    disconnect(qApp, nullptr, this, nullptr);
    delete view_;
}

QLineEdit* TValueListEditor::Editor() const {
    return editor_ ? editor_.data() : idleEditor_;
}

QToolButton* TValueListEditor::EditButton() const {
    return TValueDelegate::ButtonOf(Editor());
}

QString TValueListEditor::Value(const QString& key) const {
    return BytesToText(Rows().Value(TextToBytes(key)));
}

QString TValueListEditor::Key(int index) const {
    return BytesToText(KeyOfLine(Rows().Line(index)));
}

QString TValueListEditor::ValueAt(int index) const {
    return BytesToText(ValueOfLine(Rows().Line(index)));
}

void TValueListEditor::SetValue(const QString& key, const QString& value) {
    ModifyRows([&](TParamRows& rows) { rows.SetValue(TextToBytes(key), TextToBytes(value)); });
}

void TValueListEditor::SetKey(int index, const QString& key) {
    ModifyRows([&](TParamRows& rows) { rows.SetKey(index, TextToBytes(key)); });
}

void TValueListEditor::AssignLines(std::vector<std::string> lines) {
    model_->Assign(std::move(lines));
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
    model_->Modify(change);
}

TValueListEditor::TEditStyle TValueListEditor::EditStyle(int index) const {
    return model_->EditStyle(index);
}

void TValueListEditor::SetEditStyle(int index, TEditStyle style) {
    model_->SetEditStyle(index, style);
    PlaceEditor();
}

QStringList TValueListEditor::PickList(int index) const {
    return model_->PickList(index);
}

void TValueListEditor::SetPickList(int index, const QStringList& items) {
    model_->SetPickList(index, items);
}

void TValueListEditor::SetRow(int row) {
    if (row >= 1 && row <= Rows().Count())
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
    view_->horizontalHeader()->resizeSection(TParamRowsModel::kKeyColumn, keyWidth_ + LineWidth);
    PlaceEditor();
    update();
}

// The view lays its rows out as the grid counts them: the title row, then a
// row pitch per row from the first one in sight.
QRect TValueListEditor::CellRect(int col, int row) const {
    const QRect inner = InnerRect();
    const int y = row == 0 ? inner.top() : inner.top() + (row - topRow_) * RowPitch;
    const int x = col == 0 ? inner.left() : inner.left() + keyWidth_ + LineWidth;
    return {x, y, ColWidth(col), RowHeight};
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
    if (Editor()->isVisible())
        Editor()->setFocus(Qt::MouseFocusReason);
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
        MoveTo(std::clamp(current_ - steps, 0, Rows().Count() - 1));
    event->accept();
}

void TValueListEditor::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    UpdateScrollBar();
    view_->setGeometry(InnerRect());
    SetKeyColWidth(keyWidth_);
}

bool TValueListEditor::eventFilter(QObject* watched, QEvent* event) {
    if (MouseOnView(watched, event))
        return true;
    if (watched == editor_ && editor_) {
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
    const int last = Rows().Count() - 1;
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
        Editor()->setText(BytesToText(editStartValue_));
        model_->SetValueBytes(current_, editStartValue_);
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
            topRow_ = std::clamp(current_, 0, std::max(0, Rows().Count() - VisibleRows()));
            UpdateScrollBar();
            PlaceEditor();
            update();
        }
        return !ReachesEditor(event);
    }
}

void TValueListEditor::RowsChanged() {
    const int count = Rows().Count();
    const int old = current_;
    current_ = count == 0 ? -1 : std::clamp(current_, 0, count - 1);
    // As many rows as fit stay in sight: the first row at the top when all
    // fit, otherwise no empty space below the last one.
    topRow_ = std::clamp(topRow_, 0, std::max(0, count - VisibleRows()));
    UpdateScrollBar();
    // A value written by the program into the cell being edited starts its
    // editing afresh: it is not the user's change.
    const bool editorOpen = current_ >= 0 && editing_.isValid() && editing_.row() == current_ &&
                            editor_ && view_->indexWidget(editing_) == editor_;
    if (current_ != old || !editorOpen || editor_->text() != ValueAt(current_))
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
        editStartValue_ = ValueOfLine(Rows().Line(current_));
    } else {
        editStartValue_.clear();
    }
    UpdateScrollBar();
    OpenEditor();
    QLineEdit* editor = Editor();
    const QString start = BytesToText(editStartValue_);
    editor->setText(start);
    // A screen reader names the cell being edited by its row's key.
    editor->setAccessibleName(current_ >= 0 ? Key(current_) : QString());
    // The whole value is selected, so typing replaces it; the start of a long
    // value stays in sight.
    const int length = static_cast<int>(start.size());
    editor->setSelection(length, -length);
    modified_ = false;
    PlaceEditor();
    update();
}

void TValueListEditor::PlaceEditor() {
    view_->ScrollToRow(topRow_);
    if (current_ < 0) {
        Editor()->hide();
        return;
    }
    view_->PlaceEditors();
}

// The editor of the current value cell is the view's persistent editor of
// that cell; the one of the cell left goes once the new one has the focus.
void TValueListEditor::OpenEditor() {
    const QModelIndex cell = current_ >= 0 ? model_->index(current_, ValueColumn) : QModelIndex();
    if (cell.isValid() && editing_ == cell && editor_ && view_->indexWidget(cell) == editor_)
        return;
    const bool hadFocus = FocusInGrid();
    const QPersistentModelIndex left = editing_;
    if (cell.isValid()) {
        view_->openPersistentEditor(cell);
        editor_ = qobject_cast<QLineEdit*>(view_->indexWidget(cell));
    }
    if (!cell.isValid() || !editor_)
        editor_ = idleEditor_;
    editing_ = cell;
    setFocusProxy(Editor());
    if (hadFocus)
        Editor()->setFocus(Qt::OtherFocusReason);
    if (left.isValid() && left != cell)
        view_->closePersistentEditor(left);
}

void TValueListEditor::AdoptEditor(QLineEdit* editor) {
    editor->installEventFilter(this);
    connect(editor, &QLineEdit::textEdited, this, &TValueListEditor::OnTextEdited);
    connect(TValueDelegate::ButtonOf(editor), &QToolButton::clicked, this,
            &TValueListEditor::OnButtonClicked);
}

void TValueListEditor::ParkFocus() {
    if (FocusInGrid())
        view_->setFocus(Qt::OtherFocusReason);
}

bool TValueListEditor::FocusInGrid() const {
    const QWidget* focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

// Mouse events over the view's cells and title row go where they would go
// over the grid itself.
bool TValueListEditor::MouseOnView(QObject* watched, QEvent* event) {
    if (watched != view_->viewport() && watched != view_->horizontalHeader()->viewport())
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = static_cast<QWidget*>(watched)->mapTo(this, mouse->position());
    QMouseEvent moved(type, at, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                      mouse->modifiers());
    if (type == QEvent::MouseButtonRelease)
        mouseReleaseEvent(&moved);
    else if (type == QEvent::MouseMove)
        mouseMoveEvent(&moved);
    else
        mousePressEvent(&moved);
    return true;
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
    if (index >= Rows().Count())
        return;
    current_ = index;
    BeginEdit();
}

void TValueListEditor::OnTextEdited(const QString& text) {
    if (current_ < 0)
        return;
    model_->SetValueBytes(current_, TextToBytes(text));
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
    Editor()->setText(item);
    OnTextEdited(item);
    Editor()->setFocus(Qt::OtherFocusReason);
}

void TValueListEditor::StepPickItem() {
    const QStringList items = PickList(current_);
    if (items.isEmpty())
        return;
    const qsizetype at = items.indexOf(Editor()->text(), 0);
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
        editStartValue_ = ValueOfLine(Rows().Line(current_));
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
    return index < Rows().Count() ? index : -1;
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
    const int hidden = std::max(0, Rows().Count() - VisibleRows());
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
    if (wasHidden != scrollBar_->isHidden()) {
        view_->setGeometry(InnerRect());
        SetKeyColWidth(keyWidth_);
    }
}

void TValueListEditor::OnScrolled(int topRow) {
    topRow_ = std::clamp(topRow, 0, std::max(0, Rows().Count() - VisibleRows()));
    PlaceEditor();
    update();
}

bool TValueListEditor::CurrentInSight() const {
    return current_ >= topRow_ && current_ < topRow_ + VisibleRows();
}
