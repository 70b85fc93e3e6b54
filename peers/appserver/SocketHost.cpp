#include "peers/appserver/SocketHost.h"

#include "peers/appserver/AppServer.h"
#include "platform/automation/ComObj.h"

namespace kvpeer {

kv::DispatchPtr CreateHostedObject(const kv::AnsiString& progId,
                                   const std::filesystem::path& database) {
    if (kv::DispatchPtr own = CreatePeerObject(progId, database))
        return own;
    return kv::CreateComObject(progId);
}

kv::TSocketServerOptions PeerSocketOptions(const std::filesystem::path& database, int port,
                                           kv::AnsiString address) {
    kv::TSocketServerOptions options;
    options.Address = std::move(address);
    options.Port = port;
    options.Factory = [database](const kv::AnsiString& progId) {
        return CreateHostedObject(progId, database);
    };
    return options;
}

} // namespace kvpeer
