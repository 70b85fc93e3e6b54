/*
 * Supports the parameterized application-server tests. SetUp starts a socket server only for the
 * socket transport. NewServer then returns either an in-process object or a proxy over a new
 * connection to that server's port, and Connected builds on NewServer to log a user in.
 */
#include "peers/appserver/tests/AppServerFixture.h"

namespace kvpeer::test {

void AppServerTest::SetUp() {
    if (GetParam() == Transport::Socket) {
        socketServer_ = std::make_unique<kv::TSocketServer>(PeerSocketOptions(demo.path(), 0));
        socketServer_->Start();
    }
}

Variant AppServerTest::NewServer(const char* progId) {
    if (GetParam() == Transport::InProcess)
        return Variant(CreatePeerObject(progId, demo.path()));
    // One connection per server object, as each client dataset module has.
    auto transport = kv::TSocketTransport::Connect("127.0.0.1", socketServer_->Port());
    Variant proxy(transport->Open(progId));
    // Transports are kept under the mutex for the test's lifetime, so each connection outlives
    // this call.
    const std::lock_guard lock(mutex_);
    transports_.push_back(std::move(transport));
    return proxy;
}

Variant AppServerTest::Connected(const char* user) {
    Variant server = NewServer();
    const Variant code = kv::OleCall(server, "Connect", {ConnectArgs(user)});
    EXPECT_EQ(kv::VarToInt(code), crAccepted) << user;
    return server;
}

} // namespace kvpeer::test
