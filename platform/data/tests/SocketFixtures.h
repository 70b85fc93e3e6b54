#pragma once
// Shared helpers of the socket tests: a port nothing listens on and what a
// server sends on a raw connection.
#include "platform/data/SocketIO.h"

#include <string>

namespace kvtest {

// A port on 127.0.0.1 nothing listens on.
int FreePort();

// Everything the server sends on `Socket` until it closes (bounded wait).
std::string ReadUntilClosed(const kv::sock::TSocketHandle& Socket);

} // namespace kvtest
