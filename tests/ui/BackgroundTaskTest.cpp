#include "ui/BackgroundTask.h"

#include "engine/EncodingGuess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <stdexcept>
#include <vector>

namespace {

// Measures how long a posted event waits for the window's thread.
class TEventClock final : public QObject {
public:
    // Posts an event and runs the window's events until it is handled;
    // answers the milliseconds it waited, or -1 after a second.
    double Wait() {
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        handledAfter_ = -1;
        posted_.start();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        loop.exec();
        loop_ = nullptr;
        return handledAfter_;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        handledAfter_ = static_cast<double>(posted_.nsecsElapsed()) / 1e6;
        if (loop_)
            loop_->quit();
        return true;
    }

private:
    QEventLoop* loop_ = nullptr;
    QElapsedTimer posted_;
    double handledAfter_ = -1;
};

} // namespace

class BackgroundTaskTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<TRunEnd>(); }

    // While a guess of a second or more runs, the window's thread handles a
    // posted event within 50 ms, the progress comes on that thread, and a
    // click on a Stop button ends the guess.
    void windowStaysLiveWhileAGuessRunsAndStopEndsIt() {
        // 4 Mi string starts, one at every byte, over 16 MiB of zeros.
        std::vector<uint8_t> bytes(16u << 20, 0);
        TSearchData data;
        data.TextBlock = bytes.data();
        data.TextBlockSize = 4 << 20;
        data.TextMultiply = 1;
        data.PtrBlock = bytes.data();
        data.PtrBlockSize = static_cast<int64_t>(bytes.size());

        TBackgroundTask task;
        QPushButton stop(QStringLiteral("Stop"));
        connect(&stop, &QPushButton::clicked, &task, &TBackgroundTask::Stop);
        stop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stop));
        bool progressOnWindowThread = true;
        int progressCalls = 0;
        connect(&task, &TBackgroundTask::Progress, this, [&](qint64 done, qint64 total) {
            progressOnWindowThread &= QThread::currentThread() == qApp->thread();
            QVERIFY(done >= 0 && done <= total);
            ++progressCalls;
        });
        QSignalSpy finished(&task, &TBackgroundTask::Finished);

        TGuessReport report;
        QVERIFY(task.Start([&](TRunControl& run) { report = GuessEncodings(data, 0, 10, run); }));
        QVERIFY(!task.Start([](TRunControl&) {}));

        TEventClock clock;
        double slowest = 0;
        int samples = 0;
        for (; samples < 8 && task.Running(); ++samples) {
            const double waited = clock.Wait();
            QVERIFY2(waited >= 0, "a posted event was not handled within a second");
            slowest = std::max(slowest, waited);
            QTest::qWait(10);
        }
        QVERIFY2(task.Running(), "the guess ended before the window could be measured");
        QVERIFY2(slowest < 50,
                 qPrintable(QStringLiteral("a posted event waited %1 ms").arg(slowest)));

        QTest::mouseClick(&stop, Qt::LeftButton);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.front().at(0).value<TRunEnd>(), TRunEnd::Stopped);
        QCOMPARE(finished.front().at(1).toString(), QString());
        QVERIFY(report.Stopped);
        QVERIFY(!task.Running());
        QVERIFY(progressCalls > 0);
        QVERIFY(progressOnWindowThread);
    }

    // What a task throws comes back as the message of its Finished signal.
    void aThrownErrorIsReported() {
        TBackgroundTask task;
        QSignalSpy finished(&task, &TBackgroundTask::Finished);
        QVERIFY(
            task.Start([](TRunControl&) { throw std::runtime_error("Read beyond end of file"); }));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.front().at(1).toString(), QStringLiteral("Read beyond end of file"));
        QVERIFY(!task.Running());
        // A task may be started again once the last one has finished.
        QVERIFY(task.Start([](TRunControl& run) { run.Finish(TRunEnd::Finished); }));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.back().at(0).value<TRunEnd>(), TRunEnd::Finished);
        QCOMPARE(finished.back().at(1).toString(), QString());
    }

    // A task still running when its owner goes is asked to stop and waited for.
    void goingAwayStopsTheTask() {
        std::atomic<bool> sawStop{false};
        {
            TBackgroundTask task;
            QVERIFY(task.Start([&](TRunControl& run) {
                while (!run.StopRequested())
                    std::this_thread::yield();
                sawStop = true;
            }));
        }
        QVERIFY(sawStop);
    }
};

QTEST_MAIN(BackgroundTaskTest)
#include "BackgroundTaskTest.moc"
