#pragma once
// Waits a bounded while for a condition another thread or process brings about.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace kvtest {

inline constexpr std::chrono::milliseconds kEventuallyLimit{5000};

// Checks the condition every 10 ms until it holds or `Limit` has passed; the
// result fails with the limit in its message when the condition never held, so
// EXPECT_TRUE(Eventually(...)) says why.
::testing::AssertionResult Eventually(const std::function<bool()>& Condition,
                                      std::chrono::milliseconds Limit = kEventuallyLimit);

} // namespace kvtest
