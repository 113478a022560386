// The parameter grid as a pointer reaches it, through the view's cells and
// title row that lie over the grid, and as the view shows the rows.
#include "tests/ui/ScriptedInteraction.h"
#include "ui/MainForm.h"
#include "ui/ValueListEditor.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <memory>

class TGridViewTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TScriptedInteraction> io_;
    std::unique_ptr<TForm1> form_;
    TValueListEditor* grid_ = nullptr;

    QWidget* Cells() const { return grid_->View()->viewport(); }
    QWidget* Title() const { return grid_->View()->horizontalHeader()->viewport(); }
    // Where point `at` of the grid lies in `widget`.
    QPoint In(QWidget* widget, const QPoint& at) const { return widget->mapFrom(grid_, at); }

private slots:
    void init() {
        io_ = std::make_unique<TScriptedInteraction>();
        form_ = std::make_unique<TForm1>(io_.get());
        grid_ = form_->ValList;
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    void cleanup() {
        form_.reset();
        io_.reset();
    }

    // A click on a value cell of the view makes its row current and types
    // over its value; one on a key cell chooses nothing.
    void clicksOnTheCells() {
        QTest::mouseClick(Cells(), Qt::LeftButton, {}, In(Cells(), grid_->CellRect(1, 5).center()));
        QCOMPARE(grid_->Row(), 5);
        QCOMPARE(QApplication::focusWidget(), grid_->Editor());
        QCOMPARE(grid_->Editor()->geometry(), grid_->CellRect(1, 5));
        QTest::keyClicks(grid_->Editor(), "0D0A");
        QCOMPARE(grid_->Value("StopData"), QStringLiteral("0D0A"));
        QTest::mouseClick(Cells(), Qt::LeftButton, {}, In(Cells(), grid_->CellRect(0, 8).center()));
        QTest::mouseDClick(Cells(), Qt::LeftButton, {},
                           In(Cells(), grid_->CellRect(0, 9).center()));
        QCOMPARE(grid_->Row(), 5);
    }

    void dragOfTheTitleRowsBorder() {
        const QRect key = grid_->CellRect(0, 0);
        const QPoint border = In(Title(), QPoint(key.right() + 1, key.center().y()));
        QTest::mousePress(Title(), Qt::LeftButton, {}, border);
        QTest::mouseMove(Title(), border + QPoint(20, 0));
        QTest::mouseRelease(Title(), Qt::LeftButton, {}, border + QPoint(20, 0));
        QCOMPARE(grid_->ColWidth(0), 117);
        QCOMPARE(grid_->View()->horizontalHeader()->sectionSize(0), 118);
        QCOMPARE(grid_->Editor()->geometry().left(), grid_->CellRect(1, 1).left());
    }

    void wheelOverTheCells() {
        const QPoint at = In(Cells(), grid_->CellRect(1, 3).center());
        QWheelEvent wheel(at, Cells()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Cells(), &wheel);
        QCOMPARE(grid_->Row(), 3);
    }

    void contextMenuOverTheCells() {
        const QPoint at = In(Cells(), grid_->CellRect(0, 4).center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Cells()->mapToGlobal(at));
        QApplication::sendEvent(Cells(), &event);
        QTRY_VERIFY(form_->ValueMenu->isVisible());
        form_->ValueMenu->hide();
    }

    // Tab leaves the grid for the result box from any row's editor, and
    // comes back to the row being edited.
    void tabFromAnyRow() {
        QTest::keyClick(grid_->Editor(), Qt::Key_Down);
        QTest::keyClick(grid_->Editor(), Qt::Key_Down);
        QLineEdit* editor = grid_->Editor();
        QCOMPARE(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form_->PtrList);
        QTest::keyClick(form_->PtrList, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), form_->PtrList);
        QTest::keyClick(form_->PtrList, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(grid_->Row(), 3);
    }

    // With more rows than fit, the view shows the rows the grid's scroll bar
    // points at, and only the current row has an editor.
    void viewFollowsTheScrollBar() {
        std::vector<std::string> lines;
        for (int k = 0; k < 30; ++k)
            lines.push_back("K" + std::to_string(k) + "=" + std::to_string(k));
        grid_->AssignLines(lines);
        QTest::keyClick(grid_->Editor(), Qt::Key_End, Qt::ControlModifier);
        QScrollBar* bar = grid_->RowScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(grid_->View()->verticalScrollBar()->value(), bar->value());
        QCOMPARE(grid_->View()->rowAt(0), 30 - 13);
        QCOMPARE(grid_->Editor()->geometry(), grid_->CellRect(1, 30));
        QTRY_COMPARE(grid_->findChildren<QLineEdit*>(QStringLiteral("InplaceEdit")).size(),
                     qsizetype(1));
        bar->setValue(0);
        QCOMPARE(grid_->View()->rowAt(0), 0);
        QCOMPARE(QApplication::focusWidget(), grid_->Editor());
    }
};

QTEST_MAIN(TGridViewTest)
#include "GridViewTest.moc"
