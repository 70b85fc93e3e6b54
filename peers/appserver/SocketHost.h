#pragma once
// Hosting the server classes over the socket connection: the options of a socket
// server whose connections get this library's classes (the application server
// and the lookup-data server) on one database, and any other registered class
// through CreateComObject.
#include "platform/data/SocketServer.h"

#include <filesystem>

namespace kvpeer {

// The object a connection asks for by ProgID: this library's classes on
// `database`, other classes as CreateComObject creates them.
kv::DispatchPtr CreateHostedObject(const kv::AnsiString& progId,
                                   const std::filesystem::path& database);

// Socket-server options listening on `address`:`port` (port 0 picks a free one).
kv::TSocketServerOptions PeerSocketOptions(const std::filesystem::path& database, int port,
                                           kv::AnsiString address = "127.0.0.1");

} // namespace kvpeer
