/*
 * Points a socket connection at the first server row of the configuration, or at an empty address
 * and the default port, and always copies the server secret.
 */
#include "services/ServerConnection.h"

using namespace kv;

namespace vorx {

namespace {

constexpr int DefaultPort = 211;

bool HasServer(const TCalveroIniC& config) {
    return config.ErrorCode.empty() && VarIsArray(config.ServerList) &&
           VarArrayHighBound(config.ServerList, 2) >= VarArrayLowBound(config.ServerList, 2);
}

} // namespace

void ConfigureServerConnection(TSocketConnection& connection, const TCalveroIniC& config) {
    AnsiString address;
    int port = DefaultPort;
    if (HasServer(config)) {
        // ServerList rows run along dimension 2; column 0 of a row holds the address and column 1
        // the port.
        const int first = VarArrayLowBound(config.ServerList, 2);
        address = VarToStr(config.ServerList.Get(0, first));
        port = VarToInt(config.ServerList.Get(1, first));
    }
    connection.SetAddress(address);
    connection.SetPort(port);
    connection.Options().Secret = config.ServerSecret;
}

} // namespace vorx
