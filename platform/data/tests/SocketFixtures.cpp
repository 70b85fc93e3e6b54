/*
 * Socket-test helpers: an unused loopback port read back from a listener opened on port 0, and all
 * frames a peer sends until its stream ends.
 */
#include "platform/data/tests/SocketFixtures.h"

#include "platform/rtl/Exceptions.h"

namespace kvtest {

int FreePort() {
    kv::sock::TSocketHandle probe = kv::sock::ListenOn("127.0.0.1", 0);
    return kv::sock::LocalPort(probe);
}

std::string ReadUntilClosed(const kv::sock::TSocketHandle& Socket) {
    std::string all, frame;
    try {
        // Each frame may be up to 1 << 20 bytes, waited for at most 5 s; a socket error ends the
        // reading quietly.
        while (kv::sock::ReceiveFrame(Socket, frame, 1 << 20, kv::sock::DeadlineIn(5000), 5000) ==
               kv::sock::ReceiveResult::Frame)
            all += frame;
    } catch (const kv::ESocketError&) {
    }
    return all;
}

} // namespace kvtest
