/*
 * Tests kvtest::Eventually both ways: a condition another thread makes true after 30 ms is
 * expected to hold, and a condition that never holds must fail with its limit in the message after
 * being checked more than once.
 */
#include "testing/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kvtest::Eventually;

TEST(Eventually, HoldsOnceAnotherThreadBringsItAbout) {
    std::atomic<bool> done{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        done = true;
    });
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
    setter.join();
}

TEST(Eventually, GivesUpAfterItsLimitAndSaysSo) {
    int checks = 0;
    const ::testing::AssertionResult result = Eventually(
        [&] {
            ++checks;
            return false;
        },
        std::chrono::milliseconds(50));
    EXPECT_FALSE(result);
    EXPECT_STREQ(result.message(), "the condition did not hold within 50 ms");
    EXPECT_GT(checks, 1); // it kept checking rather than asking once
}
