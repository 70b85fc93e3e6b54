#include "peers/host/HostTables.h"

#include <cstdint>

namespace kvpeer {

namespace {

// Changes with every change of the database's tables, indexes and triggers.
std::int64_t SchemaCookie(const Database& db) {
    Statement q = db.Prepare("PRAGMA schema_version");
    return q.Step() ? q.Int64(0) : 0;
}

// The key of the record of the built-in rows (KRVHV).
constexpr std::string_view BuiltInRowsRecord = "built-in rows";

void RecordBuiltInRows(Database& db) {
    Statement q =
        db.Prepare("INSERT OR REPLACE INTO KRVHV (HV001, HV002, HV003) VALUES (?1, ?2, ?3)");
    q.BindAll(BuiltInRowsRecord, HostSqlDigest(), SchemaCookie(db));
    q.Run();
}

} // namespace

bool HostTablesCurrent(const Database& db) {
    try {
        Statement q = db.Prepare("SELECT 1 FROM KRVHV, pragma_schema_version AS s "
                                 "WHERE HV001 = ?1 AND HV002 = ?2 AND HV003 = s.schema_version");
        q.BindAll(BuiltInRowsRecord, HostSqlDigest());
        return q.Step();
    } catch (const ESqlError&) {
        return false; // no KRVHV yet: the tables come from an older build, or are not there
    }
}

void InstallHostTables(Database& db) {
    // A database that holds them all already is left as it was: no transaction,
    // nothing goes to the journal and nothing waits for the disk.
    if (HostTablesCurrent(db))
        return;
    Transaction tx(db);
    if (HostTablesCurrent(db))
        return; // another process was quicker
    db.ExecuteScript(HostTablesSql());
    db.ExecuteScript(HostMessagesSql());
    db.ExecuteScript(HostLookupsSql());
    RecordBuiltInRows(db);
    tx.Commit();
}

} // namespace kvpeer
