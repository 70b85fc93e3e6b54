/*
 * Builds socket-server options whose factory creates an object only for a ProgID in the hosting's
 * Served list. It opens this library's classes on the given database and gives their session guard
 * the hosting's read limits. The factory captures the path and the hosting by value, so they stay
 * valid for the server's whole life.
 */
#include "peers/appserver/SocketHost.h"

#include "peers/appserver/AppServer.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace kvpeer {

TPeerHosting DefaultPeerHosting() {
    return TPeerHosting{{AppServerProgId, LookupServerProgId}, TReadLimits{}};
}

kv::DispatchPtr CreateHostedObject(const kv::AnsiString& progId,
                                   const std::filesystem::path& database,
                                   const TPeerHosting& hosting) {
    // The comparison ignores case; an empty Served list refuses every ProgID.
    const bool served =
        std::any_of(hosting.Served.begin(), hosting.Served.end(),
                    [&progId](const kv::AnsiString& name) { return kv::SameText(name, progId); });
    if (!served)
        throw kv::EOleError("Server '" + progId + "' is not served here");
    kv::DispatchPtr object = CreatePeerObject(progId, database);
    // A null result means a served ProgID that is not this library's, so it is created as
    // CreateComObject does and gets no limits.
    if (!object)
        return kv::CreateComObject(progId);
    // Only TPeerServer objects have a session guard whose limits can be set.
    if (auto* peer = dynamic_cast<TPeerServer*>(object.get()))
        peer->Session().Guard().SetLimits(hosting.Limits);
    return object;
}

kv::TSocketServerOptions PeerSocketOptions(const std::filesystem::path& database, int port,
                                           kv::AnsiString address, TPeerHosting hosting) {
    kv::TSocketServerOptions options;
    options.Address = std::move(address);
    options.Port = port;
    options.Factory = [database, hosting = std::move(hosting)](const kv::AnsiString& progId) {
        return CreateHostedObject(progId, database, hosting);
    };
    return options;
}

} // namespace kvpeer
