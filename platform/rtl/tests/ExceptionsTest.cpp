/*
 * Checks that exceptions caught through the base Exception keep their own class name and message,
 * that Abort throws EAbort, and that Raise rethrows an object as its dynamic class.
 */
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Exceptions, ClassNamesAndCatchingByBase) {
    try {
        throw EConvertError("'x' is not a valid integer value");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.ClassName(), "EConvertError");
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
    }
    try {
        Abort();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.ClassName(), "EAbort");
    }
    EOSError os("Access denied", 5);
    EXPECT_EQ(os.ErrorCode, 5);
}

TEST(Exceptions, RaiseKeepsTheClass) {
    const Exception* held = nullptr;
    EStringListError original("List index out of bounds (3)");
    held = &original;
    EXPECT_THROW(held->Raise(), EStringListError);
    // Passing this check as well shows that EStringListError derives from EListError.
    EXPECT_THROW(held->Raise(), EListError);
}
