// The in-process module of one server class: CreateOleObject loads it through
// the registry entry HKEY_CLASSES_ROOT\<ProgID>\InprocServer32 and calls its
// factory. The object opens the database the peers are configured with
// (PeerDatabasePath).
#include "peers/appserver/AppServer.h"
#include "platform/rtl/SysUtils.h"

extern "C" __attribute__((visibility("default"))) void KvCreateObject(const char* progId,
                                                                      kv::DispatchPtr* result) {
    if (!progId || !result || !kv::SameText(progId, kvpeer::LookupServerProgId))
        return;
    *result = kvpeer::CreatePeerObject(progId, kvpeer::PeerDatabasePath());
}
