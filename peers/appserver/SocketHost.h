#pragma once
// Hosting the server classes over the socket connection: the options of a socket
// server whose connections get the classes it is configured to serve (by default
// this library's application server and lookup-data server) on one database.
// Any other ProgID is refused, so a client reaches nothing else registered on
// the machine (the host's object above all).
#include "peers/appserver/ReadGuard.h"
#include "platform/data/SocketServer.h"

#include <filesystem>
#include <vector>

namespace kvpeer {

struct TPeerHosting {
    // The ProgIDs served (compared without regard to case). This library's
    // classes open the database; another class is created as CreateComObject does.
    std::vector<kv::AnsiString> Served;
    // The limits of the statements that carry the clients' texts.
    TReadLimits Limits;
};

// The application server and the lookup-data server with the default limits.
TPeerHosting DefaultPeerHosting();

// The object a connection asks for by ProgID; EOleError for a ProgID not served.
kv::DispatchPtr CreateHostedObject(const kv::AnsiString& progId,
                                   const std::filesystem::path& database,
                                   const TPeerHosting& hosting);

// Socket-server options listening on `address`:`port` (port 0 picks a free one).
kv::TSocketServerOptions PeerSocketOptions(const std::filesystem::path& database, int port,
                                           kv::AnsiString address = "127.0.0.1",
                                           TPeerHosting hosting = DefaultPeerHosting());

} // namespace kvpeer
