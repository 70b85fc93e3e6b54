// Arrays that a client sends may have any bounds, up to the largest integer: the
// server reads them element by element without stepping past the high bound.
#include "peers/appserver/tests/AppServerFixture.h"
#include "testing/VariantArrays.h"

using namespace kvpeer;
using namespace kvpeer::test;
using kv::OleCall;
using kvtest::AtTheTop;

namespace {

Variant Wide(const char* text) {
    return Variant(kv::MultiByteToWideChar(936, text));
}

// The header rows of a selection started with a data request of `data`.
std::size_t RowsAfterRequest(const Variant& server, const Variant& data) {
    kv::AS_DataRequest(server, HeaderProviderName, data);
    Variant params, ownerData;
    int recsOut = 0;
    return kv::AS_GetRecords(server, HeaderProviderName, -1, recsOut, kv::grReset, "", params,
                             ownerData)
        .Rows.size();
}

class ArrayBounds : public AppServerTest {};

} // namespace

TEST_P(ArrayBounds, ConnectReadsArgumentsEndingAtTheLargestBound) {
    EXPECT_EQ(kv::VarToInt(OleCall(NewServer(), "Connect", {AtTheTop(ConnectArgs("CLERK"))})),
              crAccepted);
    EXPECT_EQ(
        kv::VarToInt(OleCall(NewServer(), "Connect", {AtTheTop(kv::VarArrayOf({Wide("CLERK")}))})),
        crBadArguments);
}

TEST_P(ArrayBounds, DataRequestsAndPlanCallsReadArraysEndingAtTheLargestBound) {
    Variant server = Connected();
    EXPECT_EQ(RowsAfterRequest(server, AtTheTop(kv::VarArrayOf({Wide("PURTI.TI013 = 'U'")}))), 0u);
    EXPECT_EQ(RowsAfterRequest(server, AtTheTop(kv::VarArrayOf(
                                           {Wide("PURTI.TI013 = 'N'"), Wide("PURTI.TI002 DESC")}))),
              1u);

    OleCall(server, "LoadTable", {AtTheTop(kv::VarArrayOf({Wide("CLERK"), Wide("VORX52")}))});
    EXPECT_EQ(Fetch(server, PlanProviderName).Rows.size(), 1u);
    // Too few elements at the top are refused, not read past the end.
    EXPECT_THROW(OleCall(server, "LoadTable", {AtTheTop(kv::VarArrayOf({Wide("CLERK")}))}),
                 kv::Exception);
}

INSTANTIATE_TEST_SUITE_P(Transports, ArrayBounds,
                         ::testing::Values(Transport::InProcess, Transport::Socket), TransportName);
