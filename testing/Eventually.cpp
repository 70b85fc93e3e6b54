/*
 * Polls Condition every 10 ms until Limit has passed, then checks it once more, so a condition
 * that holds right at the deadline, or with a Limit of zero, still succeeds.
 */
#include "testing/Eventually.h"

#include <thread>

namespace kvtest {

::testing::AssertionResult Eventually(const std::function<bool()>& Condition,
                                      std::chrono::milliseconds Limit) {
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Condition())
            return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Condition())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the condition did not hold within " << Limit.count() << " ms";
}

} // namespace kvtest
