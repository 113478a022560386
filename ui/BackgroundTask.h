#pragma once

#include "engine/RunControl.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

Q_DECLARE_METATYPE(TRunEnd)

// Runs one engine task at a time (a guess, a search) on a thread of its own
// with a run control, so that the window keeps handling its events. The
// task's progress reaches the window's thread as Progress signals, at most
// one pending at a time and always the latest; Stop asks the task's run
// control to stop; Finished comes on the window's thread once the task has
// returned or thrown. The task must not touch widgets or the window's state:
// it works on what it was given and answers through what it captured, read
// after Finished.
class TBackgroundTask final : public QObject {
    Q_OBJECT
public:
    using TWork = std::function<void(TRunControl& run)>;

    explicit TBackgroundTask(QObject* parent = nullptr);
    // A task still running is asked to stop and waited for.
    ~TBackgroundTask() override;
    TBackgroundTask(const TBackgroundTask&) = delete;
    TBackgroundTask& operator=(const TBackgroundTask&) = delete;

    // Starts `work` on its own thread; false, and nothing started, while a
    // task is running.
    bool Start(TWork work);
    bool Running() const { return thread_.joinable(); }
    // Asks the running task to stop; nothing when none runs.
    void Stop();

signals:
    void Progress(qint64 done, qint64 total);
    // How the task's run ended; `error` is the message of what it threw, empty when it returned.
    void Finished(TRunEnd end, const QString& error);

private:
    void DeliverProgress();
    void Join();

    std::thread thread_;
    // The running task's, made and released on the window's thread, so
    // that Stop never meets one being released.
    std::unique_ptr<TRunControl> run_;
    std::atomic<int64_t> done_{0};
    std::atomic<int64_t> total_{0};
    std::atomic<bool> progressPending_{false};
};
