/*
 * Checks that ForEachOnCores runs its callback once for each index below the count, and that an
 * exception thrown inside an item can be caught around the call.
 */
#include "engine/GuessParallel.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ForEachOnCores, EveryItemOnceAndTheCallersProgressRises) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
        // Atomic because items may run on several threads at once; the plain progress vector
        // relies on its callback never running on two threads together.
        std::vector<std::atomic<int>> calls(count);
        std::vector<size_t> progress;
        ForEachOnCores(
            count, [&](size_t k) { ++calls[k]; },
            [&](size_t finished) { progress.push_back(finished); });
        for (size_t k = 0; k < count; ++k)
            ASSERT_EQ(calls[k].load(), 1) << count << " items, item " << k;
        // Equal neighbours pass too, so this asks only that progress never falls.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << count << " items";
        EXPECT_EQ(progress.empty(), count == 0) << count << " items";
        if (!progress.empty()) {
            EXPECT_EQ(progress.back(), count) << count << " items";
        }
    }
}

TEST(ForEachOnCores, AnItemsExceptionReachesTheCaller) {
    std::string message;
    try {
        ForEachOnCores(64, [](size_t k) {
            if (k == 5)
                throw std::runtime_error("item " + std::to_string(k));
        });
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "item 5");
}

} // namespace
