// The in-process module of the transaction manager: CreateOleObject loads it
// through the registry entry HKEY_CLASSES_ROOT\<ProgID>\InprocServer32. The
// object works on the database the peers are configured with (PeerDatabasePath).
#include "peers/appserver/PeerSession.h"
#include "peers/txnmanager/TxnManager.h"
#include "platform/rtl/SysUtils.h"

extern "C" __attribute__((visibility("default"))) void KvCreateObject(const char* progId,
                                                                      kv::DispatchPtr* result) {
    if (!progId || !result || !kv::SameText(progId, kvpeer::TxnManagerProgId))
        return;
    *result = kvpeer::CreateTxnManager(kvpeer::PeerDatabasePath());
}
