#include "peers/host/HostTables.h"

namespace kvpeer {

void InstallHostTables(Database& db) {
    Transaction tx(db);
    db.ExecuteScript(HostTablesSql());
    db.ExecuteScript(HostMessagesSql());
    db.ExecuteScript(HostLookupsSql());
    tx.Commit();
}

} // namespace kvpeer
