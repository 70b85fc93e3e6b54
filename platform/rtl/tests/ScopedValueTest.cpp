#include "platform/rtl/ScopedValue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace kv;

TEST(ScopedValue, SetsForTheScopeAndPutsBackTheEarlierValue) {
    bool flag = false;
    std::string text = "before";
    {
        const TScopedValue on(flag, true);
        const TScopedValue<std::string> during(text, "during");
        EXPECT_TRUE(flag);
        EXPECT_EQ(text, "during");
    }
    EXPECT_FALSE(flag);
    EXPECT_EQ(text, "before");

    // Setting the value it already has leaves it so, not reset to a default.
    flag = true;
    { const TScopedValue again(flag, true); }
    EXPECT_TRUE(flag);
}

TEST(ScopedValue, PutsBackWhenAnExceptionLeaves) {
    int depth = 3;
    EXPECT_THROW(
        {
            const TScopedValue deeper(depth, depth + 1);
            EXPECT_EQ(depth, 4);
            throw std::runtime_error("failed");
        },
        std::runtime_error);
    EXPECT_EQ(depth, 3);
}

TEST(ScopedValue, NestedGuardsUnwindInOrder) {
    bool flag = false;
    {
        const TScopedValue outer(flag, true);
        {
            const TScopedValue inner(flag, true);
            const TScopedValue innermost(flag, false);
            EXPECT_FALSE(flag);
        }
        // The inner guards found it set and leave it set for the outer one.
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
}
