/*
 * Carries one piece of work to a thread of its own and brings its answers back as queued calls.
 * The worker stores its counts in atomics and posts their delivery; the call it posts last joins
 * the thread before Finished is emitted, so a slot may start the next task.
 */
#include "ui/BackgroundTask.h"

#include <QMetaObject>
#include <exception>
#include <new>

TBackgroundTask::TBackgroundTask(QObject* parent) : QObject(parent) {}

// Qt drops calls still queued for a destroyed object, so a task ended here emits no Finished.
TBackgroundTask::~TBackgroundTask() {
    Stop();
    Join();
}

bool TBackgroundTask::Start(TWork work) {
    if (Running())
        return false;
    run_ = std::make_unique<TRunControl>([this](int64_t done, int64_t total) {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
        if (!progressPending_.exchange(true))
            QMetaObject::invokeMethod(this, &TBackgroundTask::DeliverProgress,
                                      Qt::QueuedConnection);
    });
    thread_ = std::thread([this, work = std::move(work), &run = *run_] {
        QString error;
        try {
            work(run);
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("Out of memory");
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                // Read before Join, which releases the run control.
                const TRunEnd end = run_->End();
                Join();
                emit Finished(end, error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TBackgroundTask::Stop() {
    if (run_)
        run_->RequestStop();
}

void TBackgroundTask::DeliverProgress() {
    // Cleared before the counts are read, so that a report arriving after the clear posts another
    // delivery.
    progressPending_.store(false);
    emit Progress(done_.load(std::memory_order_relaxed), total_.load(std::memory_order_relaxed));
}

void TBackgroundTask::Join() {
    if (thread_.joinable())
        thread_.join();
    // Released after the join, as the worker holds a reference to it.
    run_.reset();
}
