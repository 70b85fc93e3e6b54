// The host's records of the calls it answered stay small in count and in bytes,
// whatever the callers send.
#include "peers/host/CallLog.h"
#include "peers/host/ProgramRunner.h"

#include <gtest/gtest.h>

using namespace kvpeer;

namespace {

ExecWorkCall CallWith(std::size_t parameterBytes, int answer) {
    ExecWorkCall call;
    call.program = "VORX52";
    // A text inside an array inside an array, as callers pass parameters.
    call.parameter =
        kv::VarArrayOf({kv::VarArrayOf({kv::Variant(std::string(parameterBytes, 'x'))})});
    call.answer = answer;
    return call;
}

std::size_t BytesOf(const std::deque<ExecWorkCall>& log) {
    std::size_t bytes = 0;
    for (const ExecWorkCall& call : log)
        bytes += LoggedBytes(call);
    return bytes;
}

TEST(CallLog, KeepsTheLatestCallsWithinItsCountAndItsBytes) {
    std::deque<ExecWorkCall> log;
    for (int i = 0; i < 250; ++i)
        Record(log, CallWith(10, i));
    ASSERT_EQ(log.size(), CallLogSize);
    EXPECT_EQ(log.front().answer, 150);
    EXPECT_EQ(log.back().answer, 249);

    // Large calls: as many of the latest as fit in the bytes.
    const std::size_t large = CallLogBytes / 4;
    for (int i = 0; i < 20; ++i)
        Record(log, CallWith(large, 1000 + i));
    EXPECT_LE(BytesOf(log), CallLogBytes);
    EXPECT_GE(log.size(), 3u);
    EXPECT_LT(log.size(), 5u);
    EXPECT_EQ(log.back().answer, 1019);
    EXPECT_GE(LoggedBytes(log.back()), large);

    // One call larger than the whole allowance is kept alone, as the latest.
    Record(log, CallWith(2 * CallLogBytes, 2000));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.back().answer, 2000);
    Record(log, CallWith(10, 2001));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(log.back().answer, 2001);
}

} // namespace
