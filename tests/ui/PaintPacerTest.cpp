/*
 * Checks that a paint pacer holds back a widget's repaints while its interval runs and lets them
 * through once it is over or the pacer is gone. A counting widget, shown and settled before each
 * test, records the paint events that arrive. Each test asks for updates, runs the event loop by
 * hand and compares the count.
 */
#include "ui/PaintPacer.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

namespace {

class TCountingWidget final : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

} // namespace

class PaintPacerTest final : public QObject {
    Q_OBJECT

private slots:
    void init() {
        widget_ = std::make_unique<TCountingWidget>();
        widget_->resize(50, 50);
        widget_->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget_.get()));
        QCoreApplication::processEvents();
        widget_->Paints = 0;
    }
    void cleanup() { widget_.reset(); }

    void withinAFrameTheUpdateIsHeldUntilThePacerEnds() {
        {
            // An interval this long cannot run out during the test, so the release has to come
            // from the pacer's destructor.
            TPaintPacer pacer(60'000);
            pacer.BeforeEvents();
            widget_->update();
            QCoreApplication::processEvents();
            widget_->update();
            QCoreApplication::processEvents();
            QCOMPARE(widget_->Paints, 0);
        }
        QCoreApplication::processEvents();
        QCOMPARE(widget_->Paints, 1);
        // Nothing stays held: later updates paint as usual.
        widget_->update();
        QCoreApplication::processEvents();
        QCOMPARE(widget_->Paints, 2);
    }

    void aPassAfterTheFrameSendsWhatWasHeld() {
        TPaintPacer pacer(30);
        pacer.BeforeEvents();
        widget_->update();
        QCoreApplication::processEvents();
        QCOMPARE(widget_->Paints, 0);
        // 40 outlasts the pacer's 30.
        QTest::qWait(40);
        pacer.BeforeEvents();
        QCoreApplication::processEvents();
        QCOMPARE(widget_->Paints, 1);
    }

private:
    std::unique_ptr<TCountingWidget> widget_;
};

QTEST_MAIN(PaintPacerTest)
#include "PaintPacerTest.moc"
