/*
 * Tests TUpdating, a scope guard that calls BeginUpdate when built and EndUpdate when destroyed. A
 * fake list counts nesting and records a notice only when the count returns to zero. The cases
 * check nesting, ending during an exception, and that a throwing EndUpdate reaches the caller
 * unless another exception is already leaving the scope.
 */
#include "platform/classes/Updating.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace kv;

namespace {

// Counts its updates and notes the change notice the last EndUpdate sends.
struct TUpdatedList {
    int updateCount = 0;
    std::vector<std::string> notices;
    bool failOnNotice = false;

    void BeginUpdate() { ++updateCount; }
    void EndUpdate() {
        // Only the outermost EndUpdate gets past this and sends the notice.
        if (--updateCount > 0)
            return;
        notices.push_back("changed");
        // The notice is recorded before the throw, so a test can see both the notice and the
        // failure.
        if (failOnNotice)
            throw std::runtime_error("handler failed");
    }
};

TEST(Updating, NestedScopesEndOnceEachAndNotifyAtTheLast) {
    TUpdatedList list;
    {
        const TUpdating outer(list);
        {
            const TUpdating inner(list);
            EXPECT_EQ(list.updateCount, 2);
        }
        EXPECT_EQ(list.updateCount, 1);
        EXPECT_TRUE(list.notices.empty());
    }
    EXPECT_EQ(list.updateCount, 0);
    EXPECT_EQ(list.notices, std::vector<std::string>{"changed"});
}

TEST(Updating, EndsWhenAnExceptionLeaves) {
    TUpdatedList list;
    EXPECT_THROW(
        {
            const TUpdating updating(list);
            throw std::invalid_argument("bad line");
        },
        std::invalid_argument);
    EXPECT_EQ(list.updateCount, 0);
    EXPECT_EQ(list.notices.size(), 1u);
}

TEST(Updating, AFailingChangeNoticeReachesTheCallerUnlessAnotherExceptionIsLeaving) {
    TUpdatedList list;
    list.failOnNotice = true;
    // With no other exception in flight, the failing notice escapes the guard's destructor to the
    // caller.
    EXPECT_THROW({ const TUpdating updating(list); }, std::runtime_error);
    EXPECT_EQ(list.updateCount, 0);

    // The first exception goes on rather than ending the program.
    EXPECT_THROW(
        {
            const TUpdating updating(list);
            throw std::invalid_argument("bad line");
        },
        std::invalid_argument);
    // The count still returns to 0, because EndUpdate decrements before it throws.
    EXPECT_EQ(list.updateCount, 0);
}

} // namespace
