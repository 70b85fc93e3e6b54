#include "peers/appserver/tests/AppServerFixture.h"

namespace kvpeer::test {

Variant AppServerTest::NewServer(const char* progId) {
    return Variant(CreatePeerObject(progId, demo.path()));
}

Variant AppServerTest::Connected(const char* user) {
    Variant server = NewServer();
    const Variant code = kv::OleCall(server, "Connect", {ConnectArgs(user)});
    EXPECT_EQ(kv::VarToInt(code), crAccepted) << user;
    return server;
}

} // namespace kvpeer::test
