#pragma once
// Where a socket connection to the suite's servers goes, from the client
// configuration (TCalveroIniC): the first configured server's address and port,
// or an empty address and port 211 when the configuration names no server (the
// connect then fails with the connection's own error); and the shared secret,
// sent at connect, of a server that requires one.
#include "platform/data/SocketConnection.h"
#include "services/CalveroINI.h"

namespace vorx {

void ConfigureServerConnection(kv::TSocketConnection& connection, const TCalveroIniC& config);

} // namespace vorx
