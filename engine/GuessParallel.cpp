/*
 * Hands out indices from a shared atomic counter to the calling thread and its helpers, so threads
 * with quick items take more of them. The first exception stops further hand-outs and is rethrown
 * once the helpers have joined.
 */
#include "engine/GuessParallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void ForEachOnCores(size_t count, const std::function<void(size_t)>& work,
                    const std::function<void(size_t)>& afterEach) {
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto take = [&](bool caller) {
        for (size_t k; !failed.load() && (k = next.fetch_add(1)) < count;) {
            try {
                work(k);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                failed.store(true);
                return;
            }
            const size_t done = finished.fetch_add(1) + 1;
            if (caller && afterEach)
                afterEach(done);
        }
    };
    // hardware_concurrency may return 0 where the number is unknown.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    // The caller counts as one thread: 3 items on 8 cores start 2 helpers, 0 or 1 items none.
    for (size_t t = 1; t < std::min(cores, count); ++t) {
        try {
            helpers.emplace_back(take, false);
        } catch (const std::system_error&) {
            break; // fewer threads than cores do the same work
        }
    }
    take(true);
    for (std::thread& helper : helpers)
        helper.join();
    // Read without the lock: the joins order every helper's write before this.
    if (failure)
        std::rethrow_exception(failure);
    // Helpers may finish items after the caller's last report.
    if (afterEach && count > 0)
        afterEach(count);
}
