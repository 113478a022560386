#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

// How a run ended, as the run reports it back.
enum class TRunEnd : uint8_t {
    Finished,   // the whole work was done
    Stopped,    // a stop request ended it
    SinkEnded,  // its consumer's answer ended it (see THitSink::Begin)
    FileShrunk, // the file under a block became shorter; what was read since is not trusted
};

// Steers one run of the walk or of the guess: one object per run, made by
// whoever starts it and passed down. Only RequestStop may be called while
// the run is going on from elsewhere (another thread, a signal handler, the
// window's Stop); the rest belongs to the thread that runs it.
class TRunControl final {
public:
    // `done` of `total`, in the run's own units (the walk: the text index of
    // the string start it is about to search, of TextBlockSize).
    using TProgress = std::function<void(int64_t done, int64_t total)>;
    // Asked by the walk after every pass over the pointer block; false when
    // the blocks can no longer be trusted (the file shrank under them).
    using TBlockCheck = std::function<bool()>;

    TRunControl() = default;
    explicit TRunControl(TProgress progress) : progress_(std::move(progress)) {}
    TRunControl(const TRunControl&) = delete;
    TRunControl& operator=(const TRunControl&) = delete;

    // One lock-free store, so that a signal handler may call it. The run
    // sees it at its next test, between two pieces of work.
    void RequestStop() noexcept { stop_.store(true, std::memory_order_relaxed); }
    bool StopRequested() const noexcept { return stop_.load(std::memory_order_relaxed); }

    void SetProgress(TProgress progress) { progress_ = std::move(progress); }
    void Report(int64_t done, int64_t total) const {
        if (progress_)
            progress_(done, total);
    }

    void SetBlockCheck(TBlockCheck check) { blockCheck_ = std::move(check); }
    bool BlocksIntact() const { return !blockCheck_ || blockCheck_(); }

    // Set by the run as it returns; FileShrunk also by a caller that finds
    // the file shorter afterwards, which outweighs whatever the run said.
    void Finish(TRunEnd end) {
        if (end_ != TRunEnd::FileShrunk)
            end_ = end;
    }
    TRunEnd End() const { return end_; }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> stop_{false};
    TProgress progress_;
    TBlockCheck blockCheck_;
    TRunEnd end_ = TRunEnd::Finished;
};
