#include "platform/rtl/tests/SettledStamp.h"

#include "testing/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>

// A file changed an hour from now never settles: the wait gives up at its limit
// and fails the test, naming the file, instead of hanging.
TEST(SettledStamp, AStampThatNeverSettlesFailsTheTestAtTheLimit) {
    kvtest::ScratchDir dir{"settled"};
    const auto file = dir / "future.txt";
    std::ofstream(file) << "x";
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() +
                                               std::chrono::hours(1));

    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        kvtest::AwaitSettledStamps({file}, std::chrono::milliseconds(100));
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    EXPECT_THAT(failures.GetTestPartResult(0).message(),
                ::testing::AllOf(::testing::HasSubstr("future.txt"),
                                 ::testing::HasSubstr("did not settle within 100 ms")));
}
